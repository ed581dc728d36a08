/*
 * Turns typed text into a 64-bit number, leaving value untouched unless the whole text is
 * accepted.
 */
#include "edit/sector_number.h"

bool parse_sector_number(const std::string& typed, uint64_t& value)
{
    std::string text = typed;
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    bool hex = !text.empty() && (text.back() == 'h' || text.back() == 'H');
    if (hex) text.pop_back();
    if (text.empty()) return false;
    uint64_t base = hex ? 16 : 10;
    uint64_t v = 0;
    for (char c : text) {
        uint64_t d;
        if (c >= '0' && c <= '9') d = uint64_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = uint64_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = uint64_t(c - 'A' + 10);
        else return false;
        // Tested before multiplying, which would wrap: after 1844674407370955161 in decimal, a 5
        // still fits and a 6 is refused.
        if (v > (UINT64_MAX - d) / base) return false;
        v = v * base + d;
    }
    value = v;
    return true;
}
