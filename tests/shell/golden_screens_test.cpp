// The program's screens over the simulated PC, page for page against the
// golden files: the main screen and every dialog of a session, each over
// what it really opens over, with a clock that moves only when told.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden/golden_page.h"
#include "programs/velqor/velqor_program.h"
#include "support/program_state.h"
#include "support/sim_events.h"

namespace {

struct ScreenCase {
    const char* name;
    SimEvents input;                // from the start to the screen compared
    bool report_unwritable = false;
};

void put_ata_text(std::array<uint16_t, 256>& block, int first_word, const std::string& text, int words)
{
    std::string padded = text;
    padded.resize(size_t(words * 2), ' ');
    for (int w = 0; w < words; ++w)
        block[size_t(first_word + w)] =
            uint16_t(uint8_t(padded[size_t(2 * w)]) << 8 | uint8_t(padded[size_t(2 * w + 1)]));
}

// Two disks the operator can tell apart: an ATA disk at 80h and a SCSI
// disk at 81h, with a program file of a known date.
void two_identified_disks()
{
    sim_add_disk(156301488).keep_data = false;
    sim_add_disk(1000000).keep_data = false;
    sim.cmos_drive_types = 0xF0;
    auto& ata = sim.ata[0];
    ata.answer = SimMachine::AtaPosition::ready;
    put_ata_text(ata.block, 10, "WD-WCAM91234567", 10);
    put_ata_text(ata.block, 23, "05.01C05", 4);
    put_ata_text(ata.block, 27, "WDC WD800JB-00JJC", 20);
    sim.aspi_present = true;
    sim.aspi_adapters.resize(1);
    auto& scsi = sim.aspi_adapters[0][3];
    scsi.int13_drive = 0x81;
    std::string inquiry = std::string(8, '\0') + "SEAGATE ST336753LW      " + "0005" + "3HX1ABCD    ";
    std::memcpy(scsi.inquiry.data(), inquiry.data(), 48);
    sim.files[sim.program_path].date = uint16_t((2003 - 1980) << 9 | 12 << 5 | 31);
}

using namespace keys;

// Each dialog's keys come after a pause: a dialog throws away a key already
// waiting when it opens.
const SimEvents confirmation = {idle(1), key(down), key(enter), idle(1), key(alt('u')), key(enter)};
// DoD on the second disk: three passes of 15,625 transfers. The clock moves
// on once the second pass is under way, and the screen is read a few
// transfers later.
const SimEvents second_pass = confirmation + SimEvents{idle(1), key(enter), idle(20000), clock_step(754), idle(5)};
const SimEvents stop_question = second_pass + SimEvents{key(esc)};
const SimEvents stopped = stop_question + SimEvents{idle(1), key(enter)};
const SimEvents report_question = stopped + SimEvents{idle(1), key(enter)};

const ScreenCase screen_cases[] = {
    {"main_screen", {}},
    {"main_screen_second_disk", {idle(1), key(down)}},
    {"method_dialog", {idle(1), key(enter)}},
    {"custom_options_dialog", {idle(1), key(enter), idle(1), key(enter)}},
    {"erase_confirmation", confirmation},
    {"progress_mid_pass", second_pass},
    {"stop_question", stop_question},
    {"stopped_message", stopped},
    {"report_question", report_question},
    {"report_write_error", report_question + SimEvents{idle(1), key(enter)}, true},
    {"main_screen_after_session", report_question + SimEvents{idle(1), key(esc)}},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class GoldenScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(GoldenScreens, MatchTheGoldenPage)
{
    const ScreenCase& c = GetParam();
    reset_program_state();
    sim.mouse_installed = false;
    sim.idle_limit = 10;
    two_identified_disks();
    if (c.report_unwritable) sim.unwritable_dirs.insert("C:\\VELQOR\\");
    sim_queue(c.input);
    const char* argv[] = {sim.program_path.c_str()};
    EXPECT_THROW(program_main(1, argv), SimStalled);
    EXPECT_TRUE(sim.input.empty()) << "the screen came before all the keys were taken";
    golden::expect_page(c.name);
}

INSTANTIATE_TEST_SUITE_P(Session, GoldenScreens, ::testing::ValuesIn(screen_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}
