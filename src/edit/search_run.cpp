#include "edit/search_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drive/bios_disk.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "edit/editor.h"
#include "edit/pattern.h"
#include "edit/sector_io.h"
#include "edit/stop_key.h"
#include "platform/cp437.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

constexpr auto box_title = "Buscar"_cp;
constexpr int x1 = 20, y1 = 9, x2 = 60, y2 = 14;

void show_progress(uint64_t lba)
{
    console_window(x1, y1, x2, y2);
    console_attribute(color_window);
    console_goto(3, 3);
    double percent = editor.total_sectors ? 100.0 * double(lba) / double(editor.total_sectors) : 100.0;
    console_printf("Sector %llu de %llu (%3.0f %%)", static_cast<unsigned long long>(lba),
                   static_cast<unsigned long long>(editor.total_sectors), percent);
    console_clear_eol();
    console_goto(3, 4);
    console_printf("Esc detiene la búsqueda"_cp.c_str());
}

// `count` sectors at `lba` into `into`, by groups of the transfer buffer;
// a group that fails is read a sector at a time, and the sectors that
// cannot be read are listed in `bad` (from the block's start) and counted.
void read_groups(uint64_t lba, uint32_t count, uint8_t* into, std::vector<uint32_t>& bad, uint64_t& unreadable)
{
    uint32_t bytes = editor.sector_bytes;
    uint32_t group = transfer_buffer_size / bytes;
    for (uint32_t done = 0; done < count; done += group) {
        uint32_t n = count - done < group ? count - done : group;
        if (read_sectors(editor.record, lba + done, uint8_t(n), transfer_buffer, transfer_buffer_size) == disk_ok) {
            std::memcpy(into + size_t(done) * bytes, transfer_buffer, size_t(n) * bytes);
            continue;
        }
        for (uint32_t k = 0; k < n; ++k)
            if (read_one_sector(editor.record, lba + done + k, bytes, into + size_t(done + k) * bytes) != disk_ok) {
                bad.push_back(done + k);
                ++unreadable;
            }
    }
}

struct Reader {
    uint32_t per_block;
    bool spans;
    bool pending;           // a span read in flight
    int next_buffer;
    std::vector<uint8_t> fallback;

    uint32_t count_at(uint64_t lba) const
    {
        return editor.total_sectors - lba < per_block ? uint32_t(editor.total_sectors - lba) : per_block;
    }
    void start(uint64_t lba)
    {
        if (!spans || lba >= editor.total_sectors) return;
        pending = start_read_span(editor.record, lba, count_at(lba), span_buffers[next_buffer]) == disk_ok;
    }
    // The block at `lba`, whose read start() began (or that is read now),
    // and the next one started; its unreadable sectors in `bad`.
    const uint8_t* take(uint64_t lba, std::vector<uint32_t>& bad, uint64_t& unreadable)
    {
        uint32_t count = count_at(lba);
        bad.clear();
        if (spans) {
            bool ok = pending && wait_span() == disk_ok;
            pending = false;
            uint8_t* data = span_buffers[next_buffer];
            if (!ok) {
                read_groups(lba, count, fallback.data(), bad, unreadable);
                data = fallback.data();
            }
            next_buffer = 1 - next_buffer;
            start(lba + count);
            return data;
        }
        read_groups(lba, count, fallback.data(), bad, unreadable);
        return fallback.data();
    }
    // Nothing may stay in flight into a buffer once the search ends.
    void finish()
    {
        if (pending) wait_span();
        pending = false;
    }
};

}

SearchResult run_search(uint64_t from_lba, uint32_t from_offset)
{
    SearchResult result{SearchResult::not_found, 0, 0, 0};
    const std::vector<uint8_t>& pattern = search.pattern;
    uint32_t bytes = editor.sector_bytes;
    uint32_t span = span_buffers[1] ? span_limit(editor.record) : 0;
    uint32_t per_block = span ? span : transfer_buffer_size / bytes;
    Reader reader{per_block, span != 0, false, 0, std::vector<uint8_t>(size_t(per_block) * bytes)};
    reader.start(from_lba);
    uint64_t search_start = from_lba * bytes + from_offset;    // disk byte
    // The last bytes read before, for a match across the boundary; only
    // while they and what follows are readable sectors side by side.
    std::vector<uint8_t> join;
    uint64_t join_start = 0;        // disk byte of join[0]
    std::vector<uint32_t> bad;
    bool found = false;

    // One run of readable sectors at disk byte `start`: a match may start
    // in the join before it or in it, and never reaches an unreadable one.
    auto look_through = [&](std::span<const uint8_t> run, uint64_t start) {
        if (!join.empty() && join_start + join.size() == start) {
            size_t keep = join.size();
            join.insert(join.end(), run.begin(), run.begin() + std::min(run.size(), pattern.size() - 1));
            size_t at = find_pattern(join, 0, pattern, search.ignore_case);
            if (at < keep) {
                uint64_t where = join_start + at;
                result = {SearchResult::found, where / bytes, uint32_t(where % bytes), result.unreadable};
                return true;
            }
        }
        size_t from = search_start > start ? size_t(search_start - start) : 0;
        size_t at = find_pattern(run, from, pattern, search.ignore_case);
        if (at < run.size()) {
            uint64_t where = start + at;
            result = {SearchResult::found, where / bytes, uint32_t(where % bytes), result.unreadable};
            return true;
        }
        size_t tail = std::min(run.size() - std::min(run.size(), from), pattern.size() - 1);
        join.assign(run.end() - tail, run.end());
        join_start = start + run.size() - tail;
        return false;
    };

    open_frame(x1, y1, x2, y2, box_title);
    for (uint64_t lba = from_lba; lba < editor.total_sectors && !found;) {
        show_progress(lba);
        if (stop_key_waiting()) {
            result.kind = SearchResult::stopped;
            break;
        }
        uint32_t count = reader.count_at(lba);
        const uint8_t* read = reader.take(lba, bad, result.unreadable);
        // An unreadable sector holds nothing to match: the block is looked
        // through in the runs between them.
        uint32_t first = 0;
        for (size_t b = 0; b <= bad.size() && !found; ++b) {
            uint32_t end = b < bad.size() ? bad[b] : count;
            if (end > first)
                found = look_through({read + size_t(first) * bytes, size_t(end - first) * bytes},
                                     (lba + first) * bytes);
            first = end + 1;
        }
        lba += count;
    }
    reader.finish();
    close_frame(x1, y1, x2, y2);
    return result;
}
