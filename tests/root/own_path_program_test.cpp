// The real program without /proc (an empty tmpfs over it, in a mount name
// space of its own), started by bare name through PATH from another
// directory: the report still lands beside the program file. Needs root
// for the name space; skipped otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

struct WithoutProc : testing::Test {
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "a mount name space needs root";
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
        image = run.dir + "/disk.img";
        ASSERT_TRUE(make_image(image, 8192, false));
        elsewhere = run.dir + "/elsewhere";
        std::filesystem::create_directory(elsewhere);
    }

    // `exec` runs the program from `elsewhere`, once /proc is gone.
    bool start(const std::string& exec)
    {
        std::string script = "mount -t tmpfs none /proc && [ ! -e /proc/self ] && cd '" + elsewhere + "' && " + exec;
        return tmux_start(run, {"unshare", "-m", "--propagation", "private", "sh", "-c", script},
                          {"PATH=" + run.dir + ":/usr/bin:/bin", "VELQOR_DISKS=" + image});
    }

    bool wiped_and_asked_to_save()
    {
        PassWatch watch = start_dod_session(run, 30000);
        return watch.ended && save_report(run);
    }

    TmuxRun run;
    std::string program, image, elsewhere;
};

TEST_F(WithoutProc, ReportLandsBesideTheProgramFoundThroughPath)
{
    ASSERT_TRUE(start("exec velqor"));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    ASSERT_TRUE(wiped_and_asked_to_save()) << tmux_capture(run);
    std::string text = wait_for_report(run.dir + "/WIPE.RPT", 5000);
    EXPECT_NE(text.find("Drive Wipe Report"), std::string::npos) << "no WIPE.RPT beside the program\n"
                                                                 << tmux_capture(run);
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/WIPE.RPT")) << "the report went to the current directory";
    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
}

// Run from an open file under another name: neither argument 0 nor the
// name the kernel ran it by (/dev/fd/N, which needs /proc) finds it.
TEST_F(WithoutProc, ProgramThatCannotFindItselfRefusesTheReport)
{
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 runs the program from an open file";
    ASSERT_TRUE(start("exec python3 -c 'import os, sys; os.execve(os.open(sys.argv[1], os.O_RDONLY), "
                      "[\"unknown\"], os.environ)' '" + program + "'"));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    ASSERT_TRUE(wiped_and_asked_to_save()) << tmux_capture(run);
    ASSERT_TRUE(tmux_wait_for(run, "Write Error. Do you want to continue?", 5000)) << tmux_capture(run);
    EXPECT_TRUE(tmux_capture(run).find("Error Message") != std::string::npos) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(wait_gone(run, "Write Error")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/WIPE.RPT"));
    EXPECT_FALSE(std::filesystem::exists(run.dir + "/WIPE.RPT"));
}

}
