// The boot image's settings: its stick is never offered, and the account
// of the run says what was wiped and where the reports are.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "linux/disk_fixture.h"
#include "platform/linux/process/boot_image.h"

namespace {

// Checks how the boot settings in the environment change which disks are offered and what is
// reported, and how the run's closing line is worded. boot_settings_read takes the variables into
// state that later calls use, so it has to follow a setenv before the disks are opened. The disk
// tests build a small /sys/block and /dev out of folders and image files, let open_discovered
// search them, then compare the offered paths, the report and the counts. The summary test needs
// no disks and passes its wipe results directly.
constexpr const char* mark = "0b6f3c1e-8d2a-4f57-9a41-52c7d0e9b3aa";

class BootImage : public LinuxDisks {
protected:
    // The settings outlive the variables, so they are read again once the signature is unset;
    // otherwise the next test would still run as if on the image.
    void TearDown() override
    {
        unsetenv("VELQOR_BOOT_SIGNATURE");
        std::string ignored;
        boot_settings_read(ignored);
        LinuxDisks::TearDown();
    }
};

// A /sys/block and /dev of our own: sda carries the mark in sector 16 and
// looks like any disk besides; sdb carries it in a sector past the search;
// sdc carries another build's. A stick of any build is left out, on the
// image and off it.
TEST_F(BootImage, TheDiskCarryingTheMarkIsNeverOffered)
{
    std::string sys = dir / "sys-block", dev = dir / "dev";
    std::filesystem::create_directory(sys);
    std::filesystem::create_directory(dev);
    auto with_mark = [&](const std::string& name, uint64_t sector, const std::string& signature) {
        std::filesystem::create_directory(sys + "/" + name);
        std::string path = make_image(dir, "dev/" + name, 4096 * 512);
        std::vector<uint8_t> data = read_file(path);
        std::string text = signature_sector_text(signature);
        std::copy(text.begin(), text.end(), data.begin() + long(sector * 512));
        write_file(path, data);
    };
    with_mark("sda", 16, mark);
    // Sectors count from 0, so this is the first one outside the search and sdb stays an ordinary
    // disk.
    with_mark("sdb", signature_search_sectors, mark);
    with_mark("sdc", 16, "11111111-2222-3333-4444-555555555555");

    // The pass without a signature has to come first, because the variable stays set until
    // TearDown.
    for (bool set : {false, true}) {
        if (set) setenv("VELQOR_BOOT_SIGNATURE", mark, 1);
        std::string error;
        ASSERT_TRUE(boot_settings_read(error)) << error;
        open_disks(make_image(dir, "first.img", 4096 * 512));   // a fresh report
        linux_disks_close();
        open_discovered(sys, dev);
        std::vector<std::string> offered;
        for (int i = 0; i < linux_disk_count(); ++i) offered.push_back(linux_disk(i).path);
        const std::string any = ": a Velqor boot stick: never written\n";
        EXPECT_EQ(offered, (std::vector<std::string>{dev + "/sdb"}));
        // sda's line turns Spanish once its mark is the image's own, while sdc's line is the same
        // in both passes. The brackets are needed because + binds tighter than ?:.
        EXPECT_EQ(linux_disks_report(),
                  (set ? "velqor: " + dev + "/sda no se ofrece: es la memoria USB de arranque.\n"
                       : "velqor: left out " + dev + "/sda" + any) +
                      "velqor: left out " + dev + "/sdc" + any);
        // Sticks are kept out of the left-out count. The marked count takes only disks with this
        // image's own signature: sda when it is set, not sdc.
        EXPECT_EQ(linux_disks_left_out(), 0);
        EXPECT_EQ(linux_disks_marked(), set ? 1 : 0);
        EXPECT_EQ(linux_disks_seen(), "Discos vistos: " + dev + (set ? "/sda (memoria USB), " : "/sda (otra memoria USB de Velqor), ") +
                                          dev + "/sdb (80h), " + dev + "/sdc (otra memoria USB de Velqor).");
        linux_disks_close();
    }
}

// Two disks carry the mark: the one the first process names is the stick
// the machine started from, the other a copy of it, and neither is offered.
TEST_F(BootImage, ACopyOfTheStickIsNamedAsAnother)
{
    std::string sys = dir / "sys-block", dev = dir / "dev";
    std::filesystem::create_directory(sys);
    std::filesystem::create_directory(dev);
    for (const char* name : {"sda", "sdb", "sdc"}) {
        std::filesystem::create_directory(sys + "/" + name);
        std::string path = make_image(dir, std::string("dev/") + name, 4096 * 512);
        // sdc gets no mark, so one disk remains to be offered.
        if (std::string(name) == "sdc") continue;
        std::vector<uint8_t> data = read_file(path);
        std::string text = signature_sector_text(mark);
        std::copy(text.begin(), text.end(), data.begin() + 16 * 512);
        write_file(path, data);
    }
    setenv("VELQOR_BOOT_SIGNATURE", mark, 1);
    setenv("VELQOR_BOOT_STICK", (dev + "/sdb").c_str(), 1);
    std::string error;
    ASSERT_TRUE(boot_settings_read(error)) << error;
    // The settings already hold the stick's path, and TearDown does not clear this variable, so it
    // is unset here before it can reach another test.
    unsetenv("VELQOR_BOOT_STICK");
    open_disks(make_image(dir, "first.img", 4096 * 512));
    linux_disks_close();
    open_discovered(sys, dev);
    ASSERT_EQ(linux_disk_count(), 1);
    EXPECT_EQ(linux_disk(0).path, dev + "/sdc");
    EXPECT_EQ(linux_disks_report(), "velqor: " + dev + "/sda no se ofrece: es otra memoria USB de Velqor.\n"
                                    "velqor: " + dev + "/sdb no se ofrece: es la memoria USB de arranque.\n");
    EXPECT_EQ(linux_disks_marked(), 2);
    linux_disks_close();
}

TEST_F(BootImage, SettingsThatAreNotUnderstoodAreRefused)
{
    struct Case {
        const char* name;
        const char* value;
        bool good;
    } cases[] = {
        {"VELQOR_BOOT_MEDIUM", "stick", true},      {"VELQOR_BOOT_MEDIUM", "read-only", true},
        {"VELQOR_BOOT_MEDIUM", "none", true},       {"VELQOR_BOOT_MEDIUM", "cd", false},
        {"VELQOR_BOOT_MEDIUM", "no-fat", true},
        {"VELQOR_BOOT_SIGNATURE", mark, true},      {"VELQOR_BOOT_SIGNATURE", "", false},
        {"VELQOR_BOOT_SIGNATURE", "short", false},  {"VELQOR_BOOT_SIGNATURE", "0b6f3c1e 8d2a 4f57 9a41", false},
    };
    // Each case sets one variable by itself: an accepted value of either name is enough to make
    // boot_image() true, and a refused one leaves it false with an error text.
    for (const Case& c : cases) {
        setenv(c.name, c.value, 1);
        std::string error;
        EXPECT_EQ(boot_settings_read(error), c.good) << c.name << "=" << c.value;
        EXPECT_EQ(error.empty(), c.good) << error;
        EXPECT_EQ(boot_image(), c.good) << c.name << "=" << c.value;
        unsetenv(c.name);
    }
}

TEST(BootSummary, WhatWasWipedAndWhereTheReportsAre)
{
    // An end gives the drive number, whether its wipe finished, whether everything was saved and,
    // if set, that the report alone was. A drive wiped twice is named once, as 80h in the third
    // case. With 80h saved, 81h holding only its report and 82h unfinished and unsaved, the
    // reports count 2 of 3 and 81h is listed without a certificate. kept needs the stick, at least
    // one end and full saving for all of them; an unfinished wipe does not prevent it.
    struct Case {
        SaveMedium medium;
        std::vector<WipeEnd> ends;
        const char* line;
        bool kept;
    } cases[] = {
        {save_on_stick, {}, "Ningún disco borrado.", false},
        {save_on_stick, {{0x80, true, true}}, "Disco borrado: 80h. Informes guardados en la memoria USB.", true},
        {save_on_stick, {{0x80, true, true}, {0x81, true, true}, {0x80, true, true}},
         "Discos borrados: 80h, 81h. Informes guardados en la memoria USB.", true},
        {save_on_stick, {{0x80, true, true}, {0x81, true, false}},
         "Discos borrados: 80h, 81h. Informes guardados: 1 de 2.", false},
        {save_on_stick, {{0x80, true, false}}, "Disco borrado: 80h. Ningún informe guardado.", false},
        // The save box said the report was kept and the certificate not.
        {save_on_stick, {{0x80, true, false, true}},
         "Disco borrado: 80h. Informes guardados en la memoria USB. Sin certificado: 80h.", false},
        {save_on_stick, {{0x80, true, true}, {0x81, true, false, true}, {0x82, false, false}},
         "Discos borrados: 80h, 81h. Sin terminar: 82h. Informes guardados: 2 de 3. Sin certificado: 81h.", false},
        {save_on_stick, {{0x80, false, true}}, "Ningún disco borrado. Sin terminar: 80h. Informes guardados en la memoria USB.",
         true},
        {save_read_only, {{0x80, true, false}}, "Disco borrado: 80h. Nada guardado: memoria USB protegida.", false},
        {save_nowhere, {{0x80, true, false}}, "Disco borrado: 80h. Nada guardado: sin memoria USB.", false},
        {save_no_fat, {{0x80, true, false}}, "Disco borrado: 80h. Nada guardado: memoria USB sin partición FAT.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_summary(c.medium, c.ends), c.line);
        EXPECT_EQ(all_kept_on_stick(c.medium, c.ends), c.kept) << c.line;
    }
}

}
