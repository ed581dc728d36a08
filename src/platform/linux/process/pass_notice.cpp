#include "platform/linux/process/pass_notice.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/linux/process/printable.h"

namespace {

// Made when a pass starts writing a disk, so that telling it is one write.
// A path longer than PATH_MAX cannot have been opened; escaped it is at
// most four times as long.
char notice[4 * PATH_MAX + 128];
size_t notice_length = 0;
volatile sig_atomic_t running = 0;
volatile sig_atomic_t running_drive = 0;

}

void pass_notice_write(uint8_t drive, const std::string& path)
{
    if (running && running_drive == drive) return;
    running = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);     // never told half made
    int n = std::snprintf(notice, sizeof notice, "velqor: %s (%02Xh): was being written and is only partly overwritten\n",
                          printable(path).c_str(), drive);
    notice_length = n < 0 ? 0 : std::min(size_t(n), sizeof notice - 1);
    running_drive = drive;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    running = 1;
}

void pass_notice_wait() { running = 0; }

void pass_notice_tell()
{
    if (!running) return;
    int saved = errno;
    const char* text = notice;
    size_t left = notice_length;
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        left -= size_t(n);
    }
    running = 0;
    errno = saved;
}
