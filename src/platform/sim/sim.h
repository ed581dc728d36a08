// The simulated PC: disks, keyboard, mouse, clock, ATA channels, CMOS and
// ASPI manager in memory, set up and observed by tests.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios_blocks.h"
#include "platform/boot.h"
#include "platform/certificate.h"
#include "platform/firmware_erase.h"
#include "platform/host.h"
#include "platform/session_record.h"
#include "platform/registers.h"
#include "platform/tool.h"

// ---- disks -----------------------------------------------------------

// A disk's own erase: what it offers, how an erase it is given runs, and
// what the program asked of it.
struct SimFirmware {
    FirmwareOffer offer{};
    uint32_t start_status = 0;          // nonzero: the start is refused with it
    int polls = 3;                      // polls an erase runs before it ends
    bool progress_known = true;         // the device tells its progress
    uint32_t fail_status = 0;           // nonzero: the erase ends failed with it
    int fill = 0x00;                    // byte the erase leaves; -1 random (a crypto erase), -2 nothing changed
    std::set<uint64_t> untouched;       // sectors the erase leaves as they were
    bool clear_password_fails = false;
    bool exit_failure_fails = false;
    // observed
    std::vector<FirmwareAction> started;
    int polled = 0;
    int exits = 0;                      // firmware_exit_failure calls
    int password_clears = 0;
    bool password_set = false;          // a security erase set the password and it is still there
    bool failure_mode = false;
    bool running = false;
    FirmwareAction action = fw_action_count;
};

struct SimDisk {
    uint64_t sectors = 0;               // total, in native sectors
    uint16_t bytes_per_sector = 512;
    // What 08h reports (cylinders 1 to 1024, heads 1 to 256, sectors 0 to 63).
    uint16_t bios_cylinders = 1024;
    uint16_t bios_heads = 255;
    uint8_t bios_sectors = 63;
    bool edd = true;                    // false: 48h answers 01h
    uint8_t edd_status = 0;             // nonzero: 48h fails with it
    bool edd_zero_total = false;        // 48h succeeds with a total of 0
    bool removable = false;
    uint8_t probe_read_status = 0;      // status of the 02h probe read
    std::map<uint64_t, uint8_t> bad_write;    // sector -> status of any write touching it
    std::map<uint64_t, uint8_t> bad_verify;   // sector -> status of any verify touching it
    std::set<uint64_t> failing_groups;  // first sectors of multi-sector requests that fail: CCh write, 10h verify
                                        // (and read; a read also fails on the bad_verify sectors)
    std::set<uint64_t> dropped_writes;  // sectors whose writes succeed and store nothing
    int64_t flip_on_first_read = -1;    // byte of the contents inverted just before the first read; -1 none
    bool keep_data = true;              // contents kept (only for disks of at most 256 MiB)
    // An NVMe namespace's controller: capacity outside it, in its sectors.
    uint64_t other_namespaces = 0;
    uint64_t unallocated = 0;
    uint64_t tail_bytes = 0;            // an image's bytes past its last whole sector
    bool nvme = false;                  // an NVMe namespace, whose controller answers
    std::vector<uint8_t> data;          // the contents, filled on the first request
    SimFirmware firmware;
    // Opened for viewing (platform/disk_hold.h): writes answer 03h until
    // the hold is taken, which fails with hold_refusal when it is set.
    bool viewing = false;
    std::string hold_notice;            // what the opening saw in the way
    std::string hold_refusal;           // why taking the hold fails; empty: it succeeds
    int syncs = 0;                      // calls of disk_sync
    uint8_t sync_status = 0;            // what they answer
};

struct SimRequest {
    Registers in;                       // registers as the program loaded them
    uint8_t packet[dap_bytes];          // the disk address packet, for 42h-44h
    uint8_t status;                     // AH as answered
    // A span request (in.ax 0): 43h written, 44h verified, 42h read; 0 for int 13h.
    uint8_t span_function;
    uint64_t span_lba;
    uint32_t span_count;
};

