// The real program's certificates: one per saved session beside the
// program, read back with poppler, and a stopped session's says so.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "support/pdf_reader.h"
#include "support/programs.h"
#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

std::vector<std::string> certificates_in(const std::string& dir)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".pdf") found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::string today()
{
    time_t t = time(nullptr);
    struct tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

class Certificates : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        if (!on_path("pdfinfo") || !on_path("pdftotext"))
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed: scripts/install-deps";
        ASSERT_FALSE(run.dir.empty());
        ASSERT_FALSE(images.path.empty());
        program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
    }

    // A DoD session on 81h, its report saved; back at the main screen with
    // 81h still highlighted.
    void dod_on_the_second_disk(bool first)
    {
        if (first) {
            ASSERT_TRUE(send_when(run, "Esc Sale", {"Down"}, 10000));
            ASSERT_TRUE(tmux_wait_for(run, "32768", 3000)) << tmux_capture(run);
        }
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
        ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
        ASSERT_TRUE(send_when(run, "Borrar Disco 81h.", {"Enter"})) << tmux_capture(run);
        ASSERT_TRUE(tmux_wait_for(run, "Terminado", 30000)) << tmux_capture(run);
        ASSERT_TRUE(save_report(run)) << tmux_capture(run);
        ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    }

    TmuxRun run;
    FastScratch images;
    std::string program;
};

TEST_F(Certificates, EachSavedSessionAddsOneAndLeavesTheOthers)
{
    std::string first = images.path + "/first.img", second = images.path + "/second.img";
    ASSERT_TRUE(make_image(first, 8192, false));
    ASSERT_TRUE(make_image(second, 32768, false));
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + first + ":" + second}));

    dod_on_the_second_disk(true);
    if (HasFatalFailure()) return;
    auto after_one = certificates_in(run.dir);
    ASSERT_EQ(after_one.size(), 1u);
    EXPECT_TRUE(std::filesystem::path(after_one[0]).filename().string().starts_with("WIPE-")) << after_one[0];
    EXPECT_NE(after_one[0].find("-81h"), std::string::npos) << after_one[0];
    EXPECT_EQ(pdf_pages(after_one[0]), 1);
    std::string text = pdf_text(after_one[0]);
    for (const std::string& s : {std::string("81h"), std::string("32768"), std::string("Padrón US 5220.22-M"),
                                 std::string("Passes"), std::string("Completed without errors"), today(),
                                 second})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    std::string first_bytes = read_file(after_one[0]);

    dod_on_the_second_disk(false);
    if (HasFatalFailure()) return;
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
    auto after_two = certificates_in(run.dir);
    ASSERT_EQ(after_two.size(), 2u);
    EXPECT_EQ(read_file(after_one[0]), first_bytes) << "the first certificate changed";
    EXPECT_NE(std::filesystem::file_size(after_two[0]) + std::filesystem::file_size(after_two[1]), 0u);
}

TEST_F(Certificates, AStoppedSessionSaysSo)
{
    std::string disk = images.path + "/disk.img";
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

    auto found = certificates_in(run.dir);
    ASSERT_EQ(found.size(), 1u);
    std::string text = pdf_text(found[0]);
    EXPECT_NE(text.find("Stopped by the operator in pass "), std::string::npos) << text;
    EXPECT_NE(text.find(" of 35"), std::string::npos) << text;
}

}
