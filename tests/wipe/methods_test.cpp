// The fixed methods' passes, in order, with their bytes and pass counters,
// and the closing message only after the last of them.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "wipe/methods.h"
#include "wipe_fixture.h"

namespace {

struct Methods : WipeTest {
    void restart()
    {
        TearDown();
        SetUp();
    }
    static bool shows(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

    // 31 December 2024 in the DOS date word.
    static constexpr uint16_t new_years_eve = uint16_t((2024 - 1980) << 9 | 12 << 5 | 31);
};

int16_t WipeSession::*const dod = &WipeSession::method_dod;
int16_t WipeSession::*const vsitr = &WipeSession::method_vsitr;
int16_t WipeSession::*const schneier = &WipeSession::method_schneier;
int16_t WipeSession::*const gutmann = &WipeSession::method_gutmann;
int16_t WipeSession::*const rcmp = &WipeSession::method_rcmp;

// Each row stops the method in the first transfer of one step (two
// transfers a pass on this disk): the first 64 sectors then hold that
// step's data, and the counter shows the step.
TEST_F(Methods, EachStepsBytesAndCounter)
{
    const std::string title = "Utilitario de destrucción de datos 3.0 (12-31-2024)"_cp.str();
    ASSERT_EQ(title.size(), 51u);
    ASSERT_EQ(uint8_t(title[23]), 0xA2);
    const std::string random;   // empty: the generator's bytes
    struct Case {
        int16_t WipeSession::*method;
        int total, step;
        std::string unit;
        const char* stopped;
    };
    const std::string zero(1, '\0');
    for (const Case& c : {
             Case{dod, 3, 1, "\x55", "Finalizado."},
             Case{dod, 3, 2, "\xAA", "Finalizado."},
             Case{dod, 3, 3, random, "Finalizado."},
             Case{vsitr, 7, 1, zero, "Finalizado."},
             Case{vsitr, 7, 2, "\xFF", "Finalizado."},
             Case{vsitr, 7, 7, "\xAA", "Finalizado."},
             Case{schneier, 7, 1, zero, "Finalizado."},
             Case{schneier, 7, 2, "\xFF", "Finalizado."},
             Case{schneier, 7, 7, random, "Finalizado."},
             Case{gutmann, 35, 1, random, "Finalizado."},
             Case{gutmann, 35, 6, "\xAA", "Finalizado."},
             Case{gutmann, 35, 7, "\x92\x49\x24", "Finalizado."},
             Case{gutmann, 35, 10, zero, "Finalizado."},
             Case{gutmann, 35, 21, "\xBB", "Finalizado."},
             Case{gutmann, 35, 25, "\xFF", "Finalizado."},
             Case{gutmann, 35, 31, "\xDB\x6D\xB6", "Finalizado."},
             Case{gutmann, 35, 35, random, "Finalizado."},
             Case{rcmp, 6, 1, zero, "Finalizado."},
             Case{rcmp, 6, 2, zero, "Verifying stops."},
             Case{rcmp, 6, 3, "\xFF", "Finalizado."},
             Case{rcmp, 6, 5, title, "Finalizado."},
             Case{rcmp, 6, 6, title, "Verifying stops."},
         }) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " of " << c.total);
        restart();
        disk(128);
        session.program_stamp.date = new_years_eve;
        session.method_custom = 0;
        session.*c.method = 1;
        // What an earlier custom session may have left.
        set_pattern("leftover text");
        session.write_sector_number = 1;
        session.write_random = 1;
        after_polls(2 * (c.step - 1), {keys::esc, keys::letter('o')});
        std::string screen = screen_at_wait([] { run_method(session, session_disks.destination_record); });
        EXPECT_TRUE(shows(screen, c.stopped));
        char counter[32];
        std::snprintf(counter, sizeof counter, "Pass %d of %d   ", c.step, c.total);
        EXPECT_EQ(sim_text(60, 23, int(std::strlen(counter))), counter);
        EXPECT_EQ(session.pass_index, c.step - 1);
        EXPECT_EQ(session.write_sector_number, 0);

