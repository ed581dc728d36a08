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
#include "platform/bios.h"
#include "platform/cp437.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/input.h"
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

// Esc stops; any other key stays queued for after the search.
bool stop_asked()
{
    Registers r{};
    r.ax = 0x0100;
    bios_keyboard(r);
    if ((r.flags & flag_zero) != 0 || (r.ax & 0xFF) != 0x1B) return false;
    read_key();
    return true;
}

// `count` sectors at `lba`: in the span buffer where the machine offers
// spans, else in `into` by groups of the transfer buffer; a span or group
// that fails is read into `into` a sector at a time, and an unreadable
// sector searched as zeros. Where they are.
const uint8_t* read_block(uint64_t lba, uint32_t count, uint8_t* into, uint64_t& unreadable, bool span)
{
    uint32_t bytes = editor.sector_bytes;
    if (span) {
        if (read_span(editor.record, lba, count) == disk_ok) return span_buffers[0];
    } else {
        uint32_t group = transfer_buffer_size / bytes;
        bool whole = true;
        for (uint32_t done = 0; done < count && whole; done += group) {
            uint32_t n = count - done < group ? count - done : group;
            whole = read_sectors(editor.record, lba + done, uint8_t(n), transfer_buffer, transfer_buffer_size) == disk_ok;
            if (whole) std::memcpy(into + size_t(done) * bytes, transfer_buffer, size_t(n) * bytes);
        }
        if (whole) return into;
    }
    for (uint32_t k = 0; k < count; ++k)
        if (read_one_sector(editor.record, lba + k, bytes, into + size_t(k) * bytes) != disk_ok) ++unreadable;
    return into;
}

}

SearchResult run_search(uint64_t from_lba, uint32_t from_offset)
{
    SearchResult result{SearchResult::not_found, 0, 0, 0};
    const std::vector<uint8_t>& pattern = search.pattern;
    uint32_t bytes = editor.sector_bytes;
    uint32_t span = span_limit(editor.record);
    uint32_t per_block = span ? span : transfer_buffer_size / bytes;
    std::vector<uint8_t> block(size_t(per_block) * bytes);
    // The last bytes of the block before, for a match across the boundary.
    std::vector<uint8_t> join;
    uint64_t join_start = 0;        // disk byte of join[0]

    open_frame(x1, y1, x2, y2, box_title);
    for (uint64_t lba = from_lba; lba < editor.total_sectors;) {
        show_progress(lba);
        if (stop_asked()) {
            result.kind = SearchResult::stopped;
            break;
        }
        uint32_t count = editor.total_sectors - lba < per_block ? uint32_t(editor.total_sectors - lba) : per_block;
        const uint8_t* read = read_block(lba, count, block.data(), result.unreadable, span != 0);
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
    close_frame(x1, y1, x2, y2);
    return result;
}
