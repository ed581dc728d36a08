// The parameter panel of disks of many terabytes: true counts, wider than
// their fields, still inside the panel and on their own rows.
#include <gtest/gtest.h>

#include "family/main_screen.h"
#include "support/program_state.h"

namespace {

struct LargeDiskPanel : ::testing::Test {
    void SetUp() override
    {
        reset_program_state();
        give_transfer_buffer();
        session.mouse_absent = -1;
    }

    // Disks as the start-up survey finds them.
    void disks(std::initializer_list<uint64_t> totals)
    {
        for (uint64_t total : totals) {
            SimDisk& d = sim_add_disk(total);
            d.keep_data = false;
            d.bios_heads = 255;
            d.bios_sectors = 63;
        }
        session.drive_count = int16_t(totals.size());
        DriveRecord scratch{};
        for (int i = 0; i < session.drive_count; ++i) {
            probe_drive(scratch, i);
            drive_table[i] = DriveSummary{int64_t(scratch.cylinders), scratch.heads, scratch.sectors_per_track,
                                          record_total_sectors(scratch), scratch.sector_factor};
        }
    }

    // Columns 38 to 79 of the panel's rows and its shadow, text and colours.
    static std::string panel()
    {
        std::string out;
        for (int row = 5; row <= 18; ++row) {
            out += sim_text(38, row, 42) + "|";
            for (int x = 38; x <= 79; ++x) out += char('A' + (sim_attr(x, row) & 0x0F)) + std::string(1, char('A' + (sim_attr(x, row) >> 4)));
            out += "\n";
        }
        return out;
    }
};

TEST_F(LargeDiskPanel, WideValuesEndAtTheirColumnAndKeepTheBorder)
{
    struct Case {
        uint64_t total;
        const char* cylinders;      // columns 50 to 77 of row 10
        const char* total_text;     // columns 58 to 77 of row 13
        const char* size;           // columns 61 to 77 of row 14
    };
    for (const Case& c : {
             // what fits its field stays where it always was
             Case{1052819775, "                     65535 ║", "        1052819775 ║", "         539.04 ║"},
             // 1,000 GiB
             Case{2097152000, "                    130541 ║", "        2097152000 ║", "        1073.74 ║"},
             // 2^40 sectors: a total of 13 digits, a size of 9 characters
             Case{uint64_t(1) << 40, "                  68441433 ║", "     1099511627776 ║", "      562949.95 ║"},
             // 2^54 sectors, the most a Linux block device can hold
             Case{uint64_t(1) << 54, "             1121344445034 ║", " 18014398509481984 ║", "  9223372036.85 ║"},
         }) {
        SCOPED_TRACE(c.total);
        SetUp();
        disks({c.total});
        draw_main_screen();
        EXPECT_EQ(sim_text(50, 10, 28), c.cylinders);
        EXPECT_EQ(sim_text(58, 13, 20), c.total_text);
        EXPECT_EQ(sim_text(61, 14, 17), c.size);
        // Each value in red from where it starts (its field's column, or
        // further left when wider) to column 75; grey before and after it.
        struct Row {
            int row, leftmost, field;
            const char* text;
        };
        for (Row r : {Row{10, 50, 69, c.cylinders}, Row{13, 58, 66, c.total_text}, Row{14, 61, 70, c.size}}) {
            std::string text = r.text;
            int digits = int(text.size() - text.find_first_not_of(' ')) - int(std::string(" ║").size());
            int start = std::min(r.field, 76 - digits);
            for (int x = r.leftmost; x <= 77; ++x)
                EXPECT_EQ(sim_attr(x, r.row), x >= start && x <= 75 ? 0x74 : 0x7F) << x << ", " << r.row;
        }
        EXPECT_EQ(sim_text(40, 13, 18), "Total de Sectores ");
        EXPECT_EQ(sim_text(40, 14, 21), "Tamaño del Disco(GB) ");
        EXPECT_EQ(sim_text(73, 11, 5), "255 ║");
        EXPECT_EQ(sim_text(74, 12, 4), "63 ║");
        EXPECT_EQ(sim_text(72, 15, 6), " 512 ║");
        EXPECT_EQ(sim_text(76, 17, 2), "═╝");
    }
}

// From a disk of many terabytes to a small one: the panel reads exactly as
// if the small disk had been shown first.
TEST_F(LargeDiskPanel, ASmallerDiskAfterALargeOneLeavesNothingBehind)
{
    disks({10000000, 10000000});
    list_selection = 1;
    draw_main_screen();
    std::string small = panel();

    SetUp();
    disks({uint64_t(1) << 54, 10000000});
    draw_main_screen();
    sim_key(keys::down);
    EXPECT_EQ(main_screen_key(), 0);
    EXPECT_EQ(panel(), small);
}

}
