// Passes in spans against the same passes group by group, over the same
// simulated disk: every method and fill, sector sizes, removable media,
// failure maps. What a pass leaves (the disk, the failures, the finishing
// position, the screen, the generator and the transfer buffer) must be the
// same either way; the report is written from exactly that record.
#include <gtest/gtest.h>

#include "drive/span_disk.h"
#include "wipe/methods.h"
#include "wipe/passes.h"
#include "wipe/random_fill.h"
#include "wipe_fixture.h"

namespace {

// In the order choose_method takes them.
enum Method { custom, dod, vsitr, schneier, gutmann, rcmp };

struct SpanCase {
    const char* name;
    Method method;
    uint64_t sectors;
    uint16_t bytes_per_sector;
    bool removable;
    // custom fills
    const char* pattern;
    int16_t passes, ones, zeros, random, numbers;
    // failure maps
    std::map<uint64_t, uint8_t> bad_write, bad_verify;
    std::set<uint64_t> failing_groups;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

// What a run leaves behind.
struct Outcome {
    std::vector<uint8_t> disk;
    std::vector<int64_t> errors;
    uint32_t error_count;
    uint64_t current_sector;
    int16_t pass_index, method_end, ended_in_pass;
    std::string row21, row23;
    std::vector<uint8_t> buffer;
    uint32_t random_state;
    size_t spans;               // span requests made
};

struct SpanPasses : WipeTest, testing::WithParamInterface<SpanCase> {
    void TearDown() override { close_span_buffer(); }

