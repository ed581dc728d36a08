// F8 over the simulated PC: what a disk offers, the choice, the
// confirmation that takes the end of the serial, the firmware's erase and
// its failures, the read-back, the report and the certificate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "programs/velqor/velqor_program.h"
#include "support/program_state.h"

namespace {

// Runs program_main against a simulated PC with one disk whose firmware can erase it. A test
// adjusts what that firmware offers and how it behaves, queues keys and idle time, then runs the
// program to its exit or until it stalls for want of keys. The outcome is read afterwards from the
// screen, the report file, the certificate, the request log and the disk's data. Both `sim` and
// `session` are global, so SetUp resets them first, and the keys have to be queued before the
// program starts, since program_main returns only at its end.
const std::string report_path = "C:\\VELQOR\\WIPE.RPT";
// The scan code sits in the high byte and the character in the low one; F8 has no character, so
// its low byte is zero.
constexpr uint16_t f8 = 0x4200;
constexpr uint64_t disk_sectors = 4096;

// ATA identify text holds two characters a word, the first in the high byte, so "QE" becomes
// 5145h. `words` is the width of the field.
void put_ata_text(std::array<uint16_t, 256>& block, int first_word, const std::string& text, int words)
{
    std::string padded = text;
    // Pads and cuts alike: a field of 10 words takes 20 characters, and an empty text becomes 20
    // spaces, which is how a test makes a disk without a serial.
    padded.resize(size_t(words * 2), ' ');
    for (int w = 0; w < words; ++w)
        block[size_t(first_word + w)] = uint16_t(uint8_t(padded[size_t(2 * w)]) << 8 | uint8_t(padded[size_t(2 * w + 1)]));
}

// Goes through uint8_t so that a character above 7Fh is not sign-extended into the scan code's
// byte.
uint16_t typed(char c) { return uint16_t(uint8_t(c)); }

struct FirmwareSession : ::testing::Test {
    // Set by SetUp to the disk that sim_add_disk returned; the fixture does not own it.
    SimDisk* disk = nullptr;

    void SetUp() override
    {
        // Has to come first, because everything below writes into the state it resets.
        reset_program_state();
        sim.mouse_installed = false;
        disk = &sim_add_disk(disk_sectors);
        // Every sector different and none one byte repeated.
        disk->data.resize(disk_sectors * 512);
        // Neighbouring bytes differ by 7 (sector 0 starts 0, 7, 14), so a sector left alone cannot
        // pass for one filled with 00h or FFh.
        for (size_t i = 0; i < disk->data.size(); ++i) disk->data[i] = uint8_t(i * 7 + i / 512);
        sim.cmos_drive_types = 0xF0;
        auto& ata = sim.ata[0];
        ata.answer = SimMachine::AtaPosition::ready;
        // The spaces around the serial are deliberate input: the screen must show "SN-FW-0042",
        // and the confirmation takes "0042", the end of the trimmed text.
        put_ata_text(ata.block, 10, "  SN-FW-0042 ", 10);
        put_ata_text(ata.block, 27, "QEMU NVMe Ctrl", 20);
        disk->firmware.offer.family = fw_nvme;
        // A single action on offer, so the first row of the choice is NVMe Format unless a test
        // changes the offer.
        disk->firmware.offer.actions = fw_bit(fw_nvme_format_user_data);
    }

    // Queues the waiting ahead of the keys, so one call is one answer given after the program has
    // idled for `pause`. A long pause leaves room for an erase and its read-back.
    static void then(std::initializer_list<uint16_t> codes, long pause = 1)
    {
        sim_idle(pause);
        sim_keys(codes);
    }

    // F8, the first row, the serial's end, the erase and the read-back,
    // the message that ends them, the report saved.
    static void whole_session_keys(long erase_pause = 3000)
    {
        then({f8});
        then({keys::enter});
        then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
        // The Enter starts nothing: it answers the message at the end, so it must be queued behind
        // enough idle time for both passes to finish.
        then({keys::enter}, erase_pause);
        then({keys::enter});
    }

    // Adds the Esc that leaves the program after the keys already queued, and returns the exit
    // code. A test that queues too few keys would have this Esc answer a box instead.
    int run()
    {
        sim_key(keys::esc);
        const char* argv[] = {sim.program_path.c_str()};
        return program_main(1, argv);
    }

