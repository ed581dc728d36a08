/*
 * Matches command-line words against a program's option table and lays out help text from the same
 * kind of rows. read_option_word classifies one word, option_refusal turns its failures into a
 * message, and read_program_line loops over both to settle what the program was asked. The help
 * functions share add_line for their columns. A returned word views argv and points into the
 * table, so both must outlive it.
 */
#include "family/option_table.h"

#include <algorithm>

#include "platform/tool.h"

namespace {

struct Variable {
    const char* name;
    const char* help;
};

// Every variable a program of the family reads.
constexpr Variable variables[] = {
    {"VELQOR_DISKS", "the disks offered, BIOS drive 80h first: block devices or\n"
                     "image files, separated by colons; unset, the whole disks\n"
                     "that /sys/block lists"},
    {"VELQOR_DISK_LOG", "a file to which one line per disk request is appended,\n"
                        "for reporting a problem"},
    {"VELQOR_BOOT_*", "set by the boot image only (docs/boot-image.md): MEDIUM,\n"
                      "SIGNATURE (a disk carrying it is never offered), SUMMARY,\n"
                      "STICK (the marked disk booted from); with them F5 on the\n"
                      "main screen lists the disks again"},
};

void add_line(std::string& text, const std::string& name, const char* what, size_t column)
{
    std::string line = "  " + name;
    line.resize(std::max(line.size() + 2, column), ' ');
    for (const char* c = what; *c; ++c) {
        line += *c;
        if (*c == '\n') line += std::string(column, ' ');
    }
    text += line + "\n";
}

}

OptionWord read_option_word(std::span<const OptionEntry> table, int argc, const char* const* argv, int& i)
{
    std::string_view word = argv[i];
    // A lone "-" or "--" is no operand: unless the table lists it, it ends as unknown.
    if (!word.starts_with('-')) return {OptionWord::operand, nullptr, word};
    for (const OptionEntry& e : table) {
        std::string_view name = e.name;
        bool exact = word == name || (e.short_name && word == e.short_name);
        if (exact && !e.argument) return {OptionWord::option, &e, {}};
        if (exact) {
            if (i + 1 >= argc) return {OptionWord::missing_value, &e, word};
            // The next word is the value even when it begins with '-': "--expect --help" gives the
            // value "--help". i is left on it, so the caller's own step moves past.
            return {OptionWord::option, &e, argv[++i]};
        }
        // The size test must precede the read of word[name.size()]. "--expect=" passes, with an
        // empty value.
        if (e.argument && word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=')
            return {OptionWord::option, &e, word.substr(name.size() + 1)};
    }
    return {OptionWord::unknown, nullptr, word};
}

std::string option_refusal(const OptionWord& word, std::string_view program)
{
    if (word.kind == OptionWord::missing_value)
        return "option '" + std::string(word.entry->name) + "' wants a value (" + word.entry->argument + ")";
    return "unknown option '" + tool_printable(std::string(word.text)) + "'; try " + std::string(program) + " --help";
}

std::string option_help(std::span<const OptionEntry> table, size_t column)
{
    std::string text;
    for (const OptionEntry& e : table) {
        std::string name = e.short_name ? std::string(e.short_name) + ", " + e.name : std::string(e.name);
        if (e.argument) name += std::string(" ") + e.argument;
        add_line(text, name, e.help, column);
    }
    return text;
}

std::string entry_help(std::span<const HelpEntry> entries, size_t column)
{
    std::string text;
    for (const HelpEntry& e : entries) add_line(text, e.name, e.help, column);
    return text;
}

std::string variable_help(size_t column)
{
    std::string text;
    for (const Variable& v : variables) add_line(text, v.name, v.help, column);
    return text;
}

ProgramAsk read_program_line(std::span<const OptionEntry> table, int argc, const char* const* argv,
                             std::string_view program, std::string& why)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        OptionWord w = read_option_word(table, argc, argv, i);
        if (w.kind == OptionWord::operand) continue;
        if (w.kind != OptionWord::option) {
            why = option_refusal(w, program);
            return ask_refused;
        }
        // The entry's name is compared, so a short name such as -h counts too. The first decisive
        // word wins: "--help --bogus" shows the help, "--bogus --help" is refused. Other options
        // are passed over here.
        std::string_view name = w.entry->name;
        if (name == "--help") return ask_help;
        if (name == "--version") return ask_version;
    }
    return ask_run;
}
