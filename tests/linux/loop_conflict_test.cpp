// Which disks lie under a loop device, and the escaping of outside text in
// the lines that name them.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include "platform/linux/disks/loop_backing.h"
#include "platform/linux/process/printable.h"

namespace {

TEST(LoopConflict, RefusesWhatLiesUnderALoopDevice)
{
    // loop0 and loop1 over one file (loop1 at an offset: still that file),
    // loop2 over another, loop3 over the block device loop2, loop4 over a
    // file of the same inode number on another file system.
    const uint64_t fs = makedev(254, 0), other_fs = makedev(254, 1), devtmpfs = 9;
    std::vector<LoopBacking> loops = {
        {"/dev/loop0", makedev(7, 0), fs, 100, 0},
        {"/dev/loop1", makedev(7, 1), fs, 100, 0},
        {"/dev/loop2", makedev(7, 2), fs, 200, 0},
        {"/dev/loop3", makedev(7, 3), devtmpfs, 88, makedev(7, 2)},
        {"/dev/loop4", makedev(7, 4), other_fs, 300, 0},
    };
    struct Case {
        const char* what;
        FileIdentity disk;
        std::string why;    // empty: allowed
    } cases[] = {
        {"file of loop0 and loop1", {false, fs, 100, 0}, "backs loop device /dev/loop0"},
        {"file of loop4", {false, other_fs, 300, 0}, "backs loop device /dev/loop4"},
        {"same inode, other file system", {false, makedev(254, 2), 100, 0}, ""},
        {"file of no loop", {false, fs, 101, 0}, ""},
        {"loop0, its file shared", {true, devtmpfs, 50, makedev(7, 0)},
         "its backing file also backs loop device /dev/loop1"},
        {"loop1, its file shared", {true, devtmpfs, 51, makedev(7, 1)},
         "its backing file also backs loop device /dev/loop0"},
        {"loop2 under loop3, another node", {true, makedev(0, 5), 7, makedev(7, 2)}, "backs loop device /dev/loop3"},
        {"loop2's node itself", {true, devtmpfs, 88, makedev(7, 2)}, "backs loop device /dev/loop3"},
        {"loop3, alone over loop2", {true, devtmpfs, 53, makedev(7, 3)}, ""},
        {"loop4, alone over its file", {true, devtmpfs, 54, makedev(7, 4)}, ""},
        {"a disk", {true, devtmpfs, 60, makedev(8, 16)}, ""},
    };
    for (const Case& c : cases) {
        std::string why = loop_conflict(loops, c.disk);
        if (c.why.empty())
            EXPECT_EQ(why, "") << c.what;
        else
            EXPECT_TRUE(why.starts_with(c.why)) << c.what << ": " << why;
    }
    EXPECT_EQ(loop_conflict({}, FileIdentity{false, fs, 100, 0}), "");
}

TEST(LoopConflict, DeviceNumbersOfSysBlock)
{
    struct Case {
        const char* text;
        bool ok;
        uint64_t device;
    } cases[] = {
        {"7:3\n", true, makedev(7, 3)},
        {"259:1048575", true, makedev(259, 1048575)},
        {"7:", false, 0},
        {":3", false, 0},
        {"7 3", false, 0},
        {"-7:3", false, 0},
        {"7:3x", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t device = 0;
        EXPECT_EQ(parse_device_number(c.text, device), c.ok) << c.text;
        EXPECT_EQ(device, c.ok ? c.device : 0) << c.text;
    }
}

TEST(Printable, EscapesWhatCouldActOnTheTerminal)
{
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"/dev/sdb", "/dev/sdb"},
        {"/tmp/a b.img", "/tmp/a b.img"},
        {"/tmp/año/ß€𝄞.img", "/tmp/año/ß€𝄞.img"},                // printable UTF-8 stays
        {"/tmp/\x1b[2J\x1b[H.img", "/tmp/\\x1b[2J\\x1b[H.img"},
        {"a\nvelqor: forged", "a\\nvelqor: forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
        {"C:\\VELQOR", "C:\\\\VELQOR"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},                       // C1 CSI in UTF-8
        {"\x9b" "2J", "\\x9b2J"},                                // C1 CSI as a byte
        {"\xe9t\xe9", "\\xe9t\\xe9"},                            // Latin-1, not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                              // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                     // a surrogate
        {"\xe2\x82", "\\xe2\\x82"},                              // cut short
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

}
