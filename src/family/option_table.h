// One table of options per program (name, argument, help line): the
// parsing and the --help text both come from it, so they cannot drift.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

struct OptionEntry {
    const char* name;           // "--expect"
    const char* short_name;     // "-y", or nullptr
    const char* argument;       // "PATTERN", or nullptr for a flag
    const char* help;           // lines after the first begin with '\n'
};

// Every program of the family answers these two.
inline constexpr OptionEntry help_option{"--help", "-h", nullptr, "show this text"};
inline constexpr OptionEntry version_option{"--version", nullptr, nullptr, "show the version"};
// The table of a program that takes no other option.
inline constexpr OptionEntry answer_options[] = {help_option, version_option};

// A line of help that is not an option: a switch, an operand, a variable.
struct HelpEntry {
    const char* name;
    const char* help;
};

struct OptionWord {
    enum Kind { operand, option, unknown, missing_value } kind = operand;
    const OptionEntry* entry = nullptr;     // option, missing_value
    std::string_view text;      // the operand, the option's value, or the word refused
};

// argv[i] read against `table`, `i` moved past a value taken from the next
// word. An option is matched whole: "--name", its short name, or
// "--name=value" for one that takes a value; any other word that begins
// with '-' (a prefix, a longer word, a value given to a flag) is unknown.
OptionWord read_option_word(std::span<const OptionEntry> table, int argc, const char* const* argv, int& i);

// The refusal of an unknown word or a missing value, without the program's
// name: "unknown option '--x'; try velqor-copy --help". The word is escaped.
std::string option_refusal(const OptionWord& word, std::string_view program);

// The lines of --help for the entries, the help text from column `column`.
std::string option_help(std::span<const OptionEntry> table, size_t column = 20);
std::string entry_help(std::span<const HelpEntry> entries, size_t column = 20);

// The environment variables every program of the family reads (through
// the machine's disks, its request log and the boot image), for --help.
std::string variable_help(size_t column = 20);

// How a program that only answers options before it runs (velqor, the
// editor) reads its line: the first option decides, operands are its own.
// `why` the refusal, after the program's name.
enum ProgramAsk { ask_run, ask_help, ask_version, ask_refused };
ProgramAsk read_program_line(std::span<const OptionEntry> table, int argc, const char* const* argv,
                             std::string_view program, std::string& why);
