// Weak stand-ins until the disk and identification files are in.
#include "platform/linux/linux_disks.h"
#include "platform/linux/linux_identify.h"

__attribute__((weak)) uint64_t linux_disk_requests = 0;
__attribute__((weak)) int linux_disks_open(std::string&) { return 0; }
__attribute__((weak)) void linux_disks_close() {}
__attribute__((weak)) std::string linux_disks_report() { return {}; }
__attribute__((weak)) void linux_disks_flush() {}
__attribute__((weak)) void linux_identify_disks() {}
