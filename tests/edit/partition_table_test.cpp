// Partition tables as sfdisk writes them: an MBR with an extended chain,
// and a GPT whole and with either CRC damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

#include "edit/gpt.h"
#include "edit/partition_table.h"
#include "platform/le.h"
#include "images.h"

namespace {

// Compares the MBR, EBR and GPT decoders with what sfdisk says about the same image, and feeds
// them hand-built sectors for damage that sfdisk would not write. In the image tests one script
// both writes the table and dumps it; listed_partitions turns the dump into expected values, while
// the decoders work from the raw sectors. The two sides meet only in the comparisons, field by
// field and in the dump's order. The tests on hand-built sectors need no tools.
struct Listed {
    int number;
    uint64_t start, size;
    std::string type;
    std::string name, uuid;
};

// sfdisk -d lines: "<image>5 : start=10240, size=2048, type=83, ..."
std::vector<Listed> listed_partitions(const std::string& dump)
{
    std::vector<Listed> out;
    // The match starts at "img" because the dump names each partition by the image's path and a
    // number. "disk.img1 : start= 2048, size= 4096, type=83, bootable" gives 1, 2048, 4096 and 83,
    // and leaves ", bootable" for the last group. Header lines do not match and are passed over.
    std::regex line(R"(img(\d+) : start= *(\d+), size= *(\d+), type=([0-9A-Fa-f-]+)(.*))");
    std::istringstream in(dump);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        Listed p{std::stoi(m[1]), std::stoull(m[2]), std::stoull(m[3]), m[4], "", ""};
        std::smatch extra;
        // A named string, because the match results keep iterators into it; regex_search takes no
        // temporary here.
        std::string rest = m[5];
        // Searched for separately because both are optional: a DOS label's lines carry neither,
        // and the fields then stay empty.
        if (std::regex_search(rest, extra, std::regex(R"(uuid=([0-9A-F-]+))"))) p.uuid = extra[1];
        if (std::regex_search(rest, extra, std::regex(R"(name="([^"]*)\")"))) p.name = extra[1];
        out.push_back(p);
    }
    return out;
}

std::string hex_type(uint8_t t)
{
    // Room for two digits and the terminator. There is no leading zero, to agree with the dump:
    // type 06h becomes "6".
    char s[4];
    std::snprintf(s, sizeof s, "%x", t);
    return s;
}

TEST(PartitionTable, MbrAndItsExtendedChainAsSfdiskWritesThem)
{
    REQUIRE_IMAGE_TOOLS();
    // Two primaries, the second an extended partition over sectors 8192 to 49151. The last three
    // starts fall inside it, so sfdisk makes them logical partitions 5, 6 and 7.
    Image image = make_image(32, "printf 'label: dos\\nstart=2048,size=4096,type=83,bootable\\n"
                                 "start=8192,size=40960,type=5\\nstart=10240,size=2048,type=6\\n"
                                 "start=14336,size=4096,type=7\\nstart=20480,size=8192,type=83\\n' | "
                                 "sfdisk -q $IMG && sfdisk -d $IMG");
    ASSERT_FALSE(image.bytes.empty()) << image.dump;
    std::vector<Listed> expected = listed_partitions(image.dump);
    ASSERT_EQ(expected.size(), 5u) << image.dump;

    MbrTable mbr = decode_mbr({image.sector(0), 512});
    ASSERT_TRUE(mbr.signature_ok);
    EXPECT_FALSE(is_protective(mbr));
    EXPECT_EQ(mbr.entries[0].boot_flag, 0x80);
    EXPECT_EQ(mbr.entries[1].boot_flag, 0x00);
    // The first partition's CHS as the classic 255/63 translation of a small
    // disk gives it: LBA 2048 is cylinder 0, head 32, sector 33 there.
    EXPECT_EQ(mbr.entries[0].first_chs.cylinder, 0);
    // 2048 / 63 is 32 with 32 left over; sectors count from 1, hence 33 below.
    EXPECT_EQ(mbr.entries[0].first_chs.head, 32);
    EXPECT_EQ(mbr.entries[0].first_chs.sector, 33);
    EXPECT_STREQ(partition_type_name(0x83), "Linux");
    EXPECT_STREQ(partition_type_name(0x06), "FAT16");

    std::vector<FoundPartition> found;
    const MbrEntry* extended = nullptr;
    for (int i = 0; i < 4; ++i) {
        if (is_empty(mbr.entries[i])) continue;
        // The number is the slot's position, so an empty slot leaves a gap instead of shifting the
        // later ones. The extended partition is listed too, as it is in the dump.
        found.push_back({mbr.entries[i], mbr.entries[i].first_lba, 0, i + 1});
        if (is_extended_type(mbr.entries[i].type)) extended = &mbr.entries[i];
    }
    ASSERT_NE(extended, nullptr);
    int number = 5;
    // Logical numbers start at 5 however many primary slots are in use. Zero can end the chain
    // because sector 0 holds the MBR and is never an EBR.
    for (uint64_t ebr = extended->first_lba; ebr != 0;) {
        // Two bases are needed: a logical partition's start counts from its own EBR, while the
        // link to the next EBR counts from the start of the extended partition.
        EbrStep step = ebr_step(decode_mbr({image.sector(ebr), 512}), ebr, extended->first_lba, extended->sectors);
        ASSERT_TRUE(step.has_logical);
        step.logical.number = number++;
        found.push_back(step.logical);
        ebr = step.next_ebr;
    }
    // Must hold before the loop, which indexes both lists by the same i.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].number);
        EXPECT_EQ(found[i].number, expected[i].number);
        EXPECT_EQ(found[i].first, expected[i].start);
        EXPECT_EQ(found[i].entry.sectors, expected[i].size);
        EXPECT_EQ(hex_type(found[i].entry.type), expected[i].type);
    }
}

// Links of a damaged chain that would loop or leave the extended partition.
TEST(PartitionTable, ChainLinksBackwardsOrOutsideEndIt)
{
    // The extended partition covers 1000 to 9191 and the EBR under test is at 3048. The links lead
    // to 5096 (ahead and inside), 3048 (itself), 2024 (behind) and 10000 (outside); only the first
    // is followed.
    struct Case {
        const char* name;
        uint32_t link;          // relative to the extended partition
        uint64_t expected_next;
    } cases[] = {
        {"forward", 4096, 1000 + 4096},
        {"to itself", 2048, 0},
        {"backwards", 1024, 0},
        {"past the end", 9000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MbrTable ebr{};
        ebr.signature_ok = true;
        ebr.entries[0] = MbrEntry{0, 0x83, {}, {}, 63, 100};
        ebr.entries[1] = MbrEntry{0, 0x05, {}, {}, c.link, 200};
        EbrStep step = ebr_step(ebr, 1000 + 2048, 1000, 8192);
        EXPECT_TRUE(step.has_logical);
        // 3048 + 63 = 3111 in every case: a bad link ends the chain but does not cost the logical
        // partition beside it.
        EXPECT_EQ(step.logical.first, 1000u + 2048 + 63);
        EXPECT_EQ(step.next_ebr, c.expected_next);
    }
}

TEST(PartitionTable, GptWithItsCrcsCheckedWholeAndDamaged)
{
    REQUIRE_IMAGE_TOOLS();
    // No unique GUIDs are given, so sfdisk picks them and the dump is the only place to learn them
    // from.
    Image image = make_image(16, "printf 'label: gpt\\n"
                                 "start=2048,size=4096,type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B,name=\"EFI system\"\\n"
                                 "start=8192,size=8192,type=0FC63DAF-8483-4772-8E79-3D69D8477DE4,name=datos\\n' | "
                                 "sfdisk -q $IMG && sfdisk -d $IMG");
    ASSERT_FALSE(image.bytes.empty()) << image.dump;
    std::vector<Listed> expected = listed_partitions(image.dump);
    ASSERT_EQ(expected.size(), 2u) << image.dump;
    EXPECT_TRUE(is_protective(decode_mbr({image.sector(0), 512})));

    // Each damaged byte lies under one CRC only. Byte 60 of the header is inside the disk GUID, so
    // the LBAs and counts checked below still decode; byte 60 of the second entry is inside its
    // name.
    struct Case {
        const char* name;
        size_t flipped;         // byte of the image inverted; 0 none
        bool header_ok, entries_ok;
    } cases[] = {
        {"whole", 0, true, true},
        {"header damaged", 512 + 60, false, true},
        {"entries damaged", 1024 + 128 + 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not carry over into the next.
        std::vector<uint8_t> disk = image.bytes;
        if (c.flipped) disk[c.flipped] ^= 0xFF;
        GptHeader h = decode_gpt_header({disk.data() + 512, 512});
        ASSERT_TRUE(h.signature_ok);
        EXPECT_EQ(h.header_crc_ok, c.header_ok);
        EXPECT_EQ(h.my_lba, 1u);
        EXPECT_EQ(h.alternate_lba, disk.size() / 512 - 1);
        EXPECT_EQ(h.entries_lba, 2u);
        // Checked before the span below is built with this length: 16384 bytes, sectors 2 to 33.
        ASSERT_EQ(gpt_entries_bytes(h), 128u * 128u);
        std::span<const uint8_t> array(disk.data() + 1024, gpt_entries_bytes(h));
        EXPECT_EQ(gpt_entries_crc_ok(h, array), c.entries_ok);
        // The damaged entry no longer holds the name it was given.
        if (c.flipped == 1024 + 128 + 60) continue;
        for (size_t i = 0; i < expected.size(); ++i) {
            GptEntry e = decode_gpt_entry(array.subspan(i * 128, 128));
            EXPECT_EQ(e.first_lba, expected[i].start);
            // The last sector is inclusive: 2048 + 4096 - 1 = 6143.
            EXPECT_EQ(e.last_lba, expected[i].start + expected[i].size - 1);
            EXPECT_EQ(guid_text(e.type), expected[i].type);
            EXPECT_EQ(guid_text(e.unique), expected[i].uuid);
            EXPECT_EQ(e.name, expected[i].name);
        }
        EXPECT_TRUE(is_unused(decode_gpt_entry(array.subspan(2 * 128, 128))));
    }
    GptEntry efi = decode_gpt_entry({image.bytes.data() + 1024, 128});
    EXPECT_STREQ(gpt_type_name(efi.type), "Sistema EFI");
}

// A header that says it is larger than its sector, or smaller than its
// fields, has no CRC that could be right.
TEST(PartitionTable, GptHeaderSizeOutsideItsSectorIsDamage)
{
    // 91 is one byte short of the header's fields and 513 one past the sector. Size 0 matters
    // because the CRC-32 of no bytes is 0, which would equal the zeroed CRC field here.
    for (uint32_t size : {0u, 91u, 513u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        uint8_t sector[512] = {};
        std::memcpy(sector, "EFI PART", 8);
        put32(sector + 12, size);
        EXPECT_FALSE(decode_gpt_header({sector, 512}).header_crc_ok);
    }
    GptHeader h{};
    h.entry_count = 1u << 30;
    h.entry_size = 128;
    EXPECT_EQ(gpt_entries_bytes(h), 0u) << "an array of 128 GiB is not read";
    h.entry_count = 4;
    // Four entries of 100 bytes are a small array, so it is the entry size that is refused here,
    // not the total.
    h.entry_size = 100;
    EXPECT_EQ(gpt_entries_bytes(h), 0u);
}

}
