// The frame of the family's command-line tools (the verifier, the copier):
// the answers given before anything is opened, the machine opened around
// the work, and their messages, each begun with the program's name.
#pragma once
#include <optional>
#include <string>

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
