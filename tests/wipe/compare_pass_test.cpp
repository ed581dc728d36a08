// Read-back mode: the comparison pass makes again every method's and fill's
// data exactly (a disk that keeps what it is given compares clean, group by
// group and in spans), and it finds what the disk did not keep: one changed
// byte, dropped writes, sectors that do not read.
#include <gtest/gtest.h>

#include <numeric>

#include "drive/span_disk.h"
#include "session/method_passes.h"
#include "wipe/methods.h"
#include "wipe_fixture.h"

namespace {

// In the order choose_method takes them.
enum Method { custom, dod, vsitr, schneier, gutmann, rcmp };

struct CompareCase {
    const char* name;
    Method method;
    uint64_t sectors;
    uint16_t bytes_per_sector;
    uint64_t start, finish;         // the range; finish 0: the whole disk
    // custom fills
    const char* pattern;
    int16_t passes, ones, zeros, random, numbers;
    bool removable;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

struct Compare : WipeTest {
    void TearDown() override { close_span_buffer(); }

    // Sets up the case's disk and method in read-back mode; the disk starts
    // with E5h everywhere, so that a write it drops leaves other data.
    SimDisk& start(const CompareCase& c, uint32_t span_bytes)
    {
        reset_engine_state();
        give_transfer_buffer();
        sim.idle_limit = 1000000;
        clock_start(session.clock, sim.monotonic);
        for (size_t i = 0; i < transfer_buffer_size; ++i) transfer_buffer[i] = uint8_t(i * 37 / 11);
        SimDisk& d = disk(c.sectors, c.bytes_per_sector);
        d.removable = c.removable;
        d.data.assign(c.sectors * c.bytes_per_sector, 0xE5);
        probe_drive(record(), 0);
        sim.span_bytes = span_bytes;
        open_span_buffer();
        choose_method(c.method, c.pattern, c.passes, c.ones, c.zeros, c.random, c.numbers);
        session.destination_start = c.start;
        session.destination_finish = c.finish;
        session.read_back_mode = 1;
        sim.log.clear();
        return sim.disks[0];
    }

    // The method to its closing message, which waits for a key no one gives.
    static std::string run()
    {
        return screen_at_wait([] { run_method(session, session_disks.destination_record); });
    }

    static std::vector<uint64_t> listed()
    {
        std::vector<uint64_t> out;
        for (int i = 0; i < listed_errors(session.errors); ++i) {
            EXPECT_EQ(session.errors.error_kinds[i], failure_verify) << i;
            out.push_back(uint64_t(-session.errors.error_sectors[i]));
        }
        return out;
    }

