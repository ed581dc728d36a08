// The four programs' command lines take options whole; the verifier takes
// counts as integers and text as UTF-8; every path printed is escaped; an
// image with bytes past its last sector is never called whole; a Velqor
// boot stick is never a target.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tool_run.h"

namespace {

constexpr uint64_t sectors = 16384;     // 8 MiB

struct CheckedInput : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char name[] = "/tmp/velqor-checked-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        make_image(at("d.img"), sectors, 0, true);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    // The program copied beside the images, so that whatever it writes
    // beside itself lands here.
    std::string here(const std::string& binary)
    {
        std::string path = at(std::filesystem::path(binary).filename().string());
        if (!std::filesystem::exists(path)) std::filesystem::copy_file(binary, path);
        return path;
    }
    bool any_report() const
    {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".RPT" || e.path().extension() == ".json") return true;
        return false;
    }
};

TEST_F(CheckedInput, OptionsAreMatchedWholeInEveryProgram)
{
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string word;
    } cases[] = {
        {VELQOR_VERIFY_BINARY, {"d.img", "--expectzzz", "zeros"}, "--expectzzz"},
        {VELQOR_VERIFY_BINARY, {"d.img", "--expec", "zeros"}, "--expec"},
        {VELQOR_VERIFY_BINARY, {"d.img", "--expect", "zeros", "--sample5", "5"}, "--sample5"},
        {VELQOR_VERIFY_BINARY, {"d.img", "--expect", "zeros", "--report=yes"}, "--report=yes"},
        {VELQOR_VERIFY_BINARY, {"--helpme"}, "--helpme"},
        {VELQOR_COPY_BINARY, {"d.img", "t.img", "--yesplease"}, "--yesplease"},
        {VELQOR_COPY_BINARY, {"d.img", "t.img", "--ma", "m"}, "--ma"},
        {VELQOR_COPY_BINARY, {"d.img", "t.img", "--mapfile=m"}, "--mapfile=m"},
        {VELQOR_COPY_BINARY, {"d.img", "t.img", "-yy"}, "-yy"},
        {VELQOR_BINARY, {"--helpx"}, "--helpx"},
        {VELQOR_BINARY, {"--vers"}, "--vers"},
        {VELQOR_EDIT_BINARY, {"--version=2"}, "--version=2"},
        {VELQOR_EDIT_BINARY, {"d.img", "--he"}, "--he"},
    };
    for (const Case& c : cases) {
        std::string name = std::filesystem::path(c.program).filename().string();
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(a.ends_with(".img") ? at(a) : a);
        ToolRun r = run_tool(c.program, args, dir);
        EXPECT_EQ(r.status, 2) << name << " " << c.word;
        EXPECT_EQ(r.out, "") << name << " " << c.word;
        EXPECT_EQ(r.err, name + ": unknown option '" + c.word + "'; try " + name + " --help\n");
        EXPECT_FALSE(std::filesystem::exists(at("t.img"))) << name << " " << c.word;
    }
}

TEST_F(CheckedInput, EveryHelpNamesTheVariablesItsProgramReads)
{
    for (const char* program : {VELQOR_BINARY, VELQOR_EDIT_BINARY, VELQOR_VERIFY_BINARY, VELQOR_COPY_BINARY}) {
        ToolRun r = run_tool(program, {"--help"}, dir);
        EXPECT_EQ(r.status, 0) << program;
        for (const char* name : {"VELQOR_DISKS", "VELQOR_DISK_LOG", "VELQOR_BOOT_*", "-h, --help", "--version"})
            EXPECT_NE(r.out.find(name), std::string::npos) << program << " " << name;
    }
}

// No verdict without work: a sample is a whole number of sectors the disk
// has, or a percent that checks some; anything else is refused before a
// sector is read or a document written.
TEST_F(CheckedInput, SampleCountsAreRefusedWhenTheyCheckNothingOrTooMuch)
{
    make_image(at("rnd.img"), sectors, 3);
    std::string verifier = here(VELQOR_VERIFY_BINARY);
    struct Case {
        const char* sample;
        int status;
        const char* err;        // a piece of standard error
    } cases[] = {
        {"18446744073709551615", 2, "--sample 18446744073709551615 is more than the 16384 sectors to check"},
        {"18446744073709551616", 2, "--sample wants"},
        {"16385", 2, "is more than the 16384 sectors"},
        {"0", 2, "--sample wants"},
        {"0%", 2, "--sample wants"},
        {"0.0000001%", 2, "--sample wants"},
        {"1e3", 2, "--sample wants"},
        {"nan%", 2, "--sample wants"},
        {"-5", 2, "--sample wants"},
        {"100.5%", 2, "--sample wants"},
        {"16384", 1, ""},
        {"0.001%", 1, ""},
    };
    for (const Case& c : cases) {
        ToolRun r = run_tool(verifier, {at("rnd.img"), "--expect", "zeros", "--sample", c.sample, "--seed", "1", "--report"}, dir);
        EXPECT_EQ(r.status, c.status) << c.sample << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.sample << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << c.sample;
            EXPECT_FALSE(any_report()) << c.sample;
        } else {
            EXPECT_NE(r.out.find("verdict: differs; "), std::string::npos) << r.out;
        }
        std::filesystem::remove(at("VERIFY.RPT"));
    }
    ToolRun r = run_tool(verifier, {at("d.img"), "--expect", "zeros", "--sample", "1", "--seed", "18446744073709551616"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--seed wants a whole number"), std::string::npos) << r.err;
}

TEST_F(CheckedInput, TextMustBeValidUtf8)
{
    struct Case {
        const char* text;
        int status;
    } cases[] = {
        {"text:\xC0\x80", 2},           // an overlong NUL
        {"text:\xC3(", 2},              // a lead byte without its continuation
        {"text:\xED\xA0\x80", 2},       // a surrogate
        {"text:\x80", 2},               // a stray continuation byte
        {"text:\xF4\x90\x80\x80", 2},   // past U+10FFFF
        {"text:Utilitario de destrucci\xC3\xB3n", 1},
    };
    for (const Case& c : cases) {
        ToolRun r = run_tool(VELQOR_VERIFY_BINARY, {at("d.img"), "--expect", c.text}, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("not valid UTF-8"), std::string::npos) << r.err;
        }
    }
}