    Outcome run(const SpanCase& c, uint32_t span_bytes)
    {
        reset_engine_state();
        give_transfer_buffer();
        sim.idle_limit = 1000000;
        clock_start(session.clock, sim.monotonic);
        // What an earlier session left in the buffer, which a custom fill
        // of nothing writes as it stands.
        for (size_t i = 0; i < transfer_buffer_size; ++i) transfer_buffer[i] = uint8_t(i * 37 / 11);
        SimDisk& d = disk(c.sectors, c.bytes_per_sector);
        d.removable = c.removable;
        d.bad_write = c.bad_write;
        d.bad_verify = c.bad_verify;
        d.failing_groups = c.failing_groups;
        probe_drive(record(), 0);
        sim.span_bytes = span_bytes;
        open_span_buffer();
        choose_method(c.method, c.pattern, c.passes, c.ones, c.zeros, c.random, c.numbers);
        session.pass_total = c.passes;
        sim.log.clear();
        // The closing message waits for a key no one gives.
        screen_at_wait([] { run_method(session, session_disks.destination_record); });

        Outcome o{};
        const uint8_t* data = sim_sector(0, 0);
        o.disk.assign(data, data + c.sectors * c.bytes_per_sector);
        o.errors.assign(session.errors.error_sectors, session.errors.error_sectors + std::min<int>(session.errors.error_count, max_errors));
        o.error_count = session.errors.error_count;
        o.current_sector = session.current_sector;
        o.pass_index = session.pass_index;
        o.method_end = session.method_end;
        o.ended_in_pass = session.ended_in_pass;
        o.row21 = sim_text(1, 21, 80);
        o.row23 = sim_text(1, 23, 80);
        o.buffer.assign(transfer_buffer, transfer_buffer + transfer_buffer_size);
        o.random_state = random_state;
        for (const SimRequest& q : sim.log) o.spans += q.span_function != 0;
        return o;
    }
};

TEST_P(SpanPasses, LeaveWhatTheGroupsLeave)
{
    const SpanCase& c = GetParam();
    Outcome groups = run(c, 0);
    EXPECT_EQ(groups.spans, 0u);
    // 64 KiB spans of 512-byte sectors: a few groups each, many spans.
    Outcome spans = run(c, 256 * 1024);
    EXPECT_GT(spans.spans, 0u);
    EXPECT_TRUE(spans.disk == groups.disk) << "the disks differ";
    EXPECT_EQ(spans.errors, groups.errors);
    EXPECT_EQ(spans.error_count, groups.error_count);
    EXPECT_EQ(spans.current_sector, groups.current_sector);
    EXPECT_EQ(spans.pass_index, groups.pass_index);
    EXPECT_EQ(spans.method_end, groups.method_end);
    EXPECT_EQ(spans.ended_in_pass, groups.ended_in_pass);
    EXPECT_EQ(spans.row21, groups.row21);
    EXPECT_EQ(spans.row23, groups.row23);
    EXPECT_TRUE(spans.buffer == groups.buffer) << "the transfer buffers differ";
    EXPECT_EQ(spans.random_state, groups.random_state);
}

// 5000 sectors: spans of 512 sectors do not divide it, nor do groups of 64.
const uint64_t odd = 5000;
const uint64_t past_reseed = 32768 + 1000;

const SpanCase cases[] = {
    {"dod", dod, odd, 512, false, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"vsitr", vsitr, odd, 512, false, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"schneier", schneier, odd, 512, false, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"gutmann", gutmann, odd, 512, false, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"rcmp", rcmp, odd, 512, false, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"dod_2048", dod, odd, 2048, false, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"gutmann_removable", gutmann, odd, 512, true, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"rcmp_removable_2048", rcmp, 1300, 2048, true, "", 0, 0, 0, 0, 0, {}, {}, {}},
    {"initials", custom, odd, 512, false, "J.Q.", 2, 0, 0, 0, 0, {}, {}, {}},
    {"zeros", custom, odd, 512, false, "", 1, 0, 1, 0, 0, {}, {}, {}},
    {"ones", custom, odd, 512, false, "", 1, 1, 0, 0, 0, {}, {}, {}},
    {"nothing_chosen", custom, odd, 512, false, "", 1, 0, 0, 0, 0, {}, {}, {}},
    {"numbers", custom, odd, 512, false, "", 1, 0, 0, 0, 1, {}, {}, {}},
    {"numbers_removable_2048", custom, 1300, 2048, true, "", 1, 0, 0, 0, 1, {}, {}, {}},
    {"initials_and_numbers", custom, odd, 512, false, "AB", 2, 0, 0, 0, 1, {}, {}, {}},
    {"random_past_a_reseed", custom, past_reseed, 512, false, "", 2, 0, 0, 1, 0, {}, {}, {}},
    {"random_numbers_2048_past_a_reseed", custom, past_reseed, 2048, false, "", 1, 0, 0, 1, 1, {}, {}, {}},
    {"random_removable", custom, odd, 512, true, "", 2, 1, 0, 1, 0, {}, {}, {}},
    {"random_removable_2048", custom, 1300, 2048, true, "", 1, 0, 0, 1, 1, {}, {}, {}},
    // Failures inside spans.
    {"failing_groups_good_sectors", dod, odd, 512, false, "", 0, 0, 0, 0, 0, {}, {}, {128, 1024, 4032}},
    {"scattered_bad_sectors_and_the_last", schneier, odd, 512, false, "", 0, 0, 0, 0, 0,
     {{0, 0xCC}, {5, 0xCC}, {700, 0x04}, {701, 0xCC}, {3000, 0xCC}, {odd - 1, 0xCC}}, {}, {}},
    {"random_with_bad_sectors", custom, past_reseed, 512, false, "", 2, 0, 0, 1, 0,
     {{100, 0xCC}, {32800, 0xCC}}, {}, {640}},
    {"numbers_removable_with_bad_sectors", custom, odd, 512, true, "", 1, 0, 0, 0, 1,
     {{17, 0xCC}, {2222, 0xCC}}, {}, {48, 1600}},
    // Spans of 128, 128, 256 and then 512 sectors: the next span is made
    // while one is written, and dropped when that one fails, here the
    // second, the third and the last before the range's last group.
    {"random_failures_in_consecutive_spans_and_the_last", custom, odd, 512, false, "", 1, 0, 0, 1, 0,
     {{130, 0xCC}, {300, 0xCC}, {4990, 0xCC}}, {}, {}},
    {"random_removable_failure_in_the_second_span", custom, odd, 512, true, "", 1, 0, 0, 1, 1,
     {{40, 0xCC}}, {}, {64}},
    {"failing_verify", rcmp, odd, 512, false, "", 0, 0, 0, 0, 0, {{900, 0xCC}},
     {{10, 0x10}, {2000, 0x10}, {odd - 1, 0x10}}, {512, 2560}},
    {"failing_verify_2048", rcmp, 1300, 2048, false, "", 0, 0, 0, 0, 0, {}, {{33, 0x10}, {1299, 0x10}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpanPasses, testing::ValuesIn(cases),
                         [](const auto& p) { return std::string(p.param.name); });

}

namespace {

struct SpanStops : WipeTest {
    void TearDown() override { close_span_buffer(); }
    void start(uint32_t span_bytes)
    {
        disk(8192);
        sim.span_bytes = span_bytes;
        open_span_buffer();
        session.write_ones = 1;
    }
    static std::vector<SimRequest> spans()
    {
        std::vector<SimRequest> out;
        for (const SimRequest& q : sim.log)
            if (q.span_function) out.push_back(q);
        return out;
    }
};

// A stop after a span leaves the finishing position on its last group, as
// a stop after that group would; one during a span done again group by
// group leaves it where the group path stood.
TEST_F(SpanStops, FinishingPositionOfTheGroupInProgress)
{
    struct Case {
        const char* what;
        std::set<uint64_t> failing_groups;
        std::map<uint64_t, uint8_t> bad_write;
        uint64_t at;
    };
    for (const Case& c : {Case{"after the first span of two groups", {}, {}, 64},
                          Case{"in the first span's first group, sector by sector", {0}, {}, 0},
                          Case{"after the first span's first group", {}, {{100, 0xCC}}, 0}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        start(1u << 20);
        sim.disks[0].failing_groups = c.failing_groups;
        sim.disks[0].bad_write = c.bad_write;
        after_polls(0, {keys::esc, keys::letter('o'), keys::enter});
        EXPECT_EQ(overwrite_pass(session, record()), pass_stopped);
        EXPECT_EQ(session.current_sector, c.at);
        ASSERT_EQ(spans().size(), 1u);
        EXPECT_EQ(spans()[0].span_count, 128u);
    }
}

// A stop after a span while the next was being made: the next one never
// goes out, and the disk, the finishing position, the generator and the
// transfer buffer are those of the group path stopped after the same group.
TEST_F(SpanStops, TheSpanMadeMeanwhileIsDropped)
{
    struct Case {
        const char* what;
        long span_polls, group_polls;   // empty stop checks before the key
        uint64_t at;
        bool removable;
    };
    struct Left {
        std::vector<uint8_t> disk, buffer;
        uint64_t at;
        uint32_t random;
    };
    auto run = [this](const Case& c, uint32_t span_bytes, long polls) {
        TearDown();
        SetUp();
        start(span_bytes);
        sim.disks[0].removable = c.removable;
        probe_drive(record(), 0);
        session.write_ones = 0;
        session.write_random = 1;
        after_polls(polls, {keys::esc, keys::letter('o'), keys::enter});
        EXPECT_EQ(overwrite_pass(session, record()), pass_stopped);
        const uint8_t* data = sim_sector(0, 0);
        return Left{std::vector<uint8_t>(data, data + 8192 * 512),
                    std::vector<uint8_t>(transfer_buffer, transfer_buffer + transfer_buffer_size),
                    session.current_sector, random_state};
    };
    for (const Case& c : {Case{"after the first span", 0, 1, 64, false},
                          Case{"after the second span", 1, 3, 192, false},
                          Case{"after the third span, removable", 2, 7, 112, true}}) {
        SCOPED_TRACE(c.what);
        Left groups = run(c, 0, c.group_polls);
        Left spanned = run(c, 1u << 20, c.span_polls);
        EXPECT_EQ(spanned.at, c.at);
        EXPECT_EQ(groups.at, c.at);
        EXPECT_TRUE(spanned.disk == groups.disk) << "the disks differ";
        EXPECT_TRUE(spanned.buffer == groups.buffer) << "the transfer buffers differ";
        EXPECT_EQ(spanned.random, groups.random);
        EXPECT_EQ(spans().size(), size_t(c.span_polls + 1)) << "the span made meanwhile never started";
    }
}

// A slow disk gets shorter spans: none takes more than a tenth of a
// second, so the progress moves and a stop is answered in time.
TEST_F(SpanStops, SpansShrinkOnASlowDisk)
{
    start(4u << 20);
    sim.span_us_per_sector = 150;   // 4.8 ms a group
    after_polls(1000, {keys::enter});
    screen_at_wait([] { overwrite_pass(session, session_disks.destination_record); });
    EXPECT_EQ(session.current_sector, 8192u);
    uint32_t longest = 0;
    for (const SimRequest& q : spans()) longest = std::max(longest, q.span_count);
    EXPECT_EQ(longest, 512u) << "1,024 sectors would take 154 ms";
    EXPECT_EQ(sector(8191)[0], 0xFF);
}

}
