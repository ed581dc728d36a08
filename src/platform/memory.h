// Real-mode addresses. The logic stores segment:offset addresses in its
// packets and registers, as a PC program would; the platform keeps a few
// memory blocks at fixed segments and turns such an address back into memory.
#pragma once
#include <cstdint>

struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

// The packed form stored in packets and request blocks: offset in the low word.
inline uint32_t far_pack(FarPtr p) { return uint32_t(p.segment) << 16 | p.offset; }
inline FarPtr far_unpack(uint32_t v) { return FarPtr{uint16_t(v & 0xFFFF), uint16_t(v >> 16)}; }

// Fixed segment of the one transfer buffer.
constexpr uint16_t segment_transfer = 0x2000;

// Places a block of at most 64 KiB at a fixed segment, offset 0.
void far_register(uint16_t segment, void* base, uint32_t size);
void far_unregister(uint16_t segment);

// The address of p; a block not registered yet gets a segment of its own.
FarPtr far_address(const void* p, uint32_t size);

// The memory at a, or nullptr when a..a+length is not inside a known block.
void* far_resolve(FarPtr a, uint32_t length);

// Forgets every block (tests start from nothing).
void far_reset();
