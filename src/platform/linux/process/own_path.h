// Where the program's own file is, when /proc cannot say: the report and
// the stamp follow that file, and a wrong guess would put the report in
// some other directory.
#pragma once
#include <sys/stat.h>

#include <string>

// The full path of the file `typed` (argument 0) names: made absolute when
// it has a slash, otherwise the first match in `path_list` (PATH, an empty
// entry being the current directory) as a shell finds it. It must be an
// executable regular file and, when `ran` is given, the same file as `ran`
// (device and inode). Empty when there is none.
std::string program_file(const char* typed, const char* path_list, const struct stat* ran);

// The program's own file without /proc: argument 0 as program_file finds
// it, checked against the file the kernel says it ran (AT_EXECFN); else
// that file itself. Empty when neither can be found.
std::string own_file_without_proc(const char* typed);

// DOS gave a program its full path; a shell gives what was typed. The file
// /proc/self/exe names, else own_file_without_proc. Empty when it cannot be
// found: a report is then refused, never written in whatever directory the
// program was started from.
std::string own_program_path(const char* typed);
