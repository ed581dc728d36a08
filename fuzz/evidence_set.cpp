// A set as velqor-verify --evidence reads it, shaped by whoever holds it:
// the input is cut at NUL bytes into trusted_keys, a report, a page and a
// record. The statement names those very bytes, so the check reaches the
// record's parse; it must give one verdict line and never crash, and a
// record that matches its statement line for line is VALID.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "evidence/set_check.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "evidence set: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> p(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) p.emplace_back();
        else p.back() += static_cast<char>(data[i]);
    }
    p.resize(4);

    std::vector<TrustedKey> keys;
    std::string error;
    if (!parse_trusted_keys(p[0], keys, error)) check(!error.empty(), "trusted_keys refused without a reason");

    Statement s;
    if (!statement_of_record(p[3], s, error)) s = Statement{"velqor.evidence.v1", "wipe", "id", {}, {}, "", "", ""};
    s.files = {{sha256_hex_of(p[1]), "S.RPT"}, {sha256_hex_of(p[2]), "S.pdf"}, {sha256_hex_of(p[3]), "S.json"}};
    std::vector<EvidenceFile> files = {{"S.RPT", true, true, p[1]}, {"S.pdf", true, true, p[2]},
                                       {"S.json", true, true, p[3]}};
    EvidenceVerdict valid;
    valid.status = 0;
    valid.line = "evidence: VALID";
    EvidenceVerdict v = check_files(s, files, valid);
    check(v.line.rfind("evidence: ", 0) == 0, "no verdict line");
    check((v.status == 0) == (v.line == "evidence: VALID"), "a status that is not its verdict's");
    return 0;
}
