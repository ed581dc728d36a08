// velqor-register's commands, each from its own arguments (the command's
// name taken off) to the program's exit status: 0 done, 1 refused or
// failed, 2 bad arguments.
#pragma once
#include <string>
#include <vector>

using Args = std::vector<std::string>;

int serve_command(const Args& args);
int token_command(const Args& args);
int key_command(const Args& args);
int check_command(const Args& args);
int send_command(const Args& args);

// `program: what` on standard error.
void say_error(const std::string& what);
// True when args[i] is option `name`: its value in `out` and i moved past
// it, or `missing` set when it has none.
bool option_value(const Args& args, size_t& i, const std::string& name, std::string& out, bool& missing);

// The record schema compiled in from schema/velqor.evidence.v1.json; empty
// when the tree had none at build time.
const char* embedded_record_schema();
