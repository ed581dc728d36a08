// The editor's disk list: the disks the machine offers, the highlighted
// one described beside them.
#pragma once

// The highlighted disk's index, kept from one showing of the list to the next.
extern int disk_selection;

// The index of the disk chosen with Enter, or -1 when the operator left
// with Esc.
int choose_disk();
