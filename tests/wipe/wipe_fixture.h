// A simulated PC with one disk probed as the session's destination, and the
// generator worked one step at a time, as the passes must reproduce it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drive/drive_record.h"
#include "platform/sim/sim.h"
#include "session/disks.h"
#include "session/session.h"
#include "support/engine_state.h"

// The generator, one value at a time.
struct SlowRandom {
    uint32_t state;
    explicit SlowRandom(uint16_t seed) : state(seed) {}
    uint16_t next()
    {
        state = state * 22695477u + 1;
        return uint16_t(state >> 16 & 0x7FFF);
    }
    void transfer(uint8_t* out, size_t length, bool boundary)
    {
        if (!boundary) state = next();
        for (size_t k = 0; k < length; ++k) {
            if (boundary) state = next();
            out[k] = uint8_t(next());
        }
    }
};

struct WipeTest : ::testing::Test {
    void SetUp() override
    {
        reset_engine_state();
        give_transfer_buffer();
        sim.idle_limit = 1000;
        session.clock.start_time = sim.monotonic;
    }

    // A disk of `sectors`, probed as the destination of a custom session.
    SimDisk& disk(uint64_t sectors, uint16_t bytes_per_sector = 512)
    {
        sim_add_disk(sectors, bytes_per_sector);
        probe_drive(session_disks.destination_record, 0);
        sim.log.clear();
        return sim.disks[0];
    }

    DriveRecord& record() { return session_disks.destination_record; }

    // Runs until the program waits for a key the test did not give, and
    // returns the screen at that moment; empty when it never waited.
    static std::string screen_at_wait(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const SimStalled&) {
            return sim_screen();
        }
        return {};
    }

    // Keys that reach the program only after `checks` empty polls.
    static void after_polls(long checks, std::initializer_list<uint16_t> codes)
    {
        if (checks > 0) sim_idle(checks);
        for (uint16_t c : codes) {
            sim_key(c);
            sim_idle(1);    // a dialog throws away a key already waiting when it opens
        }
    }

    static std::vector<uint8_t> sector(uint64_t lba, size_t length = 512)
    {
        const uint8_t* p = sim_sector(0, lba);
        return std::vector<uint8_t>(p, p + length);
    }

    // Requests of one int 13h function, in order.
    static std::vector<SimRequest> requests(uint8_t function)
    {
        std::vector<SimRequest> out;
        for (const auto& q : sim.log)
            if (q.in.ax >> 8 == function) out.push_back(q);
        return out;
    }

    static void set_pattern(const char* text)
    {
        std::memset(session.pattern_text, 0, sizeof session.pattern_text);
        std::strncpy(session.pattern_text, text, sizeof session.pattern_text - 1);
    }

    // A table case's method (0 custom, then as the method dialog lists them:
    // DoD, VSITR, Schneier, Gutmann, RCMP DSX) and its custom fills.
    static void choose_method(int method, const char* pattern, int16_t passes, int16_t ones, int16_t zeros,
                              int16_t random, int16_t numbers)
    {
        int16_t WipeSession::*const flags[] = {&WipeSession::method_custom, &WipeSession::method_dod,
                                               &WipeSession::method_vsitr, &WipeSession::method_schneier,
                                               &WipeSession::method_gutmann, &WipeSession::method_rcmp};
        for (int i = 0; i < 6; ++i) session.*flags[i] = int16_t(i == method);
        set_pattern(pattern);
        session.custom_passes = passes;
        session.write_ones = ones;
        session.write_zeros = zeros;
        session.write_random = random;
        session.write_sector_number = numbers;
    }
};
