// The sector editor's one record: the disk open, the sector shown, the
// view, the cursor, the changes not yet written and the last search.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drive/drive_record.h"

enum class View { hex, text, partitions, boot, directory, fat };

constexpr uint32_t max_sector_bytes = 4096;

struct Editor {
    int index;                          // of the disk: BIOS drive 80h + index
    DriveRecord record;
    uint64_t total_sectors;
    uint32_t sector_bytes;
    uint64_t lba;                       // the sector shown
    uint8_t sector[max_sector_bytes];   // as shown, with the changes
    uint8_t on_disk[max_sector_bytes];  // as read
    int16_t read_status;                // disk_ok, or the status its read got
    uint32_t cursor;                    // byte of the sector
    uint32_t top;                       // first byte row shown in the hex and text views
    View view;
    bool editing;
    bool low_nibble;                    // hex editing: the next digit is the byte's low one
    std::string notice;                 // the status line's message, code page 437
    // The match shown: its bytes marked.
    bool marked;
    uint32_t mark_offset, mark_length;
    // Lists of the partition and directory views.
    int list_selection, list_top;
    // What was typed last into "Ir al sector", "Guardar" and "Cargar".
    std::string typed_sector, save_file, load_file;
};

extern Editor editor;

struct Search {
    std::vector<uint8_t> pattern;
    bool hex;                           // the text was hex bytes
    bool ignore_case = true;
    std::string typed;                  // as typed, for the dialog's next opening
    bool found;                         // the last search ended on a match
    uint64_t match_lba;
    uint32_t match_offset;
};
extern Search search;

// Bytes of the sector shown that differ from the disk.
uint32_t changed_bytes();
// Reads sector `lba` into the editor: cursor on byte 0, no changes.
void load_sector(uint64_t lba);