        std::vector<uint8_t> expected(32768);
        if (c.unit.empty()) {
            // The run's clock does not move: every pass seeds alike.
            SlowRandom ref(uint16_t(sim.clock));
            ref.transfer(expected.data(), expected.size(), true);
        } else {
            for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint8_t(c.unit[i % c.unit.size()]);
        }
        EXPECT_EQ(0, std::memcmp(sim_sector(0, 0), expected.data(), expected.size()));
    }
}

TEST_F(Methods, StoppedStepEndsTheMethod)
{
    disk(128);
    session.method_custom = 0;
    session.method_dod = 1;
    after_polls(2, {keys::esc, keys::letter('o'), keys::enter});
    run_method(session, record());
    EXPECT_EQ(session.pass_index, 1);
    EXPECT_EQ(session.current_sector, 0u);
    EXPECT_EQ(requests(0x43).size(), 3u);     // both of step 1, the first of step 2
    EXPECT_EQ(sector(127)[0], 0x55);
    EXPECT_EQ(sector(0)[0], 0xAA);
}

// A method run on a session record of its own (one disk of many) keeps its
// choice, position, counters and failures there and leaves the global one be.
TEST_F(Methods, RunsOnTheSessionItIsGiven)
{
    SimDisk& d = disk(128);
    d.bad_write[70] = 0xCC;
    session.current_sector = 4242;
    session.pass_index = 9;
    const WipeSession before = session;
    WipeSession own = session;
    own.method_custom = 0;
    own.method_vsitr = 1;
    own.current_sector = 0;
    own.pass_index = 0;
    after_polls(4000, {keys::enter});
    run_method(own, record());
    EXPECT_EQ(own.method_end, method_completed);
    EXPECT_EQ(own.pass_total, 7);
    EXPECT_EQ(own.current_sector, 128u);
    EXPECT_GE(own.errors.error_count, 1u);
    EXPECT_EQ(sector(127)[0], 0xAA);
    EXPECT_EQ(session.method_custom, before.method_custom);
    EXPECT_EQ(session.method_vsitr, 0);
    EXPECT_EQ(session.current_sector, 4242u);
    EXPECT_EQ(session.pass_index, 9);
    EXPECT_EQ(session.method_end, before.method_end);
    EXPECT_EQ(session.destination_finish, before.destination_finish);
    EXPECT_EQ(session.errors.error_count, 0u);
}

// The first time a run waits for the operator is its closing message: no
// pass before the last shows one.
TEST_F(Methods, ClosingMessageOnlyAfterTheLastPass)
{
    struct Case {
        int16_t WipeSession::*method;
        int16_t custom_passes;
        const char* message;
        int16_t last_index;
        const char* counter;
    };
    for (const Case& c : {Case{dod, 0, "Terminado OK.", 2, "3 of 3   "},
                          Case{rcmp, 0, "Terminade OK.", 5, "6 of 6   "},
                          Case{gutmann, 0, "Terminado OK.", 34, "35 of 35   "},
                          Case{&WipeSession::method_custom, 3, "Terminado OK.", 2, "3 of 3   "}}) {
        SCOPED_TRACE(c.message);
        restart();
        disk(128);
        session.method_custom = 0;
        session.*c.method = 1;
        session.custom_passes = c.custom_passes;
        set_pattern("Velqor");
        std::string screen = screen_at_wait([] { run_method(session, session_disks.destination_record); });
        EXPECT_TRUE(shows(screen, c.message));
        EXPECT_EQ(session.pass_index, c.last_index);
        EXPECT_EQ(sim_text(65, 23, int(std::strlen(c.counter))), c.counter);
        EXPECT_EQ(session.current_sector, 128u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector(0).data()), 6), "Velqor");
}

// A sector that fails every verification of RCMP is listed once for each,
// and the method does not end in success.
TEST_F(Methods, VerificationFailuresAcrossSteps)
{
    disk(128).bad_verify = {{10, 0x10}};
    session.method_custom = 0;
    session.method_rcmp = 1;
    std::string screen = screen_at_wait([] { run_method(session, session_disks.destination_record); });
    ASSERT_EQ(session.errors.error_count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(session.errors.error_sectors[i], -10);
    EXPECT_TRUE(shows(screen, "Terminado con errores."));
    EXPECT_EQ(session.pass_index, 5);
}

}
