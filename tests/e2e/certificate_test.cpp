// The real program's session files: each saved wipe leaves a certificate,
// a copy of its report and a record under one name, read back with
// poppler, sha256sum and a JSON parser; a later session leaves them be.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/pdf_reader.h"
#include "support/programs.h"
#include "support/record_schema.h"
#include "support/session_driver.h"
#include "support/session_files.h"
#include "support/tmux_harness.h"

namespace {

// Digest from the system's own tool, so the hash in the record is checked against an independent
// one. The tool prints the digest, a space and then the file name; the text before the first space
// is kept. A failed run is recorded as a test failure, but the function still returns what it
// read.
std::string sha256sum(const std::string& path)
{
    std::string out;
    EXPECT_EQ(run_program({"sha256sum", path}, &out), 0);
    return out.substr(0, out.find(' '));
}

// Drives the real program in a tmux session. Each test gets its own run directory, which holds a
// copy of the program and is where the session files are looked for; the disk images lie in a
// separate scratch directory.
class SessionFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // rely on the tools, both directories and the program copy being there.
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        if (!on_path("pdfinfo") || !on_path("pdftotext"))
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed: scripts/install-deps";
        ASSERT_FALSE(run.dir.empty());
        ASSERT_FALSE(images.path.empty());
        program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
    }

    // The program over two fresh images, 80h of 8192 sectors and 81h of
    // 32768; the second's path in `second`.
    void start_on_two_images(std::string& second)
    {
        std::string first = images.path + "/first.img";
        second = images.path + "/second.img";
        ASSERT_TRUE(make_image(first, 8192, false));
        ASSERT_TRUE(make_image(second, 32768, false));
        // The order of the colon-separated paths sets the drive numbers: the first image is 80h,
        // the second 81h.
        ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + first + ":" + second}));
    }

    // A DoD session on 81h, its report saved; back at the main screen with
    // 81h still highlighted.
    void dod_on_the_second_disk(bool first)
    {
        // The highlight starts on 80h, so only the first call moves down; 32768, the second
        // image's sector count, shows that the move was drawn. A later call finds 81h still
        // highlighted. Were the wrong disk chosen, the wait for "Borrar Disco 81h." below would
        // fail before Enter confirms anything.
        if (first) {
            ASSERT_TRUE(send_when(run, "Esc Sale", {"Down"}, 10000));
            ASSERT_TRUE(tmux_wait_for(run, "32768", 3000)) << tmux_capture(run);
        }
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
        // Enter is sent only once the [X] shows that Alt-U has taken effect; sent earlier, it
        // could accept another method.
        ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
        ASSERT_TRUE(send_when(run, "Borrar Disco 81h.", {"Enter"})) << tmux_capture(run);
        ASSERT_TRUE(tmux_wait_for(run, "Terminado", 30000)) << tmux_capture(run);
        ASSERT_TRUE(save_report(run)) << tmux_capture(run);
        // Callers read the session files or send the next keys right after this, so the save
        // question has to be off the screen first.
        ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    }

    TmuxRun run;
    FastScratch images;
    std::string program;
};

