// The verifier's command line, read into a plain record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "family/option_table.h"
#include "verify/verify_check.h"

struct VerifyOptions {
    enum Ask { run, help, version, refused, new_key, evidence } ask = run;
    std::string error;              // refused: the one line that says why
    std::string disk;
    ExpectKind expect = expect_none;
    uint8_t byte = 0;               // expect_byte
    std::string text;               // expect_text, in code page 437
    std::string expect_word;        // as typed after --expect, for the verdict
    std::string other;              // expect_same_as
    bool sample = false;
    bool sample_percent = false;
    uint64_t sample_amount = 0;     // millionths of a percent, or sectors
    bool report = false;            // VERIFY.RPT beside the program
    bool seed_given = false;
    uint64_t seed = 0;
    std::string key_file;           // new_key: the private key to make; evidence: --key's public key
    std::string evidence_file;      // evidence: any file of the set, or its stem
};

// Read in the order of the family's answers, so that a line's end passes as is.
static_assert(int(VerifyOptions::refused) == int(ask_refused) && int(VerifyOptions::version) == int(ask_version));

VerifyOptions read_verify_options(int argc, const char* const* argv);
// The sample's sectors of a disk of `total`: a percent rounded up, or the
// count given; 0 when it would check nothing, above `total` when too large.
uint64_t sample_count(const VerifyOptions& o, uint64_t total);
std::string verify_help_text();
