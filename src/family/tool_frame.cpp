/*
 * Settles the command line first, then brackets the work between opening and closing the machine.
 * next_tool_option leaves in ToolLine the ask and the reason that tool_answer turns into output
 * and an exit status, or into nothing when the work should go ahead. Help and version go to
 * standard output, while refusals and report failures go through tool_say to standard error.
 */
#include "family/tool_frame.h"

#include "platform/exit_status.h"
#include "platform/program_name.h"
#include "platform/tool.h"
#include "platform/version.h"

void tool_say(const std::string& text) { tool_err(std::string(program_name()) + ": " + text + "\n"); }

int tool_refuse(const std::string& why)
{
    tool_say(why);
    return exit_refused;
}

std::optional<int> tool_answer(ProgramAsk ask, const std::string& help, const std::string& why)
{
    switch (ask) {
    case ask_help: tool_out(help); return exit_done;
    case ask_version: tool_out(version_line(program_name()) + "\n"); return exit_done;
    case ask_refused: return tool_refuse(why);
    case ask_run: break;
    }
    return std::nullopt;
}

int tool_begin(int argc, char** argv)
{
    std::string error;
    // Any nonzero result of tool_open becomes the refusal status; its own number is not passed on.
    return tool_open(argc, argv, error) == 0 ? 0 : tool_refuse(error);
}

int tool_end(int status)
{
    tool_close();
    return status;
}

void tell_tool_report(ToolReportResult saved, const std::string& path)
{
    if (saved == tool_report_failed) tool_say("the report " + tool_printable(path) + " cannot be written");
    else if (saved == tool_documents_failed)
        tool_say("the report " + tool_printable(path) + " was written, but not its certificate and record");
}

bool next_tool_option(std::span<const OptionEntry> table, int argc, const char* const* argv, std::string_view program,
                      int& i, ToolLine& line, OptionWord& word)
{
    for (; i < argc; ++i) {
        word = read_option_word(table, argc, argv, i);
        if (word.kind == OptionWord::operand) {
            line.operands.push_back(word.text);
            continue;
        }
        if (word.kind != OptionWord::option) {
            line.ask = ask_refused;
            line.why = option_refusal(word, program);
            return false;
        }
        std::string_view name = word.entry->name;
        if (name == "--help" || name == "--version") {
            line.ask = name == "--help" ? ask_help : ask_version;
            return false;
        }
        // i still stands on this option, or on its value if that was the next word. The caller
        // must step i before calling again, or the same word is read twice.
        return true;
    }
    // At the line's end ask keeps its initial ask_run.
    return false;
}
