// The confirmation and the message box: layout, answers by key and mouse,
// what they do to the screen and to the session's clock.
#include "ui_fixture.h"

#include "platform/cp437.h"

namespace {

// Both helpers block until the dialog closes, so a test has to queue its keys or mouse readings
// before the call. If that script runs out while the box is still open, SimStalled is thrown
// instead of a result being returned.
struct DialogTest : UiTest {
    static int16_t stop_prompt() { return show_dialog(20, 8, 60, 16, "Aviso!", "Parar Ya?..", "", dialog_confirm); }
    static int16_t message_box() { return show_dialog(25, 8, 55, 16, "Mensagem", "Terminado OK.", "", dialog_message); }
};

// The box-drawing characters take several bytes in UTF-8, so the count-and-char constructor of
// std::string cannot build a run of them. A count of zero or less gives an empty string.
std::string repeat(const char* s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(DialogTest, StopPromptLayout)
{
    open_and_stall(20, 8, 60, 16, "Aviso!", "Parar Ya?..", "", dialog_confirm);

    // Columns 20 to 60 are 41 cells, two of them border, which leaves 39 inside. The six letters
    // of the title leave 35 cells, split 17 and 18 with the odd one on the right; the 11 letters
    // of the question leave 28, split 14 and 14.
    std::string side = "║" + std::string(39, ' ') + "║";
    std::vector<std::string> expected = {
        std::string(17, ' ') + "Aviso!" + std::string(18, ' '),
        side,
        side,
        "║" + std::string(14, ' ') + "Parar Ya?.." + std::string(14, ' ') + "║",
        side,
        side,
        "║    " + std::string(6, ' ') + "OK" + std::string(5, ' ') + "▄    " + "   Cancelar  " + "▄   ║",
        "║     " + repeat("▀", 13) + "     " + repeat("▀", 13) + "   ║",
        "╚" + repeat("═", 39) + "╝",
    };
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sim_text(20, 8 + i, 41), expected[i]) << "row " << 8 + i;

    // Title bar, body, buttons with their hot keys, button shadows.
    for (int column = 20; column <= 60; ++column) EXPECT_EQ(sim_attr(column, 8), color_window_title);
    EXPECT_EQ(sim_attr(20, 11), color_window);
    EXPECT_EQ(sim_attr(35, 11), color_window);
    EXPECT_EQ(sim_attr(60, 16), color_window);
    // The high digit of an attribute is the background and the low one the foreground: 2 is green
    // for the focused button, 3 cyan for the other, and 4 the red hot letter. The face of OK
    // starts at column 25 and has six blanks before its O, which puts the letter at column 31.
    EXPECT_EQ(sim_attr(25, 14), 0x20);      // focused OK
    EXPECT_EQ(sim_attr(31, 14), 0x24);
    EXPECT_EQ(sim_attr(32, 14), 0x20);
    EXPECT_EQ(sim_attr(43, 14), 0x30);
    EXPECT_EQ(sim_attr(46, 14), 0x34);
    EXPECT_EQ(sim_attr(47, 14), 0x30);
    EXPECT_EQ(sim_attr(38, 14), 0x70);
    EXPECT_EQ(sim_attr(26, 15), 0x70);

    // Hit boxes count from 0 and exclude their right edge, while the drawing coordinates count
    // from 1. OK covers columns 25 to 37 of row 14, which becomes left 24, row 13, right 37.
    EXPECT_EQ(hit_boxes[0].left, 24);
    EXPECT_EQ(hit_boxes[0].row, 13);
    EXPECT_EQ(hit_boxes[0].right, 37);
    EXPECT_EQ(hit_boxes[1].left, 42);
    EXPECT_EQ(hit_boxes[1].row, 13);
    EXPECT_EQ(hit_boxes[1].right, 55);
    // The position of a letter in this string is the number of the button it presses, so the order
    // has to match that of the hit boxes.
    EXPECT_STREQ(dialog_hot_keys, "oc");

    // The shadow: row 17 from column 22, columns 61 and 62 from row 9.
    for (int column = 22; column <= 62; ++column) EXPECT_EQ(sim_attr(column, 17), 0x07) << column;
    for (int row = 9; row <= 17; ++row) {
        EXPECT_EQ(sim_attr(61, row), 0x07) << row;
        EXPECT_EQ(sim_attr(62, row), 0x07) << row;
    }
    // The shadow is shifted two columns right and one row down, so the cells just outside its
    // corners must still have the desktop colour.
    EXPECT_EQ(sim_attr(21, 17), color_desktop);
    EXPECT_EQ(sim_attr(61, 8), color_desktop);
    EXPECT_EQ(sim_attr(63, 9), color_desktop);
    // This has to be an ASSERT: the next line indexes the vector and would read past its end if no
    // beep had been recorded.
    ASSERT_EQ(sim.beeps.size(), 1u);
    EXPECT_EQ(sim.beeps[0], std::make_pair(400u, 100u));
}

TEST_F(DialogTest, SecondMessageSitsBelowTheFirst)
{
    // The dialog takes code page 437 bytes, while the screen is read back as UTF-8. The accented
    // letters therefore check the conversion in both directions, and the widths count cells, not
    // bytes.
    auto warning = "Borrar Disco 81h. Todos los datos de este disco se borrarán."_cp;
    open_and_stall(10, 8, 74, 16, "Borre", warning, "Está seguro?"_cp, dialog_confirm);
    // D = 64, V = 8: the warning on row 3 of the box, the question on row 5.
    EXPECT_EQ(sim_text(13, 10, 60), "Borrar Disco 81h. Todos los datos de este disco se borrarán.");
    EXPECT_EQ(sim_text(36, 12, 12), "Está seguro?");
    EXPECT_EQ(sim_text(35, 12, 1), " ");
    EXPECT_EQ(sim_text(11, 11, 61), std::string(61, ' '));
}

struct KeyCase {
    const char* name;
    DialogKind kind;
    std::vector<uint16_t> keys;
    // 0 stands for OK and 1 for Cancelar. The message box has no second button, so Esc and Ctrl+C
    // give 0 there as well.
    int16_t result;
};

class DialogKeys : public UiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeys, Result)
{
    const auto& c = GetParam();
    // A key already waiting when the dialog opens is thrown away, so one idle step has to come
    // first or the case would lose its first key.
    sim_idle(1);
    for (auto k : c.keys) sim_key(k);
    int16_t r = c.kind == dialog_confirm ? show_dialog(20, 8, 60, 16, "Aviso!", "Parar Ya?..", "", dialog_confirm)
                                         : show_dialog(25, 8, 55, 16, "Mensagem", "Listo", "", dialog_message);
    EXPECT_EQ(r, c.result);
    // A dialog that closed too early would leave the rest of the script in the queue, even if its
    // result happened to be right.
    EXPECT_TRUE(sim.input.empty()) << "keys left over";
}

