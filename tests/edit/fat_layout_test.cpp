// FAT boot records, directories and tables as mkfs.fat and mtools write
// them.
#include <gtest/gtest.h>

#include <cstring>

#include "edit/boot_record.h"
#include "edit/directory.h"
#include "edit/fat_table.h"
#include "images.h"

namespace {

// Checks the boot record, directory and FAT decoders against volumes that real tools have just
// formatted and filled, with some sectors damaged or built by hand. The image tests share one
// path: decode_boot_record reads sector 0, fat_layout turns the result into sector positions, and
// those positions pick the bytes given to decode_directory or decode_fat_sector. Expected names,
// sizes and cluster numbers depend on the order in which small_volume runs its commands, so a
// change there reaches several tests. The last test needs no image and feeds values straight to
// the entry decoders.
struct BootCase {
    const char* name;
    unsigned mib;
    const char* options;
    VolumeKind kind;
    uint8_t sectors_per_cluster;
    uint16_t reserved, root_entries;
    const char* fs_type;
};

TEST(FatLayout, BootRecordsOfEachFatType)
{
    REQUIRE_IMAGE_TOOLS();
    // Size and cluster size together put each volume in its type's range: roughly 1,000, 20,000
    // and 129,000 clusters, against the limits of 4,085 for FAT12 and 65,525 for FAT16.
    const BootCase cases[] = {
        {"FAT12", 2, "-F 12 -s 4 -R 1 -r 224", VolumeKind::fat12, 4, 1, 224, "FAT12   "},
        {"FAT16", 40, "-F 16 -s 4 -R 4 -r 512", VolumeKind::fat16, 4, 4, 512, "FAT16   "},
        {"FAT32", 64, "-F 32 -s 1 -R 32", VolumeKind::fat32, 1, 32, 0, "FAT32   "},
    };
    for (const BootCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = make_image(c.mib, std::string("mkfs.fat ") + c.options + " -i 1234ABCD -n PRUEBA $IMG");
        // A failed assertion leaves the whole test, not just this case, so sector 0 is never read
        // from an empty image.
        ASSERT_FALSE(image.bytes.empty()) << image.dump;
        BootRecord b = decode_boot_record({image.sector(0), 512});
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_TRUE(b.signature_ok);
        EXPECT_EQ(b.oem, "mkfs.fat");
        EXPECT_EQ(b.bytes_per_sector, 512);
        EXPECT_EQ(b.sectors_per_cluster, c.sectors_per_cluster);
        EXPECT_EQ(b.reserved_sectors, c.reserved);
        EXPECT_EQ(b.fat_count, 2);
        EXPECT_EQ(b.root_entries, c.root_entries);
        // A MiB is 2,048 sectors. The 4,096 sectors of the FAT12 case fit the 16-bit total in the
        // boot record, while 81,920 and 131,072 need the 32-bit one, so both fields are covered.
        EXPECT_EQ(b.total_sectors, c.mib * 2048u);
        EXPECT_EQ(b.volume_id, 0x1234ABCDu);
        EXPECT_EQ(b.volume_label, "PRUEBA     ");
        EXPECT_EQ(b.fs_type, c.fs_type);
        FatLayout l = fat_layout(b);
        // Not an equality: sectors left at the end that do not fill a cluster belong to none.
        EXPECT_EQ(l.data_first + b.clusters * b.sectors_per_cluster <= b.total_sectors, true);
        if (c.kind == VolumeKind::fat32) {
            EXPECT_EQ(b.root_cluster, 2u);
            EXPECT_EQ(b.fsinfo_sector, 1);
            EXPECT_EQ(b.backup_boot_sector, 6);
            // A FAT32 root directory is an ordinary cluster chain, so no fixed sectors are set
            // aside for it.
            EXPECT_EQ(l.root_sectors, 0u);
        } else {
            // Entries take 32 bytes: 224 of them fill 14 sectors, and 512 fill 32.
            EXPECT_EQ(l.root_sectors, c.root_entries * 32u / 512);
        }
    }
}

// The type follows the count of clusters, whatever the label text says;
// exFAT and NTFS are told by their signatures.
TEST(FatLayout, TypeBySignatureAndByClustersNotByLabel)
{
    REQUIRE_IMAGE_TOOLS();
    Image image = make_image(2, "mkfs.fat -F 12 $IMG");
    ASSERT_FALSE(image.bytes.empty()) << image.dump;
    std::vector<uint8_t> sector(image.bytes.begin(), image.bytes.begin() + 512);
    // Byte 54 holds the type text of a FAT12 or FAT16 boot record; the geometry fields before it
    // stay as they were.
    std::memcpy(&sector[54], "FAT32   ", 8);
    EXPECT_EQ(decode_boot_record(sector).kind, VolumeKind::fat12);

    struct Case {
        const char* oem;
        VolumeKind kind;
    } cases[] = {{"EXFAT   ", VolumeKind::exfat}, {"NTFS    ", VolumeKind::ntfs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oem);
        // The rest of the sector stays zero, geometry included, so the kind can come only from the
        // name at byte 3.
        uint8_t s[512] = {0xEB, 0x52, 0x90};
        std::memcpy(s + 3, c.oem, 8);
        s[510] = 0x55;
        s[511] = 0xAA;
        EXPECT_EQ(decode_boot_record({s, 512}).kind, c.kind);
    }
    uint8_t zeros[512] = {};
    BootRecord none = decode_boot_record({zeros, 512});
    EXPECT_EQ(none.kind, VolumeKind::none);
    EXPECT_FALSE(none.signature_ok);
}

// A FAT12 volume of 512-byte clusters with files of long and short names,
// a directory, and a deleted file whose long name is still there.
Image small_volume()
{
    // Order matters. The large file takes clusters 2 to 401, CORTO.TXT 402 and the long-named file
    // 403. The directory is made before the delete, since afterwards it could reuse the freed
    // cluster and directory entries that the tests look for.
    return make_image(2, "mkfs.fat -F 12 -s 1 -r 112 $IMG >/dev/null && head -c 204800 /dev/zero | tr '\\0' 'x' > grande && "
                         "echo hola > corto && "
                         "mcopy -i $IMG grande '::Informe anual 2025.txt' && mcopy -i $IMG corto ::CORTO.TXT && "
                         "mcopy -i $IMG corto '::Borrador con nombre largo.txt' && mmd -i $IMG ::Fotos && "
                         "mdel -i $IMG '::Borrador con nombre largo.txt'");
}

TEST(FatLayout, RootDirectoryWithLongNamesAndADeletedEntry)
{
    REQUIRE_IMAGE_TOOLS();
    Image image = small_volume();
    ASSERT_FALSE(image.bytes.empty()) << image.dump;
    FatLayout l = fat_layout(decode_boot_record({image.sector(0), 512}));
    std::span<const uint8_t> root(image.sector(l.root_first), l.root_sectors * 512u);
    DirListing listing = decode_directory(root);
    EXPECT_TRUE(listing.ended);

    struct Expected {
        // Deleting overwrites the first byte of the short name, so its letter is lost and shown as
        // a question mark; the long name pieces still hold the full text.
        std::string short_name, long_name;
        bool deleted, directory;
        uint32_t size;
    } expected[] = {
        {"INFORM~1.TXT", "Informe anual 2025.txt", false, false, 204800},
        {"CORTO.TXT", "", false, false, 5},
        {"?ORRAD~1.TXT", "Borrador con nombre largo.txt", true, false, 5},
        {"FOTOS", "Fotos", false, true, 0},
    };
    ASSERT_EQ(listing.entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DirEntry& e = listing.entries[i];
        SCOPED_TRACE(expected[i].short_name);
        EXPECT_EQ(short_name_text(e), expected[i].short_name);
        EXPECT_EQ(e.long_name, expected[i].long_name);
        EXPECT_EQ(e.deleted, expected[i].deleted);
        // Masked because other attribute bits, such as archive, may be set too.
        EXPECT_EQ((e.attributes & attr_directory) != 0, expected[i].directory);
        EXPECT_EQ(e.size, expected[i].size);
    }
    EXPECT_EQ(listing.entries[0].first_cluster, 2u);

    EXPECT_TRUE(looks_like_directory(root.first(512)));
    EXPECT_FALSE(looks_like_directory({image.sector(0), 512})) << "the boot record";
    EXPECT_FALSE(looks_like_directory({image.sector(l.first_fat), 512})) << "the FAT";
    // The volume's names take 10 entries of 32 bytes, pieces included, so all of them fit in the
    // first root sector and the next one is still zeros.
    EXPECT_FALSE(looks_like_directory({image.sector(l.root_first + 1), 512})) << "an empty directory sector";
}

// Long name pieces whose checksum or order does not fit their short entry
// are left out, not joined into a wrong name.
TEST(FatLayout, LongNamePiecesThatDoNotFitAreLeftOut)
{
    REQUIRE_IMAGE_TOOLS();
    Image image = small_volume();
    ASSERT_FALSE(image.bytes.empty()) << image.dump;
    FatLayout l = fat_layout(decode_boot_record({image.sector(0), 512}));
    std::vector<uint8_t> root(image.sector(l.root_first), image.sector(l.root_first) + 512);
    // "Informe anual 2025.txt" takes two pieces, then its short entry.
    struct Case {
        const char* name;
        // Byte 13 of a piece is its checksum and byte 0 its sequence number. Pieces are stored
        // last first, so offset 32 is piece 1, whose number becomes 2 when XORed with 3.
        size_t offset;
    } cases[] = {{"checksum", 13}, {"sequence", 32 + 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so that a case carries only its own damage.
        std::vector<uint8_t> damaged = root;
        damaged[c.offset] ^= 0x03;
        DirListing listing = decode_directory(damaged);
        ASSERT_FALSE(listing.entries.empty());
        EXPECT_EQ(short_name_text(listing.entries[0]), "INFORM~1.TXT");
        EXPECT_EQ(listing.entries[0].long_name, "");
    }
    // Pieces cut off by the start of the bytes given have no short entry
    // of theirs in sight; the entry after them keeps its short name.
    DirListing cut = decode_directory(std::span<const uint8_t>(root).subspan(32));
    // Skipping 32 bytes drops piece 2, the one marked as the last, and leaves piece 1 directly
    // before the short entry.
    ASSERT_FALSE(cut.entries.empty());
    EXPECT_EQ(short_name_text(cut.entries[0]), "INFORM~1.TXT");
    EXPECT_EQ(cut.entries[0].long_name, "");
}

TEST(FatLayout, Fat12ChainAcrossASectorBoundary)
{
    REQUIRE_IMAGE_TOOLS();
    Image image = small_volume();
    ASSERT_FALSE(image.bytes.empty()) << image.dump;
    FatLayout l = fat_layout(decode_boot_record({image.sector(0), 512}));
    std::span<const uint8_t> first(image.sector(l.first_fat), 512), second(image.sector(l.first_fat + 1), 512);
    // The 400 clusters of the large file run from 2 to 401; entry 341 has
    // its last byte in the second sector.
    std::vector<FatEntry> entries = decode_fat_sector(VolumeKind::fat12, 0, first, second);
    // FAT12 entries take a byte and a half, so entry 341 starts at byte 341 * 3 / 2 = 511 and ends
    // in byte 512, the first of the second sector.
    ASSERT_EQ(entries.size(), 342u);
    EXPECT_EQ(entries[0].kind, FatEntryKind::reserved);
    EXPECT_EQ(entries[2].kind, FatEntryKind::next);
    EXPECT_EQ(entries[2].value, 3u);
    EXPECT_EQ(entries[341].cluster, 341u);
    EXPECT_EQ(entries[341].value, 342u);
    // Entry 340 uses bytes 510 and 511 and is the last one complete; a half-read 341 must not be
    // returned.
    EXPECT_EQ(decode_fat_sector(VolumeKind::fat12, 0, first, {}).size(), 341u) << "no second sector given";

    std::vector<FatEntry> rest = decode_fat_sector(VolumeKind::fat12, 1, second, {});
    ASSERT_FALSE(rest.empty());
    // Byte 0 of this sector belongs to entry 341, so decoding has to begin at byte 1 with entry
    // 342.
    EXPECT_EQ(rest[0].cluster, 342u);
    // Takes a cluster number of 342 or more, as a smaller one would wrap the unsigned index;
    // cluster 400 is rest[58].
    auto at = [&](uint32_t cluster) { return rest[cluster - 342]; };
    EXPECT_EQ(at(400).value, 401u);
    EXPECT_EQ(at(401).kind, FatEntryKind::end);
    // The short files' clusters follow; the deleted one's is free again.
    EXPECT_EQ(at(402).kind, FatEntryKind::end);
    EXPECT_EQ(at(403).kind, FatEntryKind::free);
}

// The same bits mean different things by width and place: 0x0FF7 is a plain link in FAT16, though
// 0xFF7 marks a bad cluster in FAT12. Entries 0 and 1 stand for no cluster, so 0xFFF in entry 1 is
// reserved, not the end of a chain. A value of 1 is reserved as well, since no chain can link
// there.
TEST(FatLayout, EntryKindsOfEachWidth)
{
    struct Case {
        VolumeKind kind;
        uint32_t cluster, value;
        FatEntryKind expected;
    } cases[] = {
        {VolumeKind::fat12, 5, 0x000, FatEntryKind::free},    {VolumeKind::fat12, 5, 0x006, FatEntryKind::next},
        {VolumeKind::fat12, 5, 0xFF7, FatEntryKind::bad},     {VolumeKind::fat12, 5, 0xFF8, FatEntryKind::end},
        {VolumeKind::fat12, 5, 0xFF0, FatEntryKind::reserved}, {VolumeKind::fat12, 1, 0xFFF, FatEntryKind::reserved},
        {VolumeKind::fat16, 5, 0xFFF7, FatEntryKind::bad},    {VolumeKind::fat16, 5, 0xFFFF, FatEntryKind::end},
        {VolumeKind::fat16, 5, 0x0FF7, FatEntryKind::next},   {VolumeKind::fat32, 5, 0x0FFFFFF7, FatEntryKind::bad},
        {VolumeKind::fat32, 5, 0x0FFFFFF8, FatEntryKind::end}, {VolumeKind::fat32, 5, 0x00000001, FatEntryKind::reserved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fat_entry_kind(c.kind, c.cluster, c.value), c.expected);
    }
    // FAT32 entries keep only their low 28 bits.
    uint8_t sector[512] = {};
    // Bytes 8 to 11 are entry 2, the first that stands for a real cluster.
    sector[8] = 0xFF, sector[9] = 0xFF, sector[10] = 0xFF, sector[11] = 0xFF;
    std::vector<FatEntry> e = decode_fat_sector(VolumeKind::fat32, 0, {sector, 512}, {});
    ASSERT_EQ(e.size(), 128u);
    EXPECT_EQ(e[2].value, 0x0FFFFFFFu);
    // The kind is judged after the top four bits are dropped: 0x0FFFFFFF is at least 0x0FFFFFF8,
    // so it ends a chain.
    EXPECT_EQ(e[2].kind, FatEntryKind::end);
}

}