TEST_F(CheckedInput, PathsAreEscapedOnEveryStream)
{
    std::string odd = at("a\x1b]0;owned\x07.img"), shown = at("a\\x1b]0;owned\\x07.img");
    make_image(odd, sectors - 1, 0, true);
    std::filesystem::resize_file(odd, (sectors - 1) * 512 + 7);
    ToolRun r = run_tool(VELQOR_VERIFY_BINARY, {at("d.img"), "--same-as", odd}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("sizes differ: " + at("d.img") + " has 16384 sectors, " + shown + " 16383"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("the last 7 bytes of " + shown), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; same as " + shown + "; "), std::string::npos) << r.out;

    r = run_tool(VELQOR_VERIFY_BINARY, {at("d.img"), "--expect", "text:\x1b[2J"}, dir);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

// The tail of an image cannot be reached by a sector request: the verifier
// and the copier say so, on standard output and in their documents, and
// neither calls the disk whole.
TEST_F(CheckedInput, AnImageTailIsNeverMatchOrExact)
{
    std::string tailed = at("tail.img");
    make_image(tailed, sectors, 0, true);
    std::filesystem::resize_file(tailed, sectors * 512 + 100);
    std::string verifier = here(VELQOR_VERIFY_BINARY), copier = here(VELQOR_COPY_BINARY);

    ToolRun r = run_tool(verifier, {tailed, "--expect", "zeros", "--report"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "the last 100 bytes of " + tailed + " lie past its last whole sector: not read\n"
                     "verdict: incomplete; zeros; 16384 of 16384 sectors checked, 0 differ, 0 unreadable\n");
    expect_one_document_set(dir, "VERIFY", slurp(at("VERIFY.RPT")), "verification", "INCOMPLETE");
    std::string record = slurp(document_sets(dir, "VERIFY")[0] + ".json");
    EXPECT_NE(record.find("\"tail_bytes\": 100"), std::string::npos) << record;
    EXPECT_NE(slurp(at("VERIFY.RPT")).find("the last 100 bytes of the image are less than a sector; not reached.\r\n"),
              std::string::npos);

    r = run_tool(copier, {tailed, at("copy.img"), "--yes", "--map", at("c.map"), "--report"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("the last 100 bytes of " + tailed + " lie past its last whole sector: not copied\n", 0), 0u)
        << r.out;
    EXPECT_EQ(r.out.find("verdict: exact"), std::string::npos) << r.out;
    expect_one_document_set(dir, "MIRROR", slurp(at("MIRROR.RPT")), "mirror", "INCOMPLETE");
    record = slurp(document_sets(dir, "MIRROR")[0] + ".json");
    EXPECT_NE(record.find("\"tail_bytes\": 100"), std::string::npos) << record;

    // A whole image says nothing of a tail.
    r = run_tool(VELQOR_VERIFY_BINARY, {at("d.img"), "--expect", "zeros"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("last"), std::string::npos) << r.out;
}

TEST_F(CheckedInput, AVelqorStickIsNeverATarget)
{
    std::string stick = at("stick.img");
    make_image(stick, sectors, 0, true);
    poke(stick, 16, "VELQOR BOOT IMAGE 0b6f3c1e-8d2a-4f57-9a41-52c7d0e9b3aa\n");
    std::string before = slurp(stick);
    ToolRun r = run_tool(VELQOR_COPY_BINARY, {at("d.img"), stick, "--yes", "--map", at("s.map")}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velqor-copy: " + stick + ": a Velqor boot stick: never written\n");
    EXPECT_EQ(slurp(stick), before);
    // As a source it is only read.
    r = run_tool(VELQOR_COPY_BINARY, {stick, at("copy.img"), "--yes", "--map", at("c.map")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(at("copy.img")), before);
}

}
