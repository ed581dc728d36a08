// VELQOR.CFG: what its lines set, which are told and ignored, and the file
// beside the program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "linux/disk_fixture.h"
#include "platform/host.h"
#include "platform/linux/process/config_file.h"

namespace {

// Feeds configuration text to the parser alone, zone names to the zone check alone, and then a
// real VELQOR.CFG to the loader that joins the two. The loader finds the file from the program's
// path, and its effects are process-wide: the values config_value returns and the TZ variable.
// That is why the fixture undoes them after each test. Complaints come back through a vector the
// caller passes in, and a bad line never stops the good ones from counting.
TEST(ConfigFile, LinesAndTheirComplaints)
{
    // The cases fix the grammar: blanks and a carriage return are trimmed, keys match in any case,
    // the line splits at its first "=" so "a = b" survives as a value, a repeated key takes the
    // last value, and the final line needs no newline. Blank lines count in the numbering. An
    // escape byte is told as the text \x1b, so that a complaint cannot drive the terminal.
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
    // A key must match whole: "hostname" is not taken for "host", and an unknown key gives an
    // empty value.
    EXPECT_EQ(config_field(VelqorConfig{"h"}, "hostname"), "");
}

// A zone file as zic writes one, of one type: its 32-bit part, then its
// 64-bit part, each with `leaps` leap second records.
std::string zone_file(uint32_t leaps)
{
    auto part = [&](int leap_bytes) {
        // Five bytes of magic and version and 15 reserved ones make 20; the six counts below
        // complete the 44-byte header.
        std::string out = "TZif2" + std::string(15, '\0');
        // The counts are big-endian, high byte first: 27 leap seconds become 00 00 00 1B. The last
        // two announce one time type and four bytes of abbreviation.
        for (uint32_t count : {0u, 0u, leaps, 0u, 1u, 4u})
            for (int shift : {24, 16, 8, 0}) out += char(count >> shift & 0xFF);
        // One six-byte type record, all zero for UTC, then "UTC" with its terminating zero, then
        // the leap records. With no leaps a part is 44 + 6 + 4 = 54 bytes.
        out += std::string(6, '\0') + std::string("UTC", 4) + std::string(size_t(leaps) * leap_bytes, '\1');
        return out;
    };
    // A leap record has 8 bytes in the 32-bit part and 12 in the 64-bit one, where its time is
    // twice as wide.
    return part(8) + part(12) + "\nUTC0\n";
}

TEST(ConfigFile, TimeZoneNamesOnlyFilesOfTheZoneDatabase)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir / "Europe");
    std::ofstream(dir / "Europe/Madrid") << zone_file(0);
    std::filesystem::create_directories(dir / "Etc");
    std::filesystem::create_directories(dir / "right/Europe");
    // Same content as the good Madrid file, so only its place under "right" can get it refused.
    // Leapy is the reverse: an ordinary name, refused for its 27 leap seconds.
    std::ofstream(dir / "right/Europe/Madrid") << zone_file(0);
    std::ofstream(dir / "Leapy") << zone_file(27);
    std::ofstream(dir / "leapseconds") << "# Allowance for leap seconds added to each time zone.\nLeap\t1972\tJun\t30\n";
    std::ofstream(dir / "Short") << "TZif";
    // Opening a FIFO for reading blocks while nobody writes to it, so a check that opened it like
    // a regular file would hang here.
    ASSERT_EQ(mkfifo((dir / "Fifo").c_str(), 0600), 0);
    struct Case {
        const char* zone;
        bool known;
    } cases[] = {
        {"Europe/Madrid", true}, {"Europe/Paris", false}, {"Europe", false}, {"", false},
        {"../Europe/Madrid", false}, {"Europe/../Europe/Madrid", false}, {"/Europe/Madrid", false},
        {"Europe//Madrid", false}, {"Europe/Madrid ", false}, {"Etc/", false},
        // Not zones the C library reads, or zones that count leap seconds.
        {"leapseconds", false}, {"Short", false}, {"Fifo", false}, {"right/Europe/Madrid", false}, {"Leapy", false},
    };
    for (const Case& c : cases) EXPECT_EQ(known_time_zone(c.zone, dir.path), c.known) << c.zone;
}

class ConfigBeside : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::vector<std::string> ignored;
        // There is no configuration beside this path, so nothing from the last test may remain:
        // NoFileChangesNothing expects empty values whatever ran before it.
        load_config_beside("/nonexistent/velqor", ignored);
        unsetenv("TZ");
        // The C library keeps the zone it last read; tzset makes it notice that TZ is gone.
        tzset();
    }
    ScratchDir dir;
};

TEST_F(ConfigBeside, HostAndZoneFromTheFileBesideTheProgram)
{
    // The loader takes no zone directory, so this test needs the system's own database.
    if (!known_time_zone("Europe/Madrid", "/usr/share/zoneinfo")) GTEST_SKIP() << "no zone data (apt-get install tzdata)";
    std::ofstream(dir / "VELQOR.CFG") << "host = TALLER-3\ntimezone = Europe/Madrid\nbad line\noperator = Ana\n";
    std::vector<std::string> complaints;
    load_config_beside(dir / "velqor", complaints);
    // The loader puts "velqor: " before the parser's complaint, and the line after the bad one
    // still counts.
    EXPECT_EQ(complaints, (std::vector<std::string>{"velqor: VELQOR.CFG line 3: no \"=\" in \"bad line\"; ignored"}));
    EXPECT_EQ(host_name(), "TALLER-3");
    EXPECT_EQ(config_value("operator"), "Ana");
    EXPECT_EQ(config_value("timezone"), "Europe/Madrid");
    // Madrid is an hour or two east of UTC, whatever the date.
    int32_t offset = local_time_now().utc_offset_minutes;
    EXPECT_TRUE(offset == 60 || offset == 120) << offset;
}

// The zone database's own text files and its leap second zones are no zones.
TEST_F(ConfigBeside, AnUnknownZoneIsToldAndTheMachinesKept)
{
    for (const char* zone : {"Mars/Olympus", "leapseconds", "right/Europe/Madrid"}) {
        SCOPED_TRACE(zone);
        // Opening truncates, so each turn replaces the previous zone, and the stream closes before
        // the loader reads the file.
        std::ofstream(dir / "VELQOR.CFG") << "timezone = " << zone << "\n";
        std::vector<std::string> complaints;
        load_config_beside(dir / "velqor", complaints);
        EXPECT_EQ(complaints, (std::vector<std::string>{"velqor: VELQOR.CFG: unknown time zone \"" + std::string(zone) +
                                                        "\"; the machine's own is kept"}));
        EXPECT_EQ(getenv("TZ"), nullptr);
        // A refused zone is not kept as a setting either.
        EXPECT_EQ(config_value("timezone"), "");
    }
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
