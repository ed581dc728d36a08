// A session's three files: each written whole under a temporary name beside
// its place, made durable, then linked into place without replacing a file;
// when any step fails, whatever was placed is taken back, so the three are
// there together or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/documents.h"
#include "platform/linux/documents/certificate_pdf.h"
#include "platform/linux/documents/record_json.h"
#include "platform/linux/dos/durable_file.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool write_all(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The bytes under a new temporary name beside `path`; that name, or empty.
std::string write_temporary(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".XXXXXX.tmp";
    int fd = mkostemps(temporary.data(), 4, O_CLOEXEC);
    if (fd < 0) return {};
    bool ok = fchmod(fd, 0644) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) return temporary;
    unlink(temporary.c_str());
    return {};
}

// Gives the temporary file its name, never replacing a file.
bool put_in_place(const std::string& temporary, const std::string& path)
{
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system that cannot rename without replacing still links without.
    if (link(temporary.c_str(), path.c_str()) != 0) return false;
    unlink(temporary.c_str());
    return true;
}

}

std::string free_documents_stem(const std::string& stem)
{
    for (int n = 1; n <= 999; ++n) {
        std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (!exists(name + certificate_extension) && !exists(name + report_extension) &&
            !exists(name + record_extension))
            return name;
    }
    return {};
}

bool write_session_documents(const SessionDocuments& d, bool* name_taken)
{
    if (name_taken) *name_taken = false;
    std::string pdf = certificate_pdf(d.certificate);
    if (pdf.empty()) return false;
    struct Part {
        std::string path, bytes, temporary;
        bool placed = false;
    };
    SessionRecord record = d.record;
    record.certificate_sha256 = sha256_hex(pdf);
    std::vector<Part> parts = {{d.stem + certificate_extension, pdf},
                               {d.stem + report_extension, d.report},
                               {d.stem + record_extension, record_json(record)}};
    bool ok = true;
    for (Part& p : parts) {
        p.temporary = write_temporary(p.path, p.bytes);
        if (p.temporary.empty()) ok = false;
        if (!ok) break;
    }
    for (Part& p : parts) {
        if (!ok) break;
        p.placed = put_in_place(p.temporary, p.path);
        ok = p.placed;
        if (!ok && errno == EEXIST && name_taken) *name_taken = true;
    }
    ok = ok && sync_directory(directory_of(d.stem));
    if (ok) return true;
    for (Part& p : parts) {
        if (p.placed) unlink(p.path.c_str());
        else if (!p.temporary.empty()) unlink(p.temporary.c_str());
    }
    sync_directory(directory_of(d.stem));
    return false;
}
