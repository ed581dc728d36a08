/*
 * Keeps sectors as inclusive ranges with a running count, writes them as text, reads that text
 * back, cuts the list at a sector and searches it. New sectors enter through add_sectors, from
 * parse_ranges too, so neighbours join the same way wherever they come from. holds_sector and
 * keep_below need the ranges rising and apart: parse_ranges checks this, while callers of
 * add_sectors must keep to it themselves.
 */
#include "drive/sector_ranges.h"

#include <algorithm>
#include <charconv>

void add_sectors(SectorRanges& list, uint64_t first, uint64_t count)
{
    if (count == 0) return;
    list.count += count;
    // Only the last range is compared: after 100-102, sector 103 extends it, while 105 begins a
    // new one.
    if (!list.ranges.empty() && list.ranges.back().last + 1 == first) {
        list.ranges.back().last += count;
        return;
    }
    list.ranges.push_back({first, first + count - 1});
}

std::string ranges_text(const SectorRanges& list, size_t limit)
{
    std::string text;
    for (size_t i = 0; i < list.ranges.size(); ++i) {
        if (i == limit) {
            text += ", ... and " + std::to_string(list.ranges.size() - i) + " more ranges";
            break;
        }
        if (i > 0) text += ", ";
        const SectorRange& r = list.ranges[i];
        text += std::to_string(r.first);
        if (r.last != r.first) text += "-" + std::to_string(r.last);
    }
    return text;
}

namespace {

bool read_number(std::string_view& text, uint64_t& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits fails here, as does text that does not begin with a digit.
    if (ec != std::errc() || end == text.data()) return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

}

bool parse_ranges(std::string_view text, SectorRanges& list)
{
    while (!text.empty()) {
        uint64_t first = 0, last = 0;
        if (!read_number(text, first)) return false;
        last = first;
        if (!text.empty() && text[0] == '-') {
            text.remove_prefix(1);
            if (!read_number(text, last) || last < first) return false;
        }
        // Overlap and falling order are refused, but "5-6, 7" passes and is stored as 5-7. Ranges
        // read before a failure stay in the list.
        if (!list.ranges.empty() && first <= list.ranges.back().last) return false;
        add_sectors(list, first, last - first + 1);
        if (text.empty()) break;
        if (!text.starts_with(", ")) return false;
        text.remove_prefix(2);
        // A separator with nothing after it is refused here; the loop would otherwise end as a
        // success.
        if (text.empty()) return false;
    }
    return true;
}

void keep_below(SectorRanges& list, uint64_t end)
{
    while (!list.ranges.empty() && list.ranges.back().last >= end) {
        SectorRange& r = list.ranges.back();
        // With end 101, the range 100-102 loses two sectors and becomes 100-100.
        uint64_t from = r.first < end ? end : r.first;
        list.count -= r.last - from + 1;
        if (r.first < end) r.last = end - 1;
        else list.ranges.pop_back();
    }
}

bool holds_sector(const SectorRanges& list, uint64_t s)
{
    // Finds the first range that begins after s; only the one before it can hold s.
    auto after = std::upper_bound(list.ranges.begin(), list.ranges.end(), s,
                                  [](uint64_t v, const SectorRange& r) { return v < r.first; });
    return after != list.ranges.begin() && (after - 1)->last >= s;
}
