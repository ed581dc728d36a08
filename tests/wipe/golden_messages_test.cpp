// The boxes the passes show, page for page against the golden files: each
// stop question and each message, over the progress rows as the pass left
// them, with a clock that moves only when told.
#include <gtest/gtest.h>

#include "golden/golden_page.h"
#include "platform/le.h"
#include "support/sim_events.h"
#include "wipe/passes.h"
#include "wipe_fixture.h"

namespace {

using namespace keys;

enum Kind { overwrite, verify };

struct MessageCase {
    const char* name;
    Kind kind;
    SimEvents input;
    int16_t passes = 2;                 // of the custom method
    uint16_t bytes_per_sector = 512;
    bool removable = false;
    bool zero_total = false;            // the record holds a total of 0 sectors
    bool bad_sectors = false;           // sectors 100 and 3000 fail
};

// A disk of 64 transfers: the clock moves on by 47 seconds once 90 of the
// two passes' 128 transfers are done.
const SimEvents into_second_pass = {idle(90), clock_step(47), idle(3)};

const MessageCase message_cases[] = {
    {"overwrite_completed", overwrite, into_second_pass},
    {"overwrite_completed_with_errors", overwrite, into_second_pass, 2, 512, false, false, true},
    {"overwrite_stop_question", overwrite, into_second_pass + SimEvents{key(esc)}},
    {"overwrite_stopped", overwrite, into_second_pass + SimEvents{key(esc), idle(1), key(enter)}},
    {"verify_completed", verify, into_second_pass},
    {"verify_stop_question", verify, into_second_pass + SimEvents{key(ctrl_c)}},
    {"verify_stopped", verify, into_second_pass + SimEvents{key(ctrl_c), idle(1), key(enter)}},
    {"no_passes", overwrite, {}, 0},
    {"sector_size_refused", overwrite, {}, 2, 16384, true},
    {"disk_without_sectors", overwrite, {}, 2, 512, false, true},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

struct GoldenMessages : WipeTest, ::testing::WithParamInterface<MessageCase> {};

TEST_P(GoldenMessages, MatchTheGoldenPage)
{
    const MessageCase& c = GetParam();
    SimDisk& d = disk(4096, c.bytes_per_sector);
    d.removable = c.removable;
    if (c.bad_sectors) d.bad_write = d.bad_verify = {{100, 0xCC}, {3000, 0x10}};
    probe_drive(record(), 0);
    if (c.zero_total) put64(record().edd_params + edd_total, 0);
    session.custom_passes = c.passes;
    sim_queue(c.input);
    EXPECT_THROW(c.kind == overwrite ? overwrite_pass(session, record()) : verify_pass(session, record()), SimStalled);
    EXPECT_TRUE(sim.input.empty()) << "the box came before all the keys were taken";
    golden::expect_page(c.name);
}

INSTANTIATE_TEST_SUITE_P(Passes, GoldenMessages, ::testing::ValuesIn(message_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}