TEST_F(SessionFiles, EachSavedSessionAddsThreeUnderOneNameAndLeavesTheOthers)
{
    std::string second;
    start_on_two_images(second);
    // A failed ASSERT inside a helper returns from that helper only. Without this check the test
    // would carry on with a program that never started.
    if (HasFatalFailure()) return;

    dod_on_the_second_disk(true);
    if (HasFatalFailure()) return;
    // Maps each stem, the path without its extension, to the set of extensions found for it; one
    // saved session therefore gives one entry.
    auto after_one = session_files_in(run.dir);
    ASSERT_EQ(after_one.size(), 1u);
    const std::string stem = after_one.begin()->first;
    EXPECT_EQ(after_one.begin()->second, all_three());
    std::string name = std::filesystem::path(stem).filename().string();
    EXPECT_TRUE(name.starts_with("WIPE-")) << name;
    EXPECT_TRUE(name.ends_with("-81h")) << "an image has no serial: " << name;

    std::string report = read_file(stem + ".RPT");
    EXPECT_EQ(report, read_file(run.dir + "/WIPE.RPT")) << "the session's report, byte for byte";
    EXPECT_EQ(record_schema_errors(stem + ".json"), "");
    auto record = nlohmann::json::parse(read_file(stem + ".json"));
    std::string id = record["id"];
    EXPECT_EQ(record["report"]["sha256"], sha256sum(stem + ".RPT"));
    EXPECT_EQ(record["report"]["file"], name + ".RPT");
    EXPECT_EQ(record["certificate"]["file"], name + ".pdf");
    EXPECT_EQ(record["verdict"], "ERASED");
    EXPECT_EQ(record["disk"]["sectors"], 32768);
    EXPECT_EQ(record["disk"]["path"], second);
    EXPECT_EQ(record["method"]["standard"], "US DoD 5220.22-M, 3 passes");
    EXPECT_EQ(record["hidden_area"]["text"], "not asked (image file)");
    EXPECT_EQ(record["nist_sp_800_88"]["category"], "Clear");
    // Each of the three passes writes the whole disk: 3 * 32768 sectors * 512 bytes = 50,331,648.
    EXPECT_EQ(record["bytes_written"], 3 * 32768 * 512);

    EXPECT_EQ(pdf_pages(stem + ".pdf"), 1);
    std::string text = pdf_text(stem + ".pdf");
    size_t verdict = text.find("ERASED");
    ASSERT_NE(verdict, std::string::npos) << text;
    EXPECT_LT(verdict, text.find("Certificate id")) << "the verdict heads the page\n" << text;
    for (const std::string& s : {id, sha256sum(stem + ".RPT"), std::string("Clear"), std::string("800-88"),
                                 std::string("US DoD 5220.22-M, 3 passes"), std::string("not asked (image file)"),
                                 second})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The words of the other verdicts may not appear anywhere on the page, explanatory text
    // included.
    EXPECT_EQ(text.find("INCOMPLETE"), std::string::npos) << text;
    EXPECT_EQ(text.find("FAILED"), std::string::npos) << text;
    std::string info;
    ASSERT_EQ(run_program({"pdfinfo", stem + ".pdf"}, &info), 0);
    EXPECT_NE(info.find(id), std::string::npos) << "the id in the file's metadata\n" << info;

    // Contents are kept in memory before the second session runs, to be compared byte for byte
    // once it has ended.
    std::map<std::string, std::string> bytes;
    for (const char* extension : {".pdf", ".RPT", ".json"}) bytes[extension] = read_file(stem + extension);

    dod_on_the_second_disk(false);
    if (HasFatalFailure()) return;
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
    auto after_two = session_files_in(run.dir);
    // Both sessions wiped the same disk. Had their names collided, the map would hold a single
    // stem.
    ASSERT_EQ(after_two.size(), 2u);
    for (const auto& [other, extensions] : after_two) EXPECT_EQ(extensions, all_three()) << other;
    for (const auto& [extension, content] : bytes)
        EXPECT_EQ(read_file(stem + extension), content) << "the first session's " << extension << " changed";
}

