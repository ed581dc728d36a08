/*
 * Maps segment:offset addresses to program memory through a fixed table of blocks, where a null
 * base marks a free slot. Blocks are registered at chosen segments or given one on demand when an
 * address is asked for, and resolving looks the segment up again. The table stores pointers only,
 * so the memory must outlive its entry.
 */
#include "platform/memory.h"

#include <array>

namespace {

struct Block {
    uint16_t segment;
    uint8_t* base;
    uint32_t size;
};

std::array<Block, 32> blocks{};
uint16_t next_segment = 0x4000;

Block* find_segment(uint16_t segment)
{
    for (auto& b : blocks)
        if (b.base && b.segment == segment) return &b;
    return nullptr;
}

Block* free_slot()
{
    for (auto& b : blocks)
        if (!b.base) return &b;
    // Full: reuse the oldest automatic block.
    Block* oldest = nullptr;
    for (auto& b : blocks)
        if (b.segment >= 0x4000 && (!oldest || b.segment < oldest->segment)) oldest = &b;
    return oldest ? oldest : &blocks[0];
}

}

void far_register(uint16_t segment, void* base, uint32_t size)
{
    // A segment already in the table is replaced in place, so it never has two entries through
    // here.
    Block* b = find_segment(segment);
    if (!b) b = free_slot();
    *b = Block{segment, static_cast<uint8_t*>(base), size > 0x10000 ? 0x10000u : size};
}

void far_unregister(uint16_t segment)
{
    if (Block* b = find_segment(segment)) *b = Block{};
}

FarPtr far_address(const void* p, uint32_t size)
{
    auto q = static_cast<const uint8_t*>(p);
    // A pointer 200h bytes into the block at 2000h becomes 2000:0200, with no new slot used.
    for (auto& b : blocks)
        if (b.base && q >= b.base && q + size <= b.base + b.size)
            return FarPtr{uint16_t(q - b.base), b.segment};
    Block* b = free_slot();
    if (next_segment < 0x4000) next_segment = 0x4000;   // wrapped
    *b = Block{next_segment, const_cast<uint8_t*>(q), size};
    next_segment = uint16_t(next_segment + 0x1000);
    return FarPtr{0, b->segment};
}

void* far_resolve(FarPtr a, uint32_t length)
{
    Block* b = find_segment(a.segment);
    // The sum is taken in 32 bits, so offset FFFFh with length 2 is refused instead of wrapping.
    if (!b || uint32_t(a.offset) + length > b->size) return nullptr;
    return b->base + a.offset;
}

void far_reset()
{
    blocks.fill(Block{});
    next_segment = 0x4000;
}
