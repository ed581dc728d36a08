// VELQOR.CFG: what its lines set, which are told and ignored, and the file
// beside the program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <fstream>

#include "linux/disk_fixture.h"
#include "platform/host.h"
#include "platform/linux/process/config_file.h"

namespace {

TEST(ConfigFile, LinesAndTheirComplaints)
{
    struct Case {
        const char* text;
        const char* key;            // the field looked at
        const char* value;
        std::vector<std::string> complaints;
    } cases[] = {
        {"host = TALLER-3\n", "host", "TALLER-3", {}},
        {"  TimeZone=Europe/Madrid  \r\n", "timezone", "Europe/Madrid", {}},
        {"organisation = Ayuntamiento de Soria\n", "organisation", "Ayuntamiento de Soria", {}},
        {"location = Sala 2\noperator = J. Pérez\ncustomer = ACME", "operator", "J. Pérez", {}},
        {"customer = a = b", "customer", "a = b", {}},
        {"host = one\nhost = two\n", "host", "two", {}},
        {"# comment\n; another\n\n   \nhost = x", "host", "x", {}},
        {"host =\n", "host", "", {}},
        {"just words\nhost = x", "host", "x", {"VELQOR.CFG line 1: no \"=\" in \"just words\"; ignored"}},
        {"\n = value\n", "host", "", {"VELQOR.CFG line 2: no key before \"=\"; ignored"}},
        {"colour = red\nhost = y\n", "host", "y", {"VELQOR.CFG line 1: unknown key \"colour\"; ignored"}},
        {"x\x1b[2J\n", "host", "", {"VELQOR.CFG line 1: no \"=\" in \"x\\x1b[2J\"; ignored"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> complaints;
        VelqorConfig config = parse_config(c.text, complaints);
        EXPECT_EQ(config_field(config, c.key), c.value) << c.text;
        EXPECT_EQ(complaints, c.complaints) << c.text;
    }
    EXPECT_EQ(config_field(VelqorConfig{"h"}, "hostname"), "");
}

TEST(ConfigFile, TimeZoneNamesOnlyFilesOfTheZoneDatabase)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir / "Europe");
    std::ofstream(dir / "Europe/Madrid") << "TZif";
    std::filesystem::create_directories(dir / "Etc");
    struct Case {
        const char* zone;
        bool known;
    } cases[] = {
        {"Europe/Madrid", true}, {"Europe/Paris", false}, {"Europe", false}, {"", false},
        {"../Europe/Madrid", false}, {"Europe/../Europe/Madrid", false}, {"/Europe/Madrid", false},
        {"Europe//Madrid", false}, {"Europe/Madrid ", false}, {"Etc/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(known_time_zone(c.zone, dir.path), c.known) << c.zone;
}

class ConfigBeside : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::vector<std::string> ignored;
        load_config_beside("/nonexistent/velqor", ignored);
        unsetenv("TZ");
        tzset();
    }
    ScratchDir dir;
};

TEST_F(ConfigBeside, HostAndZoneFromTheFileBesideTheProgram)
{
    if (!known_time_zone("Europe/Madrid", "/usr/share/zoneinfo")) GTEST_SKIP() << "no zone data (apt-get install tzdata)";
    std::ofstream(dir / "VELQOR.CFG") << "host = TALLER-3\ntimezone = Europe/Madrid\nbad line\noperator = Ana\n";
    std::vector<std::string> complaints;
    load_config_beside(dir / "velqor", complaints);
    EXPECT_EQ(complaints, (std::vector<std::string>{"velqor: VELQOR.CFG line 3: no \"=\" in \"bad line\"; ignored"}));
    EXPECT_EQ(host_name(), "TALLER-3");
    EXPECT_EQ(config_value("operator"), "Ana");
    EXPECT_EQ(config_value("timezone"), "Europe/Madrid");
    // Madrid is an hour or two east of UTC, whatever the date.
    int32_t offset = local_time_now().utc_offset_minutes;
    EXPECT_TRUE(offset == 60 || offset == 120) << offset;
}

TEST_F(ConfigBeside, AnUnknownZoneIsToldAndTheMachinesKept)
{
    std::ofstream(dir / "VELQOR.CFG") << "timezone = Mars/Olympus\n";
    std::vector<std::string> complaints;
    load_config_beside(dir / "velqor", complaints);
    EXPECT_EQ(complaints, (std::vector<std::string>{
                              "velqor: VELQOR.CFG: unknown time zone \"Mars/Olympus\"; the machine's own is kept"}));
    EXPECT_EQ(getenv("TZ"), nullptr);
    EXPECT_EQ(config_value("timezone"), "");
}

TEST_F(ConfigBeside, NoFileChangesNothing)
{
    std::vector<std::string> complaints;
    load_config_beside(dir / "velqor", complaints);
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(config_value("host"), "");
    EXPECT_EQ(getenv("TZ"), nullptr);
}

}
