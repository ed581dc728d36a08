/*
 * Splits the directory off a path and syncs it, so that a caller can rename a file and then make
 * the new name durable.
 */
#include "platform/linux/dos/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

std::string directory_of(const std::string& path)
{
    size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
}

bool sync_directory(const std::string& dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}
