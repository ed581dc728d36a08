// The overwrite and verify passes over a simulated disk: the range in
// transfers, the repetition of failed groups, the failure list, the fills,
// the stop prompts and the cases where nothing can be written.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/le.h"
#include "wipe/passes.h"
#include "wipe_fixture.h"

namespace {

enum Kind { overwrite, verify };

// Runs one pass on the global session and its destination record. The tests then read the outcome
// from the result, the session's fields and the request log, so one test body can serve both
// kinds.
int16_t run(Kind kind)
{
    DriveRecord& r = session_disks.destination_record;
    return kind == overwrite ? overwrite_pass(session, r) : verify_pass(session, r);
}
// The BIOS extended disk functions: 0x43 writes, 0x44 verifies. Filtering the log by this number
// leaves out requests of other kinds, such as those a drive probe makes, so the counts below are
// those of the pass alone.
uint8_t function_of(Kind kind) { return kind == overwrite ? 0x43 : 0x44; }

struct Passes : WipeTest {
    // Gives a loop row a fresh fixture inside one test. The framework has already called SetUp and
    // will call TearDown at the end, so tearing down first keeps the two calls paired. Whatever a
    // row needs, its disk included, must be set up after this call.
    void restart()
    {
        TearDown();
        SetUp();
    }
    static bool shows(const std::string& screen, const char* text) { return screen.find(text) != std::string::npos; }
};

TEST_F(Passes, RangeInTransfersOf64NothingBeyondTheEnd)
{
    // A finish of 1000 gives 15 transfers of 64 sectors, which reach 960, and a last one of 40.
    // The whole disk of 1,024 divides evenly into 16, so its last transfer is a full one.
    struct Case {
        Kind kind;
        uint64_t finish;        // 0: the whole disk of 1,024 sectors
        uint64_t end;
        size_t transfers;
        unsigned last_count;
    };
    for (Case c : {Case{overwrite, 1000, 1000, 16, 40}, Case{verify, 1000, 1000, 16, 40},
                   Case{overwrite, 0, 1024, 16, 64}, Case{verify, 0, 1024, 16, 64}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " finish " << c.finish);
        restart();
        disk(1024);
        session.destination_finish = c.finish;
        // The pass checks for a stop once a transfer, 16 times here. An Enter held back for 20
        // checks therefore comes after the work and closes the completion message, without which
        // run() would not return.
        after_polls(20, {keys::enter});
        EXPECT_EQ(run(c.kind), pass_completed);
        auto q = requests(function_of(c.kind));
        ASSERT_EQ(q.size(), c.transfers);
        for (size_t i = 0; i < q.size(); ++i) {
            // In the disk address packet, byte 2 is the sector count and the eight bytes from
            // offset 8 are the first sector.
            EXPECT_EQ(get64(q[i].packet + 8), 64 * i);
            EXPECT_EQ(q[i].packet[2], i + 1 < q.size() ? 64u : c.last_count);
        }
        EXPECT_EQ(session.current_sector, c.end);
        // A finish of 0 is replaced in the session by the real end, so after the pass the field
        // reads 1024 and not 0.
        EXPECT_EQ(session.destination_finish, c.end);
        EXPECT_EQ(session.sectors_per_transfer, 64);
        if (c.kind == overwrite) {
            EXPECT_EQ(sector(c.end - 1)[511], 0xFF);
            if (c.end < 1024) {
                // The first sector past the range still holds the zeros the simulated disk began
                // with. This catches a last transfer that is sent with a full count of 64 instead
                // of 40.
                EXPECT_EQ(sector(c.end), std::vector<uint8_t>(512, 0));
            }
        }
    }
}

// A group that fails while its sectors do not: each sector is done on its
// own with its own data, and nothing is recorded.
TEST_F(Passes, FailedGroupRepeatedSectorBySector)
{
    for (Kind kind : {overwrite, verify}) {
        SCOPED_TRACE(kind);
        restart();
        // Only the group request that starts at sector 128 fails; the same sectors asked for
        // singly succeed.
        disk(256).failing_groups = {128};
        session.write_sector_number = 1;
        after_polls(100, {keys::enter});
        EXPECT_EQ(run(kind), pass_completed);
        EXPECT_EQ(session.errors.error_count, 0);
        auto q = requests(function_of(kind));
        // Four groups of 64 cover the disk, and the third is followed by its 64 single requests:
        // entries 0 to 2 are groups, 3 to 66 singles, and 67 the group at 192.
        ASSERT_EQ(q.size(), 4u + 64u);
        for (size_t i = 0; i < 64; ++i) {
            const SimRequest& single = q[3 + i];
            EXPECT_EQ(get64(single.packet + 8), 128 + i);
            EXPECT_EQ(single.packet[2], 1);
            if (kind == overwrite) {
                // Offset 4 holds the buffer address, segment in the high word. Each single write
                // must point at its own 512 bytes of the transfer buffer: sector 130 is i = 2, at
                // offset 1024. With a fixed offset every sector of the group would get sector
                // 128's text.
                EXPECT_EQ(get32(single.packet + 4), uint32_t(segment_transfer) << 16 | (512 * i));
            }
        }
        EXPECT_EQ(get64(q.back().packet + 8), 192u);
        if (kind == overwrite) {
            std::vector<uint8_t> expected(512, 0);
            std::memcpy(expected.data(), "Sector 130", 10);
            EXPECT_EQ(sector(130), expected);
            std::memcpy(expected.data(), "Sector 128", 10);
            EXPECT_EQ(sector(128), expected);
            // Reading the sector as a C string works because zeros follow the text.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector(255).data())), "Sector 255");
        }
    }
}

TEST_F(Passes, FailuresRecordedNegatedAndShown)
{
    for (Kind kind : {overwrite, verify}) {
        SCOPED_TRACE(kind);
        restart();
        SimDisk& d = disk(256);
        auto& bad = kind == overwrite ? d.bad_write : d.bad_verify;
        bad = {{0, 0xCC}, {200, 0x10}};
        std::string screen = screen_at_wait([kind] { run(kind); });
        ASSERT_EQ(session.errors.error_count, 2);
        // Sector 0 negated is still 0, so this entry carries no sign of failure by itself; the
        // count above shows that it was recorded.
        EXPECT_EQ(session.errors.error_sectors[0], 0);
        EXPECT_EQ(session.errors.error_sectors[1], -200);
        Chs at = lba_to_chs(200, record().heads, record().sectors_per_track);
        char pos[32];
        // The position is that of the last failed sector, 200, although the pass went on to 255.
        // The text is 16 characters long and the field runs from column 60 to 80, so five blanks
        // must follow it.
        std::snprintf(pos, sizeof pos, "Pos: %-4u%-4u%-3u", at.cylinder, at.head, at.sector);
        EXPECT_EQ(sim_text(60, 23, 21), std::string(pos) + std::string(21 - std::strlen(pos), ' '));
        EXPECT_EQ(sim_text(60, 21, 12), "Errors: 2   ");
        // A pass that could not do every sector does not end in success.
        EXPECT_TRUE(shows(screen, "Terminado con errores."));
        EXPECT_FALSE(shows(screen, "OK."));
    }
}

TEST_F(Passes, FullErrorListStillShowsTheFailure)
{
    SimDisk& d = disk(2112);
    // Sectors 0 to 2048 are 2,049 failures, one more than the list holds. The last entry, 2047,
    // keeps sector 2047, while sector 2048 is only counted and shown.
    for (uint64_t s = 0; s <= 2048; ++s) d.bad_write[s] = 0xCC;
    // A failed group costs 65 stop checks, one for itself and 64 for its sectors. All 33 groups
    // here contain a bad sector, which makes 2,145 checks, so the Enter must wait longer than
    // that.
    after_polls(5000, {keys::enter});
    EXPECT_EQ(overwrite_pass(session, record()), pass_completed);
    EXPECT_EQ(session.errors.error_count, 2049u);
    EXPECT_EQ(session.errors.error_sectors[2047], -2047);
    Chs at = lba_to_chs(2048, record().heads, record().sectors_per_track);
    char pos[32];
    std::snprintf(pos, sizeof pos, "Pos: %-4u%-4u%-3u", at.cylinder, at.head, at.sector);
    EXPECT_EQ(sim_text(60, 23, int(std::strlen(pos))), pos);
    EXPECT_EQ(sim_text(68, 21, 4), "2049");
}

TEST_F(Passes, FillRules)
{
    // A pattern wins over ones, and ones win over zeros. A leading '0' stands for a zero byte and
    // is replaced in pattern_text itself, so afterwards the text looks empty and pattern_length
    // must carry its size.
    struct Case {
        const char* pattern;
        int16_t ones, zeros;
        std::string unit;           // what every transfer repeats from its start
        int16_t length;
        char first_after;
    };
    // Built by count, because a string made from the literal "\0" would be empty, and the expected
    // bytes below are taken modulo the unit's size.
    const std::string zero(1, '\0');
    for (const Case& c : {
             Case{"0", 1, 0, zero, 1, '\0'},
             Case{"0AB", 0, 0, zero + "AB", 3, '\0'},
             Case{"XYZ", 1, 0, "XYZ", 3, 'X'},
             Case{"", 1, 1, "\xFF", 0, '\0'},
             Case{"", 0, 1, zero, 0, '\0'},
             Case{"", 0, 0, "\x5A", 0, '\0'},  // the buffer keeps what it held
         }) {
        SCOPED_TRACE(c.pattern);
        restart();
        disk(192);
        // A known filling makes the last row provable: with no pattern and no fill chosen, these
        // bytes must reach the disk unchanged.
        std::memset(transfer_buffer, 0x5A, transfer_buffer_size);
        set_pattern(c.pattern);
        session.write_ones = c.ones;
        session.write_zeros = c.zeros;
        after_polls(10, {keys::enter});
        EXPECT_EQ(overwrite_pass(session, record()), pass_completed);
        EXPECT_EQ(session.pattern_length, c.length);
        EXPECT_EQ(session.pattern_text[0], c.first_after);
        for (uint64_t s : {0, 63, 64, 191}) {
            std::vector<uint8_t> expected(512);
            // The unit starts again with each transfer. 32,768 bytes are not a multiple of 3, so
            // after "XYZ" 10,922 times and "XY", sector 64 begins with 'X' where a continuous run
            // would give 'Z'.
            for (size_t i = 0; i < 512; ++i) expected[i] = uint8_t(c.unit[(s % 64 * 512 + i) % c.unit.size()]);
            EXPECT_EQ(sector(s), expected) << "sector " << s;
        }
    }
}

// Ones and random together give random data, the generator's own, with a
// reseed before every byte at the pass start and every 32,768 sectors on.
TEST_F(Passes, RandomPassWritesTheGeneratorsBytes)
{
    // Two transfers past the 32,768 mark: the first must be reseeded before every byte, the second
    // must go on without it.
    const uint64_t sectors = 32768 + 128;
    disk(sectors);
    session.write_ones = 1;
    session.write_random = 1;
    session.destination_start = 0;
    after_polls(1000, {keys::enter});
    EXPECT_EQ(overwrite_pass(session, record()), pass_completed);

    // The reference takes the low 16 bits of the simulated clock as its seed. It matches only
    // because the clock stands still during the run; a step of the clock would change the seed at
    // the second reseed.
    SlowRandom ref(uint16_t(sim.clock));
    std::vector<uint8_t> expected(32768);
    for (uint64_t first = 0; first < sectors; first += 64) {
        // One generator serves the whole loop, since a transfer without a reseed continues from
        // the state the previous one left.
        ref.transfer(expected.data(), expected.size(), first % 32768 == 0);
        ASSERT_EQ(0, std::memcmp(sim_sector(0, first), expected.data(), expected.size())) << "sector " << first;
    }
}

TEST_F(Passes, SingleSectorMode)
{
    for (Kind kind : {overwrite, verify}) {
        SCOPED_TRACE(kind);
        restart();
        // 100 is no multiple of 64, so a pass that still worked in groups would show up in the
        // request count as well as in the sector counts.
        disk(100);
        session.single_sector_mode = 1;
        session.write_sector_number = 1;
        after_polls(200, {keys::enter});
        EXPECT_EQ(run(kind), pass_completed);
        auto q = requests(function_of(kind));
        ASSERT_EQ(q.size(), 100u);
        for (size_t s = 0; s < q.size(); ++s) {
            EXPECT_EQ(get64(q[s].packet + 8), s);
            EXPECT_EQ(q[s].packet[2], 1);
        }
        if (kind == overwrite) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector(99).data())), "Sector 99");
        }
    }
}