struct SimMachine {
    std::vector<SimDisk> disks;         // BIOS drives 80h, 81h, ...
    int reported_disk_count = -1;       // DL of 08h; -1: the number of disks
    bool log_requests = true;
    std::vector<SimRequest> log;
    uint32_t span_bytes = 0;            // longest span the machine takes; 0: no spans
    uint32_t span_us_per_sector = 0;    // how long a span takes, a sector
    // A span written in the background, served at its wait.
    struct SpanInFlight {
        bool active;
        uint8_t function;               // 43h written, 42h read
        uint8_t drive;
        uint64_t lba;
        uint32_t count;
        const void* data;
    } span_in_flight{};

    // keyboard: BIOS key codes, pauses (polls that find nothing), time
    // passing and the calendar clock set
    struct InputEvent {
        enum Kind { key, idle, clock, calendar_set } kind;
        int64_t value;
    };
    std::deque<InputEvent> input;
    long idle_limit = 2000000;          // polls with nothing queued before SimStalled

    // mouse: the driver's state, one step per position query
    bool mouse_installed = true;
    struct MouseStep {
        int x, y;                       // driver units: 8 per column, 8 per row
        int buttons;                    // bit 0 left, bit 1 right
        int polls;                      // position queries this state lasts
    };
    std::deque<MouseStep> mouse;
    int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
    int mouse_shown = 0;                // show counter, as the driver keeps it

    int64_t clock = 1000000000;         // calendar seconds
    int64_t monotonic = 7000;           // seconds that only go forward
    std::vector<std::pair<unsigned, unsigned>> beeps;   // hz, ms

    // ATA task files and CMOS
    struct AtaPosition {
        enum Answer { silent, ready, no_data } answer = silent;   // ready: status 58h
        std::array<uint16_t, 256> block{};
        // READ NATIVE MAX ADDRESS (EXT) and DEVICE CONFIGURATION IDENTIFY
        // of a ready position; each is aborted when it does not answer.
        bool native_answers = false;
        uint64_t native_max = 0;        // the LBA it answers; the 28-bit command gets at most 0FFFFFFFh
        bool overlay_answers = false;
        std::array<uint16_t, 256> overlay{};
    };
    std::array<AtaPosition, 4> ata{};
    uint8_t cmos_drive_types = 0;       // CMOS register 12h
    std::vector<std::pair<uint16_t, uint8_t>> port_writes;
    long delayed_ms = 0;                // total of delay_ms

    // ASPI manager
    struct AspiTarget {
        uint8_t device_type = 0;        // 0 direct access
        uint8_t drive_flags = 1;        // 01h: reached through int 13h
        uint8_t int13_drive = 0x80;
        std::array<uint8_t, 48> inquiry{};
    };
    bool aspi_present = false;
    std::vector<std::map<int, AspiTarget>> aspi_adapters;   // adapter -> target id -> device
    int aspi_pending_polls = 0;         // polls an inquiry stays pending

    // DOS
    struct File {
        std::vector<uint8_t> data;
        uint16_t time = 0, date = 0;
    };
    std::map<std::string, File> files;  // by full path
    std::set<std::string> unwritable_dirs;   // creation fails there
    // Names the editor may neither save to nor load from, and why (a FIFO,
    // a device): what save_target_refusal and load_source_refusal answer.
    std::map<std::string, std::string> named_file_refusals;
    long disk_space = -1;               // bytes a created file may take; -1 unlimited
    bool memory_short = false;          // dos_alloc fails
    std::string program_path = "C:\\VELQOR\\VELQOR.EXE";
    std::vector<std::string> args;      // arguments after argument 0
    std::vector<std::pair<uint8_t, std::string>> leave_notices;   // told on leaving: drive, text
    std::vector<uint8_t> sessions_complete;    // drives whose session ran every pass, as told

    // the machine beyond DOS
    std::string host_name = "SIMPC";
    int32_t utc_offset_minutes = 0;     // the clock is UTC plus this
    std::map<uint8_t, std::string> disk_locations;   // BIOS drive -> path
    std::map<uint8_t, std::string> disk_unit_serials;   // BIOS drive -> whole SCSI serial
    std::set<uint8_t> image_disks;      // BIOS drives that are image files
    HostIdentity host_identity;
    std::map<std::string, std::string> config;        // config_value's answers
    // A session's documents by the path they were written at, in no file
    // of `files`; the last ones also as last_certificate and last_record.
    std::map<std::string, Certificate> certificates;
    std::map<std::string, std::string> reports;     // the .RPT's bytes
    Certificate last_certificate;
    std::map<std::string, SessionRecord> records;
    SessionRecord last_record;
    bool documents_fail = false;        // write_session_documents writes nothing
    std::string signing_fingerprint;    // the workshop key's, when the sets are signed
    int documents_made = 0;             // ids handed out

