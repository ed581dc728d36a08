// What the disk open in the editor holds at its start: the MBR's entries,
// the logical partitions of its extended chain, or the GPT behind a
// protective MBR.
#pragma once
#include <cstdint>
#include <vector>

#include "drive/drive_record.h"
#include "edit/gpt.h"
#include "edit/partition_table.h"

struct NumberedGptEntry {
    uint32_t number;        // 1-based slot in the array
    GptEntry entry;
};

struct DiskPartitions {
    int16_t mbr_status;             // of reading sector 0
    MbrTable mbr;
    std::vector<FoundPartition> mbr_partitions;   // primaries 1-4 as they stand, then logicals 5, 6, ...
    bool chain_cut;                 // an extended record could not be read, pointed astray, or was one too many
    bool stopped;                   // Esc ended the reading before its end
    bool gpt;                       // a protective MBR led to a GPT header
    int16_t gpt_status;
    GptHeader header;
    bool entries_read;
    bool entries_crc_ok;
    std::vector<NumberedGptEntry> gpt_entries;    // those in use
};

// At most this many extended boot records are followed, with a logical
// partition or without: a hostile chain of many records cuts here.
constexpr int max_logical_partitions = 128;

// Reads the tables; the entry array of a GPT by groups of the transfer
// buffer. Esc between two reads stops it with what was read so far.
DiskPartitions read_partitions(DriveRecord& r, uint32_t sector_bytes, uint64_t total_sectors);
// Those of the disk open in the editor, read when it was opened and after
// every write.
extern DiskPartitions disk_partitions;

// First sector and length of each partition found, for finding volumes.
struct Extent {
    uint64_t first, sectors;
};
std::vector<Extent> partition_extents(const DiskPartitions& p);
