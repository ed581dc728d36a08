// Sets signed with the workshop's key and checked with velqor-verify
// --evidence: each kind VALID; a byte changed in any file ALTERED naming
// it; a file gone MISSING; another key, a revoked key, an unsigned set; a
// key refused at the start; a signing that fails after the page was made;
// and the check by hand with openssl, as docs/evidence.md gives it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/documents.h"
#include "platform/linux/documents/signing_key.h"
#include "support/pdf_reader.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string base(const std::string& path) { return fs::path(path).filename().string(); }

// A directory with the verifier and the copier in it, and the workshop's
// key made by `velqor-verify --new-key` beside them.
class SignedSets : public testing::Test {
protected:
    std::string dir, verifier, copier, fingerprint;

    void SetUp() override
    {
        char name[] = "/tmp/velqor-signed-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        verifier = dir + "/velqor-verify";
        copier = dir + "/velqor-copy";
        fs::copy_file(VELQOR_VERIFY_BINARY, verifier);
        fs::copy_file(VELQOR_COPY_BINARY, copier);
        ToolRun r = run_tool(verifier, {"--new-key", dir + "/workshop.pem"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.out.rfind("fingerprint: ", 0), 0u) << r.out;
        fingerprint = r.out.substr(13, r.out.size() - 14);
        std::ofstream(dir + "/VELQOR.CFG") << "signing_key = workshop.pem\n";
        make_image(dir + "/a.img", 2048, 0, true);
    }

    void TearDown() override
    {
        std::vector<std::string> none;
        signing_key_load("", "", none);
        fs::remove_all(dir);
    }

    // The stem of the one set `word` the verifier or the copier left.
    std::string tool_set(const char* word)
    {
        ToolRun r = strcmp(word, "VERIFY") == 0
                        ? run_tool(verifier, {dir + "/a.img", "--expect", "zeros", "--report"}, dir)
                        : run_tool(copier, {dir + "/a.img", dir + "/b.img", "--yes", "--report"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> stems = document_sets(dir, word);
        EXPECT_EQ(stems.size(), 1u);
        return stems.empty() ? std::string() : stems[0];
    }

    // A wipe's or a firmware erase's set, written and signed in this
    // process as velqor writes it.
    std::string program_set(const std::string& kind)
    {
        std::vector<std::string> complaints;
        signing_key_load(verifier, "workshop.pem", complaints);
        EXPECT_TRUE(complaints.empty()) << complaints[0];
        SessionDocuments d;
        d.stem = dir + "/" + (kind == "wipe" ? "WIPE" : "ERASE") + "-20261226-101500-81h-WD123";
        d.certificate.title = "Certificate of Data Destruction";
        d.certificate.verdict = "ERASED";
        d.certificate.id = kind == "wipe" ? "0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b" : "1f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
        d.certificate.footer = "velqor 3.0  \u00b7  not signed";
        d.certificate.footer_signed = "velqor 3.0  \u00b7  signed\nSigned with the key " + fingerprint + ".";
        d.report = "Drive Wipe Report\r\n";
        SessionRecord& r = d.record;
        r.kind = kind;
        r.id = d.certificate.id;
        r.model = "WDC WD5000AAKX";
        r.serial = "WD-123";
        r.verdict = "ERASED";
        r.end = "2026-12-26T10:15:00+01:00";
        r.report_file = base(d.stem) + ".RPT";
        r.report_sha256 = sha256_hex(d.report);
        r.certificate_file = base(d.stem) + ".pdf";
        EXPECT_TRUE(write_session_documents(d));
        return d.stem;
    }

    ToolRun check(const std::string& file, std::vector<std::string> more = {})
    {
        std::vector<std::string> args = {"--evidence", file};
        args.insert(args.end(), more.begin(), more.end());
        return run_tool(verifier, args, dir);
    }

    ToolRun check_with_key(const std::string& file) { return check(file, {"--key", dir + "/workshop.pem.pub"}); }

    // The set of `stem` copied into a directory of its own, to be spoiled there.
    std::string copy_set(const std::string& stem, const std::string& into)
    {
        fs::create_directory(dir + "/" + into);
        for (const char* extension : {".RPT", ".pdf", ".json", ".sig"})
            fs::copy_file(stem + extension, dir + "/" + into + "/" + base(stem) + extension);
        return dir + "/" + into + "/" + base(stem);
    }
};

void flip_byte(const std::string& path)
{
    std::string bytes = slurp(path);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x01;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(SignedSets, TheNewKeyIsTheOwnersAloneAndItsFingerprintIsOpensslsDigest)
{
    struct stat st{};
    ASSERT_EQ(stat((dir + "/workshop.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir + "/workshop.pem.pub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
    std::string digest;
    ASSERT_EQ(run_program({"sh", "-c", "openssl pkey -pubin -in '" + dir + "/workshop.pem.pub' -outform DER | sha256sum"},
                          &digest),
              0);
    std::string grouped;
    for (size_t i = 0; i < 32; i += 4) grouped += (i ? ":" : "") + digest.substr(i, 4);
    EXPECT_EQ(fingerprint, grouped);
    // The key is never printed, and never made over a file.
    ToolRun again = run_tool(verifier, {"--new-key", dir + "/workshop.pem"}, dir);
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.out.find("PRIVATE"), std::string::npos);
    EXPECT_EQ(slurp(dir + "/workshop.pem").rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

TEST_F(SignedSets, EveryKindIsSignedAndChecksValidWithTheKeyOrTrustedKeys)
{
    std::vector<std::string> stems = {tool_set("VERIFY"), tool_set("MIRROR"), program_set("wipe"),
                                      program_set("firmware_erase")};
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        ASSERT_TRUE(fs::exists(stem + ".sig"));
        auto record = nlohmann::json::parse(slurp(stem + ".json"));
        EXPECT_NE(slurp(stem + ".sig").find("kind: " + record["kind"].get<std::string>() + "\n"), std::string::npos);
        // Any file of the set, or its stem, names it.
        for (const char* name : {".pdf", ".RPT", ".json", ".sig", ""}) {
            ToolRun r = check_with_key(stem + name);
            EXPECT_EQ(r.status, 0) << name << r.err;
            EXPECT_EQ(r.out, "evidence: VALID\n") << name;
        }
        if (on_path("pdftotext")) {
            std::string page = pdf_text(stem + ".pdf");
            EXPECT_NE(page.find("signed"), std::string::npos) << page;
            EXPECT_NE(page.find(fingerprint), std::string::npos) << page;
        }
        // Without a key to check with, never VALID.
        EXPECT_EQ(check(stem + ".pdf").out, "evidence: UNKNOWN KEY\n");
    }
    fs::copy_file(dir + "/workshop.pem.pub", dir + "/trusted_keys");
    ToolRun r = check(stems[0]);
    EXPECT_EQ(r.out, "evidence: VALID\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(SignedSets, OneByteChangedInAnyFileIsAlteredNamingItAndAFileGoneIsMissing)
{
    std::string stem = tool_set("VERIFY");
    for (const char* extension : {".RPT", ".pdf", ".json", ".sig"}) {
        SCOPED_TRACE(extension);
        std::string spoiled = copy_set(stem, std::string("flip") + (extension + 1));
        flip_byte(spoiled + extension);
        ToolRun r = check_with_key(spoiled);
        EXPECT_EQ(r.out, "evidence: ALTERED " + base(stem) + extension + "\n");
        EXPECT_EQ(r.status, 1);
    }
    struct Spoil {
        const char* what;
        const char* extension;
        std::string bytes;          // what replaces the file; none: removed
        std::string verdict;
    } spoils[] = {
        {"the report removed", ".RPT", "", "MISSING " + base(stem) + ".RPT"},
        {"the record removed", ".json", "", "MISSING " + base(stem) + ".json"},
        {"the signature removed", ".sig", "", "UNSIGNED"},
        {"a .sig that is no signature file", ".sig", "not a signature\n", "ALTERED " + base(stem) + ".sig"},
        {"a record that is no JSON, hashed first", ".json", "{", "ALTERED " + base(stem) + ".json"},
        {"another set's good .sig", ".sig", slurp(program_set("wipe") + ".sig"), "ALTERED " + base(stem) + ".sig"},
    };
    int n = 0;
    for (const Spoil& s : spoils) {
        SCOPED_TRACE(s.what);
        std::string spoiled = copy_set(stem, "spoil" + std::to_string(n++));
        fs::remove(spoiled + s.extension);
        if (!s.bytes.empty()) std::ofstream(spoiled + s.extension) << s.bytes;
        ToolRun r = check_with_key(spoiled + ".pdf");
        EXPECT_EQ(r.out, "evidence: " + s.verdict + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(SignedSets, AnotherKeyARevokedKeyAndBadArguments)
{
    std::string stem = tool_set("VERIFY");
    ASSERT_EQ(run_tool(verifier, {"--new-key", dir + "/stranger.pem"}, dir).status, 0);
    EXPECT_EQ(check(stem, {"--key", dir + "/stranger.pem.pub"}).out, "evidence: UNKNOWN KEY\n");

    std::string pub = slurp(dir + "/workshop.pem.pub");
    std::ofstream(dir + "/trusted_keys") << "# the workshop's key\n" << pub << "revoked: 2000-01-01\n";
    ToolRun after = check(stem);
    EXPECT_EQ(after.out, "evidence: REVOKED KEY\n");
    EXPECT_EQ(after.status, 1);
    // Revoked later than the set says it was signed: VALID, with that said.
    std::ofstream(dir + "/trusted_keys") << pub << "revoked: 2999-01-01\n";
    ToolRun before = check(stem);
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.out.rfind("evidence: VALID\nevidence: the key was revoked on 2999-01-01;", 0), 0u) << before.out;
    EXPECT_NE(before.out.find("the set's own claim"), std::string::npos);
    // The revocation holds for the key however it is given.
    std::ofstream(dir + "/trusted_keys") << pub << "revoked: 2000-01-01\n";
    EXPECT_EQ(check_with_key(stem).out, "evidence: REVOKED KEY\n");

    std::ofstream(dir + "/trusted_keys") << pub << "revoked: soon\n";
    EXPECT_EQ(check(stem).status, 2);
    fs::remove(dir + "/trusted_keys");
    std::ofstream(dir + "/junk.pub") << "not a key\n";
    struct Bad {
        std::vector<std::string> args;
    } bad[] = {{{"--evidence", dir + "/nothing-here"}},
               {{"--evidence", stem, "--key", dir + "/junk.pub"}},
               {{"--evidence", stem, dir + "/a.img"}},
               {{"--key", dir + "/workshop.pem.pub"}},
               {{"--new-key", dir + "/k.pem", "--evidence", stem}}};
    for (const Bad& b : bad) {
        ToolRun r = run_tool(verifier, b.args, dir);
        EXPECT_EQ(r.status, 2) << b.args[0] << " " << b.args[1];
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(SignedSets, AKeyOpenToOthersOrALinkIsRefusedAtTheStartAndTheSetsSayNotSigned)
{
    fs::copy_file(dir + "/workshop.pem", dir + "/shared.pem");
    chmod((dir + "/shared.pem").c_str(), 0640);
    fs::create_symlink(dir + "/workshop.pem", dir + "/linked.pem");
    struct Refused {
        const char* key;
        const char* says;
    } refused[] = {{"shared.pem", "readable by group or others (mode 0640)"},
                   {"linked.pem", "a symbolic link"},
                   {"missing.pem", "No such file"}};
    for (const Refused& k : refused) {
        SCOPED_TRACE(k.key);
        std::ofstream(dir + "/VELQOR.CFG") << "signing_key = " << k.key << "\n";
        ToolRun r = run_tool(verifier, {dir + "/a.img", "--expect", "zeros", "--report"}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("the sets are not signed"), std::string::npos) << r.err;
        std::vector<std::string> stems = document_sets(dir, "VERIFY");
        ASSERT_EQ(stems.size(), 1u);
        EXPECT_FALSE(fs::exists(stems[0] + ".sig"));
        EXPECT_EQ(check_with_key(stems[0]).out, "evidence: UNSIGNED\n");
        if (on_path("pdftotext")) {
            EXPECT_NE(pdf_text(stems[0] + ".pdf").find("not signed"), std::string::npos);
        }
        for (const char* extension : {".RPT", ".pdf", ".json"}) fs::remove(stems[0] + extension);
    }
}

TEST_F(SignedSets, ASigningThatFailsAfterThePageWasMadeLeavesAPageThatSaysNotSigned)
{
    std::vector<std::string> complaints;
    signing_key_load(verifier, "workshop.pem", complaints);
    ASSERT_TRUE(complaints.empty());
    // The stick's key is gone by the time the set is signed.
    fs::rename(dir + "/workshop.pem", dir + "/elsewhere.pem");
    SessionDocuments d;
    d.stem = dir + "/WIPE-20261226-101500-81h";
    d.certificate.title = "Certificate of Data Destruction";
    d.certificate.id = "2f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    d.certificate.footer = "velqor 3.0  \u00b7  not signed";
    d.certificate.footer_signed = "velqor 3.0  \u00b7  signed\nSigned with the key " + fingerprint + ".";
    d.report = "Drive Wipe Report\r\n";
    d.record.kind = "wipe";
    d.record.id = d.certificate.id;
    d.record.report_file = base(d.stem) + ".RPT";
    d.record.certificate_file = base(d.stem) + ".pdf";
    ASSERT_TRUE(write_session_documents(d));
    EXPECT_FALSE(fs::exists(d.stem + ".sig"));
    std::string told = signing_failures_told();
    EXPECT_NE(told.find(base(d.stem) + ": not signed: "), std::string::npos) << told;
    EXPECT_NE(told.find("workshop.pem"), std::string::npos) << told;
    auto record = nlohmann::json::parse(slurp(d.stem + ".json"));
    std::string pdf_hash;
    run_program({"sha256sum", d.stem + ".pdf"}, &pdf_hash);
    EXPECT_EQ(record["certificate"]["sha256"], pdf_hash.substr(0, 64)) << "the record is of the page made again";
    if (on_path("pdftotext")) {
        std::string page = pdf_text(d.stem + ".pdf");
        EXPECT_NE(page.find("not signed"), std::string::npos) << page;
        EXPECT_EQ(page.find("Signed with"), std::string::npos) << page;
    }
}

// The commands of docs/evidence.md, "Checking a signature by hand", word for
// word, STEM being the set's stem.
TEST_F(SignedSets, TheOpensslCheckByHandPassesOnTheSetAndFailsOnAnAlteredOne)
{
    std::string docs = slurp(std::string(VELQOR_SOURCE_DIR) + "/docs/evidence.md");
    size_t line = docs.find("    sed '/^--- signature ---$/,$d' STEM.sig > statement");
    ASSERT_NE(line, std::string::npos) << "the hand check's commands in docs/evidence.md";
    std::string commands = "set -e\n";
    while (line < docs.size() && docs.compare(line, 4, "    ") == 0) {
        size_t end = docs.find('\n', line);
        commands += docs.substr(line + 4, end - line - 4) + "\n";
        line = end + 1;
    }
    EXPECT_NE(commands.find("openssl pkeyutl -verify -pubin -inkey K.pub -rawin -in statement -sigfile signature\n"),
              std::string::npos)
        << commands;

    std::string stem = tool_set("VERIFY");
    std::string statement_changed = copy_set(stem, "changed-statement");
    std::string sig = slurp(statement_changed + ".sig");
    size_t at = sig.find("verdict: MATCH");
    ASSERT_NE(at, std::string::npos);
    std::ofstream(statement_changed + ".sig", std::ios::trunc) << sig.replace(at, 14, "verdict: EXACT");
    std::string report_changed = copy_set(stem, "changed-report");
    flip_byte(report_changed + ".RPT");

    struct Case {
        std::string stem;
        bool passes;
    } cases[] = {{stem, true}, {statement_changed, false}, {report_changed, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        std::string where = fs::path(c.stem).parent_path().string();
        fs::copy_file(dir + "/workshop.pem.pub", where + "/K.pub", fs::copy_options::overwrite_existing);
        std::string script = commands;
        for (size_t i = script.find("STEM"); i != std::string::npos; i = script.find("STEM", i))
            script.replace(i, 4, base(c.stem));
        std::string out;
        int status = run_program({"bash", "-c", "exec 2>&1; cd '" + where + "' && " + script}, &out);
        if (c.passes) {
            EXPECT_EQ(status, 0) << out;
        } else {
            EXPECT_NE(status, 0) << out;
        }
    }
}

}