using namespace keys;
// Focus starts on OK, button 0, and goes round two stops: right twice runs 0, 1, 0, and left or up
// from 0 lands on 1. The cases for the letter O press right first, so that their 0 must come from
// the hot key and not from the starting focus.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogKeys,
    ::testing::Values(KeyCase{"ConfirmEnter", dialog_confirm, {enter}, 0},
                      KeyCase{"ConfirmRightEnter", dialog_confirm, {right, enter}, 1},
                      KeyCase{"ConfirmDownEnter", dialog_confirm, {down, enter}, 1},
                      KeyCase{"ConfirmLeftWraps", dialog_confirm, {left, enter}, 1},
                      KeyCase{"ConfirmRightTwiceWraps", dialog_confirm, {right, right, enter}, 0},
                      KeyCase{"ConfirmUpWraps", dialog_confirm, {up, enter}, 1},
                      KeyCase{"ConfirmTabIgnored", dialog_confirm, {tab, enter}, 0},
                      KeyCase{"ConfirmEsc", dialog_confirm, {esc}, 1},
                      KeyCase{"ConfirmCtrlC", dialog_confirm, {ctrl_c}, 1},
                      KeyCase{"ConfirmPlainO", dialog_confirm, {letter('o')}, 0},
                      KeyCase{"ConfirmShiftO", dialog_confirm, {right, letter('O')}, 0},
                      KeyCase{"ConfirmAltO", dialog_confirm, {right, alt('o')}, 0},
                      KeyCase{"ConfirmPlainC", dialog_confirm, {letter('c')}, 1},
                      KeyCase{"ConfirmAltC", dialog_confirm, {alt('c')}, 1},
                      KeyCase{"ConfirmOtherLetter", dialog_confirm, {letter('x'), alt('x'), enter}, 0},
                      KeyCase{"MessageEnter", dialog_message, {enter}, 0},
                      KeyCase{"MessageEsc", dialog_message, {esc}, 0},
                      KeyCase{"MessageCtrlC", dialog_message, {ctrl_c}, 0},
                      KeyCase{"MessageArrowsStay", dialog_message, {right, down, left, enter}, 0},
                      KeyCase{"MessagePlainO", dialog_message, {letter('o')}, 0},
                      KeyCase{"MessageAltO", dialog_message, {alt('o')}, 0},
                      KeyCase{"MessageCIsNothing", dialog_message, {letter('c'), alt('c'), enter}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DialogTest, FocusFollowsArrows)
{
    answer({right});
    // The single key moves the focus without closing the box, so the script runs dry and the
    // exception leaves the highlighted buttons on the screen to be examined.
    EXPECT_THROW(stop_prompt(), SimStalled);
    EXPECT_EQ(focus_index, 1);
    EXPECT_EQ(sim_attr(25, 14), 0x30);
    EXPECT_EQ(sim_attr(31, 14), 0x34);   // the hot key stays red
    EXPECT_EQ(sim_attr(43, 14), 0x20);
    EXPECT_EQ(sim_attr(46, 14), 0x24);
}

struct MouseCase {
    const char* name;
    DialogKind kind;
    std::vector<uint16_t> keys_first;   // before the mouse acts
    // The driver has 8 units to a column and 8 to a row here, so cell (42, 13) is (336, 104). Bit
    // 1 of buttons is the left button, bit 2 the right, and 3 means both.
    int x, y, buttons;                  // driver units
    uint16_t key_after;                 // if the mouse did not close it
    int16_t result;
};

class DialogMouse : public UiTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(DialogMouse, Result)
{
    const auto& c = GetParam();
    sim_idle(1);
    for (auto k : c.keys_first) sim_key(k);
    // The extra idle step lets the dialog act on the first keys before the mouse comes into play;
    // BothButtonsFocused depends on the focus having moved by then.
    sim_idle(c.keys_first.empty() ? 0 : 1);
    sim_mouse(c.x, c.y, c.buttons, 20);
    // The release is a reading of its own. The dialog has to consume it before returning, or the
    // caller would find the button still held; the check for an empty mouse script below relies on
    // this.
    sim_mouse(c.x, c.y, 0, 1);
    sim_idle(30);
    if (c.key_after) sim_key(c.key_after);
    int16_t r = c.kind == dialog_confirm ? show_dialog(20, 8, 60, 16, "Aviso!", "Parar Ya?..", "", dialog_confirm)
                                         : show_dialog(25, 8, 55, 16, "Mensagem", "Listo", "", dialog_message);
    EXPECT_EQ(r, c.result);
    EXPECT_TRUE(sim.mouse.empty()) << "closed before the button came up";
}

// Cancelar is (42, 13, 55), OK (24, 13, 37); the message box's OK is (32, 13, 45).
INSTANTIATE_TEST_SUITE_P(
    Table, DialogMouse,
    ::testing::Values(MouseCase{"ClickCancelar", dialog_confirm, {}, 42 * 8, 13 * 8, 1, 0, 1},
                      MouseCase{"ClickOkLeftEdge", dialog_confirm, {right}, 24 * 8, 13 * 8 + 7, 1, 0, 0},
                      MouseCase{"ClickCancelarLastCell", dialog_confirm, {}, 55 * 8 - 1, 13 * 8, 1, 0, 1},
                      MouseCase{"ClickRightEdgeMisses", dialog_confirm, {}, 37 * 8, 13 * 8, 1, esc, 1},
                      MouseCase{"ClickRowBelowMisses", dialog_confirm, {}, 30 * 8, 14 * 8, 1, enter, 0},
                      MouseCase{"RightButtonAloneNothing", dialog_confirm, {}, 42 * 8, 13 * 8, 2, enter, 0},
                      MouseCase{"BothButtonsFocused", dialog_confirm, {right}, 0, 0, 3, 0, 1},
                      MouseCase{"BothButtonsOk", dialog_confirm, {}, 0, 0, 3, 0, 0},
                      MouseCase{"MessageClickOk", dialog_message, {}, 40 * 8, 13 * 8, 1, 0, 0},
                      MouseCase{"MessageClickBesideMisses", dialog_message, {}, 50 * 8, 13 * 8, 1, esc, 0},
                      MouseCase{"MessageBothButtons", dialog_message, {}, 0, 0, 3, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DialogTest, WithoutMouseTheKeyboardDrivesIt)
{
    // Both sides have to agree: the session flag stops the program's mouse calls, and the
    // simulated driver is taken out as well.
    session.mouse_absent = -1;
    sim.mouse_installed = false;
    answer({right, enter});
    EXPECT_EQ(stop_prompt(), 1);
}

TEST_F(DialogTest, WaitingKeystrokeIsDiscarded)
{
    // No idle step comes first, so the C is already waiting when the box opens.
    sim_keys({letter('c'), enter});     // the stray C must not cancel
    EXPECT_EQ(stop_prompt(), 0);
    EXPECT_TRUE(sim.input.empty());

    sim_keys({letter('c'), letter('c')});   // only the first is thrown away
    EXPECT_EQ(stop_prompt(), 1);
    EXPECT_TRUE(sim.input.empty());
}

TEST_F(DialogTest, ReportsHowLongItStoodOpen)
{
    // The caller's time is its own: the box only tells how long it stood.
    session.clock.start_time = sim.monotonic - 100;
    const WipeSession before = session;
    for (DialogKind kind : {dialog_confirm, dialog_message}) {
        SCOPED_TRACE(int(kind));
        // The -1 shows that the dialog really writes the value, since a box that left it alone
        // would fail the comparison with 7.
        int64_t open = -1;
        sim_idle(1);
        sim_clock_step(7);
        sim_key(keys::enter);
        EXPECT_EQ(show_dialog(20, 8, 60, 16, "Aviso!", "Parar Ya?..", "", kind, &open), 0);
        EXPECT_EQ(open, 7);
    }
    EXPECT_EQ(session.clock.start_time, before.clock.start_time);
    EXPECT_EQ(session.clock.progress_time, before.clock.progress_time);
    // Two dialogs have run by now, so a single beep must have come from the confirmation.
    EXPECT_EQ(sim.beeps.size(), 1u);    // the message box is silent
}

TEST_F(DialogTest, ClosingRestoresTheScreen)
{
    auto before = page();
    answer({keys::enter});
    stop_prompt();
    EXPECT_EQ(page(), before);
    // The save stack is empty at -1, and one open window makes it 0. Together with the mouse count
    // of 0, this shows that the dialog undid its own save and its own hiding of the pointer.
    EXPECT_EQ(save_depth, -1);
    EXPECT_EQ(sim.mouse_shown, 0);
    EXPECT_FALSE(bios_cursor().visible);

    answer({keys::esc});
    message_box();
    EXPECT_EQ(page(), before);
}

}
