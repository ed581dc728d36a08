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
// a group that fails is read a sector at a time, and an unreadable sector
// searched as zeros.
void read_groups(uint64_t lba, uint32_t count, uint8_t* into, uint64_t& unreadable)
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
            if (read_one_sector(editor.record, lba + done + k, bytes, into + size_t(done + k) * bytes) != disk_ok)
                ++unreadable;
    }
}

// The blocks of the search in order. With spans, the next one is read
// while the one before is looked through, in the other span buffer.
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
    // and the next one started.
    const uint8_t* take(uint64_t lba, uint64_t& unreadable)
    {
        uint32_t count = count_at(lba);
        if (spans) {
            bool ok = pending && wait_span() == disk_ok;
            pending = false;
            uint8_t* data = span_buffers[next_buffer];
            if (!ok) {
                read_groups(lba, count, fallback.data(), unreadable);
                data = fallback.data();
            }
            next_buffer = 1 - next_buffer;
            start(lba + count);
            return data;
        }
        read_groups(lba, count, fallback.data(), unreadable);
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
    // The last bytes of the block before, for a match across the boundary.
    std::vector<uint8_t> join;
    uint64_t join_start = 0;        // disk byte of join[0]

    open_frame(x1, y1, x2, y2, box_title);
    for (uint64_t lba = from_lba; lba < editor.total_sectors;) {
        show_progress(lba);
        if (stop_key_waiting()) {
            result.kind = SearchResult::stopped;
            break;
        }
        uint32_t count = reader.count_at(lba);
        const uint8_t* read = reader.take(lba, result.unreadable);
        std::span<const uint8_t> data(read, size_t(count) * bytes);
        uint64_t block_start = lba * bytes;
        size_t from = lba == from_lba ? from_offset : 0;
        // A match that begins in the block before and ends in this one.
        if (!join.empty()) {
            size_t keep = join.size();
            join.insert(join.end(), data.begin(), data.begin() + std::min(data.size(), pattern.size() - 1));
            size_t at = find_pattern(join, 0, pattern, search.ignore_case);
            if (at < keep) {
                uint64_t where = join_start + at;
                result = {SearchResult::found, where / bytes, uint32_t(where % bytes), result.unreadable};
                break;
            }
        }
        size_t at = find_pattern(data, from, pattern, search.ignore_case);
        if (at < data.size()) {
            uint64_t where = block_start + at;
            result = {SearchResult::found, where / bytes, uint32_t(where % bytes), result.unreadable};
            break;
        }
        size_t tail = std::min(data.size() - std::min(data.size(), from), pattern.size() - 1);
        join.assign(data.end() - tail, data.end());
        join_start = block_start + data.size() - tail;
        lba += count;
    }
    reader.finish();
    close_frame(x1, y1, x2, y2);
    return result;
}
