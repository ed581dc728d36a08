// The firmware erase of one disk at a time: what each disk offers, and the
// wait at the program's end for an erase still running. The commands that
// start and follow one are in firmware_erase.cpp, which only a program that
// erases links.
#include "platform/linux/firmware/firmware_worker.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"

Running running;

void end_running()
{
    if (running.worker.joinable()) running.worker.join();
    if (running.fd >= 0) {
        // What the page cache held of the disk is the old data.
        ioctl(running.fd, BLKFLSBUF, 0);
        close(running.fd);
    }
    running.fd = -1;
    running.family = fw_none;
    running.background = false;
    running.finished = false;
}

FirmwareOffer firmware_offer(uint8_t bios_drive)
{
    int d = int(bios_drive) - 0x80;
    if (d < 0 || d >= disk_identity_count) return FirmwareOffer{};
    return disk_identity[d].firmware;
}

void linux_firmware_settle()
{
    if (running.fd < 0) return;
    std::string name;
    if (LinuxDisk* d = linux_disk_for(running.drive)) name = printable(d->path);
    if (running.background) {
        std::fprintf(stderr, "%s: %s (%02Xh): is being erased by its firmware; the erase goes on in the disk\n",
                     program_name(), name.c_str(), unsigned(running.drive));
        close(running.fd);
        running.fd = -1;
        return;
    }
    std::fprintf(stderr, "%s: %s (%02Xh): is being erased by its firmware; waiting for the command to return\n",
                 program_name(), name.c_str(), unsigned(running.drive));
    std::fflush(stderr);
    running.worker.join();
    FirmwareStatus s = running.result;
    std::fprintf(stderr, "%s: %s (%02Xh): the firmware's erase %s; it was not verified\n", program_name(), name.c_str(),
                 unsigned(running.drive), s.state == fw_done ? "ended" : "failed");
    if (s.password_left)
        std::fprintf(stderr, "%s: %s (%02Xh): keeps the security password \"%s\"\n", program_name(), name.c_str(),
                     unsigned(running.drive), fw_security_password);
    end_running();
}
