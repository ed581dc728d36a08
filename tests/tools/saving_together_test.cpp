// Two programs saving their sets in one directory at the same moment: both
// sets are kept, each whole, each report the one its program wrote, and
// each record names and hashes its own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/record_schema.h"
#include "support/tool_run.h"

namespace {

constexpr uint64_t sectors = 2048;

std::string sha256_of(const std::string& path)
{
    std::string out;
    EXPECT_EQ(run_program({"sha256sum", path}, &out), 0);
    return out.substr(0, 64);
}

TEST(SavingTogether, TwoVerifiersStartedTogetherEachKeepAWholeSet)
{
    char name[] = "/tmp/velqor-together-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string dir = name;
    std::string verifier = dir + "/velqor-verify";
    std::filesystem::copy_file(VELQOR_VERIFY_BINARY, verifier);
    // One disk matches, the other differs in sector 100: each set tells whose it is.
    make_image(dir + "/match.img", sectors, 0, true);
    make_image(dir + "/differs.img", sectors, 0, true);
    poke(dir + "/differs.img", 100, "left over");

    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        int status[2] = {-1, -1};
        auto start = [&](int i, const char* image) {
            return std::thread([&, i, image] {
                status[i] = run_program({"sh", "-c", "exec '" + verifier + "' '" + dir + "/" + image +
                                                         "' --expect zeros --report </dev/null >/dev/null 2>'" + dir +
                                                         "/err" + std::to_string(i) + "'"});
            });
        };
        std::thread a = start(0, "match.img"), b = start(1, "differs.img");
        a.join();
        b.join();
        EXPECT_EQ(status[0], 0) << slurp(dir + "/err0");
        EXPECT_EQ(status[1], 1) << slurp(dir + "/err1");
    }

    std::vector<std::string> stems = document_sets(dir, "VERIFY");
    ASSERT_EQ(stems.size(), size_t(2 * rounds)) << "every set kept";
    int matches = 0;
    std::vector<std::string> records;
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        auto record = nlohmann::json::parse(slurp(stem + ".json"));
        std::string report = slurp(stem + ".RPT");
        bool match = record["verdict"] == "MATCH";
        matches += match;
        EXPECT_EQ(report.find("No error found.") != std::string::npos, match) << report;
        EXPECT_EQ(record["disk"]["path"], dir + (match ? "/match.img" : "/differs.img"));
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
