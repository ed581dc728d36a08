// The signing key's file: opened without following a link and checked on
// the descriptor it is read from, so the file checked is the file read.
#include "platform/linux/documents/signing_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "evidence/signature_file.h"
#include "evidence/workshop_key.h"
#include "platform/documents.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"

namespace {

std::string key_path;       // empty: the sets are not signed
// Set together with key_path and cleared together with it: either both are empty or both belong to
// the accepted key.
std::string fingerprint;
std::string failures;

// A PEM key is a few hundred bytes; anything much larger is not one.
constexpr size_t key_limit = 16384;

// The private PEM at `path`, or empty with `error`.
std::string read_key_file(const std::string& path, std::string& error)
{
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open of a
    // FIFO from waiting for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ELOOP ? "a symbolic link: name the file itself" : std::strerror(errno);
        return {};
    }
    struct stat st{};
    std::string text;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ok = false;
    } else if (st.st_mode & 077) {
        // Four octal digits and the NUL. Mode 0640 has the group bit 040 and is refused; 0600
        // passes.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        error = std::string("readable by group or others (mode ") + mode + "): chmod 600 it";
        ok = false;
    }
    char buffer[4096];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
        }
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        // Checked after each block, so the text never grows past the limit by more than one
        // buffer.
        if (text.size() > key_limit) {
            error = "too large to be a key";
            ok = false;
        }
    }
    std::fill(buffer, buffer + sizeof buffer, '\0');
    close(fd);
    if (ok) return text;
    std::fill(text.begin(), text.end(), '\0');
    return {};
}

// The fingerprint of the private PEM's public half, or empty with `error`.
std::string fingerprint_of(const std::string& private_pem, std::string& error)
{
    // Deriving the public half is also the test that the text is a usable private key.
    std::string public_pem = public_key_of(private_pem, error);
    return public_pem.empty() ? std::string() : public_key_fingerprint(public_pem, error);
}

}

void signing_key_load(const std::string& program_path, const std::string& name, std::vector<std::string>& complaints)
{
    // Cleared first, so a key refused now does not leave an earlier one in force.
    key_path.clear();
    fingerprint.clear();
    if (name.empty()) return;
    std::string path = name;
    if (name.front() != '/') {
        size_t slash = program_path.rfind('/');
        // With the program at /opt/v/velqor, the name k.pem becomes /opt/v/k.pem. A program path
        // without a slash leaves the name relative to the current directory.
        path = (slash == std::string::npos ? std::string() : program_path.substr(0, slash + 1)) + name;
    }
    std::string error;
    std::string pem = read_key_file(path, error);
    std::string found = pem.empty() ? std::string() : fingerprint_of(pem, error);
    std::fill(pem.begin(), pem.end(), '\0');
    if (found.empty()) {
        complaints.push_back(program_message("VELQOR.CFG: signing_key " + printable(path) + ": " + error +
                                             "; the sets are not signed"));
        return;
    }
    // Kept only once the fingerprint is known, so a non-empty signing_fingerprint() means a key
    // was accepted at load.
    key_path = path;
    fingerprint = found;
}

std::string signing_key_read(std::string& error)
{
    if (key_path.empty()) {
        error = "no signing key";
        return {};
    }
    std::string pem = read_key_file(key_path, error);
    if (pem.empty()) {
        error = printable(key_path) + ": " + error;
        return {};
    }
    std::string now = fingerprint_of(pem, error);
    // Catches another key put under the same path since the start. An empty result differs too,
    // because the stored fingerprint is never empty while key_path is set; the message then gives
    // the error instead.
    if (now != fingerprint) {
        std::fill(pem.begin(), pem.end(), '\0');
        error = printable(key_path) + (now.empty() ? ": " + error : ": another key than at the start");
        return {};
    }
    return pem;
}

std::string signing_fingerprint() { return fingerprint; }

void signing_failure_note(const std::string& line) { failures += program_message(line) + "\n"; }

std::string signing_failures_told()
{
    std::string told;
    // The swap empties the store, so each line is handed out once.
    told.swap(failures);
    return told;
}
