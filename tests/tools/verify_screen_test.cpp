// velqor-verify's full-screen form in tmux, as an operator drives it: the
// disk list, the expected contents, the pass screen and the report beside
// the program.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "support/tmux_harness.h"
#include "support/tool_run.h"

namespace {

// A screen of the verifier speaks of checking, never of what a wipe does.
void expect_words_of_checking(const std::string& screen)
{
    std::string lower = screen;
    // The screen holds UTF-8, whose bytes above 7Fh are negative where char is signed, and tolower
    // is undefined for such values; hence the cast.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"borrar", "escribe", "pasadas", "destrucción"})
        EXPECT_EQ(lower.find(word), std::string::npos) << word << "\n" << screen;
}

// velqor-verify copied into the run's folder, so that its report lands there.
std::string verifier_in(const TmuxRun& run)
{
    std::string program = run.dir + "/velqor-verify";
    // copy_file throws if the target already exists, so this can be called only once for each run.
    std::filesystem::copy_file(VELQOR_VERIFY_BINARY, program);
    return program;
}

// `key`, then `text` on the screen within `ms`.
testing::AssertionResult press_then(TmuxRun& run, const char* key, const char* text, int ms = 5000)
{
    tmux_send_keys(run, {key});
    // Returning a result instead of asserting here lets the caller's ASSERT_TRUE stop the test at
    // the step that failed, with the key, the missing text and the screen in the message.
    if (tmux_wait_for(run, text, ms)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no " << text << " after " << key << "\n" << tmux_capture(run);
}

TEST(VerifyScreen, ChecksTheChosenDiskAndWritesTheVerifyReport)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string program = verifier_in(run);
    make_image(run.dir + "/a.img", 16384, 0, true);
    make_image(run.dir + "/b.img", 16384, 0, true);
    // Sector 0 tests the very start of the disk, and 100 to 102 lie on the second track; together
    // they are the 4 errors expected below.
    for (uint64_t s : {0, 100, 101, 102}) poke(run.dir + "/b.img", s, "left over");

    // The variable lists the disks to offer, separated by colons. The second, b.img, is the one
    // the report calls 81h.
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + run.dir + "/a.img:" + run.dir + "/b.img"}));
    // The key hint shows that the main screen is drawn, so keys are sent only after it appears.
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Elija el disco a verificar"), std::string::npos) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Utilitario de verificación de discos 3.0"), std::string::npos);
    expect_words_of_checking(tmux_capture(run));
    // Down moves from a.img to b.img, the image with the changed sectors.
    tmux_send_keys(run, {"Down", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Contenido esperado", 5000)) << tmux_capture(run);
    // Ones are marked when the dialog opens; pressing Enter without another choice would check for
    // FFh.
    for (const char* row : {"[X]  Unos (FFh)", "[ ]  Ceros (00h)", "[ ]  Datos aleatorios", "[ ]  Número de cada sector",
                            "Siglas:"})
        EXPECT_NE(tmux_capture(run).find(row), std::string::npos) << row << "\n" << tmux_capture(run);
    expect_words_of_checking(tmux_capture(run));
    // Random bytes cannot be held against anything: refused, the dialog again.
    tmux_send_keys(run, {"M-a", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Datos aleatorios no se pueden verificar.", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Contenido esperado", 5000)) << tmux_capture(run);
    // M-e chooses zeros. Had ones stayed chosen, all 16384 sectors would differ instead of 4.
    tmux_send_keys(run, {"M-e", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Terminado con errores.", 10000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Errors: 4"), std::string::npos) << tmux_capture(run);
    expect_words_of_checking(tmux_capture(run));
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
    expect_words_of_checking(tmux_capture(run));
    tmux_send_keys(run, {"Enter"});
    // The main screen again, the pass's rows under it as velqor leaves them.
    ASSERT_TRUE(tmux_wait_for(run, "Disco Rígido 2 (81h)    ║", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    // The report is read only after the program has exited, when it is complete.
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);

    std::string report = read_file(run.dir + "/VERIFY.RPT");
    EXPECT_EQ(report.rfind("Drive Verify Report\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("The Source Drive 81h\r\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Destination"), std::string::npos);
    // The finishing position is one past the last sector checked, which is 16383.
    EXPECT_NE(report.find("Finishing Position:\r\nLBA: 16384, "), std::string::npos) << report;
    EXPECT_NE(report.find("4 errors found:\r\n"), std::string::npos) << report;
    // The columns are LBA, cylinder, head and sector, with 63 sectors to a track and sectors
    // counted from 1. LBA 100 is one full track of 63 plus 37, which gives head 1, sector 38. A
    // sector whose contents differ is listed under the words "Read error".
    EXPECT_NE(report.find("0          0         0     1      - Read error\r\n"
                          "100        0         1     38     - Read error\r\n"
                          "101        0         1     39     - Read error\r\n"
                          "102        0         1     40     - Read error\r\n"),
              std::string::npos)
        << report;
    expect_one_document_set(run.dir, "VERIFY", report, "verification", "DIFFERS");
}

}

// More differing sectors than the report lists: the report and the record
// count them all, and list the first.
TEST(VerifyScreen, CountsDifferingSectorsPastTheList)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    // The image holds zeros and is checked for ones, so all 3000 sectors differ, which is more
    // than the 2048 the report lists.
    make_image(run.dir + "/a.img", 3000, 0, true);

    ASSERT_TRUE(tmux_start(run, {verifier_in(run)}, {"VELQOR_DISKS=" + run.dir + "/a.img"}));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    // The first disk, ones expected, the report kept.
    ASSERT_TRUE(press_then(run, "Enter", "Contenido esperado"));
    // Enter accepts the dialog as it opens, with ones marked.
    ASSERT_TRUE(press_then(run, "Enter", "Terminado con errores.", 10000));
    ASSERT_TRUE(press_then(run, "Enter", "Quiere guardar archivo de registro?"));
    ASSERT_TRUE(press_then(run, "Enter", "Disco Rígido 1 (80h)"));
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);

    std::string report = read_file(run.dir + "/VERIFY.RPT");
    EXPECT_NE(report.find("3000 errors found:\r\nOnly the first 2048 are listed.\r\n"), std::string::npos) << report;
    // LBAs count from 0, so the first 2048 entries end at 2047, and 2048 must be missing. The
    // spaces that pad the column are part of the search: without them the second check would find
    // the 2048 in "Only the first 2048 are listed."
    EXPECT_NE(report.find("2047       "), std::string::npos) << report;
    EXPECT_EQ(report.find("2048       "), std::string::npos) << report;
    std::vector<std::string> stems = document_sets(run.dir, "VERIFY");
    ASSERT_EQ(stems.size(), 1u);
    // The record must give the full count too, not the length of the list.
    EXPECT_NE(read_file(stems[0] + ".json").find("3000 sectors differ"), std::string::npos);
}

namespace {

// What velqor's custom initials pass writes (a text of 5, which does not
// divide a sector) is what --expect text: accepts.
TEST(VerifyAfterWipe, AcceptsTheInitialsVelqorWrote)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string program = tmux_program_copy(run), disk = run.dir + "/w.img";
    make_image(disk, 16384, 9);
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk}));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Opción de Destrucción", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Personalizar opción.", 5000)) << tmux_capture(run);
    // The backspaces clear the initials field before the new text is typed. Any letter left there
    // would be written to the disk with it, and the check for Abc12 would fail.
    tmux_send_keys(run, {"M-s", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "Abc12", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Terminado OK.", 10000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Disco Rígido 1 (80h)    ║", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    // This is an ASSERT because the verifier refuses a disk that a wipe still holds, so velqor
    // must have exited before the checks below.
    ASSERT_EQ(tmux_wait_exit(run, 5000), 0);

    // A sector of 512 bytes takes the five letters 102 times with 2 bytes over, so wipe and
    // verifier must agree on how the text goes on into the next sector.
    ToolRun r = run_tool(VELQOR_VERIFY_BINARY, {disk, "--expect", "text:Abc12"}, run.dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The shorter text guards against a check that accepts anything: repeated, Abc1 wants an A as
    // the fifth byte, where the disk holds a 2. The status must be 1, a difference found, and not
    // 2, a refusal.
    r = run_tool(VELQOR_VERIFY_BINARY, {disk, "--expect", "text:Abc1"}, run.dir);
    EXPECT_EQ(r.status, 1) << r.out;
}

}
