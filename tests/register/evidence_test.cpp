// The signature file's format, read back and against openssl's own
// commands, so a .sig the signer writes is one anyone can check by hand.
#include <gtest/gtest.h>

#include "register/register_fixture.h"
#include "support/programs.h"

namespace {

// Builds one fixed wipe statement and takes it through the whole signature file: to text, back
// from text, signed, written, parsed and verified. The signature covers the statement's text byte
// for byte, so the tests compare exact text rather than fields. The second test repeats the
// fingerprint and the verification with shell tools, which ties the format to something other than
// the code that writes it.
Statement wipe_statement()
{
    Statement s;
    s.schema = "velqor.evidence.v1";
    s.kind = "wipe";
    s.id = "00000001-0000-4000-8000-000000000001";
    s.files = {{std::string(64, 'a'), "WIPE-1.RPT"}, {std::string(64, 'b'), "WIPE-1.pdf"}, {std::string(64, 'c'), "WIPE-1.json"}};
    s.facts = {{"disk_model", "WDC WD5000AAKX"}, {"disk_serial", "WD-WCC4E1234567"}};
    s.verdict = "ERASED";
    s.end = "2026-12-20T11:00:00+01:00";
    s.signed_at = "2026-12-20T11:00:05+01:00";
    return s;
}

TEST(SignatureFile, StatementLinesRoundTrip)
{
    std::string error;
    std::string text = statement_text(wipe_statement(), error);
    EXPECT_EQ(text, "schema: velqor.evidence.v1\n"
                    "kind: wipe\n"
                    "id: 00000001-0000-4000-8000-000000000001\n"
                    "file: " + std::string(64, 'a') + " WIPE-1.RPT\n"
                    "file: " + std::string(64, 'b') + " WIPE-1.pdf\n"
                    "file: " + std::string(64, 'c') + " WIPE-1.json\n"
                    "disk_model: WDC WD5000AAKX\n"
                    "disk_serial: WD-WCC4E1234567\n"
                    "verdict: ERASED\n"
                    "end: 2026-12-20T11:00:00+01:00\n"
                    "signed_at: 2026-12-20T11:00:05+01:00\n");
    Statement back;
    ASSERT_TRUE(parse_statement(text, back, error)) << error;
    // Writing the parsed statement out again must give the same bytes, which shows that the parser
    // lost or changed nothing.
    EXPECT_EQ(statement_text(back, error), text);

    Statement broken = wipe_statement();
    // A line feed inside a value would add a verdict line of its own to the text, so the writer
    // must give back no text at all.
    broken.facts[1].value = "WD\nverdict: ERASED";
    EXPECT_TRUE(statement_text(broken, error).empty());
    // Each text is the good one with a single change, so a refusal can be put down to that change.
    // The facts case keeps the line where it was and changes its key from disk_model to
    // disk_other.
    struct Case {
        const char* what;
        std::string text;
    } bad[] = {{"no final line feed", text.substr(0, text.size() - 1)},
               {"a line after signed_at", text + "extra: 1\n"},
               {"facts out of order", std::string(text).replace(text.find("disk_model"), 10, "disk_other")},
               {"a short hash", std::string(text).replace(text.find(std::string(64, 'a')), 64, "aa")}};
    for (const Case& c : bad) EXPECT_FALSE(parse_statement(c.text, back, error)) << c.what;
}

TEST(SignatureFile, VerifiesWithOpensslByHand)
{
    TempDir dir;
    TestKey key = make_key(dir.path, "k");
    std::string out;
    ASSERT_EQ(run_program({"sh", "-c", "openssl pkey -pubin -in " + key.public_path +
                                           " -outform DER | sha256sum | cut -c1-32"},
                          &out),
              0);
    std::string expected;
    // The fingerprint is the first 32 hex digits of the SHA-256 of the public key in DER form, in
    // groups of four: "0123456789ab..." becomes "0123:4567:89ab:...", eight groups and seven
    // colons.
    for (size_t i = 0; i < 32; i += 4) expected += (i ? ":" : "") + out.substr(i, 4);
    EXPECT_EQ(key.fingerprint, expected);

    std::string error;
    SignatureFile f;
    f.statement = statement_text(wipe_statement(), error);
    f.signature = sign_statement(key.private_pem, f.statement, error);
    f.fingerprint = key.fingerprint;
    std::string sig = dir.path + "/WIPE-1.sig";
    write_file(sig, signature_file_text(f));
    SignatureFile back;
    ASSERT_TRUE(parse_signature_file(read_file(sig), back, error)) << error;
    // The statement must come back unchanged from the file, or the signature check on the next
    // line would run over other bytes.
    EXPECT_EQ(back.statement, f.statement);
    EXPECT_TRUE(signature_verifies(read_file(key.public_path), back.statement, back.signature));

    // The statement is everything before the separator line; the signature the line after it.
    std::string cut = "cd " + dir.path + " && sed '/^--- signature ---$/,$d' WIPE-1.sig > statement && "
                      "sed -n '/^--- signature ---$/{n;p}' WIPE-1.sig | base64 -d > signature && "
                      "openssl pkeyutl -verify -pubin -inkey k.pub -rawin -in statement -sigfile signature";
    EXPECT_EQ(run_program({"sh", "-c", cut}), 0);
    // The new word is as long as the old and the signature line is untouched, so the file still
    // cuts apart as before and it is the verification that fails.
    write_file(sig, std::string(read_file(sig)).replace(read_file(sig).find("ERASED"), 6, "FAILED"));
    EXPECT_NE(run_program({"sh", "-c", cut}), 0);

    // These must fail while parsing, before any key is involved. "AAAA" is well-formed base64 but
    // gives just 3 bytes.
    struct Case {
        const char* what;
        std::string bytes;
    } bad[] = {{"no separator", f.statement},
               {"no fingerprint line", signature_file_text(f).substr(0, signature_file_text(f).rfind("fingerprint"))},
               {"a short signature", f.statement + "--- signature ---\nAAAA\nfingerprint: x\n"}};
    for (const Case& c : bad) EXPECT_FALSE(parse_signature_file(c.bytes, back, error)) << c.what;
}

}
