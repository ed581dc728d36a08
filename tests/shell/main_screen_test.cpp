// The disk list, the parameter panel and their keys and clicks.
#include <gtest/gtest.h>

#include "support/program_state.h"
#include "ui/screen.h"

namespace {

// Fixture for the panel and list tests. It writes drive_table itself, so each test knows the
// geometry shown. The mouse starts absent; the click tests set mouse_absent to 0.
struct MainScreen : ::testing::Test {
    void SetUp() override
    {
        reset_program_state();
        give_transfer_buffer();
        session.mouse_absent = -1;
    }

    // Cylinders are total / 255 / 63 in whole numbers: 10000000 gives 622. The cast to int16_t
    // holds up to 32767 cylinders, so keep totals below about 526 million sectors. A factor of 4
    // means sectors of 2048 bytes.
    void disks(int count, uint64_t total = 10000000, int16_t factor = 1)
    {
        session.drive_count = int16_t(count);
        for (int i = 0; i < count; ++i) {
            sim_add_disk(total, uint16_t(512 * factor)).keep_data = false;
            drive_table[i] = DriveSummary{int16_t(total / 255 / 63), 255, 63, total, factor};
        }
    }

    // Model, serial and firmware as the panel shows them, blanks included.
    std::string model() { return sim_text(48, 7, 28); }
    // The model, serial and firmware fields are 28, 20 and 15 cells wide and all end at column 75.
    // Values sit against that edge, so the tests expect the leading blanks too.
    std::string serial() { return sim_text(56, 8, 20); }
    std::string firmware() { return sim_text(61, 9, 15); }
};

// Packs two characters into each word, the first in the high byte: "WD" becomes 0x5744. Text is
// padded with blanks, or cut, to words * 2 characters.
void put_ata_text(uint16_t* block, int first_word, const std::string& text, int words)
{
    std::string padded = text;
    padded.resize(size_t(words * 2), ' ');
    for (int w = 0; w < words; ++w)
        block[first_word + w] = uint16_t(uint8_t(padded[size_t(2 * w)]) << 8 | uint8_t(padded[size_t(2 * w + 1)]));
}

TEST_F(MainScreen, ListWindowLayout)
{
    disks(2);
    draw_main_screen();
    EXPECT_EQ(sim_text(5, 5, 28), "Seleccione el disco a borrar");
    EXPECT_EQ(sim_attr(5, 5), 0x1E);
    EXPECT_EQ(sim_attr(32, 5), 0x1E);
    for (int row = 6; row <= 15; ++row) {
        EXPECT_EQ(sim_text(5, row, 1), "║");
        EXPECT_EQ(sim_text(32, row, 1), "║");
    }
    // The 26 bars are added one by one because "═" takes several bytes in UTF-8 and cannot be
    // repeated as a single char. With the corners they fill columns 5 to 32.
    EXPECT_EQ(sim_text(5, 16, 28), "╚" + std::string() + [] { std::string s; for (int i = 0; i < 26; ++i) s += "═"; return s; }() + "╝");
    EXPECT_EQ(sim_attr(32, 16), 0x7F);
    EXPECT_EQ(sim_text(7, 7, 21), " Disco Rígido 1 (80h)");
    EXPECT_EQ(sim_text(7, 8, 21), " Disco Rígido 2 (81h)");
    // highlight bar: 23 cells of red text on the first row
    EXPECT_EQ(sim_attr(7, 7), 0x74);
    EXPECT_EQ(sim_attr(29, 7), 0x74);
    EXPECT_EQ(sim_attr(30, 7), 0x7F);
    EXPECT_EQ(sim_attr(7, 8), 0x7F);
    // Hit boxes count from 0 while sim_text counts from 1, so left 6 and row 6 are column 7, row
    // 7. The right edge is exclusive. List entries start at index 3.
    EXPECT_EQ(hit_boxes[3].left, 6);
    EXPECT_EQ(hit_boxes[3].row, 6);
    EXPECT_EQ(hit_boxes[3].right, 28);
}

// The page is first filled with 0x3F, so any cell the drawing leaves alone keeps that colour. Each
// shadow is one row below and two columns to the right, shifted from the window's corner: the list
// ends at column 32, row 16, so its shadow takes columns 33 and 34 from row 6 and row 17 from
// column 7.
TEST_F(MainScreen, ShadowsAreDarkened)
{
    disks(1);
    for (int row = 2; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) put_cell(col, row, ' ', 0x3F);
    draw_main_screen();
    EXPECT_EQ(sim_attr(7, 17), 0x07);
    EXPECT_EQ(sim_attr(6, 17), 0x3F);
    EXPECT_EQ(sim_attr(33, 6), 0x07);
    EXPECT_EQ(sim_attr(34, 17), 0x07);
    EXPECT_EQ(sim_attr(33, 5), 0x3F);
    EXPECT_EQ(sim_attr(35, 10), 0x3F);
    EXPECT_EQ(sim_attr(40, 18), 0x07);
    EXPECT_EQ(sim_attr(79, 18), 0x07);
    EXPECT_EQ(sim_attr(78, 6), 0x07);
    EXPECT_EQ(sim_attr(39, 18), 0x3F);
}

TEST_F(MainScreen, PanelLayout)
{
    disks(1);
    draw_main_screen();
    EXPECT_EQ(sim_text(38, 5, 40), "  Parámetros del disco seleccionado     ");
    EXPECT_EQ(sim_attr(38, 5), 0x1E);
    EXPECT_EQ(sim_text(38, 6, 1), "║");
    EXPECT_EQ(sim_text(77, 16, 1), "║");
    EXPECT_EQ(sim_text(76, 17, 2), "═╝");
    const char* labels[] = {"Modelo ", "Número de serie ", "Versión Firmware   ", "Cilindros ", "Cabeza ",
                            "Sector", "Total de Sectores", "Tamaño del Disco(GB)", "Tamaño del Sector "};
    for (int i = 0; i < 9; ++i) {
        std::string expected = labels[i];
        // The cut uses the label's size in bytes, as sim_text returns UTF-8 in which "ñ" or "ú" is
        // longer than one cell. Whatever follows the label is not compared.
        EXPECT_EQ(sim_text(40, 7 + i, 20).substr(0, expected.size()), expected);
        EXPECT_EQ(sim_attr(40, 7 + i), 0x7F);
    }
    EXPECT_EQ(sim_attr(75, 13), 0x74);
}

struct PanelCase {
    uint64_t total;
    int16_t factor;
    const char* cylinders;
    const char* total_text;
    const char* size;
    const char* sector_size;
};

// Joins the fixture with the parameter interface, so that TEST_P can call disks() and read the
// case.
class PanelValues : public MainScreen, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelValues, ShowTheGeometry)
{
    const auto& c = GetParam();
    disks(1, c.total, c.factor);
    draw_main_screen();
    // Every value field here ends at column 75, whatever its width; the expected strings carry the
    // leading blanks.
    EXPECT_EQ(sim_text(69, 10, 7), c.cylinders);
    EXPECT_EQ(sim_text(73, 11, 3), "255");
    EXPECT_EQ(sim_text(74, 12, 2), "63");
    EXPECT_EQ(sim_text(66, 13, 10), c.total_text);
    EXPECT_EQ(sim_text(70, 14, 6), c.size);
    EXPECT_EQ(sim_text(72, 15, 4), c.sector_size);
}

