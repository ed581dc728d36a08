// What the command-line programs of the family (the verifier, the copier)
// need of the machine beyond the PC's services: disks named by path rather
// than listed, the standard streams, and the signals that ask them to stop.
#pragma once
#include <cstdint>
#include <string>

// Prepares the machine without a terminal: no disk is open yet, the disk
// log is started (VELQOR_DISK_LOG), and the ending signals are only noted.
// 0 when ready; otherwise the exit status, after one line in `error`.
int tool_open(int argc, char** argv, std::string& error);
// Flushes and closes the disks; safe to call twice.
void tool_close();
// The program's own full path, as argument 0 under DOS.
std::string tool_program_path();

enum ToolAccess { tool_read, tool_write };

// Opens `path` as the next BIOS drive (80h the first). tool_read opens it
// for reading and shares it; tool_write holds it exclusively and refuses a
// mounted or held disk, one behind a loop device, and one already open.
// With `create_bytes` nonzero, a path that does not exist becomes an image
// file of that size first. The drive, or 0 with the reason in `why`.
// An image made so is removed again at tool_close unless tool_keep_created
// was called: a refusal leaves nothing behind.
uint8_t tool_open_disk(const std::string& path, ToolAccess access, uint64_t create_bytes, std::string& why);
void tool_keep_created();
// Why writing `target` would write under `source` or into it (a partition
// of the other, a loop device or an image file on a file system of it);
// empty when it would not.
std::string tool_disk_overlap(uint8_t target, uint8_t source);
// Makes what was written durable; false when a flush failed.
bool tool_flush_disks();

// Standard output and error, written whole.
void tool_out(const std::string& text);
void tool_err(const std::string& text);
// A path fit for an error line: control bytes escaped, so a file name
// cannot act on the terminal.
std::string tool_printable(const std::string& path);
// Whether standard input and standard error are terminals.
bool tool_input_is_terminal();
bool tool_error_is_terminal();
// One line of standard input without its line end; false at its end.
bool tool_read_line(std::string& line);

// The first ending signal seen (SIGTERM, SIGINT, SIGHUP), or 0.
int tool_stop_signal();
// Milliseconds of a clock that only goes forward.
uint64_t tool_clock_ms();
// A whole small file; false when it cannot be read.
bool tool_read_file(const std::string& path, std::string& contents);
