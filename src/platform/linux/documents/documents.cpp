// A session's three files: each written whole under a temporary name beside
// its place, made durable, then linked into place without replacing a file;
// when any step fails, whatever was placed is taken back, so the three are
// there together or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "evidence/set_check.h"
#include "evidence/signature_file.h"
#include "platform/documents.h"
#include "platform/linux/documents/certificate_pdf.h"
#include "platform/linux/documents/record_json.h"
#include "platform/linux/documents/signing_key.h"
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

// Now, as ISO 8601 with the zone's offset: "2026-12-20T11:00:05+01:00".
std::string now_iso()
{
    time_t now = time(nullptr);
    struct tm t{};
    char text[32];
    if (!localtime_r(&now, &t) || strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &t) != 24) return {};
    std::string iso = text;
    return iso.insert(22, ":");
}

std::string base_name(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Part {
    std::string path, bytes, temporary;
    bool placed = false;
};

// The .sig over the other parts, the record last among them; empty with
// `error` when the set cannot be signed.
std::string signature_of(const std::vector<Part>& parts, std::string& error)
{
    Statement s;
    if (!statement_of_record(parts.back().bytes, s, error)) return {};
    for (const Part& p : parts) s.files.push_back({sha256_hex(p.bytes), base_name(p.path)});
    s.signed_at = now_iso();
    SignatureFile f;
    f.statement = statement_text(s, error);
    if (f.statement.empty() || s.signed_at.empty()) return {};
    std::string pem = signing_key_read(error);
    if (pem.empty()) return {};
    f.signature = sign_statement(pem, f.statement, error);
    std::fill(pem.begin(), pem.end(), '\0');
    f.fingerprint = signing_fingerprint();
    return f.signature.empty() ? std::string() : signature_file_text(f);
}

// The certificate, the report and the record, in the order the statement
// names them: the report first, the record last.
bool make_parts(const SessionDocuments& d, const Certificate& c, std::vector<Part>& parts)
{
    std::string pdf = certificate_pdf(c);
    if (pdf.empty()) return false;
    SessionRecord record = d.record;
    record.certificate_sha256 = sha256_hex(pdf);
    parts = {{d.stem + report_extension, d.report},
             {d.stem + certificate_extension, pdf},
             {d.stem + record_extension, record_json(record)}};
    return true;
}

}

std::string free_documents_stem(const std::string& stem)
{
    for (int n = 1; n <= 999; ++n) {
        std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (!exists(name + certificate_extension) && !exists(name + report_extension) &&
            !exists(name + record_extension) && !exists(name + signature_extension))
            return name;
    }
    return {};
}

bool write_session_documents(const SessionDocuments& d, bool* name_taken)
{
    if (name_taken) *name_taken = false;
    std::vector<Part> parts;
    Certificate page = d.certificate;
    bool signing = !page.footer_signed.empty() && !signing_fingerprint().empty();
    if (signing) page.footer = page.footer_signed;
    if (!make_parts(d, page, parts)) return false;
    if (signing) {
        // A page that says signed never stands without its .sig: the set
        // goes unsigned, saying so, rather than not at all.
        std::string error;
        std::string sig = signature_of(parts, error);
        if (sig.empty()) {
            signing_failure_note(base_name(d.stem) + ": not signed: " + error);
            if (!make_parts(d, d.certificate, parts)) return false;
        } else {
            parts.push_back({d.stem + signature_extension, sig});
        }
    }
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
