/*
 * Fetches up to 4096 bytes with one read, repeated only when a signal interrupts it.
 */
#include "platform/linux/sys_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool read_small_file(const std::string& path, std::string& contents)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    ssize_t n;
    do n = read(fd, text, sizeof text);
    while (n < 0 && errno == EINTR);
    close(fd);
    // A failure leaves `contents` as it was; an empty file clears it and returns true.
    if (n < 0) return false;
    contents.assign(text, size_t(n));
    return true;
}
