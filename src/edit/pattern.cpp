#include "edit/pattern.h"

#include <array>
#include <cstring>
#include <functional>

namespace {

constexpr std::array<uint8_t, 256> make_fold()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i);
    for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = uint8_t(c + 32);
    // Capital and small pairs of code page 437: Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ.
    constexpr uint8_t pairs[][2] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
                                    {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
    for (const auto& p : pairs) t[p[0]] = p[1];
    return t;
}

constexpr std::array<uint8_t, 256> fold = make_fold();

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}

bool parse_pattern(const std::string& typed, bool hex, std::vector<uint8_t>& out)
{
    out.clear();
    if (!hex) {
        out.assign(typed.begin(), typed.end());
    } else {
        int high = -1;
        for (char c : typed) {
            if (c == ' ') {
                if (high >= 0) return false;
                continue;
            }
            int d = hex_digit(c);
            if (d < 0) return false;
            if (high < 0) {
                high = d;
            } else {
                out.push_back(uint8_t(high << 4 | d));
                high = -1;
            }
        }
        if (high >= 0) return false;
    }
    return !out.empty() && out.size() <= max_pattern_bytes;
}

namespace {

// Bytes that share their folded form with no other byte: matched exactly.
constexpr std::array<bool, 256> make_caseless()
{
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[size_t(c)] = true;
        for (int d = 0; d < 256; ++d)
            if (d != c && fold[size_t(d)] == fold[size_t(c)]) t[size_t(c)] = false;
    }
    return t;
}

constexpr std::array<bool, 256> caseless = make_caseless();

bool ascii_letter(uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool same_folded(const uint8_t* at, std::span<const uint8_t> pattern)
{
    for (size_t i = 0; i < pattern.size(); ++i)
        if (fold[at[i]] != fold[pattern[i]]) return false;
    return true;
}

// Ignoring case: the candidates are the places of one byte of the pattern
// that has a single form or is an ASCII letter (both cases differ only in
// bit 20h), found eight bytes at a time; each is then checked whole. A
// pattern of accented letters alone goes through the general searcher.
size_t find_folded(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> pattern)
{
    size_t n = pattern.size(), key = n;
    for (size_t i = 0; i < n && key == n; ++i)
        if (caseless[pattern[i]]) key = i;
    for (size_t i = 0; i < n && key == n; ++i)
        if (ascii_letter(pattern[i])) key = i;
    const uint8_t* base = data.data();
    size_t last = data.size() - n;      // the last place a match may start
    if (key == n) {
        struct Hash {
            size_t operator()(uint8_t c) const { return fold[c]; }
        };
        struct Same {
            bool operator()(uint8_t a, uint8_t b) const { return fold[a] == fold[b]; }
        };
        std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end(), Hash{}, Same{});
        auto hit = searcher(base + from, base + data.size()).first;
        return hit == base + data.size() ? data.size() : size_t(hit - base);
    }
    uint8_t mask = caseless[pattern[key]] ? 0 : 0x20;
    uint8_t target = uint8_t(pattern[key] | mask);
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t wanted = ones * target, masks = ones * mask;
    // Places of the key byte: from + key up to last + key.
    size_t i = from + key, end = last + key + 1;
    auto check = [&](size_t at) { return (base[at] | mask) == target && same_folded(base + at - key, pattern); };
    for (; i + 8 <= end; i += 8) {
        uint64_t w;
        std::memcpy(&w, base + i, 8);
        uint64_t x = (w | masks) ^ wanted;
        if (((x - ones) & ~x & highs) == 0) continue;
        for (size_t k = 0; k < 8; ++k)
            if (check(i + k)) return i + k - key;
    }
    for (; i < end; ++i)
        if (check(i)) return i - key;
    return data.size();
}

}

size_t find_pattern(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> pattern, bool ignore_case)
{
    size_t n = pattern.size();
    if (n == 0 || from >= data.size() || data.size() - from < n) return data.size();
    if (ignore_case) return find_folded(data, from, pattern);
    // memmem is the C library's fastest search.
    const uint8_t* begin = data.data() + from;
    auto* hit = static_cast<const uint8_t*>(memmem(begin, data.size() - from, pattern.data(), n));
    return hit ? size_t(hit - data.data()) : data.size();
}
