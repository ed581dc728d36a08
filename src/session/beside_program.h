// The files a program keeps beside its own file: reports, logs, maps.
#pragma once
#include <string>

// `file_name` in the directory of `program_path`: the path up to its last
// '\' or '/', then the name. A path without a directory gives the bare
// name, which lands in the current directory.
std::string beside_program(const std::string& program_path, const std::string& file_name);
