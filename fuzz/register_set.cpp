// A set as a sender may shape it: the input is cut at NUL bytes into file
// names and contents, and checked as the register checks an upload. The
// check must answer (a reason or a kept set) and never crash; a kept set
// names only the files it was sent, each with its own hash. The first
// piece is also read as a signature file, whose statement, once read,
// must write back to the very same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "evidence/signature_file.h"
#include "register/record_set.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "register set: %s\n", what);
    std::abort();
}

const RecordSchema& schema()
{
    static RecordSchema loaded = [] {
        std::ifstream in(VELQOR_FUZZ_SCHEMA);
        std::stringstream text;
        text << in.rdbuf();
        RecordSchema s;
        std::string error;
        check(load_schema(text.str(), s, error), "the schema does not load");
        return s;
    }();
    return loaded;
}

std::vector<std::string> pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) out.emplace_back();
        else out.back() += static_cast<char>(data[i]);
    }
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> p = pieces(data, size);

    SignatureFile sig;
    Statement statement;
    std::string error;
    if (parse_signature_file(p[0], sig, error) && parse_statement(sig.statement, statement, error)) {
        std::string again = statement_text(statement, error);
        check(again == sig.statement, "a statement read does not write back the same");
    }

    std::vector<SetFile> files;
    for (size_t i = 0; i + 1 < p.size(); i += 2) files.push_back({p[i], p[i + 1]});
    CheckedSet kept;
    std::string reason = check_set(schema(), files, {}, "site", false, kept);
    if (reason.empty()) {
        check(kept.hashes.size() == files.size(), "a kept set has other files than it was sent");
        for (const SetFile& f : files) check(kept.hashes.at(f.name) == sha256_hex_of(f.bytes), "a hash is not its file's");
    }
    return 0;
}