// Size is sectors times sector bytes in decimal gigabytes: 156301488 * 512 = 80026361856, shown as
// 80.03. In the last case the total counts 2048-byte sectors: 4194304 * 2048 gives 8.59.
INSTANTIATE_TEST_SUITE_P(Worked, PanelValues,
                         ::testing::Values(PanelCase{156301488, 1, "   9729", " 156301488", " 80.03", " 512"},
                                           PanelCase{10000000, 1, "    622", "  10000000", "  5.12", " 512"},
                                           PanelCase{4194304, 4, "    261", "   4194304", "  8.59", "2048"}));

TEST_F(MainScreen, NoIdentificationShowsNotDefined)
{
    disks(1);
    draw_main_screen();
    EXPECT_EQ(model(), std::string(15, ' ') + "(No definido)");
    EXPECT_EQ(serial(), std::string(7, ' ') + "(No definido)");
    EXPECT_EQ(firmware(), std::string(2, ' ') + "(No definido)");
}

TEST_F(MainScreen, AtaStringsAreTrimmed)
{
    disks(2);
    // The index is the ATA position and the value the disk's place in the list, so block 0 belongs
    // to the second disk. The key '2' must then select that disk before its strings appear.
    ata_position_map[0] = 1;    // the block of disk 81h
    put_ata_text(ata_identify_table[0], 27, "WDC WD800JB-00JJC", 20);
    put_ata_text(ata_identify_table[0], 10, "WD-WCAM91234567", 10);
    put_ata_text(ata_identify_table[0], 23, "05.01C05", 4);
    sim_keys({keys::letter('2')});
    draw_main_screen();
    main_screen_key();
    EXPECT_EQ(model(), std::string(11, ' ') + "WDC WD800JB-00JJC");
    EXPECT_EQ(sim_text(76, 7, 2), " ║");
    EXPECT_EQ(serial(), std::string(5, ' ') + "WD-WCAM91234567");
    EXPECT_EQ(firmware(), std::string(7, ' ') + "05.01C05");
}