    // Sectors read back, by 42h and in spans.
    static uint64_t sectors_read()
    {
        uint64_t n = 0;
        for (const SimRequest& q : sim.log) {
            if (q.span_function == 0x42) n += q.span_count;
            else if (!q.span_function && q.in.ax >> 8 == 0x42) n += q.packet[dap_count];
        }
        return n;
    }
};

struct CompareMethods : Compare, testing::WithParamInterface<CompareCase> {};

TEST_P(CompareMethods, HonestDiskComparesCleanAndAChangedByteIsFound)
{
    const CompareCase& c = GetParam();
    const bool verifies = c.method == rcmp;
    const uint64_t finish = c.finish ? c.finish : c.sectors;
    const uint64_t range = finish - c.start;
    for (uint32_t span_bytes : {0u, 256u * 1024u}) {
        SCOPED_TRACE(span_bytes ? "spans" : "groups");
        start(c, span_bytes);
        std::string screen = run();
        EXPECT_EQ(session.errors.error_count, 0u) << screen;
        EXPECT_NE(screen.find(verifies ? "Terminade OK." : "Terminado OK."), std::string::npos) << screen;
        EXPECT_EQ(sectors_read(), range * (verifies ? 3 : 1));
        EXPECT_EQ(session.pass_index + 1, method_pass_count(session));
        const std::string n = std::to_string(method_pass_count(session));
        const std::string counter = "Pass " + n + " of " + n;
        EXPECT_EQ(sim_text(60, 23, int(counter.size())), counter);

        // One byte of one sector changed after the writes, before the reads.
        const uint64_t changed = c.start + range / 2 + 3;
        SimDisk& d = start(c, span_bytes);
        d.flip_on_first_read = int64_t(changed * c.bytes_per_sector + 100);
        screen = run();
        EXPECT_EQ(listed(), std::vector<uint64_t>{changed});
        EXPECT_NE(screen.find("Terminado con errores."), std::string::npos) << screen;
    }
}

// 5000 sectors: not a whole number of 64-sector groups, nor of spans.
const uint64_t odd = 5000;
const uint64_t past_reseed = 32768 + 1000;

const CompareCase compare_cases[] = {
    {"dod", dod, odd, 512, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"vsitr", vsitr, odd, 512, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"schneier", schneier, odd, 512, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"gutmann", gutmann, odd, 512, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"rcmp", rcmp, odd, 512, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"dod_2048", dod, 1300, 2048, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"gutmann_2048_removable", gutmann, 1300, 2048, 0, 0, "", 0, 0, 0, 0, 0, true},
    {"rcmp_2048", rcmp, 1300, 2048, 0, 0, "", 0, 0, 0, 0, 0, false},
    {"schneier_part_of_the_disk", schneier, odd, 512, 37, 4321, "", 0, 0, 0, 0, 0, false},
    {"initials", custom, odd, 512, 0, 0, "J.Q.", 2, 0, 0, 0, 0, false},
    {"initials_2048", custom, 1300, 2048, 0, 0, "Velqor", 1, 0, 0, 0, 0, false},
    {"zero_pattern", custom, odd, 512, 0, 0, "0", 1, 1, 0, 0, 0, false},
    {"zeros", custom, odd, 512, 0, 0, "", 1, 0, 1, 0, 0, false},
    {"ones", custom, odd, 512, 0, 0, "", 3, 1, 0, 0, 0, false},
    {"nothing_chosen", custom, odd, 512, 0, 0, "", 1, 0, 0, 0, 0, false},
    {"numbers", custom, odd, 512, 0, 0, "", 1, 0, 0, 0, 1, false},
    {"numbers_2048_removable", custom, 1300, 2048, 0, 0, "", 1, 0, 0, 0, 1, true},
    {"initials_and_numbers", custom, odd, 512, 100, 0, "AB", 2, 0, 0, 0, 1, false},
    {"random", custom, odd, 512, 0, 0, "", 3, 0, 0, 1, 0, false},
    {"random_past_a_reseed", custom, past_reseed, 512, 0, 0, "", 2, 0, 0, 1, 0, false},
    {"random_numbers_2048_past_a_reseed", custom, past_reseed, 2048, 5, 0, "", 1, 0, 0, 1, 1, false},
    {"random_removable", custom, odd, 512, 0, 0, "", 1, 1, 0, 1, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompareMethods, testing::ValuesIn(compare_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Writes the disk acknowledges and drops, and a sector that never reads:
// each listed once by the comparison, by each of RCMP's verifications, and
// not at all without read-back mode (the disk reports no failure).
TEST_F(Compare, DroppedWritesAndUnreadableSectors)
{
    struct Case {
        const char* what;
        Method method;
        int16_t read_back;
        std::vector<uint64_t> expected;
        int16_t passes;
    } cases[] = {
        {"DoD", dod, 1, {0, 63, 64, 300, 4999}, 4},
        {"RCMP", rcmp, 1, {0, 63, 64, 300, 4999, 0, 63, 64, 300, 4999, 0, 63, 64, 300, 4999}, 6},
        {"DoD without read-back", dod, 0, {}, 3},
        {"RCMP without read-back", rcmp, 0, {300, 300, 300}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t span_bytes : {0u, 256u * 1024u}) {
            SimDisk& d = start(CompareCase{c.what, c.method, odd, 512, 0, 0, "", 0, 0, 0, 0, 0, false}, span_bytes);
            d.dropped_writes = {0, 63, 64, 4999};
            d.bad_verify = {{300, 0x10}};
            session.read_back_mode = c.read_back;
            std::string screen = run();
            EXPECT_EQ(listed(), c.expected);
            EXPECT_EQ(session.pass_total, c.passes);
            EXPECT_EQ(session.pass_index, c.passes - 1);
            EXPECT_NE(screen.find(c.expected.empty() ? "Terminado OK." : "Terminado con errores."), std::string::npos)
                << screen;
            if (!c.read_back) {
                EXPECT_EQ(sectors_read(), 0u);
            }
        }
    }
}

}
