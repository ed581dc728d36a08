// The six destruction methods, one row each: the flag of the session record
// that chooses it, its row of the method dialog, its name for documents, and
// the passes its steps run. The dialog, the engine, the report and the
// certificate all read it.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "session/session.h"

enum StepKind : uint8_t { step_write_bytes, step_write_random, step_write_title, step_verify };

// One pass of a fixed method; `length` bytes of `bytes` for step_write_bytes.
struct MethodStep {
    StepKind kind;
    uint8_t length;
    uint8_t bytes[3];
};

struct Method {
    int16_t WipeSession::*flag;
    const char* dialog_label;       // CP437, after the check box, with the row's trailing blanks
    const char* name;               // English, for documents: "US DoD 5220.22-M"
    const char* patterns;           // English, the technique in short; empty for the custom method
    std::span<const MethodStep> steps;  // empty for the custom method, whose options say what a pass writes
};

constexpr int method_count = 6;

// In the dialog's order: the custom method first.
extern const Method method_table[method_count];

// The method a session's flags choose: the fixed method whose flag is
// 1, else the custom method.
const Method& chosen_method(const WipeSession& s);
inline bool is_custom(const Method& m) { return m.steps.empty(); }

// The dialog's label without its trailing blanks: "Padrón US 5220.22-M (3 Pasadas)".
std::string method_label(const Method& m);
// Passes that write, and whether the method verifies them itself.
int16_t written_passes(const WipeSession& s, const Method& m);
bool verifies_itself(const Method& m);
// The name and standard for documents: "US DoD 5220.22-M, 3 passes",
// "RCMP TSSIT OPS-II (DSX), 3 passes with verification"; the custom method
// with the session's count of passes.
std::string method_document_name(const Method& m);
// What the custom method writes, as its options say: "FFh (ones)", "random",
// "the text \"Velqor\""...; the fixed patterns of any other method.
std::string method_patterns(const Method& m);
