// The frame of the family's command-line tools (the verifier, the copier):
// the answers given before anything is opened, the machine opened around
// the work, and their messages, each begun with the program's name.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "family/option_table.h"
#include "report/tool_report.h"

// "<program>: <text>" as one line on standard error.
void tool_say(const std::string& text);
// That line, then a refusal's exit status.
int tool_refuse(const std::string& why);

// What the command line asked for before anything is opened: the help
// text or the version line on standard output, or the refusal `why`; its
// exit status. Nothing when the tool is to run.
std::optional<int> tool_answer(ProgramAsk ask, const std::string& help, const std::string& why);

// The machine made ready for the work (tool_open): 0, or the status after
// its refusal.
int tool_begin(int argc, char** argv);
// The disks flushed and closed after the work (tool_close); `status` passed on.
int tool_end(int status);

// A report the tool was asked for and could not leave whole, told by its path.
void tell_tool_report(ToolReportResult saved, const std::string& path);

// How a tool (the verifier, the copier) reads its line, word by word in
// order: what every tool's line shares kept here, each option of its own
// handed back to it.
struct ToolLine {
    ProgramAsk ask = ask_run;
    std::string why;                            // ask_refused: the refusal, without the name
    std::vector<std::string_view> operands;
};
// From argv[i] on: operands gathered into `line`, up to the next option of
// the tool's own, which is put in `word` (i on it); true then. False at the
// line's end, and at --help, --version or a word refused, with `line.ask`
// saying which.
bool next_tool_option(std::span<const OptionEntry> table, int argc, const char* const* argv, std::string_view program,
                      int& i, ToolLine& line, OptionWord& word);

// A tool's options record (with `ask` and `error`, its Ask in ProgramAsk's
// order) that refuses with `why`, or that says what the line ended on.
template <class Options> Options refused(std::string why)
{
    Options o;
    o.ask = Options::refused;
    o.error = std::move(why);
    return o;
}
template <class Options> Options answered(const ToolLine& line, Options o)
{
    o.ask = typename Options::Ask(line.ask);
    o.error = line.why;
    return o;
}