    // For looking at a screen in the middle of a session: no Esc is added, so the program runs out
    // of keys, the simulator throws SimStalled, and the screen stays as it was for sim_screen to
    // read.
    void run_until_waiting()
    {
        sim.idle_limit = 10;
        const char* argv[] = {sim.program_path.c_str()};
        EXPECT_THROW(program_main(1, argv), SimStalled);
    }

    // Counts BIOS disk writes in the request log: function 03h is the plain write and 43h the
    // extended one, with the function number in AH. Zero means that changed data can only come
    // from the simulated firmware.
    static size_t writes() { return size_t(std::count_if(sim.log.begin(), sim.log.end(), [](const SimRequest& q) {
        return hi(q.in.ax) == 0x43 || hi(q.in.ax) == 0x03 || q.span_function == 0x43;
    })); }

    // Indexing adds an empty entry when there is no report, so a test that wants the file absent
    // has to use find on sim.files before calling this.
    static std::string report() { return std::string(sim.files[report_path].data.begin(), sim.files[report_path].data.end()); }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // The first line with the label wins. A missing label gives "(none)", so it cannot be mistaken
    // for a line with an empty value.
    std::string certificate_value(const std::string& label)
    {
        for (const auto& s : sim.last_certificate.sections)
            for (const auto& l : s.lines)
                if (l.label == label) return l.value;
        return "(none)";
    }
};

TEST_F(FirmwareSession, ADiskThatOffersNothingIsToldSoAndNothingIsWritten)
{
    // Replaces the whole offer, SetUp's NVMe Format included, which leaves no action bit set.
    disk->firmware.offer = FirmwareOffer{};
    then({f8});
    run_until_waiting();
    EXPECT_TRUE(has(sim_screen(), "Este disco no ofrece borrado por firmware.")) << sim_screen();
    EXPECT_EQ(writes(), 0u);
    EXPECT_TRUE(disk->firmware.started.empty());
}

TEST_F(FirmwareSession, AFrozenDiskIsNotOfferedTheSecurityEraseAndSaysWhy)
{
    disk->firmware.offer = FirmwareOffer{};
    disk->firmware.offer.family = fw_ata;
    // Supported but frozen, with no action bit: the box must give the reason and not just say that
    // nothing is offered.
    disk->firmware.offer.security_supported = disk->firmware.offer.security_frozen = true;
    then({f8});
    run_until_waiting();
    EXPECT_TRUE(has(sim_screen(), "El firmware congeló el disco al arrancar.")) << sim_screen();
}

TEST_F(FirmwareSession, TheChoiceListsWhatTheDiskOffersWithItsEstimate)
{
    // Added to SetUp's Format bit, so two rows are listed. Sanitize must come first and be the one
    // marked, though its bit was added last.
    disk->firmware.offer.actions |= fw_bit(fw_nvme_sanitize_crypto);
    // Shown as "(aprox. 3 min)" in that action's row.
    disk->firmware.offer.minutes[fw_nvme_sanitize_crypto] = 3;
    then({f8});
    run_until_waiting();
    std::string screen = sim_screen();
    EXPECT_TRUE(has(screen, "Borrado por firmware")) << screen;
    EXPECT_TRUE(has(screen, "[X] 1 NVMe Sanitize, borrado criptográfico  (aprox. 3 min)")) << screen;
    EXPECT_TRUE(has(screen, "[ ] 2 NVMe Format, borrado de datos de usuario")) << screen;
}

TEST_F(FirmwareSession, AFrozenDiskSaysWhyItsSecurityEraseIsMissingBesideWhatItOffers)
{
    FirmwareOffer& o = disk->firmware.offer;
    o = FirmwareOffer{};
    o.family = fw_ata;
    // With one action on offer the choice does open, and the frozen security erase appears as a
    // note below it and not as a row.
    o.actions = fw_bit(fw_ata_sanitize_block);
    o.security_supported = o.security_frozen = true;
    then({f8});
    run_until_waiting();
    std::string screen = sim_screen();
    EXPECT_TRUE(has(screen, "[X] 1 ATA Sanitize, borrado de bloques")) << screen;
    EXPECT_FALSE(has(screen, "Security Erase")) << screen;
    EXPECT_TRUE(has(screen, "el firmware congeló el disco al arrancar;")) << screen;
    EXPECT_TRUE(has(screen, "una suspensión y reanudación o una reconexión lo descongela.")) << screen;
}

TEST_F(FirmwareSession, TheConfirmationWaitsForTheSerialsLastFourCharacters)
{
    then({f8});
    then({keys::enter});
    // Enter before the field matches does nothing; a wrong tail neither.
    then({keys::enter, typed('1'), typed('2'), typed('3'), typed('4'), keys::enter});
    // The keys run out with the confirmation still open, which its texts on the screen and the
    // empty list of started erases show together.
    run_until_waiting();
    std::string screen = sim_screen();
    EXPECT_TRUE(has(screen, "Disco 80h: QEMU NVMe Ctrl")) << screen;
    EXPECT_TRUE(has(screen, "Número de serie: SN-FW-0042")) << screen;
    EXPECT_TRUE(has(screen, "no se puede detener")) << screen;
    EXPECT_TRUE(has(screen, "Está seguro?")) << screen;
    EXPECT_TRUE(disk->firmware.started.empty());
}

TEST_F(FirmwareSession, EscapeAtTheConfirmationStartsNothing)
{
    then({f8});
    then({keys::enter});
    // The serial's end is typed correctly before Esc, so it is the Esc that cancels and not a
    // field that fails to match.
    then({typed('0'), typed('0'), typed('4'), typed('2'), keys::esc});
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(disk->firmware.started.empty());
    // Looks with find, because report() would create the entry.
    EXPECT_TRUE(sim.files.find(report_path) == sim.files.end());
}

TEST_F(FirmwareSession, ADiskWithoutASerialIsConfirmedWithItsBiosNumber)
{
    put_ata_text(sim.ata[0].block, 10, "", 10);
    then({f8});
    then({keys::enter});
    // The h belongs to the text: the disk is 80h on the screen, and all three characters are
    // typed.
    then({typed('8'), typed('0'), typed('h'), keys::enter});
    then({keys::enter}, 3000);
    then({keys::enter});
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(disk->firmware.started.size(), 1u);
}

// How the disk's erase behaves, and what the session must make of it.
struct OutcomeCase {
    const char* name;
    FirmwareAction action;
    // A byte value is what the erased disk holds throughout. The cases with -1 expect samples that
    // changed without one common pattern, and the case with -2 expects no change at all.
    int fill;                       // SimFirmware::fill
    // Sectors that keep their earlier content though the erase reports success.
    std::vector<uint64_t> untouched;
    const char* verification;       // the report's verification line starts so
    const char* ending;             // the message at the end, on the screen
    // Decides the category, the error lines and the result together, since all of them follow from
    // the read-back.
    bool verify_errors;
};

const OutcomeCase outcome_cases[] = {
    {"format zeroes the namespace", fw_nvme_format_user_data, 0x00, {}, "Verification: Passed: the whole disk holds one pattern (00000000h); 1024 of 1024",
     "Terminado OK.", false},
    {"block erase leaves ones", fw_nvme_sanitize_block, 0xFF, {}, "Verification: Passed: the whole disk holds one pattern (FFFFFFFFh)", "Terminado OK.", false},
    {"crypto erase changes every sample", fw_nvme_sanitize_crypto, -1, {}, "Verification: Passed: every counted sample sector changed; 1024 of 1024",
     "Terminado OK.", false},
    {"crypto erase leaves some sectors", fw_nvme_sanitize_crypto, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     "Verification: Failed: ", "Terminado con errores.", true},
    {"an erase that changed nothing", fw_nvme_sanitize_crypto, -2, {}, "Verification: Failed: 1024 sectors", "Terminado con errores.", true},
};

class Outcome : public FirmwareSession, public ::testing::WithParamInterface<OutcomeCase> {};

// The firmware reports success in every case, so the report says "Firmware erase: Completed." even
// where the disk kept its data. What differs is the second pass, and the category and result must
// follow that.
TEST_P(Outcome, TheReadBackDecides)
{
    const OutcomeCase& c = GetParam();
    disk->firmware.offer.actions = fw_bit(c.action);
    disk->firmware.fill = c.fill;
    disk->firmware.untouched.insert(c.untouched.begin(), c.untouched.end());
    whole_session_keys();
    ASSERT_EQ(run(), 0);
    // Compares the whole list, so a second start would fail the test too.
    ASSERT_EQ(disk->firmware.started, std::vector<FirmwareAction>{c.action});
    std::string r = report();
    EXPECT_TRUE(has(r, c.verification)) << r;
    EXPECT_TRUE(has(r, "Firmware erase: Completed.\r\n")) << r;
    // A category only for an erase the read-back confirmed.
    const char* category = c.verify_errors ? "Category: not reached (FAILED): " : "Category: Purge (IEEE 2883-2022, NIST SP 800-88 Rev. 2)\r\n";
    EXPECT_TRUE(has(r, category)) << r;
    // The firmware's erase counts as pass 1 and the read-back as pass 2.
    EXPECT_TRUE(has(r, "Passes: 2\r\n")) << r;
    EXPECT_EQ(has(r, "Verify error"), c.verify_errors) << r;
    EXPECT_EQ(has(r, "Result: Completed.\r\n"), !c.verify_errors) << r;
    // rfind from position 0 finds the text only at the very start, so this asks whether the value
    // begins with it.
    EXPECT_EQ(certificate_value("Category").rfind("not reached (FAILED): ", 0) == 0, c.verify_errors);
    EXPECT_EQ(writes(), 0u) << "the program itself writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, Outcome, ::testing::ValuesIn(outcome_cases),
                         [](const ::testing::TestParamInfo<OutcomeCase>& p) {
                             std::string n = p.param.name;
                             // Test names may hold only letters, digits and underscores, so the
                             // spaces of the case name are replaced.
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// Requests the read-back cannot complete: each sector is then read alone,
// an unreadable one is listed once, and the sectors that read are still checked.
struct ReadFailureCase {
    const char* name;
    std::vector<uint64_t> unreadable;       // every read touching one fails
    std::vector<uint64_t> failing_groups;   // requests of several sectors starting there fail
    std::vector<uint64_t> listed;           // the verify errors, in order
    const char* verification;
};

// Requests cover 64 sectors: 64 and 127 are the two ends of one request, and 4032 is 4096 - 64,
// the start of the last. The third case fails only as whole requests, so nothing is listed and the
// verification passes.
const ReadFailureCase read_failure_cases[] = {
    {"an unreadable sector", {1000}, {}, {1000}, "Verification: Failed: "},
    {"two unreadable sectors of one request", {64, 127}, {}, {64, 127}, "Verification: Failed: "},
    {"failed requests whose sectors read alone", {}, {0, 2048, 4032}, {},
     "Verification: Passed: the whole disk holds one pattern (00000000h)"},
};

class ReadFailure : public FirmwareSession, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailure, IsListedSectorBySector)
{
    const ReadFailureCase& c = GetParam();
    // Set on the sector itself, so the request that covers it fails and so does the retry that
    // reads it alone.
    for (uint64_t s : c.unreadable) disk->bad_verify[s] = 0x10;
    disk->failing_groups.insert(c.failing_groups.begin(), c.failing_groups.end());
    whole_session_keys();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(session.errors.error_count, int64_t(c.listed.size()));
    for (size_t i = 0; i < c.listed.size(); ++i) {
        // Verify errors are stored with the sector number negated, 1000 as -1000. Comparing by
        // index also checks their order.
        EXPECT_EQ(session.errors.error_sectors[i], -int64_t(c.listed[i]));
        EXPECT_EQ(session.errors.error_kinds[i], failure_verify);
    }
    // The read-back goes on to the end of the disk past every failure.
    EXPECT_EQ(session.current_sector, disk_sectors);
    // A sector that could not be read is an error of its own and is not counted as a sample that
    // kept its content.
    EXPECT_EQ(session.firmware.samples_unchanged, 0u);
    std::string r = report();
    EXPECT_TRUE(has(r, c.verification)) << r;
    size_t listed = 0;
    // Counts the error lines in the report, searching on from one character past the last find, so
    // a sector listed twice would show.
    for (size_t at = r.find("Verify error"); at != std::string::npos; at = r.find("Verify error", at + 1)) ++listed;
    EXPECT_EQ(listed, c.listed.size()) << r;
    EXPECT_EQ(has(r, "Result: Completed.\r\n"), c.listed.empty()) << r;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFailure, ::testing::ValuesIn(read_failure_cases),
                         [](const ::testing::TestParamInfo<ReadFailureCase>& p) {
                             std::string n = p.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// In single-sector mode the read-back asks after every sector: Esc well
// after the erase stops it in pass 2, with the verify pass's texts.
struct ReadBackStop : FirmwareSession {
    // The keys up to the stop's OK.
    static void keys_to_the_stop()
    {
        then({f8});
        then({keys::enter});
        then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
        // Much shorter than the 3000 of a whole session, so that Esc arrives while the read-back
        // is still asking, after the erase is over.
        then({keys::esc}, 400);
        then({keys::letter('o')});
    }

    // "/1" turns on single-sector mode. Unlike run(), this adds no closing Esc, so a test that
    // runs to the exit queues its own.
    static int run_single_sector()
    {
        const char* argv[] = {sim.program_path.c_str(), "/1"};
        return program_main(2, argv);
    }
};

TEST_F(ReadBackStop, SpeaksTheVerifyPasssTexts)
{
    // Nothing is queued after the stop's OK, so the run stalls with the message still on the
    // screen.
    keys_to_the_stop();
    sim.idle_limit = 10;
    EXPECT_THROW(run_single_sector(), SimStalled);
    std::string screen = sim_screen();
    EXPECT_TRUE(has(screen, "Verifying stops.")) << screen;
    EXPECT_TRUE(has(screen, "2 of 2")) << screen;
}

TEST_F(ReadBackStop, EndsTheSessionInPass2)
{
    keys_to_the_stop();
    // The message, then whether to save the report.
    then({keys::enter});
    then({keys::enter});
    // Leaves the program once the message and the question about the report have been answered.
    sim_key(keys::esc);
    ASSERT_EQ(run_single_sector(), 0);
    EXPECT_EQ(session.firmware.check, check_stopped);
    EXPECT_EQ(session.method_end, method_stopped);
    EXPECT_EQ(session.ended_in_pass, 2);
    // With the line below, places the stop inside the read-back: some sectors were read, but not
    // all.
    EXPECT_GT(session.current_sector, 0u);
    EXPECT_LT(session.current_sector, disk_sectors);
    std::string r = report();
    EXPECT_TRUE(has(r, "Verification: Stopped by the operator.\r\n")) << r;
    EXPECT_TRUE(has(r, "Result: Stopped by the operator in pass 2 of 2.\r\n")) << r;
    // The boot image's end screen hears of it as a session not finished.
    ASSERT_EQ(sim.wipe_ends.size(), 1u);
    EXPECT_FALSE(sim.wipe_ends[0].completed);
    EXPECT_TRUE(sim.wipe_ends[0].kept);
}

TEST_F(FirmwareSession, ReportNamesTheActionAfterTheElapsedTime)
{
    whole_session_keys();
    ASSERT_EQ(run(), 0);
    std::string r = report();
    size_t elapsed = r.find("Time Elapsed: ");
    // Both lines are searched for as one string, so the action must stand directly under the
    // method.
    size_t action = r.find("Method: Firmware erase\r\nAction: NVMe Format, user data erase\r\n");
    ASSERT_NE(elapsed, std::string::npos) << r;
    ASSERT_NE(action, std::string::npos) << r;
    EXPECT_LT(elapsed, action);
    EXPECT_EQ(certificate_value("Action"), "NVMe Format, user data erase");
    // This test sets no fill, and the simulated erase then leaves zeros.
    EXPECT_TRUE(std::all_of(disk->data.begin(), disk->data.end(), [](uint8_t b) { return b == 0; }));
    // The boot image's end screen hears of the erase, as of a wipe.
    ASSERT_EQ(sim.wipe_ends.size(), 1u);
    EXPECT_EQ(sim.wipe_ends[0].drive, 0x80);
    EXPECT_TRUE(sim.wipe_ends[0].completed);
    EXPECT_TRUE(sim.wipe_ends[0].kept);
}

TEST_F(FirmwareSession, StopDuringTheFirmwaresErasIsRefusedWithWhy)
{
    // Far more polls than the test waits for, so the erase is still running when Esc arrives and
    // the screen still shows "1 of 2".
    disk->firmware.polls = 1000000;
    then({f8});
    then({keys::enter});
    then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
    then({keys::esc}, 20);
    run_until_waiting();
    std::string screen = sim_screen();
    EXPECT_TRUE(has(screen, "El disco se borra con su propio firmware")) << screen;
    EXPECT_TRUE(has(screen, "y no se puede detener.")) << screen;
    EXPECT_TRUE(has(screen, "1 of 2")) << screen;
    EXPECT_TRUE(has(screen, "El disco no informa de su avance.")) << screen;
}

TEST_F(FirmwareSession, ProgressFollowsTheDevice)
{
    disk->firmware.offer.actions = fw_bit(fw_nvme_sanitize_block);
    disk->firmware.polls = 4;
    then({f8});
    then({keys::enter});
    then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
    // Two of the four polls: half of pass 1, a quarter of the session.
    sim_idle(1 + 2 * 50 + 10);
    // Ends the run right after the queued idle time is used up, before the figure can move on.
    sim.idle_limit = 1;
    const char* argv[] = {sim.program_path.c_str()};
    EXPECT_THROW(program_main(1, argv), SimStalled);
    EXPECT_EQ(sim_text(2, 21, 4), " 25%") << sim_screen();
    EXPECT_TRUE(has(sim_text(1, 25, 30), "Firmware......")) << sim_screen();
    EXPECT_EQ(sim_text(3, 22, 20), std::string(20, ' ')) << "the device's own progress needs no note";
}

TEST_F(FirmwareSession, WithoutTheDevicesProgressTheEstimateStandsInAndSaysSo)
{
    disk->firmware.offer.family = fw_ata;
    disk->firmware.offer.actions = fw_bit(fw_ata_security_erase);
    // Two minutes are 120 seconds, so the 60-second step below is half the estimate and, with two
    // passes, 25% of the session.
    disk->firmware.offer.minutes[fw_ata_security_erase] = 2;
    disk->firmware.polls = 1000000;
    then({f8});
    then({keys::enter});
    then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
    // A minute of the two the disk announced: half of pass 1.
    sim_idle(20);
    sim_clock_step(60);
    // Gives the program time to notice the new clock and redraw.
    sim_idle(60);
    sim.idle_limit = 1;
    const char* argv[] = {sim.program_path.c_str()};
    EXPECT_THROW(program_main(1, argv), SimStalled);
    EXPECT_EQ(sim_text(2, 21, 4), " 25%") << sim_screen();
    EXPECT_TRUE(has(sim_text(1, 22, 80), "Avance estimado con el tiempo que el disco anuncia.")) << sim_screen();
}

// Failures of the firmware's erase and what they leave.
struct FailureCase {
    const char* name;
    FirmwareAction action;
    // Chooses which of the simulated disk's two status fields gets the failure.
    bool at_start;                  // the start is refused, or the erase fails later
    bool clear_fails;
    // A 0 is skipped and queues no key.
    std::vector<uint16_t> answer;   // keys for the failure's boxes
    const char* report_line;
    // How often the disk was told to leave its failure mode, and how often to remove the password.
    int exits, clears;
    // True where the password stays set: a notice must then remain for the user after the program
    // has left.
    bool notice;
};

// Every failed security erase tries once to remove the password, even when the start was refused.
// After a failed sanitize the keys decide: Enter takes the exit from failure mode, Esc leaves the
// disk in it.
const FailureCase failure_cases[] = {
    {"security erase fails, password removed", fw_ata_security_erase, false, false, {keys::enter},
     "Security password: \"VELQOR\", removed after the failed erase", 0, 1, false},
    {"security erase fails, password stays", fw_ata_security_erase, false, true, {keys::enter},
     "Security password: \"VELQOR\", still set: unlock the disk with it", 0, 1, true},
    {"security erase refused at prepare", fw_ata_security_erase_enhanced, true, false, {keys::enter},
     "Security password: \"VELQOR\", removed after the failed erase", 0, 1, false},
    {"sanitize fails, failure mode left", fw_ata_sanitize_block, false, false, {keys::enter, 0, keys::enter},
     "Firmware erase: Failed, device status 00005104h; the disk left its failure mode.", 1, 0, false},
    {"sanitize fails, failure mode kept", fw_scsi_sanitize_overwrite, false, false, {keys::esc},
     "Firmware erase: Failed, device status 00005104h.", 0, 0, false},
};

class Failure : public FirmwareSession, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failure, IsToldWithTheDeviceStatusAndCleanedUp)
{
    const FailureCase& c = GetParam();
    // The family has to match the action's own, and one case is SCSI while the others are ATA.
    disk->firmware.offer.family = c.action == fw_scsi_sanitize_overwrite ? fw_scsi : fw_ata;
    disk->firmware.offer.actions = fw_bit(c.action);
    disk->firmware.clear_password_fails = c.clear_fails;
    // The same status either way; the report prints it as eight hex digits, 00005104h.
    if (c.at_start) disk->firmware.start_status = 0x5104;
    else disk->firmware.fail_status = 0x5104;
    std::vector<uint8_t> before = disk->data;
    then({f8});
    then({keys::enter});
    then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
    for (uint16_t k : c.answer) {
        if (k == 0) continue;
        then({k}, 400);
    }
    then({keys::enter});            // "Terminado con errores."
    then({keys::enter});            // save the report
    sim.idle_limit = 100000;
    ASSERT_EQ(run(), 0);
    std::string r = report();
    EXPECT_TRUE(has(r, c.report_line)) << r;
    EXPECT_TRUE(has(r, "Result: The firmware's erase failed.\r\n")) << r;
    // A failed erase ends the session in pass 1, so there is nothing to read back.
    EXPECT_TRUE(has(r, "Verification: Not run.\r\n")) << r;
    EXPECT_EQ(disk->firmware.exits, c.exits);
    EXPECT_EQ(disk->firmware.password_clears, c.clears);
    EXPECT_EQ(!sim.leave_notices.empty(), c.notice);
    // The simulated failure changes no data, and the program must not have written any while
    // cleaning up.
    EXPECT_EQ(disk->data, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, Failure, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<FailureCase>& p) {
                             std::string n = p.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             // Case names here contain commas as well, which test names do not
                             // allow either.
                             std::replace(n.begin(), n.end(), ',', '_');
                             return n;
                         });

TEST_F(FirmwareSession, TheSecurityPasswordIsInTheReportBeforeTheEraseStarts)
{
    disk->firmware.offer.family = fw_ata;
    disk->firmware.offer.actions = fw_bit(fw_ata_security_erase);
    // Keeps the erase from finishing, so the report read below is the one written while it was
    // still running.
    disk->firmware.polls = 1000000;
    then({f8});
    then({keys::enter});
    then({typed('0'), typed('0'), typed('4'), typed('2'), keys::enter});
    run_until_waiting();
    ASSERT_EQ(disk->firmware.started.size(), 1u);
    // The password is on file before the outcome is known, so a session cut short still leaves
    // what is needed to unlock the disk.
    std::string r = report();
    EXPECT_TRUE(has(r, "Security password: \"VELQOR\", set for the erase\r\n")) << r;
    EXPECT_TRUE(has(r, "Firmware erase: Started; the session did not end.\r\n")) << r;
}

TEST_F(FirmwareSession, AFailureModeLeftByAnEarlierSanitizeIsOfferedItsExitFirst)
{
    disk->firmware.offer.family = fw_ata;
    disk->firmware.offer.actions = fw_bit(fw_ata_sanitize_crypto);
    // The disk comes with a failure mode from before this session, so the exit must be recorded
    // once and no erase started.
    disk->firmware.offer.failure_mode = true;
    then({f8});
    then({keys::enter});
    then({keys::enter});
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(disk->firmware.exits, 1);
    EXPECT_TRUE(disk->firmware.started.empty());
}

}
