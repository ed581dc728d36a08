// Cells, colours, hot keys, hit boxes, the focus highlight, the save stack
// and the console.
#include "ui_fixture.h"

namespace {

struct AttributeCase {
    uint8_t before;
    uint8_t after;
};

class Darken : public UiTest, public ::testing::WithParamInterface<AttributeCase> {};

// The result is the old attribute and 0x87: 0x9E becomes 0x86, keeping the blink bit and the low
// three foreground bits while the background and the intensity go.
TEST_P(Darken, KeepsBlinkAndLowForeground)
{
    put_cell(5, 5, 'x', GetParam().before);
    darken_cell(5, 5);
    EXPECT_EQ(sim_attr(5, 5), GetParam().after);
    EXPECT_EQ(sim_text(5, 5, 1), "x");
}

INSTANTIATE_TEST_SUITE_P(Values, Darken,
                         ::testing::Values(AttributeCase{0x7F, 0x07}, AttributeCase{0x3F, 0x07},
                                           AttributeCase{0x9E, 0x86}, AttributeCase{0x70, 0x00}));

struct RecolorCase {
    RecolorMode mode;
    int count;
    uint8_t value;
    uint8_t before, after;
};

class Recolor : public UiTest, public ::testing::WithParamInterface<RecolorCase> {};

TEST_P(Recolor, ChangesOnlyTheCountedCells)
{
    const auto& c = GetParam();
    // One cell before the target is painted too, so a recolouring that starts a column early is
    // noticed.
    for (int column = 10; column <= 14; ++column) put_cell(column, 3, 'k', c.before);
    recolor_cells(c.mode, 11, 3, c.count, c.value);
    EXPECT_EQ(sim_attr(10, 3), c.before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sim_attr(11 + i, 3), i < c.count ? c.after : c.before) << i;
    EXPECT_EQ(sim_text(10, 3, 5), "kkkkk");
}

// The foreground mode replaces the low digit and the background mode the high one: 0x7F with 4
// becomes 0x74, and with 3 becomes 0x3F. A count of 0 must leave even the first cell alone.
INSTANTIATE_TEST_SUITE_P(
    Values, Recolor,
    ::testing::Values(RecolorCase{recolor_foreground, 0, 4, 0x7F, 0x7F}, RecolorCase{recolor_foreground, 3, 4, 0x7F, 0x74},
                      RecolorCase{recolor_background, 2, 3, 0x7F, 0x3F}, RecolorCase{recolor_background, 1, 0, 0x3F, 0x0F},
                      // a full attribute with the cell's own background just sets the foreground
                      RecolorCase{recolor_foreground, 1, 0x74, 0x7F, 0x74}));

TEST(HotKeys, FindHotKey)
{
    EXPECT_EQ(find_hot_key("oc", 'c'), 1);
    EXPECT_EQ(find_hot_key("oc", 'o'), 0);
    EXPECT_EQ(find_hot_key("oc", 'x'), -1);
    // The terminating zero of the string must not count as a match, as it would with strchr; a key
    // without a letter would otherwise press a button that does not exist.
    EXPECT_EQ(find_hot_key("oc", 0), -1);
    EXPECT_EQ(find_hot_key("ocuzansd", 'a'), 4);
    EXPECT_EQ(find_hot_key("", 'o'), -1);
}

TEST(HotKeys, ScanCodeLetter)
{
    EXPECT_EQ(scan_code_letter(0x1E), 'a');
    EXPECT_EQ(scan_code_letter(0x2C), 'z');
    EXPECT_EQ(scan_code_letter(0x18), 'o');
    EXPECT_EQ(scan_code_letter(0x2E), 'c');
    // The brace is the character after z, so it serves as the answer for keys that are not letters
    // and matches none of the hot letters.
    EXPECT_EQ(scan_code_letter(0x3B), '{');     // F1
    EXPECT_EQ(scan_code_letter(0x48), '{');     // Up
    // An Alt key has its scan code in the high byte, so shifting by 8 and translating back has to
    // return the same letter for the whole alphabet.
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(scan_code_letter(uint8_t(keys::alt(c) >> 8)), c);
}

struct HitCase {
    int x, y;
    bool hit;
};

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, Edges)
{
    // Here a cell is 8 units wide and 16 high. The left edge is inside and the right one outside:
    // x from 336 to 439 and y from 208 to 223 hit, while 335, 440, 207 and 224 miss.
    const HitBox box{42, 13, 55};
    EXPECT_EQ(hit_test(box, GetParam().x, GetParam().y), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(Box42To55Row13, HitTest,
                         ::testing::Values(HitCase{42 * 8, 13 * 16, true}, HitCase{42 * 8 - 1, 13 * 16, false},
                                           HitCase{55 * 8 - 1, 13 * 16 + 15, true}, HitCase{55 * 8, 13 * 16, false},
                                           HitCase{50 * 8, 13 * 16 - 1, false}, HitCase{50 * 8, 14 * 16, false}));

TEST(HitTestEmpty, EmptyBoxIsNeverHit)
{
    EXPECT_FALSE(hit_test(HitBox{0, 0, 0}, 0, 0));
}

struct Highlight : UiTest {
    void SetUp() override
    {
        // The base setup has to run first, since it prepares the page that the button cells are
        // then drawn on.
        UiTest::SetUp();
        for (int column = 1; column <= 20; ++column) put_cell(column, 2, ' ', 0x30);
        put_cell(3, 2, 'O', 0x34);
        hit_boxes[0] = HitBox{1, 1, 6};     // columns 2 to 6 of row 2
        hit_boxes[1] = HitBox{10, 1, 15};
    }
};

TEST_F(Highlight, MovesTheGreenBackground)
{
    int shown = sim.mouse_shown;
    // The old and the new box are the same at first, so the old one has to be cleared before the
    // new one is painted; the other way round the button would end up cyan.
    highlighted_box = 0;
    highlight_box(0);
    highlight_box(0);       // again: stays green
    EXPECT_EQ(sim_attr(2, 2), 0x20);
    EXPECT_EQ(sim_attr(3, 2), 0x24);
    EXPECT_EQ(sim_attr(1, 2), 0x30);
    EXPECT_EQ(sim_attr(7, 2), 0x30);

    highlight_box(1);
    EXPECT_EQ(sim_attr(3, 2), 0x34) << "the hot key stays red";
    EXPECT_EQ(sim_attr(11, 2), 0x20);
    EXPECT_EQ(highlighted_box, 1);

    highlight_box(2);       // empty: only the previous box goes back to cyan
    EXPECT_EQ(sim_attr(11, 2), 0x30);
    // An all-zero box taken at face value would start at this cell, which therefore has to keep
    // its colour.
    EXPECT_EQ(sim_attr(1, 1), color_desktop);
    EXPECT_EQ(highlighted_box, 2);
    EXPECT_EQ(sim.mouse_shown, shown) << "every hide has its show";
}

TEST_F(UiTest, NestedSavesComeBackByteForByte)
{
    auto before = page();
    save_area(10, 5, 40, 15, true);
    EXPECT_EQ(sim_attr(12, 16), 0x07);
    EXPECT_EQ(sim_attr(11, 16), color_desktop);
    EXPECT_EQ(sim_attr(42, 6), 0x07);
    EXPECT_EQ(sim_attr(42, 5), color_desktop);
    for (int row = 5; row <= 15; ++row)
        for (int column = 10; column <= 40; ++column) put_cell(column, row, '#', 0x7F);
    save_area_done();
    // The window takes two bytes a cell: 2 * 31 * 11 = 682. The shadow takes one, because its
    // characters stay and just the colour changes: 29 cells below the window plus 2 columns of 11
    // rows, 51 in all. The first save thus ends at 733.
    EXPECT_EQ(save_stack[1], 2 * 31 * 11 + 29 + 2 * 11);

    auto middle = page();
    save_area(30, 10, 60, 20, true);    // over the first window and its shadow
    for (int row = 10; row <= 20; ++row)
        for (int column = 30; column <= 60; ++column) put_cell(column, row, '*', 0x1E);
    save_area_done();
    // The windows overlap, so they must be restored in the reverse order of saving. The second one
    // saved cells of the first, and putting those back last would leave them on the screen.
    restore_area(30, 10, 60, 20, true);
    EXPECT_EQ(page(), middle);
    EXPECT_EQ(save_depth, 0);
    restore_area(10, 5, 40, 15, true);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(save_depth, -1);
}

TEST_F(UiTest, SaveWithoutShadowLeavesTheSurroundings)
{
    auto before = page();
    save_area(1, 1, 80, 25, false);
    for (int i = 0; i < text_page_size; ++i) text_page()[i] = 0;
    save_area_done();
    // The whole page of 80 * 25 cells at two bytes each, with no shadow bytes added.
    EXPECT_EQ(save_stack[1], 4000);
    restore_area(1, 1, 80, 25, false);
    EXPECT_EQ(page(), before);
}

TEST_F(UiTest, ConsoleWrapsAndScrollsInsideItsWindow)
{
    console_window(11, 4, 15, 6);       // 5 x 3
    console_attribute(0x1E);
    console_clear();
    // The desktop letters follow from column plus row, modulo 26: column 10 on row 4 gives 14, an
    // o, and column 16 gives 20, a u. They show whether the window's neighbours were touched.
    EXPECT_EQ(sim_text(10, 4, 7), "o     u");
    console_printf("abcdefgh");
    EXPECT_EQ(sim_text(11, 4, 5), "abcde");
    EXPECT_EQ(sim_text(11, 5, 5), "fgh  ");
    EXPECT_EQ(console.column, 4);
    EXPECT_EQ(console.row, 2);
    // The console position counts from 1 within the window, the BIOS cursor from 0 on the screen:
    // 11 + 4 - 2 = 13 and 4 + 2 - 2 = 4.
    EXPECT_EQ(bios_cursor().column, 13);
    EXPECT_EQ(bios_cursor().row, 4);

    console_goto(1, 3);
    // The fifth character fills the last cell, and the scroll follows at once without waiting for
    // another character. The text therefore ends up one row higher, above a blank row in the
    // current attribute.
    console_printf("%d%s", 12, "345");  // the last cell: the window scrolls
    EXPECT_EQ(sim_text(11, 3, 5), "opqrs") << "outside the window nothing moves";
    EXPECT_EQ(sim_text(11, 4, 5), "fgh  ");
    EXPECT_EQ(sim_text(11, 5, 5), "12345");
    EXPECT_EQ(sim_text(11, 6, 5), "     ");
    EXPECT_EQ(sim_attr(11, 6), 0x1E);
    EXPECT_EQ(console.row, 3);
    EXPECT_EQ(console.column, 1);
    EXPECT_EQ(sim_text(16, 5, 1), "v");
}

TEST_F(UiTest, ConsoleClearToEndOfLineAndLongText)
{
    console_window(1, 2, 80, 24);
    console_attribute(0x70);
    console_goto(75, 3);
    console_clear_eol();
    EXPECT_EQ(sim_text(74, 4, 7), "a      ");
    EXPECT_EQ(sim_attr(80, 4), 0x70);
    EXPECT_EQ(sim_attr(74, 4), color_desktop);
    EXPECT_EQ(console.column, 75) << "the cursor stays";

    // 300 letters and the bar fill three rows of 80 and 61 cells of the fourth, so the bar proves
    // that nothing was cut off the end.
    std::string text(300, 'z');
    console_goto(1, 1);
    console_printf("%s|", text.c_str());
    EXPECT_EQ(sim_text(1, 2, 80), std::string(80, 'z'));
    EXPECT_EQ(sim_text(1, 5, 61), std::string(60, 'z') + "|");

    put_cell(1, 9, 0xA2, 0x07);         // code page 437 bytes as they are
    EXPECT_EQ(sim_text(1, 9, 1), "ó");
    console_goto(1, 10);
    // The second byte is a line feed elsewhere, but the console writes it as a glyph, in the cell
    // after the first.
    console_printf("\xA0\x0A");
    EXPECT_EQ(cell_character(1, 11), 0xA0);
    EXPECT_EQ(cell_character(2, 11), 0x0A);
}

TEST_F(UiTest, CursorShape)
{
    console_cursor(cursor_hidden);
    EXPECT_FALSE(bios_cursor().visible);
    console_cursor(cursor_normal);
    EXPECT_TRUE(bios_cursor().visible);
}

TEST_F(UiTest, MouseAndSpeaker)
{
    EXPECT_EQ(mouse_reset(), 0);
    sim.mouse_installed = false;
    EXPECT_EQ(mouse_reset(), -1);
    sim.mouse_installed = true;

    sim_mouse(100, 40, 3, 3);
    sim_mouse(100, 40, 2, 2);
    sim_mouse(100, 40, 0, 1);
    int x = 0, y = 0;
    mouse_position(x, y);
    EXPECT_EQ(x, 100);
    // The driver's 40 comes back as 80: the vertical position is doubled, which gives the 16 units
    // a row that hit_test works with.
    EXPECT_EQ(y, 80);
    EXPECT_TRUE(mouse_left_down());
    EXPECT_TRUE(mouse_right_down());
    // The argument is the mask of the button to wait for. Waiting for the left one must stop at
    // the reading where the right is still held, so that the second call has something to wait
    // for.
    mouse_wait_release(1);
    EXPECT_FALSE(mouse_left_down()) << "the left button came up first";
    mouse_wait_release(2);
    EXPECT_TRUE(sim.mouse.empty());

    mouse_move_to(0, 0);
    EXPECT_EQ(sim.mouse_x, 0);

    int shown = sim.mouse_shown;
    session.mouse_absent = -1;
    // Two hides and one show would change the count by one if they reached the driver, so an equal
    // count means that none did.
    mouse_hide();
    mouse_show();
    mouse_hide();
    EXPECT_EQ(sim.mouse_shown, shown) << "no driver calls without a mouse";

    beep(400);
    ASSERT_EQ(sim.beeps.size(), 1u);
    EXPECT_EQ(sim.beeps[0], std::make_pair(400u, 100u));
}

TEST_F(UiTest, KeyboardLeavesTheWaitingKeyQueued)
{
    sim_keys({keys::alt('o'), keys::enter});
    // Asking twice shows that the check does not take the key out of the queue; read_key still
    // returns it afterwards.
    EXPECT_NE(key_available(), 0);
    EXPECT_NE(key_available(), 0);
    EXPECT_EQ(read_key(), keys::alt('o'));
    EXPECT_EQ(read_key(), keys::enter);
    EXPECT_EQ(key_available(), 0);
}

}

namespace {

// Positions off the page touch nothing; a column past 80 runs on into the
// next row, as on the PC's page.
TEST_F(UiTest, CellsOffThePageAreIgnored)
{
    auto before = page();
    put_cell(1, 26, 'x', 0x4F);
    put_cell(0, 1, 'x', 0x4F);
    put_cell(81, 25, 'x', 0x4F);
    darken_cell(1, 0);
    recolor_cells(recolor_background, 80, 25, 5, 1);
    save_area(70, 20, 78, 25, true);    // its shadow leaves the page
    restore_area(70, 20, 78, 25, true);
    // The recolouring starts on the last cell, so one of its five cells exists. Its attribute is
    // byte 2 * 1999 + 1 = 3999, the last of the page, and becomes the single expected difference.
    before[2 * (80 * 25 - 1) + 1] = 0x1F;
    EXPECT_EQ(page(), before);
    EXPECT_EQ(cell_character(1, 26), 0);
    EXPECT_EQ(cell_attribute(0, 1), 0);

    put_cell(81, 1, 'w', 0x4F);
    EXPECT_EQ(sim_text(1, 2, 1), "w");
}

}
