// The sets the verifier and the copier leave: the workshop's facts from
// VELQOR.CFG beside them, as velqor reads it, and the program named; and
// two programs saving in one directory at the same moment, whose sets are
// both kept, each whole, each report the one its program wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/pdf_reader.h"
#include "support/record_schema.h"
#include "support/tool_run.h"

namespace {

// At 512 bytes a sector this is 1 MiB. Sector 100, which the second test writes to, has to stay
// below this count.
constexpr uint64_t sectors = 2048;

// sha256sum prints the digest as 64 hexadecimal digits and then the file name, so the first 64
// characters are the digest. If the program fails, the EXPECT records it and the test goes on. An
// empty output then gives an empty string, since substr from position 0 does not throw.
std::string sha256_of(const std::string& path)
{
    std::string out;
    EXPECT_EQ(run_program({"sha256sum", path}, &out), 0);
    return out.substr(0, 64);
}

TEST(ToolSets, CarryTheConfiguredWorkshopAndNameTheirProgram)
{
    // Skipping before the directory is made leaves nothing behind in /tmp.
    if (!on_path("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed: scripts/install-deps";
    char name[] = "/tmp/velqor-toolcfg-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string dir = name;
    // Each program looks beside itself for VELQOR.CFG and leaves its set there, so both are copied
    // in and run from this directory.
    for (const char* program : {VELQOR_VERIFY_BINARY, VELQOR_COPY_BINARY})
        std::filesystem::copy_file(program, dir + "/" + std::filesystem::path(program).filename().string());
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // either program starts and reads the file.
    std::ofstream(dir + "/VELQOR.CFG") << "host = bench-9\ntimezone = Europe/Madrid\norganisation = Acme Recycling\n"
                                          "operator = J. Smith\n";
    make_image(dir + "/a.img", sectors, 0, true);
    ToolRun r = run_tool(dir + "/velqor-verify", {dir + "/a.img", "--expect", "zeros", "--report"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --yes the copier refuses to write when standard input is not a terminal.
    r = run_tool(dir + "/velqor-copy", {dir + "/a.img", dir + "/b.img", "--yes", "--report"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;

    struct Kind {
        const char* word;
        const char* program;
    } kinds[] = {{"VERIFY", "velqor-verify"}, {"MIRROR", "velqor-copy"}};
    // Both sets lie in the same directory, so the word picks out the one that belongs to each
    // program.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.word);
        std::vector<std::string> stems = document_sets(dir, k.word);
        ASSERT_EQ(stems.size(), 1u);
        auto record = nlohmann::json::parse(slurp(stems[0] + ".json"));
        EXPECT_EQ(record["host"]["name"], "bench-9");
        EXPECT_EQ(record["audit"]["organisation"], "Acme Recycling");
        EXPECT_EQ(record["audit"]["operator"], "J. Smith");
        EXPECT_EQ(record["program"]["name"], k.program);
        // December in Madrid: an hour east of UTC.
        for (const char* time : {"start", "end"})
            EXPECT_TRUE(record[time].get<std::string>().ends_with("+01:00")) << record[time];
        std::string page = pdf_text(stems[0] + ".pdf");
        std::string version = std::string(k.program) + " 3.0 (Linux port 1.0)";
        EXPECT_NE(page.find(version), std::string::npos) << page;
        // The hyphenated names cannot trip this: in "velqor-verify 3.0" the version does not
        // follow "velqor" directly.
        EXPECT_EQ(page.find("velqor 3.0"), std::string::npos) << "the page names the program that made it\n" << page;
        EXPECT_NE(page.find("Acme Recycling"), std::string::npos) << page;
        EXPECT_EQ(record_schema_errors(stems[0] + ".json"), "");
    }
    std::filesystem::remove_all(dir);
}

TEST(SavingTogether, TwoVerifiersStartedTogetherEachKeepAWholeSet)
{
    char name[] = "/tmp/velqor-together-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string dir = name;
    std::string verifier = dir + "/velqor-verify";
    // Both processes run this one copy, so they save beside the same program and compete for the
    // same names.
    std::filesystem::copy_file(VELQOR_VERIFY_BINARY, verifier);
    // One disk matches, the other differs in sector 100: each set tells whose it is.
    make_image(dir + "/match.img", sectors, 0, true);
    make_image(dir + "/differs.img", sectors, 0, true);
    poke(dir + "/differs.img", 100, "left over");

    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        // Each thread writes only its own element, and both are read after the joins, so no lock
        // is needed. The -1 cannot pass for an exit status of 0 or 1.
        int status[2] = {-1, -1};
        // The parameters i and image end when start returns, while the thread may still be
        // running, so the inner lambda copies them. What it takes by reference outlives the thread
        // because both are joined within the round.
        auto start = [&](int i, const char* image) {
            return std::thread([&, i, image] {
                status[i] = run_program({"sh", "-c", "exec '" + verifier + "' '" + dir + "/" + image +
                                                         "' --expect zeros --report </dev/null >/dev/null 2>'" + dir +
                                                         "/err" + std::to_string(i) + "'"});
            });
        };
        // Both are started before either is joined; joining a first would run them one after the
        // other.
        std::thread a = start(0, "match.img"), b = start(1, "differs.img");
        a.join();
        b.join();
        EXPECT_EQ(status[0], 0) << slurp(dir + "/err0");
        EXPECT_EQ(status[1], 1) << slurp(dir + "/err1");
    }

    std::vector<std::string> stems = document_sets(dir, "VERIFY");
    // Three rounds of two give six sets. Two programs settling on one name would leave fewer.
    ASSERT_EQ(stems.size(), size_t(2 * rounds)) << "every set kept";
    int matches = 0;
    std::vector<std::string> records;
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        auto record = nlohmann::json::parse(slurp(stem + ".json"));
        std::string report = slurp(stem + ".RPT");
        bool match = record["verdict"] == "MATCH";
        matches += match;
        // The comparison works both ways: a matching disk's report must have the phrase and a
        // differing disk's must lack it, so a report paired with the other program's record fails.
        EXPECT_EQ(report.find("No error found.") != std::string::npos, match) << report;
        EXPECT_EQ(record["disk"]["path"], dir + (match ? "/match.img" : "/differs.img"));
        // The digest is computed again from the file on disk, so a report or certificate
        // overwritten after its record was made would show here.
        EXPECT_EQ(record["report"]["sha256"], sha256_of(stem + ".RPT"));
        EXPECT_EQ(record["certificate"]["sha256"], sha256_of(stem + ".pdf"));
        std::string base = std::filesystem::path(stem).filename().string();
        EXPECT_EQ(record["report"]["file"], base + ".RPT");
        records.push_back(stem + ".json");
    }
    EXPECT_EQ(matches, rounds);
    EXPECT_EQ(record_schema_errors(records), "");
    std::filesystem::remove_all(dir);
}

}
