// The real binary's command line: --help and --version answer without a
// terminal, any other option is refused before a disk or the terminal is
// touched, and the README's usage section is the --help text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "support/tmux_harness.h"

namespace {

// A disk that would be opened, and a request log that opening it would create.
struct Scene {
    TmuxRun run;
    std::string disk, log;
    Scene()
    {
        disk = run.dir + "/disk.img";
        log = run.dir + "/disk.log";
        // resize_file needs an existing file, so an empty one is made and closed first; it then
        // grows to 2 << 20 = 2,097,152 bytes, which is 4096 sectors of 512.
        std::ofstream(disk).close();
        std::filesystem::resize_file(disk, 2 << 20);
    }
    std::vector<std::string> env() const { return {"VELQOR_DISKS=" + disk, "VELQOR_DISK_LOG=" + log}; }
    // The constructor names the log but does not create it, so once the program has run its
    // existence can only come from that run. The answer holds only for runs started with env(),
    // which carries the log's path.
    bool touched() const { return std::filesystem::exists(log); }
};

// The arguments come by value because the binary's path is inserted in front of them: {"/1",
// "--help"} becomes {VELQOR_BINARY, "/1", "--help"} and the test case keeps its own list.
std::vector<std::string> program(std::vector<std::string> args)
{
    args.insert(args.begin(), VELQOR_BINARY);
    return args;
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> args;
    bool help;      // else the version
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnswerCase; a failure then shows the case's name and not its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, WithoutATerminalOnStandardOutputAndStatus0)
{
    const AnswerCase& c = GetParam();
    Scene scene;
    PlainRun r = run_without_terminal(program(c.args), scene.env(), 5000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(scene.touched()) << "a disk was opened";
    if (c.help) {
        EXPECT_TRUE(r.out.starts_with("Usage: velqor [/1]")) << r.out;
        // Each name is looked for as plain text, so the star in VELQOR_BOOT_* is a literal star
        // the help has to contain.
        for (const char* named : {"/1", "VELQOR_DISKS", "VELQOR_DISK_LOG", "VELQOR_BOOT_*", "VELQOR.CFG", "WIPE.RPT", "beside the program file",
                                  "destroyed", "--version"})
            EXPECT_NE(r.out.find(named), std::string::npos) << named << " in\n" << r.out;
    } else {
        // The whole output is compared, so for {"--version", "--help"} this also proves that the
        // first option wins and no help text follows the version.
        EXPECT_EQ(r.out, "velqor 3.0 (Linux port 1.0)\n");
    }
}

// The last argument turns each case's name into the test's suffix; GoogleTest wants these unique
// within the suite and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(CommandLine, Answers,
                         testing::Values(AnswerCase{"Help", {"--help"}, true}, AnswerCase{"ShortHelp", {"-h"}, true},
                                         AnswerCase{"HelpAfterTheSwitch", {"/1", "--help"}, true},
                                         AnswerCase{"Version", {"--version"}, false},
                                         AnswerCase{"FirstOfTheTwo", {"--version", "--help"}, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    // The expected message is stored without its line end; the test adds the newline and compares
    // all of standard error, so a second line would fail.
    const char* line;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, OnOneLineNamingItWithStatus2AndNothingOpened)
{
    const RefusedCase& c = GetParam();
    Scene scene;
    PlainRun r = run_without_terminal(program(c.args), scene.env(), 5000);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.line) + "\n");
    EXPECT_FALSE(scene.touched()) << "a disk was opened";
}

// The cases fix the order and the form of the check: "/1" does not stop later arguments from being
// examined, "--force" is refused although "--help" follows, and "--help=all" does not count as
// "--help". In ControlBytes the raw bytes go in, while the doubled backslashes expect them back as
// visible text such as \x1b, so no escape sequence reaches the terminal.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refused,
    testing::Values(
        RefusedCase{"Long", {"--dry-run"}, "velqor: unknown option '--dry-run'; try velqor --help"},
        RefusedCase{"Short", {"-n"}, "velqor: unknown option '-n'; try velqor --help"},
        RefusedCase{"Dash", {"-"}, "velqor: unknown option '-'; try velqor --help"},
        RefusedCase{"DoubleDash", {"--"}, "velqor: unknown option '--'; try velqor --help"},
        RefusedCase{"HelpWithAValue", {"--help=all"}, "velqor: unknown option '--help=all'; try velqor --help"},
        RefusedCase{"AfterTheSwitch", {"/1", "--force"}, "velqor: unknown option '--force'; try velqor --help"},
        RefusedCase{"BeforeHelp", {"--force", "--help"}, "velqor: unknown option '--force'; try velqor --help"},
        RefusedCase{"ControlBytes", {"--\x1b]0;owned\x07\x9b"},
                    "velqor: unknown option '--\\x1b]0;owned\\x07\\x9b'; try velqor --help"}),
    [](const auto& p) { return std::string(p.param.name); });

// In a terminal the refusal is the one line and the terminal is as it was:
// nothing was drawn, no mode was changed.
TEST(CommandLineInATerminal, RefusedOptionDrawsNothing)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    Scene scene;
    std::vector<std::string> env = scene.env();
    env.push_back("LC_ALL=C");
    ASSERT_TRUE(tmux_start(scene.run, program({"--dry-run"}), env));
    ASSERT_EQ(tmux_wait_exit(scene.run, 5000), 2) << tmux_capture(scene.run);
    std::vector<std::string> lines;
    std::istringstream in(tmux_capture(scene.run, false, true));
    // Pane rows may be blank or padded, so blank ones are dropped and trailing spaces cut: "abc  "
    // has its last non-space at index 2 and keeps 2 + 1 = 3 characters.
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    EXPECT_EQ(lines, std::vector<std::string>{"velqor: unknown option '--dry-run'; try velqor --help"});
    EXPECT_EQ(read_file(scene.run.dir + "/stty_before"), read_file(scene.run.dir + "/stty_after"));
    EXPECT_FALSE(scene.touched()) << "a disk was opened";
}

