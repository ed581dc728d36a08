// The partition-table view (F4): the MBR's entries, its extended chain, the GPT.
#pragma once
#include <cstdint>

void draw_partition_view();
// F4's list: entries the highlight moves over, and the first sector of the
// highlighted one (0 when it has none).
int partition_rows();
uint64_t partition_first_sector(int row);
