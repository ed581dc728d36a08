// The boot image's settings, passed by its first process in the
// environment, and the account of the run it shows once the program ends.
// Without them (anywhere but the boot image) nothing here changes a thing.
//   VELQOR_BOOT_MEDIUM     stick, read-only, no-fat or none: where a save ends up
//   VELQOR_BOOT_SIGNATURE  the image's own mark: a disk carrying it is the stick
//   VELQOR_BOOT_SUMMARY    the file the account is written to at the end
//   VELQOR_BOOT_STICK      the marked disk the machine was started from, when
//                          the first process could tell it from a copy
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/boot.h"

// Reads the three settings; false, with one line in `error`, for a value
// that is not one of those above (a signature must be 16 to 64 letters,
// digits and '-').
bool boot_settings_read(std::string& error);
// True when the program was started by the boot image.
bool boot_image();
// The signature, empty when none was passed.
const std::string& boot_signature();
// True when the marked disk at `path` is the stick the machine was started
// from: the one VELQOR_BOOT_STICK names, or any marked disk without it.
bool is_boot_stick(const std::string& path);
// The line on leaving for a marked disk left out, without the program's
// name: the boot stick (`own`) or another stick written from the image.
std::string marked_disk_text(const std::string& path, bool own);
// On the boot image the operator reads Spanish; elsewhere the program's
// lines read as they always have.
std::string image_words(std::string english, std::string spanish);

// The sector that marks an image: this text at its start, zeros after it.
std::string signature_sector_text(std::string_view signature);
// True when one of the 512-byte sectors of `data` starts with the text of
// `signature`.
bool carries_signature(const uint8_t* data, size_t bytes, std::string_view signature);
// True when one of the 512-byte sectors of `data` starts with the mark of
// any build of the image: its text with a signature of 16 to 64 letters,
// digits and '-', then a line end.
bool carries_any_signature(const uint8_t* data, size_t bytes);
// How many sectors from the start of a disk are searched for it.
constexpr size_t signature_search_sectors = 64;
// True when the disk or image at `path` carries `signature`; read without
// holding it, so that a mounted stick is told as well.
bool disk_carries_signature(const std::string& path, std::string_view signature);
// True when the disk or image at `path` is a Velqor boot stick of any build,
// whether or not this program runs on the image.
bool disk_carries_any_signature(const std::string& path);

struct WipeEnd {
    uint8_t drive;
    bool completed, kept;
    bool report_only = false;   // the report kept, its certificate not
};
// The end screen's first line: the disks wiped and where the reports are.
std::string run_summary(SaveMedium medium, const std::vector<WipeEnd>& ends);
// True when every session's report and certificate are on the stick.
bool all_kept_on_stick(SaveMedium medium, const std::vector<WipeEnd>& ends);
// Writes the account: "kept=yes" or "kept=no", the summary line, then the
// program's lines on leaving. Nothing without VELQOR_BOOT_SUMMARY.
void boot_summary_write(const std::string& summary, bool kept, const std::string& leaving_lines);
// The wipes told so far, for the account.
const std::vector<WipeEnd>& boot_wipe_ends();
