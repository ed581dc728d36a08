// The request log: one line per int 13h request, appended to the file
// VELQOR_DISK_LOG names, for reporting a problem.
#pragma once
#include <cstdint>
#include <string>

// Opens the file VELQOR_DISK_LOG names, when it is set. 0 when it is open or
// not asked for; otherwise exit_refused, with one line in `error` naming
// the file and why (a program_message).
int disk_log_open(std::string& error);
// Safe to call twice.
void disk_log_close();

// The open log, or -1: without one no line is even made.
extern int disk_log_fd;

// "int13 43h drive 80h lba 4096 count 64 status CCh errno 5": the
// function, the drive, the first sector and the count it asked for, the
// status it got, and the errno that decided that status (0 when no system
// call failed). A span is logged the same way under "span".
void disk_log_request(uint8_t function, uint8_t drive, uint64_t lba, unsigned count, uint8_t status, int err,
                      const char* kind = "int13");
// "drive 80h direct I/O refused; written through the page cache: /dev/sdb"
void disk_log_buffered(uint8_t drive, const std::string& path);
