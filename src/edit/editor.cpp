/*
 * Holds the editor's shared state and fills it from the disk; the unwritten changes are whatever
 * differs between its two copies of the sector.
 */
#include "edit/editor.h"

#include <cstring>

#include "drive/bios_disk.h"
#include "edit/sector_io.h"

Editor editor;
Search search;

uint32_t changed_bytes()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < editor.sector_bytes; ++i) n += editor.sector[i] != editor.on_disk[i];
    return n;
}

void load_sector(uint64_t lba)
{
    editor.lba = lba;
    editor.read_status = read_one_sector(editor.record, lba, editor.sector_bytes, editor.on_disk);
    // Equal copies make changed_bytes() give 0, even after a failed read.
    std::memcpy(editor.sector, editor.on_disk, editor.sector_bytes);
    editor.cursor = 0;
    editor.top = 0;
    editor.low_nibble = false;
    editor.marked = false;
    editor.list_selection = 0;
    editor.list_top = 0;
}
