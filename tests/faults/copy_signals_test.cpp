// The real copier stopped by each signal that asks a program to end, on a
// slow FUSE disk so that the signal always comes mid-copy: the same notice
// as SIGTERM, the documents' word on the last line, and a resume to the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "faults/fault_disk.h"
#include "support/tool_run.h"

namespace {

using fault_disk::FaultMount;

constexpr uint64_t disk_bytes = 8u << 20;

struct CopySignals : ::testing::TestWithParam<int> {
    FaultMount mount;
    std::string dir;
    void SetUp() override
    {
        std::string why = fault_disk::fuse_unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(mount.start(disk_bytes, 0x5A, {"--delay-ms=10"}, why)) << why;
        char name[] = "/tmp/velqor-copy-signals-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override
    {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

TEST_P(CopySignals, EndTheCopyAsSigtermDoes)
{
    const int sig = GetParam();
    std::string map = dir + "/t.map", target = dir + "/target.img";
    pid_t pid = start_tool(VELQOR_COPY_BINARY, {mount.disk(), target, "--yes", "--map", map}, dir);
    ASSERT_GT(pid, 0);
    // The map is there before the first sector is written; each request then takes 10 ms.
    for (int i = 0; i < 2500 && !std::filesystem::exists(map); ++i) fault_disk::sleep_ms(2);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    std::string err = slurp(dir + "/err"), out = slurp(dir + "/out");
    EXPECT_NE(err.find("velqor-copy: stopped by signal " + std::to_string(sig) + " at sector "), std::string::npos)
        << err;
    EXPECT_NE(err.find("; go on with --resume (map " + map + ")"), std::string::npos) << err;
    EXPECT_EQ(out.rfind("verdict: incomplete; "), 0u) << out;

    ToolRun r = run_tool(VELQOR_COPY_BINARY, {mount.disk(), target, "--yes", "--map", map, "--resume"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "verdict: exact; 16384 of 16384 sectors copied, 0 unreadable, 0 not written, 0 differ\n");
    EXPECT_EQ(slurp(target), std::string(disk_bytes, '\x5A'));
}

INSTANTIATE_TEST_SUITE_P(Signals, CopySignals, ::testing::Values(SIGTERM, SIGQUIT, SIGUSR1, SIGALRM),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

}