TEST_F(MainScreen, ScsiStringsComeFromTheInquiry)
{
    disks(1);
    // The 48 bytes are 8 of header, 24 of vendor and product, 4 of revision and 12 of serial. Keep
    // these widths when changing the text, since memcpy takes exactly 48.
    std::string inquiry = std::string(8, '\0') + "SEAGATE ST336753LW      " + "0005" + "3HX1ABCD    ";
    std::memcpy(aspi_inquiry[0], inquiry.data(), 48);
    draw_main_screen();
    EXPECT_EQ(model(), std::string(10, ' ') + "SEAGATE ST336753LW");
    EXPECT_EQ(serial(), std::string(12, ' ') + "3HX1ABCD");
    EXPECT_EQ(firmware(), std::string(11, ' ') + "0005");
}

// A serial longer than the slot shows the slot's 12 characters.
TEST_F(MainScreen, ScsiSerialKeepsItsSlotWidth)
{
    disks(1);
    std::string inquiry = std::string(8, '\0') + "SEAGATE ST336753LW      " + "0005" + "3HX1ABCD0123";
    std::memcpy(aspi_inquiry[0], inquiry.data(), 48);
    // This serial has 20 characters, yet the panel is expected to keep to 12.
    sim.disk_unit_serials[0x80] = "3HX1ABCD0123456789QZ";
    draw_main_screen();
    EXPECT_EQ(serial(), std::string(8, ' ') + "3HX1ABCD0123");
}

// The trailing blanks go from the whole field; a zero byte inside it then
// ends what is shown, with the blank before it.
TEST_F(MainScreen, ZeroInsideAFieldEndsItAfterTheTrim)
{
    disks(1);
    // The explicit length 12 is needed: without it the string would end at the zero byte. The trim
    // leaves "AB ", the zero and "XYZ"; the zero then leaves "AB ", three cells after 17 blanks.
    std::string inquiry = std::string(8, '\0') + "SEAGATE ST336753LW      " + "0005" + std::string("AB \0XYZ     ", 12);
    std::memcpy(aspi_inquiry[0], inquiry.data(), 48);
    draw_main_screen();
    EXPECT_EQ(serial(), std::string(17, ' ') + "AB ");
}

