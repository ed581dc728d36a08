// The open disks, shared by the list (disk_list.cpp) and int 13h (disk.cpp).
#pragma once
#include <vector>

#include "platform/linux/linux_disks.h"

std::vector<LinuxDisk>& disk_table();
// File descriptor of VELQOR_DISK_LOG, or -1.
extern int disk_log_fd;
