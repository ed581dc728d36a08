// A session on the simulated PC ready for a report: the program in
// C:\TOOLS\, a fixed clock, and records made as a probe would make them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "report/report.h"
#include "session/session.h"
#include "ui/hit_box.h"
#include "ui/save_stack.h"

constexpr int64_t report_clock = 1709802302;   // 2024-03-07 09:05:02
constexpr const char* tools_wipe = "C:\\TOOLS\\WIPE.RPT";

// An ATA text field, blank padded as drives pad it.
inline void set_ata_text(DriveRecord& r, int first_word, int words, const std::string& text)
{
    for (int i = 0; i < words; ++i) {
        size_t a = size_t(2 * i), b = a + 1;
        uint8_t high = a < text.size() ? uint8_t(text[a]) : ' ';
        uint8_t low = b < text.size() ? uint8_t(text[b]) : ' ';
        r.identify[first_word + i] = uint16_t(high << 8 | low);
    }
}

// Disk d of the machine and of the drive table, with its working record.
inline DriveRecord add_drive(int d, uint64_t sectors, uint16_t heads, uint8_t spt, int16_t factor = 1)
{
    SimDisk& disk = sim_add_disk(sectors, uint16_t(512 * factor));
    disk.bios_heads = heads;
    disk.bios_sectors = spt;
    disk.keep_data = false;
    uint64_t cylinders = heads && spt ? sectors / heads / spt : 0;
    drive_table[d] = DriveSummary{int16_t(cylinders), int16_t(heads), int16_t(spt), sectors, factor};
    DriveRecord r{};
    r.bios_drive = uint16_t(0x80 + d);
    r.cylinders = uint16_t(cylinders);
    r.heads = int16_t(heads);
    r.sectors_per_track = int16_t(spt);
    r.sector_factor = factor;
    r.access_mode = 1;
    return r;
}

// The file's lines without their CR LF; a line break of any other form
// shows up as a stray character in a line.
inline std::vector<std::string> file_lines(const std::string& path)
{
    std::vector<std::string> lines;
    auto it = sim.files.find(path);
    if (it == sim.files.end()) return lines;
    std::string text(it->second.data.begin(), it->second.data.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

inline std::string file_text(const std::string& path)
{
    auto it = sim.files.find(path);
    return it == sim.files.end() ? std::string() : std::string(it->second.data.begin(), it->second.data.end());
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_reset();
        session = WipeSession{};
        for (auto& d : drive_table) d = DriveSummary{};
        // A dialog left open by a stalled test must not leak into the next.
        save_depth = -1;
        for (auto& b : hit_boxes) b = HitBox{};
        highlighted_box = 0;
        focus_index = 0;
        session.program_path = "C:\\TOOLS\\VELQOR.EXE";
        sim.clock = report_clock;
        sim.mouse_installed = false;
        session.mouse_absent = -1;
        // A dialog nobody answers fails the test at once.
        sim.idle_limit = 50;
    }

    // The operator answers the next dialog once it is up (a key waiting
    // before it opens would be thrown away).
    static void answer(uint16_t key, int64_t seconds_open = 0)
    {
        sim_idle(1);
        if (seconds_open) sim_clock_step(seconds_open);
        sim_key(key);
    }
};
