// What the pieces of a pass share: which kind of pass runs, the texts it
// shows, and where it stands in the whole method.
#pragma once
#include <cstdint>

// What a pass returns.
constexpr int16_t pass_completed = 0;
constexpr int16_t pass_stopped = 5;

// pass_compare reads the range back and compares it with what the last
// overwrite pass wrote.
enum PassKind { pass_overwrite, pass_verify, pass_compare };

struct PassTexts {
    const char* name;           // on the status line
    const char* stop_title;
    const char* stop_question;
    const char* stopped;        // after the operator's OK
    const char* completed;      // after the method's last pass
};

// Where a pass stands in the whole method, for the progress display.
struct PassPlace {
    uint64_t before;    // sectors of the method's earlier passes
    uint64_t total;     // sectors of all its passes
};