TEST_F(SessionFiles, AStoppedGutmannIsIncomplete)
{
    std::string disk = images.path + "/disk.img";
    // 1048576 sectors are 512 MiB, and 35 passes over them leave time for Escape to arrive while
    // the wipe is still running.
    ASSERT_TRUE(make_image(disk, 1048576, false));
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk}));
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}, 10000));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-p"}));
    ASSERT_TRUE(send_when(run, "[X] Algoritmo  Peter Guttman", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Está seguro?", {"Enter"}));
    ASSERT_TRUE(tmux_wait_for(run, " of 35", 10000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(send_when(run, "Parar Ya?..", {"Enter"}, 5000)) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Finalizado.", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Quiere guardar archivo de registro?", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);

    auto found = session_files_in(run.dir);
    ASSERT_EQ(found.size(), 1u);
    std::string stem = found.begin()->first;
    std::string text = pdf_text(stem + ".pdf");
    EXPECT_NE(text.find("INCOMPLETE"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERASED"), std::string::npos) << text;
    EXPECT_NE(text.find("Stopped by the operator in pass "), std::string::npos) << text;
    EXPECT_NE(text.find("Peter Gutmann, 35 passes"), std::string::npos) << text;
    EXPECT_EQ(record_schema_errors(stem + ".json"), "");
    auto record = nlohmann::json::parse(read_file(stem + ".json"));
    EXPECT_EQ(record["verdict"], "INCOMPLETE");
    EXPECT_LT(record["method"]["passes_done"].get<int>(), 35);
    // No category for a disk not erased; the coverage is what the stopped pass reached.
    EXPECT_NE(text.find("not reached (INCOMPLETE)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Clear (NIST"), std::string::npos) << text;
    EXPECT_TRUE(record["nist_sp_800_88"]["category"].is_null());
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the reason begins with the verdict.
    EXPECT_EQ(record["nist_sp_800_88"]["category_reason"].get<std::string>().rfind("INCOMPLETE: ", 0), 0u);
    const auto& coverage = record["coverage"];
    // passes_done counts completed passes only: a stop during pass 3 gives 2 done and 3 as the
    // pass stopped in.
    EXPECT_EQ(coverage["stopped_in_pass"], record["method"]["passes_done"].get<int>() + 1);
    // Timing decides which pass the stop lands in, so these limits are checked only for the first.
    // LBAs count from 0 without gaps: a last LBA of 999 means 1000 sectors written, and the disk's
    // own last LBA is 1048575.
    if (coverage["stopped_in_pass"] == 1) {
        EXPECT_LT(coverage["last_lba"].get<uint64_t>(), 1048575u) << "not the disk's end";
        EXPECT_EQ(coverage["last_lba"].get<uint64_t>() + 1, coverage["sectors_written"].get<uint64_t>());
    }
}

}

namespace {

// The same session with the workshop's key in VELQOR.CFG: four files, the
// .sig among them, VALID with the key, ALTERED once the report changes.
TEST_F(SessionFiles, ASignedSessionLeavesFourFilesThatCheckValidUntilTheReportChanges)
{
    std::string verifier = run.dir + "/velqor-verify";
    std::filesystem::copy_file(VELQOR_VERIFY_BINARY, verifier);
    ASSERT_EQ(run_program({verifier, "--new-key", run.dir + "/workshop.pem"}), 0);
    { std::ofstream(run.dir + "/VELQOR.CFG") << "signing_key = workshop.pem\n"; }
    // The temporary stream is destroyed at the end of its statement, so the settings are on disk
    // before the program starts.
    std::string second;
    start_on_two_images(second);
    if (HasFatalFailure()) return;
    dod_on_the_second_disk(true);
    if (HasFatalFailure()) return;
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);

    auto found = session_files_in(run.dir);
    ASSERT_EQ(found.size(), 1u);
    const std::string stem = found.begin()->first;
    EXPECT_EQ(found.begin()->second, all_three());
    // The signature is looked for separately because the set compared above holds just the three
    // usual extensions.
    ASSERT_TRUE(std::filesystem::exists(stem + ".sig"));
    EXPECT_NE(pdf_text(stem + ".pdf").find("signed"), std::string::npos);

    std::string out;
    // Only the certificate's path is given, yet the check must cover the report beside it, as the
    // last expectation shows.
    std::vector<std::string> check = {verifier, "--evidence", stem + ".pdf", "--key", run.dir + "/workshop.pem.pub"};
    EXPECT_EQ(run_program(check, &out), 0);
    EXPECT_EQ(out, "evidence: VALID\n");
    std::string report = read_file(stem + ".RPT");
    // Flipping one bit in the middle leaves the report's length unchanged, so only a check of its
    // content can notice.
    report[report.size() / 2] ^= 0x01;
    { std::ofstream(stem + ".RPT", std::ios::binary | std::ios::trunc) << report; }
    EXPECT_EQ(run_program(check, &out), 1);
    EXPECT_EQ(out, "evidence: ALTERED " + std::filesystem::path(stem).filename().string() + ".RPT\n");
}

}
