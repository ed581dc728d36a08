// Sectors to and from files: Ctrl+S saves a range of sectors, Ctrl+L
// writes a file's contents into the sectors from the one shown on.
#pragma once

void save_sectors();
void load_sectors();
