/*
 * Makes a signing key pair and checks a signed set of files against known keys. Both commands end
 * in an exit status and send their refusals through refuse(). evidence_main cuts the given name to
 * a stem, gathers the candidate keys, then lets check_signature rule first. Only when that returns
 * true are the files named in the statement read and passed to check_files, which works from the
 * verdict reached so far.
 */
#include "programs/velqor-verify/evidence_command.h"

#include "evidence/set_check.h"
#include "evidence/signature_file.h"
#include "evidence/workshop_key.h"
#include "platform/exit_status.h"
#include "platform/tool.h"

namespace {

// A key or a trusted_keys file is a few kilobytes; a .sig hardly one.
constexpr uint64_t key_limit = 1 << 20;
constexpr uint64_t signature_limit = 1 << 16;
// The largest file of a set read for its hash: a record of every failed
// sector of a dying disk stays far below it.
constexpr uint64_t file_limit = uint64_t(1) << 30;

constexpr const char* set_extensions[] = {".sig", ".RPT", ".pdf", ".json"};

int refuse(const std::string& why)
{
    tool_err("velqor-verify: " + why + "\n");
    return exit_refused;
}

// The name must be longer than the tail: ".sig" alone does not match, so it is never cut to an
// empty stem.
bool ends_with(const std::string& s, const char* tail)
{
    std::string t = tail;
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Keeps the slash, so a name can be appended directly: "a/b.sig" gives "a/", and "b.sig" gives an
// empty string, which leaves the name relative.
std::string directory_part(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The set's stem: FILE without the extension of one of a set's files.
std::string stem_of(const std::string& file)
{
    // Case counts and one extension at most is cut: "x.RPT" gives "x", "x.rpt" stays whole,
    // "x.pdf.sig" gives "x.pdf".
    for (const char* extension : set_extensions)
        if (ends_with(file, extension)) return file.substr(0, file.size() - std::string(extension).size());
    return file;
}

}

int new_key_main(const VerifyOptions& o)
{
    const std::string& private_path = o.key_file;
    std::string public_path = private_path + ".pub";
    KeyPair key;
    std::string why;
    if (!new_key_pair(key, why)) return refuse(why);
    std::string fingerprint = public_key_fingerprint(key.public_pem, why);
    if (fingerprint.empty()) return refuse(why);
    // The public half's name is taken before the private key is written,
    // so a refusal leaves nothing behind.
    if (tool_path_at(public_path).kind != ToolPath::none)
        return refuse(tool_printable(public_path) + ": already exists; it is never replaced");
    if (!tool_create_file(private_path, key.private_pem, true, why)) return refuse(tool_printable(private_path) + ": " + why);
    // A private key without its public half is of no use, so the file just made is removed again
    // when the second cannot be created.
    if (!tool_create_file(public_path, key.public_pem, false, why)) {
        tool_remove_file(private_path);
        return refuse(tool_printable(public_path) + ": " + why);
    }
    tool_out("fingerprint: " + fingerprint + "\n");
    return exit_done;
}

int evidence_main(const VerifyOptions& o)
{
    std::string stem = stem_of(o.evidence_file);
    bool any = false;
    // One file is enough, the .sig or another, so a set without a signature still gets a verdict
    // instead of a refusal.
    for (const char* extension : set_extensions) any = any || tool_path_at(stem + extension).kind != ToolPath::none;
    if (!any) return refuse(tool_printable(o.evidence_file) + ": no file of a set is there");

    std::string given, why;
    if (!o.key_file.empty()) {
        if (!tool_read_file(o.key_file, key_limit, given, why)) return refuse("--key " + tool_printable(o.key_file) + ": " + why);
        // The fingerprint itself is not kept; working it out shows that the file holds a usable
        // public key before any verdict is given.
        if (public_key_fingerprint(given, why).empty())
            return refuse("--key " + tool_printable(o.key_file) + ": " + why);
    }
    std::vector<TrustedKey> trusted;
    std::string trusted_path = directory_part(tool_program_path()) + "trusted_keys";
    // A missing trusted_keys is no error and leaves the list empty; one that is there but cannot
    // be read or parsed is refused.
    if (tool_path_at(trusted_path).kind != ToolPath::none) {
        std::string text;
        if (!tool_read_file(trusted_path, key_limit, text, why)) return refuse(tool_printable(trusted_path) + ": " + why);
        if (!parse_trusted_keys(text, trusted, why)) return refuse(tool_printable(trusted_path) + ": " + why);
    }

    std::string sig_path = stem + ".sig";
    std::string sig_name = sig_path.substr(directory_part(sig_path).size());
    bool sig_present = tool_path_at(sig_path).kind != ToolPath::none;
    std::string sig_bytes;
    // One that cannot be read whole fails to parse, and is ALTERED.
    if (sig_present) tool_read_file(sig_path, signature_limit, sig_bytes, why);
    Statement statement;
    EvidenceVerdict verdict;
    // On false the verdict is already final, and no other file of the set is read.
    if (check_signature(sig_present, sig_bytes, sig_name, given, trusted, statement, verdict)) {
        std::vector<EvidenceFile> files;
        for (const StatementFile& stated : statement.files) {
            EvidenceFile f;
            f.name = stated.name;
            std::string path = directory_part(stem) + stated.name;
            f.present = tool_path_at(path).kind != ToolPath::none;
            // A failed read is no refusal here: it is passed on as present but not readable, for
            // check_files to judge.
            f.readable = f.present && tool_read_file(path, file_limit, f.bytes, why);
            files.push_back(std::move(f));
        }
        verdict = check_files(statement, files, verdict);
    }
    tool_out(verdict.line + "\n" + (verdict.note.empty() ? "" : verdict.note + "\n"));
    return verdict.status;
}