    // the command-line programs' side (platform/tool.h)
    struct Tool {
        std::map<std::string, int> disk_paths;  // path -> index in disks
        std::string out, err;                   // what they wrote
        bool input_terminal = false, error_terminal = false;
        std::deque<std::string> input_lines;
        long stop_after_requests = -1;  // SIGTERM noted once the log holds this many requests
        std::string overlap;            // what tool_disk_overlap answers
        std::string loop_overlap;       // what disk_loop_overlap answers
        std::string created;            // an image made for a target, until kept
        // Paths that are neither disks nor files: what each is ("a FIFO").
        std::map<std::string, std::string> other_paths;
        // What tool_disk_identity answers, by BIOS drive; an image file of
        // the disk's size, inode 1 + its index, unless set here.
        std::map<uint8_t, ToolDiskIdentity> identities;
    } tool;

    // the boot image
    SaveMedium save_medium = save_beside_program;
    struct WipeEnd {
        uint8_t drive;
        bool completed, kept, report_only;
    };
    std::vector<WipeEnd> wipe_ends;     // as note_wipe_end told them
    std::vector<std::string> register_sets;    // the stems handed to the register, in order
    bool rescan_offered = false;        // the main screen's key to look for disks again
    int rescans = 0;                    // how often it was pressed
    std::vector<SimDisk> disks_on_rescan;   // come up at the next rescan
};

extern SimMachine sim;

// A test's machine: everything back to its initial state.
void sim_reset();

// Disks by BIOS order; a disk's contents are readable afterwards.
SimDisk& sim_add_disk(uint64_t sectors, uint16_t bytes_per_sector = 512);
// A disk (its data not kept) that comes up only at the next rescan.
SimDisk& sim_add_disk_on_rescan(uint64_t sectors);
const uint8_t* sim_sector(int disk, uint64_t lba);
// Internal, for the disk services: contents in and out, with the dropped
// writes and the flipped byte.
// The disk of BIOS drive `drive` (80h the first), or nullptr.
SimDisk* sim_disk_for(uint8_t drive);
void sim_store_sectors(SimDisk& d, uint64_t lba, uint64_t sectors, const uint8_t* source);
void sim_load_sectors(SimDisk& d, uint64_t lba, uint64_t sectors, uint8_t* target);

void sim_key(uint16_t code);
void sim_keys(std::initializer_list<uint16_t> codes);
void sim_idle(long polls);              // the keyboard stays empty for that many polls
// Time passes when the queue reaches the step: both clocks move on.
void sim_clock_step(int64_t seconds);
// The calendar clock alone is set forward or back (a time service, the
// operator) when the queue reaches the step.
void sim_calendar_set(int64_t seconds);
// Time passes now: both clocks move on.
void sim_time_passes(int64_t seconds);
void sim_mouse(int x, int y, int buttons, int polls = 1);

// The screen as text (UTF-8) and attributes; columns and rows from 1.
std::string sim_text(int column, int row, int length);
uint8_t sim_attr(int column, int row);
std::string sim_screen();               // 25 lines of 80 characters

// Thrown when the program waits for input that the test never gave.
struct SimStalled : std::runtime_error {
    SimStalled() : std::runtime_error("the program waits for input the test did not give") {}
};

// Key codes as the BIOS gives them.
namespace keys {
constexpr uint16_t enter = 0x1C0D, esc = 0x011B, tab = 0x0F09, backspace = 0x0E08, ctrl_c = 0x2E03;
constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
uint16_t letter(char c);                // plain key: scan code and character
uint16_t alt(char c);                   // Alt+letter: scan code, character 0
}

// Internal: each simulated service clears its own working state.
void sim_reset_input();
void sim_reset_dos();
void sim_reset_ports();
