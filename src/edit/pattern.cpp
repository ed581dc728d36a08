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

size_t find_pattern(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> pattern, bool ignore_case)
{
    size_t n = pattern.size();
    if (n == 0 || from >= data.size() || data.size() - from < n) return data.size();
    const uint8_t* begin = data.data() + from;
    const uint8_t* end = data.data() + data.size();
    if (!ignore_case) {
        // memmem is the C library's fastest search.
        auto* hit = static_cast<const uint8_t*>(memmem(begin, size_t(end - begin), pattern.data(), n));
        return hit ? size_t(hit - data.data()) : data.size();
    }
    struct Hash {
        size_t operator()(uint8_t c) const { return fold[c]; }
    };
    struct Same {
        bool operator()(uint8_t a, uint8_t b) const { return fold[a] == fold[b]; }
    };
    std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end(), Hash{}, Same{});
    auto hit = searcher(begin, end).first;
    return hit == end ? data.size() : size_t(hit - data.data());
}