// ESC (or Ctrl-C) asks; Cancelar goes on, OK ends the pass at the transfer
// in progress. Each pass speaks its own texts.
TEST_F(Passes, StopQuestion)
{
    struct Case {
        Kind kind;
        uint16_t key;
        const char *title, *question, *stopped, *completed;
    };
    for (Case c : {Case{overwrite, keys::esc, "Aviso!", "Parar Ya?..", "Finalizado.", "Terminado OK."},
                   Case{verify, keys::ctrl_c, "Warning!", "Do you want to stop?", "Verifying stops.", "Terminade OK."}}) {
        SCOPED_TRACE(c.title);
        // Each of the four runs needs an untouched disk, session and log, as the request counts
        // and the position are taken from zero.
        auto start = [&] {
            restart();
            disk(256);
        };
        start();
        // The first transfer passes its check, and the key is found at the second. With no answer
        // queued, the run comes to a wait at the question, and that is the screen captured.
        after_polls(1, {c.key});
        std::string asked = screen_at_wait([&] { run(c.kind); });
        EXPECT_TRUE(shows(asked, c.title));
        EXPECT_TRUE(shows(asked, c.question));

        start();
        after_polls(1, {c.key, keys::letter('o')});
        std::string stopped = screen_at_wait([&] { run(c.kind); });
        EXPECT_TRUE(shows(stopped, "Mensagem"));
        EXPECT_TRUE(shows(stopped, c.stopped));

        start();
        after_polls(1, {c.key, keys::letter('o'), keys::enter});
        EXPECT_EQ(run(c.kind), pass_stopped);
        // The check comes after the request but before the position moves on: two transfers were
        // sent, yet current_sector still names the start of the second, 64.
        EXPECT_EQ(session.current_sector, 64u);
        EXPECT_EQ(requests(function_of(c.kind)).size(), 2u);

        start();
        after_polls(1, {c.key, keys::letter('c')});
        std::string went_on = screen_at_wait([&] { run(c.kind); });
        EXPECT_TRUE(shows(went_on, c.completed));
        EXPECT_EQ(session.current_sector, 256u);
        EXPECT_EQ(requests(function_of(c.kind)).size(), 4u);
    }
}

