// velqor-copy's full-screen form in tmux, as an operator drives it: source
// and target from the disk list, the confirmation, copy and comparison on
// the pass screen, the mirror report beside the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tmux_harness.h"
#include "support/tool_run.h"

namespace {

struct CopyScreen : ::testing::Test {
    TmuxRun run;
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        std::filesystem::copy_file(VELQOR_COPY_BINARY, run.dir + "/velqor-copy");
        make_image(run.dir + "/a.img", 16384, 5);
        make_image(run.dir + "/b.img", 16384, 0, true);
        make_image(run.dir + "/small.img", 8192, 0, true);
        ASSERT_TRUE(tmux_start(run, {run.dir + "/velqor-copy"},
                               {"VELQOR_DISKS=" + run.dir + "/a.img:" + run.dir + "/b.img:" + run.dir + "/small.img"}));
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
        EXPECT_NE(tmux_capture(run).find("Utilitario de copia de discos 3.0"), std::string::npos) << tmux_capture(run);
    }
    // Enter on the source, then on the target `downs` rows below it.
    // The source's list is not one of disks to wipe.
    void choose(int downs)
    {
        ASSERT_TRUE(tmux_wait_for(run, "Elija el disco de origen", 5000)) << tmux_capture(run);
        EXPECT_EQ(tmux_capture(run).find("borrar"), std::string::npos) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Origen 80h. Elija el destino.", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Elija el disco de destino", 5000)) << tmux_capture(run);
        for (int i = 0; i < downs; ++i) tmux_send_keys(run, {"Down"});
        tmux_send_keys(run, {"Enter"});
    }
};

TEST_F(CopyScreen, CopiesVerifiesAndWritesTheMirrorReport)
{
    choose(1);
    ASSERT_TRUE(tmux_wait_for(run, "Borrar Disco 81h. Todos los datos de este disco se borrarán.", 5000))
        << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Terminado OK.", 10000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("2 of 2"), std::string::npos) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Disco Rígido 2 (81h)    ║", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
    EXPECT_EQ(read_file(run.dir + "/a.img"), read_file(run.dir + "/b.img"));
    std::string report = read_file(run.dir + "/MIRROR.RPT");
    EXPECT_EQ(report.rfind("Drive Mirror Report\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("The Source Drive 80h\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("The Destination Drive 81h\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("No error found.\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Finishing Position:\r\nLBA: 16384, Cyl:16, Hd:4, Sec:5\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Finishing Position:\r\nLBA: 16384, Cyl:16, Hd:4 , Sec:5\r\n"), std::string::npos) << report;
    expect_one_document_set(run.dir, "MIRROR", report, "mirror", "EXACT");
}

TEST_F(CopyScreen, RefusesASmallerTargetAndTheSourceItself)
{
    std::string small = read_file(run.dir + "/small.img");
    choose(2);
    ASSERT_TRUE(tmux_wait_for(run, "El destino es más chico que el origen.", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    tmux_send_keys(run, {"Up", "Up"});
    choose(0);
    ASSERT_TRUE(tmux_wait_for(run, "El destino es el mismo disco que el origen.", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter", "Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
    EXPECT_EQ(read_file(run.dir + "/small.img"), small);
    EXPECT_FALSE(std::filesystem::exists(run.dir + "/MIRROR.RPT"));
    EXPECT_TRUE(document_sets(run.dir, "MIRROR").empty());
}

}