TEST_F(MainScreen, LongModelKeepsTheBorder)
{
    disks(1);
    ata_position_map[0] = 0;
    put_ata_text(ata_identify_table[0], 27, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 20);
    draw_main_screen();
    // The 36 characters are cut to the field's first 28: the alphabet and "01".
    EXPECT_EQ(model(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01");
    EXPECT_EQ(sim_text(76, 7, 2), " ║");
}

// A model that begins with "(" is also shown as serial and firmware.
TEST_F(MainScreen, ModelInPlaceOfSerialKeepsTheBorder)
{
    disks(1);
    ata_position_map[0] = 0;
    put_ata_text(ata_identify_table[0], 27, "(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 20);
    draw_main_screen();
    // The same text is cut to each field's own width: 28, 20 and 15 characters.
    EXPECT_EQ(model(), "(ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_EQ(serial(), "(ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(firmware(), "(ABCDEFGHIJKLMN");
    for (int row = 7; row <= 9; ++row) EXPECT_EQ(sim_text(76, row, 2), " ║") << "row " << row;
}

TEST_F(MainScreen, DigitsSelectOnlyListedDisks)
{
    disks(2);
    draw_main_screen();
    // With two disks '3' is taken but changes nothing, '2' only moves the highlight, and Enter
    // answers 2, the choice.
    sim_keys({keys::letter('3'), keys::letter('2'), keys::enter});
    EXPECT_EQ(main_screen_key(), 0);
    EXPECT_EQ(list_selection, 0);
    EXPECT_EQ(main_screen_key(), 0);
    EXPECT_EQ(list_selection, 1);
    EXPECT_EQ(sim_attr(7, 8), 0x74);
    EXPECT_EQ(sim_attr(7, 7), 0x7F);
    EXPECT_EQ(main_screen_key(), 2);
    EXPECT_EQ(list_selection, 1);
}

TEST_F(MainScreen, ArrowsWrapAround)
{
    disks(3);
    draw_main_screen();
    struct Step {
        // Each step starts from the selection the one before left, so their order matters. Left
        // and right act as up and down.
        uint16_t key;
        int16_t selection;
    } steps[] = {{keys::up, 2}, {keys::down, 0}, {keys::right, 1}, {keys::left, 0}, {keys::left, 2}, {keys::down, 0}};
    for (const auto& s : steps) {
        sim_key(s.key);
        EXPECT_EQ(main_screen_key(), 0);
        EXPECT_EQ(list_selection, s.selection);
        EXPECT_EQ(highlight_entry, 3 + s.selection);
    }
}

// F8 erases by the disk's firmware where the program offers it (velqor);
// elsewhere (the verifier, the copier) it is a key like any other.
TEST_F(MainScreen, F8OnlyWhereOffered)
{
    // The scan code is in the high byte and the low byte is zero, as for keys without a character.
    constexpr uint16_t f8 = 0x4200;
    struct Case {
        bool offered;
        int disks;
        MainScreenResult answer;
    } cases[] = {{true, 2, main_screen_firmware}, {false, 2, main_screen_stays}, {true, 0, main_screen_stays}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offered " << c.offered << " disks " << c.disks);
        disks(c.disks);
        draw_main_screen();
        sim_key(f8);
        EXPECT_EQ(main_screen_key(c.offered), c.answer);
    }
}

TEST_F(MainScreen, EscAndCtrlCLeave)
{
    disks(2);
    for (uint16_t key : {keys::esc, keys::ctrl_c}) {
        list_selection = 0;
        sim_key(key);
        EXPECT_EQ(run_main_screen(), 1);
    }
}

TEST_F(MainScreen, ClickMovesWithoutChoosing)
{
    disks(2);
    session.mouse_absent = 0;
    // left button down over the second row (0-based row 7, column 10), then up
    sim_mouse(10 * 8, 7 * 8, 1, 4);
    sim_mouse(10 * 8, 7 * 8, 0, 1);
    sim_idle(20);
    sim_key(keys::enter);
    EXPECT_EQ(run_main_screen(), 2);
    EXPECT_EQ(list_selection, 1);
}

TEST_F(MainScreen, ClickBesideTheRowMisses)
{
    disks(2);
    session.mouse_absent = 0;
    sim_mouse(28 * 8, 7 * 8, 1, 4);   // column 28 is one past the box
    sim_mouse(28 * 8, 7 * 8, 0, 1);
    sim_idle(20);
    sim_key(keys::enter);
    EXPECT_EQ(run_main_screen(), 2);
    EXPECT_EQ(list_selection, 0);
}

TEST_F(MainScreen, EightDisks)
{
    disks(8);
    list_selection = 7;
    draw_main_screen();
    EXPECT_EQ(sim_text(7, 14, 21), " Disco Rígido 8 (87h)");
    // The eighth disk has entry 3 + 7 = 10, on screen row 14, which is 13 counted from 0.
    EXPECT_EQ(hit_boxes[10].row, 13);
    EXPECT_EQ(sim_attr(7, 14), 0x74);
}

TEST_F(MainScreen, NoDiskOffersNothingToChoose)
{
    disks(0);
    draw_main_screen();
    EXPECT_EQ(sim_text(7, 7, 21), std::string(21, ' '));
    EXPECT_EQ(sim_text(48, 7, 28), std::string(28, ' '));
    // With no disk, Enter, Down and '1' must all be passed over. Had Enter chosen, the run would
    // end with 2 instead of the 1 that Esc gives.
    sim_keys({keys::enter, keys::down, keys::letter('1'), keys::esc});
    EXPECT_EQ(run_main_screen(), 1);
    EXPECT_EQ(sim_attr(1, 1), 0x07) << "no highlight painted outside the list";
}

}
