#include "edit/directory.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/le.h"

namespace {

constexpr size_t slot = 32;
constexpr uint8_t deleted_mark = 0xE5;
constexpr uint8_t last_piece = 0x40;

bool legal_short_char(uint8_t c)
{
    return c >= 0x20 && !std::strchr("\"*+,./:;<=>?[\\]|", c);
}

// The 13 UTF-16 characters of a long name piece, up to its 0000h.
std::u16string piece_text(const uint8_t* p)
{
    static constexpr int offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::u16string s;
    for (int o : offsets) {
        char16_t u = get16(p + o);
        if (u == 0) break;
        s += u;
    }
    return s;
}

std::string to_cp437(const std::u16string& s)
{
    std::string out;
    for (char16_t u : s)
        if (u != 0xFFFF) out += char(u >= 0xD800 && u <= 0xDFFF ? '?' : unicode_to_cp437(u));
    return out;
}

bool is_long_piece(const uint8_t* p) { return (p[11] & 0x3F) == attr_long_name && p[0] != 0; }

// The long name whose pieces stand in the `count` slots before `at`, in
// reverse order, or "" when they do not make one for this short entry. A
// deleted entry's pieces lost their sequence numbers with it: only their
// checksums and count are checked.
std::string join_pieces(std::span<const uint8_t> bytes, size_t at, uint8_t checksum, bool deleted)
{
    std::u16string name;
    int expected = 1;
    for (size_t i = at; i-- > 0;) {
        const uint8_t* p = bytes.data() + i * slot;
        if (!is_long_piece(p) || p[13] != checksum) return "";
        if ((p[0] == deleted_mark) != deleted) return "";
        if (!deleted && (p[0] & 0x1F) != expected) return "";
        name += piece_text(p);
        bool last = deleted ? (i == 0 || !is_long_piece(p - slot) || (p - slot)[13] != checksum)
                            : (p[0] & last_piece) != 0;
        if (last) return to_cp437(name);
        if (++expected > 20) return "";
    }
    return "";
}

}

uint8_t short_name_checksum(const uint8_t* name11)
{
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

DirListing decode_directory(std::span<const uint8_t> bytes)
{
    DirListing listing{};
    size_t slots = bytes.size() / slot;
    for (size_t i = 0; i < slots; ++i) {
        const uint8_t* p = bytes.data() + i * slot;
        if (p[0] == 0) {
            listing.ended = true;
            break;
        }
        if (is_long_piece(p)) continue;
        DirEntry e{};
        e.index = uint32_t(i);
        e.deleted = p[0] == deleted_mark;
        e.name.assign(reinterpret_cast<const char*>(p), 8);
        if (p[0] == 0x05) e.name[0] = char(deleted_mark);
        e.extension.assign(reinterpret_cast<const char*>(p + 8), 3);
        e.attributes = p[11];
        e.time = get16(p + 22);
        e.date = get16(p + 24);
        e.first_cluster = uint32_t(get16(p + 20)) << 16 | get16(p + 26);
        e.size = get32(p + 28);
        // A piece's checksum is of the name as first written, before E5h.
        uint8_t name11[11];
        std::memcpy(name11, p, 11);
        size_t pieces = 0;
        while (pieces < i && is_long_piece(p - (pieces + 1) * slot)) ++pieces;
        if (pieces > 0) {
            uint8_t checksum = bytes[(i - 1) * slot + 13];
            // The deleted entry's first character is gone; the checksum of
            // its pieces then tells which it was.
            bool fits = short_name_checksum(name11) == checksum;
            if (e.deleted && !fits) {
                for (int c = 0x20; c < 0x100 && !fits; ++c) {
                    name11[0] = uint8_t(c);
                    fits = short_name_checksum(name11) == checksum;
                }
            }
            if (fits) e.long_name = join_pieces(bytes.first(i * slot), i, checksum, e.deleted);
        }
        listing.entries.push_back(std::move(e));
    }
    return listing;
}

bool looks_like_directory(std::span<const uint8_t> bytes)
{
    size_t slots = bytes.size() / slot;
    int in_use = 0;
    for (size_t i = 0; i < slots; ++i) {
        const uint8_t* p = bytes.data() + i * slot;
        if (p[0] == 0) {
            // Past the end a driver leaves only zeros.
            for (size_t j = i * slot; j < slots * slot; ++j)
                if (bytes[j] != 0) return false;
            break;
        }
        if ((p[11] & 0x3F) == attr_long_name) {
            if (get16(p + 26) != 0) return false;
            continue;
        }
        if (p[11] & 0xC0) return false;
        for (int k = p[0] == deleted_mark || p[0] == 0x05 ? 1 : 0; k < 11; ++k)
            if (!legal_short_char(p[k]) || (p[k] >= 'a' && p[k] <= 'z')) return false;
        if (p[0] == ' ') return false;
        if (p[0] != deleted_mark) ++in_use;
    }
    return in_use > 0;
}

std::string short_name_text(const DirEntry& e)
{
    auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    std::string name = trim(e.name);
    if (e.deleted && !name.empty()) name[0] = '?';
    std::string ext = trim(e.extension);
    return ext.empty() ? name : name + "." + ext;
}
