// Apart from the commands that start an erase, so that a program that never
// erases links only this wait at its end.
#include "platform/linux/identity/firmware_running.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/firmware_commands.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"

Running running;

// Joins before closing, so the descriptor outlives the thread. With no worker and no descriptor it
// only resets fields, so a repeated call does no harm. `drive` and `result` keep their values.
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

void linux_firmware_settle()
{
    if (running.fd < 0) return;
    std::string name;
    // A drive that is not found leaves the name empty; the messages still identify it by number,
    // such as 80h.
    if (LinuxDisk* d = linux_disk_for(running.drive)) name = printable(d->path);
    if (running.background) {
        std::fprintf(stderr, "%s: %s (%02Xh): is being erased by its firmware; the erase goes on in the disk\n",
                     program_name(), name.c_str(), unsigned(running.drive));
        // A background erase needs neither the descriptor nor a thread here, so this path returns
        // without joining or flushing the page cache.
        close(running.fd);
        running.fd = -1;
        return;
    }
    std::fprintf(stderr, "%s: %s (%02Xh): is being erased by its firmware; waiting for the command to return\n",
                 program_name(), name.c_str(), unsigned(running.drive));
    // The join below can block for as long as the command runs, so the message goes out first.
    std::fflush(stderr);
    running.worker.join();
    // Read only after the join, which makes the worker's writes visible here without a lock.
    FirmwareStatus s = running.result;
    std::fprintf(stderr, "%s: %s (%02Xh): the firmware's erase %s; it was not verified\n", program_name(), name.c_str(),
                 unsigned(running.drive), s.state == fw_done ? "ended" : "failed");
    if (s.password_left)
        std::fprintf(stderr, "%s: %s (%02Xh): keeps the security password \"%s\"\n", program_name(), name.c_str(),
                     unsigned(running.drive), fw_security_password);
    // The worker is already joined and no longer joinable, so what remains is the cache flush, the
    // close and the reset.
    end_running();
}
