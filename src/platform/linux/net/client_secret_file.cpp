// A secret's file opened without following a link, and checked on the
// descriptor it is read from, so the file checked is the file read.
#include "platform/http_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Reads a bearer token from the first line of a file that only its owner may access. The checks
// run on the open descriptor before any byte is read, and the secret is assigned only at the very
// end, so a failure leaves the caller's value as it was.
bool read_secret_file(const std::string& path, std::string& secret, std::string& error)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the regular file check
    // below gets to refuse it.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = path + (errno == ELOOP ? ": is a symbolic link; name the file itself" : ": " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    std::string text;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ok = false;
    } else if (ok && (st.st_mode & 077)) {
        error = path + ": open to group or others; chmod 600 it";
        ok = false;
    }
    char buffer[4096];
    ssize_t n = 0;
    while (ok && text.size() < 65536 && (n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) return false;
    // Without a newline the whole text is the line; "abc\r\nnote" gives "abc".
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::fill(text.begin(), text.end(), '\0');
    if (line.empty()) {
        error = path + ": holds no token";
        return false;
    }
    secret = line;
    return true;
}
