#include "platform/linux/process/pass_notice.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"

namespace {

constexpr int drives = 0x80;
bool unfinished[drives];
std::string paths[drives];
// The lines are made whenever the set of disks changes, so that telling
// them is one write of a finished text: made in the one a signal cannot
// be reading, then shown.
std::string texts[2];
volatile sig_atomic_t shown = -1;       // the text to tell, or -1: none

void publish()
{
    const int next = shown == 0 ? 1 : 0;
    std::string& text = texts[next];
    text.clear();
    for (int i = 0; i < drives; ++i) {
        if (!unfinished[i]) continue;
        char drive[8];
        std::snprintf(drive, sizeof drive, "%02Xh", unsigned(0x80 + i));
        text += std::string(program_name()) + ": " + printable(paths[i]) + " (" + drive + "): was being written and is only partly overwritten\n";
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);     // never told half made
    shown = text.empty() ? -1 : next;
}

}

void pass_notice_write(uint8_t drive, const std::string& path)
{
    if (drive < 0x80 || unfinished[drive - 0x80]) return;
    unfinished[drive - 0x80] = true;
    paths[drive - 0x80] = path;
    publish();
}

void pass_notice_complete(uint8_t drive)
{
    if (drive < 0x80 || !unfinished[drive - 0x80]) return;
    unfinished[drive - 0x80] = false;
    publish();
}

void pass_notice_tell()
{
    const int which = shown;
    if (which < 0) return;
    shown = -1;
    int saved = errno;
    const char* text = texts[which].data();
    size_t left = texts[which].size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        left -= size_t(n);
    }
    errno = saved;
}
