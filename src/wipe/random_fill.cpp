#include "wipe/random_fill.h"

#include <array>
#include <bit>
#include <cstring>

uint32_t random_state = 1;

void random_seed(uint16_t seed) { random_state = seed; }

namespace {

// Four lanes' bytes are stored as one 32-bit word.
static_assert(std::endian::native == std::endian::little);

// Stepping k values at once: state after k steps is a_k * s + c_k.
struct Jump {
    uint32_t a, c;
};

constexpr Jump jump(unsigned k)
{
    Jump j{1, 0};
    for (unsigned i = 0; i < k; ++i) j = Jump{j.a * random_multiplier, j.c * random_multiplier + random_increment};
    return j;
}

constexpr unsigned vector_lanes = 8;
constexpr unsigned groups = 2;      // independent chains hide the multiply's latency
constexpr unsigned lanes = vector_lanes * 4 * groups;
static_assert(lanes == 64);

typedef uint32_t Lanes32 __attribute__((vector_size(vector_lanes * 4)));

constexpr Jump lane_step = jump(lanes);

// Value index (from 0) inside a block of vector g*4+k, lane j: four vectors
// side by side give one 32-bit word of four consecutive bytes per lane.
constexpr unsigned lane_value(unsigned g, unsigned k, unsigned j) { return g * vector_lanes * 4 + 4 * j + k; }

constexpr std::array<Jump, lanes> lane_offsets()
{
    std::array<Jump, lanes> out{};
    for (unsigned g = 0; g < groups; ++g)
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned j = 0; j < vector_lanes; ++j)
                out[(g * 4 + k) * vector_lanes + j] = jump(lane_value(g, k, j) + 1);
    return out;
}
constexpr std::array<Jump, lanes> lane_start = lane_offsets();

// The eight state vectors live in named locals so that they stay in
// registers.
__attribute__((target_clones("avx2", "sse4.1", "default")))
void lanes_run(uint8_t* out, size_t blocks, uint32_t s)
{
    Lanes32 v[groups * 4];
    for (unsigned i = 0; i < groups * 4; ++i)
        for (unsigned j = 0; j < vector_lanes; ++j) {
            const Jump& q = lane_start[i * vector_lanes + j];
            v[i][j] = q.a * s + q.c;
        }
    Lanes32 a0 = v[0], a1 = v[1], a2 = v[2], a3 = v[3], b0 = v[4], b1 = v[5], b2 = v[6], b3 = v[7];
    const uint32_t m = lane_step.a, c = lane_step.c;
    for (size_t b = 0; b < blocks; ++b, out += lanes) {
        // Four consecutive values' bytes, bits 16 to 23 of each state (the
        // low byte of the 15-bit result), as one little-endian word a lane.
        Lanes32 wa = (a0 >> 16 & 0xFF) | (a1 >> 8 & 0xFF00) | (a2 & 0xFF0000) | (a3 << 8 & 0xFF000000);
        Lanes32 wb = (b0 >> 16 & 0xFF) | (b1 >> 8 & 0xFF00) | (b2 & 0xFF0000) | (b3 << 8 & 0xFF000000);
        std::memcpy(out, &wa, sizeof wa);
        std::memcpy(out + sizeof wa, &wb, sizeof wb);
        a0 = a0 * m + c;
        a1 = a1 * m + c;
        a2 = a2 * m + c;
        a3 = a3 * m + c;
        b0 = b0 * m + c;
        b1 = b1 * m + c;
        b2 = b2 * m + c;
        b3 = b3 * m + c;
    }
}

}

void random_bytes(uint8_t* out, size_t length)
{
    size_t blocks = length / lanes;
    lanes_run(out, blocks, random_state);
    Jump all{1, 0};
    // The state after the whole run, by squaring the block jump.
    Jump step = lane_step;
    for (size_t n = blocks; n; n >>= 1) {
        if (n & 1) all = Jump{all.a * step.a, all.c * step.a + step.c};
        step = Jump{step.a * step.a, step.c * step.a + step.c};
    }
    random_state = all.a * random_state + all.c;
    for (size_t k = blocks * lanes; k < length; ++k) out[k] = uint8_t(random_next());
}

void random_transfer(uint8_t* out, size_t length, bool boundary)
{
    if (boundary) {
        // Each byte hangs on the one before, through the 15-bit reseed
        // value t alone: no lanes here, but a local chain of one multiply
        // per byte. It happens once every 32,768 sectors.
        constexpr Jump two = jump(2);
        uint32_t t = random_next();
        uint32_t s = 0;
        for (size_t k = 0; k < length; ++k) {
            s = t * random_multiplier + random_increment;
            out[k] = uint8_t(s >> 16);
            t = (t * two.a + two.c) >> 16 & 0x7FFF;
        }
        random_state = length ? s : t;
        return;
    }
    random_seed(random_next());
    random_bytes(out, length);
}
