// A Velqor boot stick of any build is never a write target: named in
// VELQOR_DISKS, as a tool's target, or by the editor's first write; read
// it may be. Whether the program runs on the image does not matter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "linux/disk_fixture.h"
#include "platform/disk_hold.h"
#include "platform/linux/process/boot_image.h"

namespace {

constexpr const char* refusal = "a Velqor boot stick: never written";

// A disk of 4096 sectors with `text` at the start of sector `sector`.
std::string marked(const ScratchDir& dir, const std::string& name, uint64_t sector, const std::string& text)
{
    std::string path = make_image(dir, name, 4096 * 512);
    std::vector<uint8_t> data = read_file(path);
    std::copy(text.begin(), text.end(), data.begin() + long(sector * 512));
    write_file(path, data);
    return path;
}

TEST(BootStick, TheMarkOfAnyBuildIsKnown)
{
    const std::string sig = "11111111-2222-3333-4444-555555555555";
    struct Case {
        const char* name;
        uint64_t sector;
        std::string text;
        bool stick;
    } cases[] = {
        {"another build's mark", 16, signature_sector_text(sig), true},
        {"in the last sector searched", signature_search_sectors - 1, signature_sector_text(sig), true},
        {"past the search", signature_search_sectors, signature_sector_text(sig), false},
        {"shortest signature", 0, signature_sector_text("abcdefghijklmnop"), true},
        {"signature too short", 0, signature_sector_text("abcdefghijklmno"), false},
        {"signature too long", 0, signature_sector_text(std::string(65, 'a')), false},
        {"no line end", 16, "VELQOR BOOT IMAGE " + sig, false},
        {"not at a sector's start", 16, " " + signature_sector_text(sig), false},
        {"a character signatures do not have", 16, "VELQOR BOOT IMAGE " + sig + "_x\n", false},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string path = marked(dir, "disk.img", c.sector, c.text);
        EXPECT_EQ(disk_carries_any_signature(path), c.stick) << c.name;
    }
}

class BootStickDisks : public LinuxDisks {
protected:
    std::string stick;
    void SetUp() override
    {
        LinuxDisks::SetUp();
        // Off the image: no signature of its own is known.
        unsetenv("VELQOR_BOOT_SIGNATURE");
        std::string ignored;
        boot_settings_read(ignored);
        stick = marked(dir, "stick.img", 16, signature_sector_text("0b6f3c1e-8d2a-4f57-9a41-52c7d0e9b3aa"));
    }
};

TEST_F(BootStickDisks, NamedInTheDiskListItEndsTheStart)
{
    std::vector<uint8_t> before = read_file(stick);
    std::string error;
    EXPECT_NE(open_disks(make_image(dir, "other.img", 4096 * 512) + ":" + stick, error), 0);
    EXPECT_EQ(error, "velqor: VELQOR_DISKS entry " + stick + ": " + refusal);
    EXPECT_EQ(read_file(stick), before);
}

TEST_F(BootStickDisks, ReadButNeverHeldByTheTools)
{
    std::string why;
    EXPECT_EQ(linux_disk_add(stick, true, why), -1);
    EXPECT_EQ(why, refusal);
    // The verifier and the copier's source read it.
    EXPECT_EQ(linux_disk_add(stick, false, why), 0) << why;
}

TEST_F(BootStickDisks, TheEditorViewsItButItsWriteIsRefused)
{
    std::string error;
    ASSERT_EQ(linux_disks_open_viewing(error, stick.c_str()), 0) << error;
    std::string why;
    EXPECT_EQ(disk_take_hold(0x80, why), 0x03);
    EXPECT_EQ(why, refusal);
    EXPECT_TRUE(disk_viewing_only(0x80));
}

}
