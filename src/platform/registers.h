// The PC's register file as the BIOS, DOS and driver calls see it.
#pragma once
#include <cstdint>

struct Registers {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint16_t flags;                 // carry in bit 0, zero in bit 6
};

constexpr uint16_t flag_carry = 0x0001;
constexpr uint16_t flag_zero = 0x0040;

inline uint8_t hi(uint16_t w) { return uint8_t(w >> 8); }
inline uint8_t lo(uint16_t w) { return uint8_t(w & 0xFF); }
inline void set_hi(uint16_t& w, uint8_t v) { w = uint16_t((w & 0x00FF) | (v << 8)); }
inline void set_lo(uint16_t& w, uint8_t v) { w = uint16_t((w & 0xFF00) | v); }
inline uint16_t make_word(uint8_t high, uint8_t low) { return uint16_t((high << 8) | low); }