TEST_F(Passes, OtherKeysAreIgnored)
{
    disk(256);
    // The keys are ready from the first check and are used up during the four transfers. The Enter
    // is dropped there too; if it were kept, it would close the closing message and the run would
    // not wait on it.
    after_polls(0, {keys::alt('s'), keys::letter('x'), keys::enter});
    std::string screen = screen_at_wait([] { overwrite_pass(session, session_disks.destination_record); });
    EXPECT_TRUE(shows(screen, "Terminado OK."));
    EXPECT_EQ(session.current_sector, 256u);
}

TEST_F(Passes, MouseOnTheStopButton)
{
    struct Case {
        int x, y;           // driver units: 8 a column, 8 a row
        int16_t mouse_absent;
        bool asks;
    };
    // The button covers x from 552 to 624 and y from 192 to 199, limits included. The right limit
    // is exact to the unit: 625 is in the same text column as 624 and is still refused. The last
    // row is a point inside, with the mouse marked absent.
    for (Case c : {Case{552, 192, 0, true}, Case{624, 199, 0, true}, Case{551, 192, 0, false},
                   Case{625, 192, 0, false}, Case{600, 191, 0, false}, Case{600, 200, 0, false},
                   Case{600, 195, -1, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " absent " << c.mouse_absent);
        restart();
        disk(128);
        session.mouse_absent = c.mouse_absent;
        sim_mouse(c.x, c.y, 1, 2);
        sim_mouse(0, 0, 0, 1);
        std::string screen = screen_at_wait([] { overwrite_pass(session, session_disks.destination_record); });
        EXPECT_EQ(shows(screen, "Parar Ya?.."), c.asks);
        EXPECT_EQ(shows(screen, "Terminado OK."), !c.asks);
    }
}

// Five seconds of work, then the stop question open for 30: Cancelar goes
// on to the end, OK stops there. Either way the time taken is 5 seconds.
TEST_F(Passes, TimeInTheStopQuestionIsNotElapsed)
{
    for (char answer : {'c', 'o'}) {
        SCOPED_TRACE(answer);
        restart();
        disk(256);
        // Read before the run, so that the 35 seconds below are measured from the original start,
        // whatever the pass does to start_time.
        const int64_t confirmed = session.clock.start_time;
        sim_time_passes(5);
        sim_key(keys::esc);
        sim_idle(1);
        sim_clock_step(30);
        sim_key(keys::letter(answer));
        std::string screen = screen_at_wait([] { overwrite_pass(session, session_disks.destination_record); });
        EXPECT_TRUE(shows(screen, answer == 'c' ? "Terminado OK." : "Finalizado.")) << screen;
        EXPECT_EQ(sim.monotonic - confirmed, 35);
        // 5 seconds of work and 30 in the question make 35 on the monotonic clock; the session's
        // own two times must differ by the 5 alone.
        EXPECT_EQ(session.clock.progress_time - session.clock.start_time, 5);
        if (answer == 'c') {
            EXPECT_EQ(sim_text(11, 23, 8), " 0:00:05");
        }
    }
}

// 50 seconds of work while the calendar clock is set back an hour or on two
// hours mid-pass: the time taken stays 50 seconds.
TEST_F(Passes, TheCalendarClockSetMidPassLeavesTheTimeTaken)
{
    // The calendar moves by 50 + set, that is -3,550 or 7,250 seconds. A time taken from it would
    // be negative in the first case and over two hours in the second.
    for (int64_t set : {-3600, 7200}) {
        SCOPED_TRACE(set);
        restart();
        disk(4096);
        const int64_t calendar = sim.clock;
        sim_clock_step(20);
        sim_calendar_set(set);
        sim_idle(1);
        sim_clock_step(30);
        std::string screen = screen_at_wait([] { overwrite_pass(session, session_disks.destination_record); });
        EXPECT_TRUE(shows(screen, "Terminado OK.")) << screen;
        EXPECT_EQ(sim.clock - calendar, 50 + set);
        EXPECT_EQ(clock_elapsed(session.clock), 50);
        EXPECT_EQ(sim_text(11, 23, 8), " 0:00:50");
    }
}

// Nothing can be written: the operator is told, the pass ends as stopped,
// and there is no "Terminado OK.".
TEST_F(Passes, NothingToWrite)
{
    struct Case {
        const char* what;
        uint16_t bytes_per_sector;
        bool removable;
        int16_t sector_factor;      // -1: as probed
        bool zero_total;
        int16_t custom_passes;
        std::string message;
    };
    for (const Case& c : {
             Case{"16 KiB sectors, removable", 16384, true, -1, false, 1, "Tamaño de sector no válido."_cp.str()},
             Case{"sector factor 0", 512, false, 0, false, 1, "Tamaño de sector no válido."_cp.str()},
             Case{"no sectors", 512, false, -1, true, 1, "Disco sin sectores."},
             Case{"custom method, 0 passes", 512, false, -1, false, 0, "No se hizo ninguna pasada."},
         }) {
        SCOPED_TRACE(c.what);
        for (Kind kind : {overwrite, verify}) {
            restart();
            SimDisk& d = disk(512, c.bytes_per_sector);
            d.removable = c.removable;
            // Probing fills in the record, so the factor and the total are overwritten after it;
            // done earlier, the changes would be lost.
            probe_drive(record(), 0);
            if (c.sector_factor >= 0) record().sector_factor = c.sector_factor;
            if (c.zero_total) put64(record().edd_params + edd_total, 0);
            session.custom_passes = c.custom_passes;
            session.current_sector = 300;   // left by an earlier session
            // Drops the requests made by the probe, so the log holds what the pass itself sends.
            sim.log.clear();
            std::string screen = screen_at_wait([kind] { run(kind); });
            // The expected message is in code page 437 and the captured screen in UTF-8, so the ñ
            // would not match without the conversion.
            EXPECT_TRUE(shows(screen, cp437_to_utf8(c.message).c_str())) << screen;
            EXPECT_FALSE(shows(screen, "OK."));
            EXPECT_TRUE(requests(function_of(kind)).empty());
            // The stale 300 must be cleared even though no sector is touched, or the position
            // would claim work that was not done.
            EXPECT_EQ(session.current_sector, 0u);

            // The first run was abandoned at its message, so the result needs a second run from
            // the same state, this time with an Enter to close the box.
            restart();
            disk(512, c.bytes_per_sector).removable = c.removable;
            probe_drive(record(), 0);
            if (c.sector_factor >= 0) record().sector_factor = c.sector_factor;
            if (c.zero_total) put64(record().edd_params + edd_total, 0);
            session.custom_passes = c.custom_passes;
            after_polls(1, {keys::enter});
            EXPECT_EQ(run(kind), pass_stopped);
        }
    }
}

}