// Arguments that are not options are the program's, as before.
TEST(CommandLineInATerminal, SwitchAndPlainArgumentsStillRunTheProgram)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    // Each argument gets a new Scene, so the second run starts with its own directory and an
    // untouched disk.
    for (const char* arg : {"/1", "abc"}) {
        Scene scene;
        ASSERT_TRUE(tmux_start(scene.run, program({arg}), {"VELQOR_DISKS=" + scene.disk, "LC_ALL=C"}));
        // The title carries the version --version prints.
        EXPECT_TRUE(tmux_wait_for(scene.run, "Utilitario de destrucción de datos 3.0 (", 10000))
            << arg << "\n" << tmux_capture(scene.run);
        tmux_send_keys(scene.run, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(scene.run, 5000), 0) << arg;
    }
}

// ---- the README's usage section ----

std::string readme_usage()
{
    std::string readme = read_file(std::string(VELQOR_SOURCE_DIR) + "/README.md");
    // The newline in front ties the match to the start of a line, so the same words inside a
    // sentence are not taken for the heading.
    size_t start = readme.find("\n## Usage\n");
    if (start == std::string::npos) return {};
    // Searching from start would find the section's own heading again, hence the + 1. A "### "
    // subheading does not end the section, as the pattern needs a space after two hashes.
    size_t end = readme.find("\n## ", start + 1);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every pattern passed in needs a first capture group, since only that group is kept; the text
// around it merely sets the context. The set folds repeated mentions into one.
std::set<std::string> names_in(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) names.insert(it->str(1));
    return names;
}

TEST(Readme, UsageSectionHoldsTheHelpTextAndNamesNothingElse)
{
    PlainRun r = run_without_terminal(program({"--help"}), {}, 5000);
    ASSERT_EQ(r.status, 0);
    std::string usage = readme_usage();
    // readme_usage returns an empty string when the heading is missing; stopping here keeps that
    // apart from a section whose text differs.
    ASSERT_FALSE(usage.empty()) << "README.md has no \"## Usage\" section";

    // The help text as a block indented by four spaces, blank lines empty.
    std::string block;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) block += (line.empty() ? "" : "    " + line) + "\n";
    EXPECT_NE(usage.find(block), std::string::npos) << "README.md's usage section does not hold --help:\n" << block;

    // Whatever switch or variable the section names, --help names too.
    // Short options only where the program is run: "ulimit -f" is not one.
    std::regex variables("(VELQOR_[A-Z_]+)"), switches("[\\s`\\[](/[0-9A-Za-z]+)\\b"),
        long_options("\\s(--[a-z][a-z-]*)"), short_options("velqor[^\\n]*\\s(-[A-Za-z])\\b");
    // The check runs one way: the help may name more than the README does. A mention of
    // VELQOR_BOOT_* is captured as VELQOR_BOOT_, because the star is outside the character class,
    // and is still found within the help's own spelling.
    for (const std::regex* pattern : {&variables, &switches, &long_options, &short_options})
        for (const std::string& name : names_in(usage, *pattern))
            EXPECT_NE(r.out.find(name), std::string::npos) << name << " is in README.md's usage section, not in --help";
}

}
