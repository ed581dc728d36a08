// The real velqor-verify and velqor-copy on image files: verdicts, ranges,
// exact copies, refusals that write nothing, and a copy stopped by SIGTERM
// that resumes from its map to the same result.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/tool_run.h"

namespace {

const std::string verify_binary = VELQOR_VERIFY_BINARY;
const std::string copy_binary = VELQOR_COPY_BINARY;
// The expected output below spells out 16384 and figures derived from it, such as 8192 and 16383,
// so a change here has to be carried into those strings.
constexpr uint64_t sectors = 16384;     // 8 MiB

// Each test gets a new directory of its own. It is made in SetUp and not in a constructor because
// ASSERT macros return from the function, which a constructor does not allow.
struct Tools : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char name[] = "/tmp/velqor-tools-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    // GoogleTest calls this even when an ASSERT has ended the test body early.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    ToolRun verify(const std::vector<std::string>& args) { return run_tool(verify_binary, args, dir); }
    ToolRun copy(const std::vector<std::string>& args) { return run_tool(copy_binary, args, dir); }
};

TEST_F(Tools, VerifierPassesZerosAndListsWhatIsNot)
{
    make_image(at("zero.img"), sectors, 0, true);
    ToolRun r = verify({at("zero.img"), "--expect", "zeros"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "verdict: match; zeros; 16384 of 16384 sectors checked, 0 differ, 0 unreadable\n");
    EXPECT_EQ(r.err, "");

    std::filesystem::copy_file(at("zero.img"), at("dirty.img"));
    // Three neighbouring sectors are expected back as the single range 100-102, while the verdict
    // still counts 3.
    for (uint64_t s : {100, 101, 102}) poke(at("dirty.img"), s, "left over");
    r = verify({at("dirty.img"), "--expect", "zeros"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "differing sectors: 100-102\n"
                     "verdict: differs; zeros; 16384 of 16384 sectors checked, 3 differ, 0 unreadable\n");

    // Half of 16384 is 8192 sectors. The same seed must choose the same ones, so the two outputs
    // are compared whole, including the differing sectors they list.
    r = verify({at("dirty.img"), "--expect", "zeros", "--sample", "50%", "--seed", "7"});
    ToolRun again = verify({at("dirty.img"), "--expect", "zeros", "--sample", "50%", "--seed", "7"});
    EXPECT_EQ(r.out, again.out);
    // rfind with position 0 can match only at the very start, so this checks that the sample line
    // comes first.
    EXPECT_EQ(r.out.rfind("sample: 8192 of 16384 sectors, spread, seed 7\n", 0), 0u) << r.out;
}

TEST_F(Tools, VerifierRefusesBadInputWithOneLine)
{
    make_image(at("d.img"), sectors, 0, true);
    // The line is looked for anywhere in the error output, so a case may leave out the start of
    // the message, such as the path before "No such file or directory".
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{at("missing.img"), "--expect", "zeros"}, ": No such file or directory\n"},
        {{at("d.img"), "--expect", "zeros", "--bogus"}, "velqor-verify: unknown option '--bogus'; try velqor-verify --help\n"},
        {{at("d.img"), "--expect", "byte:1"}, "velqor-verify: --expect byte: wants two hexadecimal digits, as byte:55\n"},
        {{"/dev/null", "--expect", "zeros"}, "not a block device or a regular file\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = verify(c.args);
        // Status 2 is a refusal, kept apart from 1, which means the disk was read and differs.
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // Exactly one newline means that nothing, such as a usage text, is printed along with the
        // message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A wipe holds its disk under an exclusive flock: the verifier refuses it
// while it is held, and reads it once it is let go.
TEST_F(Tools, VerifierRefusesADiskHeldByAnotherProgram)
{
    make_image(at("d.img"), sectors, 0, true);
    // The lock belongs to this open file, so the verifier, which opens the image for itself, runs
    // into it. O_CLOEXEC keeps the descriptor out of the program started below; a copy left open
    // elsewhere would hold the lock past the close.
    int holder = open(at("d.img").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    ToolRun r = verify({at("d.img"), "--expect", "zeros"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("d.img: held by another program\n"), std::string::npos) << r.err;
    // Closing the last descriptor for the open file releases the flock.
    close(holder);
    r = verify({at("d.img"), "--expect", "zeros"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Tools, CopierCopiesAnImageExactlyAndTheVerifierAgrees)
{
    make_image(at("source.img"), sectors, 3);
    ToolRun r = copy({at("source.img"), at("target.img"), "--yes", "--map", at("t.map")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "verdict: exact; 16384 of 16384 sectors copied, 0 unreadable, 0 not written, 0 differ\n");
    // The bytes are compared here as well, so the test does not rest on the copier's own verdict.
    EXPECT_EQ(slurp(at("source.img")), slurp(at("target.img")));
    // The mask drops the set-id and sticky bits. What is left must be 0600: the copier creates the
    // target, and only its owner may read or write it.
    EXPECT_EQ(std::filesystem::status(at("target.img")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    r = verify({at("source.img"), "--same-as", at("target.img")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// With --report, each program leaves its report and the file set beside
// itself, named after the verified disk or the copy's target.
TEST_F(Tools, ReportsBringTheirFileSets)
{
    // The fixture's verify and copy run the programs where they were built, so this test runs its
    // own copies to have the reports land in its directory.
    std::string verifier = at("velqor-verify"), copier = at("velqor-copy");
    std::filesystem::copy_file(verify_binary, verifier);
    std::filesystem::copy_file(copy_binary, copier);
    make_image(at("source.img"), sectors, 3);
    ToolRun r = run_tool(copier, {at("source.img"), at("target.img"), "--yes", "--map", at("t.map"), "--report"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_one_document_set(dir, "MIRROR", slurp(at("MIRROR.RPT")), "mirror", "EXACT");
    make_image(at("zeros.img"), sectors, 0, true);
    poke(at("zeros.img"), 100, "left over");
    r = run_tool(verifier, {at("zeros.img"), "--expect", "zeros", "--report"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    expect_one_document_set(dir, "VERIFY", slurp(at("VERIFY.RPT")), "verification", "DIFFERS");
    // The sector changed above must reach the JSON record as the start of a differing range.
    EXPECT_NE(slurp(document_sets(dir, "VERIFY")[0] + ".json").find("\"first\": 100"), std::string::npos);
}

TEST_F(Tools, CopierRefusesAndWritesNothing)
{
    make_image(at("source.img"), sectors, 3);
    // One sector short is the smallest shortfall, so the size check is tested right at its limit.
    make_image(at("small.img"), sectors - 1, 9);
    make_image(at("other.img"), sectors, 9);
    // The contents are kept before any case runs, to be compared once all the refusals are over.
    std::string small = slurp(at("small.img")), other = slurp(at("other.img"));
    // The second and third cases differ in whether the target exists. With new.img the refusal has
    // to come before the file is created, which the last check of the test confirms.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{at("source.img"), at("small.img"), "--yes"}, "small.img: smaller than the source (16383 of 16384 sectors)\n"},
        {{at("source.img"), at("other.img")}, "standard input is not a terminal: nothing written"},
        {{at("source.img"), at("new.img")}, "standard input is not a terminal: nothing written"},
        {{at("source.img"), at("source.img"), "--yes"}, "the same disk as"},
        {{at("source.img"), at("other.img"), "--yes", "--resume", "--map", at("none.map")}, "no map"},
    };
    for (const Case& c : cases) {
        ToolRun r = copy(c.args);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(at("small.img")), small);
    EXPECT_EQ(slurp(at("other.img")), other);
    EXPECT_FALSE(std::filesystem::exists(at("new.img")));
}

TEST_F(Tools, ACopyStoppedBySigtermResumesToTheSameResult)
{
    // Large enough that the copy is still running when the signal comes.
    constexpr uint64_t big = 1u << 21;      // 1 GiB
    make_image(at("source.img"), big, 5);
    std::string map = at("t.map");
    pid_t pid = start_tool(copy_binary, {at("source.img"), at("target.img"), "--yes", "--map", map}, dir);
    ASSERT_GT(pid, 0);
    // The map appears before the first sector is written.
    for (int i = 0; i < 500 && !std::filesystem::exists(map); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The wait for the map gives up after 500 turns of 2 ms, about a second. This further pause
    // lets the copy get under way, so that there is something to resume.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The child has not been waited for yet, so its pid cannot have passed to another process,
    // even if it has already ended.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by the signal's default action would fail here: the copier has to catch SIGTERM and
    // exit by itself.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the copy ended before the signal came";
    // SIGTERM is 15, so the status is 143, the value a shell gives for a program ended by that
    // signal.
    ASSERT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << slurp(dir + "/err");
    EXPECT_NE(slurp(dir + "/err").find("go on with --resume"), std::string::npos);
    std::string text = slurp(map);
    // A stopped copy must not leave a map that says its target was verified.
    EXPECT_NE(text.find("verified no\n"), std::string::npos) << text;

    ToolRun r = copy({at("source.img"), at("target.img"), "--yes", "--map", map, "--resume"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The counts cover the whole disk and not just the part copied after the resume, so the line
    // reads as it would for an uninterrupted copy.
    EXPECT_EQ(r.out, "verdict: exact; 2097152 of 2097152 sectors copied, 0 unreadable, 0 not written, 0 differ\n");
    r = verify({at("source.img"), "--same-as", at("target.img")});
    EXPECT_EQ(r.status, 0) << r.out;
}

}
