// The simulated keyboard's queue written as data: keys, pauses (polls that
// find nothing) and clock steps, so a table of cases can say what the
// operator does and when.
#pragma once
#include <vector>

#include "platform/sim/sim.h"

using SimEvent = SimMachine::InputEvent;
using SimEvents = std::vector<SimEvent>;

inline SimEvent key(uint16_t code) { return {SimEvent::key, code}; }
inline SimEvent idle(long polls) { return {SimEvent::idle, polls}; }
inline SimEvent clock_step(int64_t seconds) { return {SimEvent::clock, seconds}; }

inline SimEvents operator+(SimEvents a, const SimEvents& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Queues the events after whatever the test queued already.
inline void sim_queue(const SimEvents& events) { sim.input.insert(sim.input.end(), events.begin(), events.end()); }
