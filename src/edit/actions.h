// What the editor's commands do to the disk and the sector shown: moving
// with the unwritten changes asked about, writing after a confirmation,
// going to a typed sector.
#pragma once
#include <cstdint>

// Opens the disk of `index` in the editor; false (after saying why) when
// its sectors cannot be shown.
bool open_editor_disk(int index);
// True when the sector shown may be left: no changes, or the operator
// wrote or discarded them.
bool may_leave_sector();
// Moves to `lba` once the sector shown may be left; false when it stays.
bool go_to_sector(uint64_t lba);
// Ctrl+W: the changed sector written once the operator confirms it.
// True when it was written and read back the same.
bool write_changed_sector();
// Bytes of `n` in which `a` and `b` differ.
uint32_t bytes_differing(const uint8_t* a, const uint8_t* b, uint32_t n);
// True when a read of the sector shown, just made (`status`, `now`), found
// it as it was when shown: the same bytes, or unreadable both times.
bool same_sector_as_shown(int16_t status, const uint8_t* now);
// Ctrl+G: "Ir al sector".
void ask_sector_and_go();
// Esc in edit mode: leaves it, asking whether to discard the changes.
void leave_edit_mode();
// The message box of a failure: "Error Message" with two lines.
void show_error(const char* first, const char* second);
void show_message(const char* title, const char* first, const char* second);
