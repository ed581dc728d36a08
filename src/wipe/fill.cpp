/*
 * Makes the data that a pass writes. fill_transfer_buffer lays down the session's fill, and
 * prepare_group then remakes a group only for random data or sector numbers, leaving any other
 * fill as it stands.
 */
#include "wipe/fill.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "drive/transfer_buffer.h"
#include "session/session.h"
#include "wipe/random_fill.h"

// Sectors between two transfers that reseed before every byte.
constexpr uint64_t reseed_interval = 32768;

void fill_transfer_buffer(WipeSession& ws)
{
    uint8_t* b = transfer_buffer;
    // Measured before the next line changes the text: a lone 0 keeps length 1 and so fills the
    // buffer with zero bytes.
    ws.pattern_length = int16_t(strnlen(ws.pattern_text, sizeof ws.pattern_text - 1));
    if (ws.pattern_text[0] == '0') ws.pattern_text[0] = 0;

    if (ws.pattern_length > 0) {
        size_t length = size_t(ws.pattern_length);
        for (size_t at = 0; at < transfer_buffer_size; at += length)
            std::memcpy(b + at, ws.pattern_text, std::min(length, transfer_buffer_size - at));
    } else if (ws.write_ones == 1) {
        std::memset(b, 0xFF, transfer_buffer_size);
    } else if (ws.write_zeros == 1) {
        std::memset(b, 0x00, transfer_buffer_size);
    } else if (ws.write_random == 1) {
        random_bytes(b, transfer_buffer_size);
    }
}

void prepare_transfer(const WipeSession& ws, uint64_t first, int16_t sector_factor)
{
    prepare_group(ws, transfer_buffer, first, sector_factor);
}

void prepare_group(const WipeSession& ws, uint8_t* b, uint64_t first, int16_t sector_factor)
{
    // Counted from destination_start, so the first group reseeds, and later ones that begin a
    // multiple of 32768 sectors further on.
    if (ws.write_random == 1)
        random_transfer(b, transfer_buffer_size, (first - ws.destination_start) % reseed_interval == 0);
    if (ws.write_sector_number == 1) {
        size_t sector_bytes = 512 * size_t(sector_factor);
        size_t sectors = size_t(ws.sectors_per_transfer);
        // Cleared first, so each sector is zero after its text.
        std::memset(b, 0, sectors * sector_bytes);
        for (size_t k = 0; k < sectors; ++k)
            std::snprintf(reinterpret_cast<char*>(b + k * sector_bytes), sector_bytes, "Sector %" PRIu64,
                          first + k);
    }
}
