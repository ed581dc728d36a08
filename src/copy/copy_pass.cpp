#include "copy/copy_pass.h"

#include <algorithm>
#include <cstring>

#include "copy/copy_samples.h"
#include "platform/disk_span.h"
#include "platform/dos.h"
#include "platform/program_name.h"
#include "platform/tool.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "wipe/group_pass.h"
#include "wipe/passes.h"
#include "wipe/progress.h"

namespace {

constexpr uint32_t buffer_bytes = 32u << 20;
constexpr uint64_t map_interval_ms = 1000;

struct Buffers {
    uint8_t* b[2] = {nullptr, nullptr};
    bool fine() const { return b[0] && b[1]; }
    Buffers()
    {
        b[0] = static_cast<uint8_t*>(dos_alloc(buffer_bytes));
        b[1] = static_cast<uint8_t*>(dos_alloc(buffer_bytes));
    }
    ~Buffers()
    {
        dos_free(b[0]);
        dos_free(b[1]);
    }
};

const PassTexts copy_texts{"Copying", "Warning!", "Do you want to stop?", "Copying stops.", "Terminado OK."};
const PassTexts compare_texts{"Verifying", "Warning!", "Do you want to stop?", "Verifying stops.", "Terminado OK."};

struct Progress {
    const char* name;
    const CopyDisks& disks;
    const CopyMap& map;
    bool shown = !disks.screen && tool_error_is_terminal();
    uint64_t began = tool_clock_ms(), last = 0;
};

// The pass screen for pass `index` (from 0) of the copy and the comparison.
void open_pass_screen(const char* name, int index)
{
    show_pass_status(name);
    draw_progress_window(session);
    console_attribute(color_desktop);
    console_goto(65, 23);
    console_printf("%d of 2   ", index + 1);
}

// The operator's stop on the pass screen, or an ending signal; 0 for neither.
int stop_asked(const CopyDisks& d, const PassTexts& t)
{
    if (!d.screen) return tool_stop_signal();
    return stop_check(session, t) ? pass_stopped : 0;
}

void show_progress(Progress& p, uint64_t done, uint64_t total, uint32_t bytes, bool end)
{
    if (p.disks.screen) {
        const CopyMap& m = p.map;
        session.errors.error_count = m.unreadable.count + m.write_errors.count + m.differ.count;
        show_error_count(session, 4);
        update_progress(session, p.disks.before + done, p.disks.all);
        return;
    }
    if (!p.shown) return;
    uint64_t now = tool_clock_ms();
    if (!end && now - p.last < 200) return;
    p.last = now;
    std::string line = progress_text(done, total, bytes, now - p.began);
    tool_err("\r" + std::string(p.name) + line.substr(1) + (end ? "\n" : ""));
}

// A span write that failed, done again sector by sector; the sectors that
// still fail are listed.
void write_sectors_alone(const CopyDisks& d, uint64_t lba, uint32_t count, const uint8_t* data, CopyMap& map)
{
    const uint32_t bytes = d.size.sector_bytes;
    for (uint32_t k = 0; k < count; ++k) {
        if (disk_span_write_start(d.target, lba + k, 1, data + size_t(k) * bytes) == 0 && disk_span_wait() == 0)
            continue;
        add_sector(map.write_errors, lba + k);
    }
}

// The write in flight, if any, brought to its end.
struct InFlight {
    bool active = false;
    uint64_t lba = 0;
    uint32_t count = 0;
    const uint8_t* data = nullptr;
};

void finish(const CopyDisks& d, InFlight& f, CopyMap& map)
{
    if (!f.active) return;
    f.active = false;
    if (disk_span_wait() != 0) write_sectors_alone(d, f.lba, f.count, f.data, map);
    map.copied = f.lba + f.count;
}

// The map as it stands, once what it claims is on the target is durable.
// Its samples stay true of what was copied, so they are taken again only
// at the end (`last`) and each time the copy has doubled since: reads far
// behind the copy would slow a disk that seeks.
void keep_map(const CopyDisks& d, CopyMap& map, bool last)
{
    if (d.map_path.empty()) return;
    tool_flush_disks();
    uint64_t sampled = map.samples.empty() ? 0 : map.samples.back().lba + 1;
    if (last || map.copied / 2 >= sampled) take_samples(d.source, d.target, d.size.sector_bytes, map);
    if (!save_map(d.map_path, map)) tool_err(std::string(program_name()) + ": the map " + tool_printable(d.map_path) + " cannot be written\n");
}

}

