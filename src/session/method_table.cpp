/*
 * Defines the wipe methods as lists of steps and tells which one a session chose, how many of its
 * passes write, whether it verifies itself and how the documents name it. Fixed methods are
 * answered from their step lists; the custom method has none, so its count and pattern come from
 * the session. method_document_name and method_patterns read the global session, while the other
 * lookups use only what they are passed.
 */
#include "session/method_table.h"

#include <array>

#include "platform/cp437.h"

namespace {

constexpr MethodStep byte(uint8_t b) { return MethodStep{step_write_bytes, 1, {b, 0, 0}}; }
constexpr MethodStep triple(uint8_t a, uint8_t b, uint8_t c) { return MethodStep{step_write_bytes, 3, {a, b, c}}; }
constexpr MethodStep random_step{step_write_random, 0, {}};
constexpr MethodStep title_step{step_write_title, 0, {}};
constexpr MethodStep verify_step{step_verify, 0, {}};

// g1 to g3 are the three rotations of 92 49 24, and g4 to g6 their bitwise complements in the same
// order: 92h becomes 6Dh, 49h becomes B6h, 24h becomes DBh.
constexpr MethodStep g1 = triple(0x92, 0x49, 0x24), g2 = triple(0x49, 0x24, 0x92), g3 = triple(0x24, 0x92, 0x49);
constexpr MethodStep g4 = triple(0x6D, 0xB6, 0xDB), g5 = triple(0xB6, 0xDB, 0x6D), g6 = triple(0xDB, 0x6D, 0xB6);

constexpr MethodStep dod[] = {byte(0x55), byte(0xAA), random_step};
constexpr MethodStep vsitr[] = {byte(0x00), byte(0xFF), byte(0x00), byte(0xFF), byte(0x00), byte(0xFF), byte(0xAA)};
constexpr MethodStep schneier[] = {byte(0x00), byte(0xFF), random_step, random_step,
                                   random_step, random_step, random_step};
// Six steps but three writes: written_passes gives 3, while a count of all steps gives 6.
constexpr MethodStep rcmp[] = {byte(0x00), verify_step, byte(0xFF), verify_step, title_step, verify_step};

// The groups must add up to the array's size: 4 + 5 + 16 + 6 + 4 = 35. One step too many would not
// compile, but one too few would leave an empty step at the end.
constexpr std::array<MethodStep, 35> gutmann_steps()
{
    std::array<MethodStep, 35> s{};
    size_t i = 0;
    for (int k = 0; k < 4; ++k) s[i++] = random_step;
    for (MethodStep x : {byte(0x55), byte(0xAA), g1, g2, g3}) s[i++] = x;
    // Multiplying by 11h repeats the digit in both halves of the byte: 3 gives 33h and 15 gives
    // FFh.
    for (int k = 0; k < 16; ++k) s[i++] = byte(uint8_t(k * 0x11));
    for (MethodStep x : {g1, g2, g3, g4, g5, g6}) s[i++] = x;
    for (int k = 0; k < 4; ++k) s[i++] = random_step;
    return s;
}
constexpr std::array<MethodStep, 35> gutmann = gutmann_steps();

constexpr auto custom_label = "Puedes personalizar"_cp;
constexpr auto dod_label = "Padrón US 5220.22-M (3 Pasadas)  "_cp;
constexpr auto vsitr_label = "Padrón Alemán VSITR (7 Pasadas)  "_cp;
constexpr auto schneier_label = "Algoritmo  Bruce Schneier (7 Pasadas)  "_cp;
constexpr auto gutmann_label = "Algoritmo  Peter Guttman (35 Pasadas)  "_cp;
constexpr auto rcmp_label = "Método RCMP DSX (3 Pasadas + 3 Verificaciones)"_cp;

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}

const Method method_table[method_count] = {
    {&WipeSession::method_custom, custom_label, "Custom", "", {}},
    {&WipeSession::method_dod, dod_label, "US DoD 5220.22-M", "55h, AAh, random", dod},
    {&WipeSession::method_vsitr, vsitr_label, "German VSITR", "00h and FFh three times each, alternating, then AAh",
     vsitr},
    {&WipeSession::method_schneier, schneier_label, "Bruce Schneier", "00h, FFh, then random five times", schneier},
    {&WipeSession::method_gutmann, gutmann_label, "Peter Gutmann",
     "random four times, 27 fixed patterns, random four times", gutmann},
    {&WipeSession::method_rcmp, rcmp_label, "RCMP TSSIT OPS-II (DSX)", "00h, FFh, the program's title text", rcmp},
};

// The first fixed method in table order whose flag is 1 wins. The custom row's own flag is not
// consulted: that row is the answer when no other is set.
const Method& chosen_method(const WipeSession& s)
{
    for (const Method& m : method_table)
        if (!is_custom(m) && s.*m.flag == 1) return m;
    return method_table[0];
}

std::string method_label(const Method& m)
{
    // Some dialog labels end in padding blanks, which are dropped here.
    std::string label = m.dialog_label;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

int16_t written_passes(const WipeSession& s, const Method& m)
{
    if (is_custom(m)) return s.custom_passes;
    int16_t n = 0;
    // The comparison adds 1 for a step that writes and 0 for a verification.
    for (const MethodStep& step : m.steps) n = int16_t(n + (step.kind != step_verify));
    return n;
}

bool verifies_itself(const Method& m)
{
    for (const MethodStep& s : m.steps)
        if (s.kind == step_verify) return true;
    return false;
}

// Gives "German VSITR, 7 passes" or "RCMP TSSIT OPS-II (DSX), 3 passes with verification";
// verification steps are not counted as passes here.
std::string method_document_name(const Method& m)
{
    std::string name = std::string(m.name) + ", " + plural(written_passes(session, m), "pass", "passes");
    if (verifies_itself(m)) name += " with verification";
    return name;
}

// For the custom method the order of the tests is the precedence: a text outranks FFh, then 00h,
// random and sector numbers, should several be set. The text is held in code page 437 and
// converted to UTF-8 for the documents.
std::string method_patterns(const Method& m)
{
    if (!is_custom(m)) return m.patterns;
    if (session.pattern_length > 0) return "the text \"" + cp437_to_utf8(session.pattern_text) + "\"";
    if (session.write_ones == 1) return "FFh";
    if (session.write_zeros == 1) return "00h";
    if (session.write_random == 1) return "random";
    if (session.write_sector_number == 1) return "each sector's number";
    return "nothing";
}
