// DOS services: files, devices, the clock, memory, and standard output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

// Opens an existing regular file read-only without waiting on it (a FIFO
// or a device is refused), or the ASPI manager's device; a handle, or -1.
int dos_open(const char* name);
// Bytes read from an opened file into `data`: 0 at its end, -1 on failure.
int dos_read(int handle, void* data, uint16_t length);
// IOCTL read of control data from a device handle; bytes read, or -1.
int dos_ioctl_read(int handle, void* data, uint16_t length);
// The file's DOS time and date words; false when they cannot be had.
bool dos_file_stamp(int handle, uint16_t& time, uint16_t& date);
void dos_close(int handle);

// Creates a file for writing. The file that stood under that name is
// replaced only by a successful dos_commit, so a failed report never
// leaves a half file in its place. A handle, or -1.
int dos_create(const char* path);
// Bytes written; fewer than asked (or -1) is a failure.
int dos_write(int handle, const void* data, uint16_t length);
// Closes a created file and puts it in place; false when that failed.
bool dos_commit(int handle);
// Closes a created file and throws it away.
void dos_discard(int handle);
// Adds `data` at the end of the file at `path` (created when missing) and
// makes it durable; false when not all of it got there.
bool dos_append(const char* path, const void* data, uint16_t length);

struct DosDateTime {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
};
DosDateTime dos_now();
// Seconds of calendar time, as time () gives them: for dates and times of
// day only, since the operator or a time service may set it at any moment.
int64_t calendar_seconds();
// Seconds from a clock that only goes forward, from no particular origin:
// for how long something took.
int64_t monotonic_seconds();

// Heap block for the program; nullptr when the memory is not there.
void* dos_alloc(size_t size);
void dos_free(void* block);

// Standard output: teletype at the BIOS cursor on the text page.
void dos_print(const char* text);

// ASPI manager: far call of its entry point with the request block's address.
void aspi_far_call(FarPtr entry, FarPtr request);

// PC speaker, timer channel 2.
void speaker_beep(unsigned hz, unsigned ms);