int run_copy(const CopyDisks& d, CopyMap& map)
{
    Buffers b;
    if (!b.fine()) return -1;
    const uint32_t bytes = d.size.sector_bytes;
    uint32_t span = std::min(span_sectors(d.source, bytes, buffer_bytes), span_sectors(d.target, bytes, buffer_bytes));
    const uint64_t total = d.size.sectors;
    Progress progress{"copy", d, map};
    if (d.screen) open_pass_screen(copy_texts.name, 0);
    InFlight f;
    uint64_t saved = tool_clock_ms();
    int current = 0, stopped = 0;
    // Sectors read from here on were never written: what the map says of
    // them goes, and comes again.
    keep_below(map.unreadable, map.copied);
    keep_below(map.write_errors, map.copied);
    uint64_t lba = map.copied;
    while (lba < total) {
        uint32_t count = uint32_t(std::min<uint64_t>(span, total - lba));
        uint8_t* data = b.b[current];
        read_range(d.source, lba, count, bytes, data, map.unreadable);
        // The read of this span ran while the one before was being written.
        finish(d, f, map);
        // Asked with nothing in flight: the question flushes the disks.
        if ((stopped = stop_asked(d, copy_texts))) break;
        if (disk_span_write_start(d.target, lba, count, data) == 0) {
            f = InFlight{true, lba, count, data};
        } else {
            write_sectors_alone(d, lba, count, data, map);
            map.copied = lba + count;
        }
        current ^= 1;
        lba += count;
        show_progress(progress, lba, total, bytes, false);
        if (tool_clock_ms() - saved >= map_interval_ms) {
            finish(d, f, map);
            keep_map(d, map, false);
            saved = tool_clock_ms();
        }
    }
    finish(d, f, map);
    // A span read past map.copied, never written, is not the map's.
    keep_below(map.unreadable, map.copied);
    keep_map(d, map, true);
    show_progress(progress, map.copied, total, bytes, true);
    return stopped;
}

int run_compare(const CopyDisks& d, CopyMap& map)
{
    Buffers b;
    if (!b.fine()) return -1;
    const uint32_t bytes = d.size.sector_bytes;
    uint32_t span = std::min(span_sectors(d.source, bytes, buffer_bytes), span_sectors(d.target, bytes, buffer_bytes));
    const uint64_t total = d.size.sectors;
    Progress progress{"verify", d, map};
    if (d.screen) open_pass_screen(compare_texts.name, 1);
    map.differ = SectorRanges{};
    map.verified = false;
    size_t zero_range = 0;      // the first unreadable range not yet behind
    int stopped = 0;
    for (uint64_t lba = 0; lba < total;) {
        if ((stopped = stop_asked(d, compare_texts))) break;
        uint32_t count = uint32_t(std::min<uint64_t>(span, total - lba));
        SectorRanges source_unreadable, target_unreadable;
        // Both disks read at once.
        start_range_read(d.target, lba, count, b.b[1]);
        uint32_t source_failed = read_range(d.source, lba, count, bytes, b.b[0], source_unreadable);
        uint32_t target_failed = finish_range_read(d.target, lba, count, bytes, b.b[1], target_unreadable);
        // Where the copy found the source unreadable, the target holds zeros.
        const auto& zeros = map.unreadable.ranges;
        for (size_t z = zero_range; z < zeros.size() && zeros[z].first < lba + count; ++z) {
            uint64_t from = std::max(zeros[z].first, lba), to = std::min(zeros[z].last, lba + count - 1);
            if (from <= to) std::memset(b.b[0] + size_t(from - lba) * bytes, 0, size_t(to - from + 1) * bytes);
        }
        while (zero_range < zeros.size() && zeros[zero_range].last < lba + count) ++zero_range;
        bool same = source_failed == 0 && target_failed == 0 && std::memcmp(b.b[0], b.b[1], size_t(count) * bytes) == 0;
        for (uint32_t k = 0; k < count && !same; ++k) {
            size_t at = size_t(k) * bytes;
            // A sector unread on either side is not known to be the same.
            bool unread = (source_failed && holds_sector(source_unreadable, lba + k) && !holds_sector(map.unreadable, lba + k)) ||
                          (target_failed && holds_sector(target_unreadable, lba + k));
            if (unread || std::memcmp(b.b[0] + at, b.b[1] + at, bytes) != 0) add_sector(map.differ, lba + k);
        }
        lba += count;
        show_progress(progress, lba, total, bytes, false);
    }
    map.verified = stopped == 0;
    show_progress(progress, total, total, bytes, true);
    keep_map(d, map, true);
    return stopped;
}
