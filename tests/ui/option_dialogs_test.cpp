// The method dialog and the custom-option dialog: what each key and click
// selects, the initials field, the pass count, and what OK stores.
#include "ui_fixture.h"

namespace {

using namespace keys;

struct MethodDialog : UiTest {
    static int16_t open() { return show_dialog(10, 3, 70, 21, "Opción de Destrucción", "", "", dialog_method_choice); }
    // The flags come in the order of the rows on the screen, so entry i belongs to focus index i +
    // 2; indexes 0 and 1 are OK and Cancelar.
    static std::vector<int16_t> flags()
    {
        return {session.method_custom, session.method_dod, session.method_vsitr,
                session.method_schneier, session.method_gutmann, session.method_rcmp};
    }
};

struct OptionsDialog : UiTest {
    static int16_t open() { return show_dialog(20, 3, 60, 21, "Personalizar opción.", "", "", dialog_custom_options); }
    // Same idea as for the methods: ones, zeros, random and sector number are focus indexes 2 to
    // 5. The initials field is 6 and the pass count 7, and neither has a flag here.
    static std::vector<int16_t> fills()
    {
        return {session.write_ones, session.write_zeros, session.write_random, session.write_sector_number};
    }
    static void stall()
    {
        EXPECT_THROW(open(), SimStalled);
    }
};

TEST_F(MethodDialog, OpensOnTheCustomMethod)
{
    // Another method is set beforehand to show that opening the dialog drops the earlier choice
    // and ticks the first row at once, before any key.
    session.method_custom = 0;
    session.method_gutmann = 1;
    EXPECT_THROW(open(), SimStalled);
    EXPECT_EQ(flags(), (std::vector<int16_t>{1, 0, 0, 0, 0, 0}));
    // Rows at column 12 of the screen, the check marks at 13.
    EXPECT_EQ(text_like(12, 5, "[X] Puedes personalizar"), "[X] Puedes personalizar");
    EXPECT_EQ(text_like(12, 7, "[ ] Padrón US 5220.22-M (3 Pasadas)  "), "[ ] Padrón US 5220.22-M (3 Pasadas)  ");
    EXPECT_EQ(text_like(12, 15, "[ ] Método RCMP DSX (3 Pasadas + 3 Verificaciones)"), "[ ] Método RCMP DSX (3 Pasadas + 3 Verificaciones)");
    // The row starts at column 12 and its text at 16, so the last letter of "Puedes" falls on
    // column 21. The cell after it must be back in the window colour.
    EXPECT_EQ(sim_attr(21, 5), 0x74);   // the s of "Puedes"
    EXPECT_EQ(sim_attr(23, 7), 0x74);   // the U of "US"
    EXPECT_EQ(sim_attr(27, 11), 0x74);  // the B of "Bruce"
    EXPECT_EQ(sim_attr(22, 5), color_window);
    // Buttons on row 19: OK face from column 29, Cancelar from 44.
    EXPECT_EQ(sim_text(29, 19, 28), "     OK     ▄" "  " "  Cancelar  ▄");
    // The lower shadow is one column to the right of the faces: the face of OK covers 29 to 40,
    // its shadow 30 to 41.
    EXPECT_EQ(sim_text(30, 20, 27), "▀▀▀▀▀▀▀▀▀▀▀▀   ▀▀▀▀▀▀▀▀▀▀▀▀");
    EXPECT_EQ(sim_attr(34, 19), 0x34);
    EXPECT_EQ(sim_attr(46, 19), 0x34);
    EXPECT_EQ(sim_attr(29, 19), color_button);  // no button has the focus yet
    EXPECT_EQ(hit_boxes[0].left, 28);
    EXPECT_EQ(hit_boxes[0].row, 18);
    EXPECT_EQ(hit_boxes[0].right, 40);
    EXPECT_EQ(hit_boxes[1].left, 43);
    EXPECT_EQ(hit_boxes[1].right, 55);
    // A right edge of 0 makes a box empty, so the rows cannot be clicked and highlighting one of
    // them paints nothing. They still occupy these indexes because focus and hit boxes share one
    // numbering.
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(hit_boxes[i].right, 0) << i;
    EXPECT_EQ(focus_index, 2);
    EXPECT_EQ(hot_key_hit, 2);
    EXPECT_TRUE(bios_cursor().visible);
    EXPECT_EQ(bios_cursor().column, 12);    // 0-based: column 4 of the box
    EXPECT_EQ(bios_cursor().row, 4);
}

struct MethodCase {
    const char* name;
    std::vector<uint16_t> keys;
    int16_t result;
    // Expected after the dialog has closed, cancelled or not: the flags change as the focus moves,
    // and Cancelar does not put them back.
    std::vector<int16_t> flags;
};

class MethodKeys : public MethodDialog, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodKeys, Selection)
{
    const auto& c = GetParam();
    sim_idle(1);
    for (auto k : c.keys) sim_key(k);
    EXPECT_EQ(open(), c.result);
    EXPECT_EQ(flags(), c.flags);
    EXPECT_TRUE(sim.input.empty()) << "keys left over";
    EXPECT_FALSE(bios_cursor().visible);
}

// There are eight stops, 0 to 7, and the focus wraps at both ends. LeftFromOkWrapsToLastRow starts
// at 2, goes up to 1 and 0, then left to 7, the RCMP row. UpThroughRowsToCancelar jumps to 5 and
// goes up to 4, 3, 2 and 1; the last row it passed was the first one, so the custom flag stays
// set. Plain letters do nothing here, unlike in the confirmation, and Enter on a row returns 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MethodKeys,
    ::testing::Values(
        MethodCase{"DownTwiceVsitr", {down, down, enter}, 0, {0, 0, 1, 0, 0, 0}},
        MethodCase{"UpToCancelar", {up, enter}, 1, {1, 0, 0, 0, 0, 0}},
        MethodCase{"AltGNothing", {alt('g'), enter}, 0, {1, 0, 0, 0, 0, 0}},
        MethodCase{"PlainUNothing", {letter('u'), letter('O'), enter}, 0, {1, 0, 0, 0, 0, 0}},
        MethodCase{"AltUDod", {alt('u'), enter}, 0, {0, 1, 0, 0, 0, 0}},
        MethodCase{"AltOClosesAtOnce", {alt('r'), alt('o')}, 0, {0, 0, 0, 0, 0, 1}},
        MethodCase{"AltCCancels", {alt('p'), alt('c')}, 1, {0, 0, 0, 0, 1, 0}},
        MethodCase{"EscCancels", {tab, esc}, 1, {0, 1, 0, 0, 0, 0}},
        MethodCase{"CtrlCNothing", {ctrl_c, enter}, 0, {1, 0, 0, 0, 0, 0}},
        MethodCase{"DownPastLastWrapsToOk", {alt('r'), down, enter}, 0, {0, 0, 0, 0, 0, 1}},
        MethodCase{"RightFromCancelarBackToRows", {up, right, enter}, 0, {1, 0, 0, 0, 0, 0}},
        MethodCase{"LeftFromOkWrapsToLastRow", {up, up, left, enter}, 0, {0, 0, 0, 0, 0, 1}},
        MethodCase{"UpThroughRowsToCancelar", {alt('b'), up, up, up, up, enter}, 1, {1, 0, 0, 0, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MethodDialog, FocusOnAButtonHidesTheCursorAndShowsGreen)
{
    answer({up});
    EXPECT_THROW(open(), SimStalled);
    EXPECT_EQ(focus_index, 1);
    EXPECT_FALSE(bios_cursor().visible);
    EXPECT_EQ(sim_attr(45, 19), 0x20);
    EXPECT_EQ(sim_attr(46, 19), 0x24);
    EXPECT_EQ(sim_attr(30, 19), color_button);
    // Moving to a button leaves the tick where it was, so the choice survives the walk to OK.
    EXPECT_EQ(text_like(13, 5, "X"), "X");
}

TEST_F(MethodDialog, RowFocusMovesCursorAndCheck)
{
    answer({down, down, down});
    EXPECT_THROW(open(), SimStalled);
    EXPECT_EQ(text_like(13, 5, " "), " ");
    EXPECT_EQ(text_like(13, 11, "X"), "X");
    EXPECT_TRUE(bios_cursor().visible);
    EXPECT_EQ(bios_cursor().row, 10);
    EXPECT_EQ(bios_cursor().column, 12);
}

TEST_F(MethodDialog, ClickAndBothButtons)
{
    auto before = page();
    sim_idle(1);
    sim_key(alt('a'));
    sim_idle(1);
    // The cell is counted from 0, as in the hit boxes: column 50 lies within 43 to 54. The last
    // argument is the number of keys that come before the click.
    click(50, 18, 1);   // Cancelar
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(session.method_vsitr, 1);
    EXPECT_EQ(page(), before);

    sim_idle(1);
    sim_key(alt('b'));
    sim_idle(1);
    // Four readings with no button held give the dialog time to handle Alt+B before both buttons
    // go down.
    sim_mouse(0, 0, 0, 4);
    sim_mouse(0, 0, 3, 5);
    sim_mouse(0, 0, 0, 1);
    // Pressing both buttons returns the focus index itself, here 3 + 2 = 5, where Enter on the
    // same row would return 0. Callers must not take a nonzero result for a cancel without regard
    // to this.
    EXPECT_EQ(open(), 5) << "both buttons close with the focused row";
    EXPECT_EQ(session.method_schneier, 1);
}

TEST_F(OptionsDialog, OpensWithOnesAndTheDefaultText)
{
    session.write_ones = 0;
    session.write_random = 1;
    // The pass count is the one setting here that outlives the opening: the fills go back to ones
    // and the text to its default, but the 3 is kept and shown.
    session.custom_passes = 3;
    stall();
    EXPECT_EQ(fills(), (std::vector<int16_t>{1, 0, 0, 0}));
    EXPECT_STREQ(session.pattern_text, "Velqor");
    EXPECT_EQ(session.pattern_length, 6);
    EXPECT_EQ(text_like(24, 5, "[X]  Escribe uno"), "[X]  Escribe uno");
    EXPECT_EQ(text_like(24, 11, "[ ]  Escribe número sector  "), "[ ]  Escribe número sector  ");
    EXPECT_EQ(text_like(24, 13, "Escribe  siglas:   "), "Escribe  siglas:   ");
    // The field has 30 cells, columns 25 to 54, between brackets at 24 and 55. Six letters leave
    // 24 dots.
    EXPECT_EQ(text_like(24, 14, "[Velqor........................]"), "[Velqor........................]");
    EXPECT_EQ(text_like(24, 16, "Número de pasadas:   [3]"), "Número de pasadas:   [3]");
    EXPECT_EQ(sim_attr(25, 14), 0x3F);
    EXPECT_EQ(sim_attr(54, 14), 0x3F);
    EXPECT_EQ(sim_attr(55, 14), color_window);
    EXPECT_EQ(sim_attr(37, 5), 0x74);       // the u of "uno"
    EXPECT_EQ(sim_attr(33, 13), 0x74);      // the s of "siglas"
    EXPECT_EQ(sim_attr(31, 16), 0x74);      // the d of "de"
    // Typing changes these working copies. The session gets the count and the typed text when OK
    // closes the dialog, which is why a cancel can drop them.
    EXPECT_EQ(work_passes, 3);
    EXPECT_STREQ(work_text, "Velqor");
    EXPECT_EQ(bios_cursor().column, 24);
    EXPECT_EQ(bios_cursor().row, 4);
}

struct OptionsCase {
    const char* name;
    std::vector<uint16_t> keys;
    bool click_ok;                  // ends with a click on OK instead of a key
    int16_t result;
    int16_t passes;
    const char* text;
    std::vector<int16_t> fills;
};

class OptionsKeys : public OptionsDialog, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsKeys, Stored)
{
    const auto& c = GetParam();
    // The count starts at 4, a value that no case types, so a 4 afterwards means the dialog stored
    // nothing new.
    session.custom_passes = 4;
    sim_idle(1);
    for (auto k : c.keys) sim_key(k);
    if (c.click_ok) {
        sim_idle(1);
        // The click has to wait for the keys, so their number is passed along; otherwise OK could
        // be pressed before the digit has arrived.
        click(35, 18, int(c.keys.size()));
    }
    EXPECT_EQ(open(), c.result);
    EXPECT_EQ(session.custom_passes, c.passes);
    EXPECT_STREQ(session.pattern_text, c.text);
    // The length is stored separately from the text, and the two must agree in every case, the
    // empty text included.
    EXPECT_EQ(session.pattern_length, int16_t(std::strlen(c.text)));
    EXPECT_EQ(fills(), c.fills);
    EXPECT_TRUE(sim.input.empty()) << "keys left over";
}

// OK stores the typed text if the initials field was the last choice, with the four fills at 0; if
// a fill is ticked, the stored text is empty. A cancel leaves the default text and the old count.
// The pass count is not a choice of its own, so going to it keeps the current fill. It holds one
// digit: 2, x, 9 gives 9 and not 29, because x is ignored and 9 replaces the 2.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsKeys,
    ::testing::Values(
        OptionsCase{"TabToFieldTypeAB", {tab, tab, tab, tab, letter('A'), letter('B'), enter}, false, 0, 4,
                    "VelqorAB", {0, 0, 0, 0}},
        OptionsCase{"PassesSevenClickOk", {alt('d'), letter('7')}, true, 0, 7, "", {1, 0, 0, 0}},
        OptionsCase{"PassesSevenEsc", {alt('d'), letter('7'), esc}, false, 1, 4, "Velqor", {1, 0, 0, 0}},
        OptionsCase{"PassesZeroEnter", {alt('d'), letter('0'), enter}, false, 0, 0, "", {1, 0, 0, 0}},
        OptionsCase{"NewDigitReplaces", {alt('d'), letter('2'), letter('x'), letter('9'), alt('o')}, false, 0, 9,
                    "", {1, 0, 0, 0}},
        OptionsCase{"PlainOInTheField", {alt('s'), letter('o'), letter('c'), alt('o')}, false, 0, 4, "Velqoroc",
                    {0, 0, 0, 0}},
        OptionsCase{"BackspaceThenType", {alt('s'), backspace, backspace, letter('Z'), enter}, false, 0, 4,
                    "VelqZ", {0, 0, 0, 0}},
        OptionsCase{"FillFollowsFocus", {alt('z'), down, enter}, false, 0, 4, "", {0, 0, 1, 0}},
        OptionsCase{"SectorNumber", {alt('n'), alt('o')}, false, 0, 4, "", {0, 0, 0, 1}},
        OptionsCase{"PassCountKeepsTheFill", {alt('a'), alt('d'), enter}, false, 0, 4, "", {0, 0, 1, 0}},
        OptionsCase{"AltCKeepsTextAndCount", {alt('s'), letter('q'), alt('d'), letter('5'), alt('c')}, false, 1,
                    4, "Velqor", {0, 0, 0, 0}},
        OptionsCase{"CtrlCNothing", {ctrl_c, enter}, false, 0, 4, "", {1, 0, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OptionsDialog, FieldKeepsThirtyCharacters)
{
    sim_idle(1);
    sim_key(alt('s'));
    for (int i = 0; i < 6; ++i) sim_key(backspace);
    sim_key(backspace);                 // on the empty field: nothing
    // The letters restart after z, so the 31 keys are a to z followed by a to e. The final e finds
    // the field full and is dropped.
    for (int i = 0; i < 31; ++i) sim_key(letter(char('a' + i % 26)));
    stall();
    EXPECT_EQ(work_length, 30);
    EXPECT_STREQ(work_text, "abcdefghijklmnopqrstuvwxyzabcd");
    EXPECT_EQ(text_like(24, 14, "[abcdefghijklmnopqrstuvwxyzabcd]"), "[abcdefghijklmnopqrstuvwxyzabcd]");
    EXPECT_EQ(bios_cursor().column, 54);    // on the field's last cell
}

TEST_F(OptionsDialog, BackspaceOnEmptyFieldChangesNothing)
{
    sim_idle(1);
    sim_key(alt('s'));
    // Six of these empty the default text and two more hit the empty field; the length must stop
    // at 0 and the cursor must not run left into the bracket.
    for (int i = 0; i < 8; ++i) sim_key(backspace);
    stall();
    EXPECT_EQ(work_length, 0);
    EXPECT_STREQ(work_text, "");
    EXPECT_EQ(text_like(24, 14, "[..............................]"), "[..............................]");
    EXPECT_EQ(bios_cursor().column, 24);
    EXPECT_EQ(text_like(23, 14, " "), " ");    // the border column is untouched
}

TEST_F(OptionsDialog, FocusColoursFieldAndDigit)
{
    answer({alt('s')});
    stall();
    EXPECT_EQ(sim_attr(25, 14), 0x0F);
    EXPECT_EQ(sim_attr(54, 14), 0x0F);
    // The cursor stands at 24, the field's first cell counted from 0, plus the length of the text:
    // 24 + 6 = 30.
    EXPECT_EQ(bios_cursor().column, 30);    // after "Velqor"
    EXPECT_EQ(bios_cursor().row, 13);

    // The exception left the dialog unfinished, so the fixture is set up again by hand before the
    // next script runs in the same test.
    SetUp();
    answer({alt('s'), down});
    stall();
    EXPECT_EQ(sim_attr(25, 14), 0x3F) << "the field gets cyan back";
    EXPECT_EQ(sim_attr(46, 16), 0x0F);
    EXPECT_EQ(bios_cursor().column, 45);
    EXPECT_EQ(bios_cursor().row, 15);

    SetUp();
    answer({alt('d'), up});
    stall();
    EXPECT_EQ(sim_attr(46, 16), color_window) << "the digit gets grey back";
}

TEST_F(OptionsDialog, ReopeningShowsTheDefaultTextAgain)
{
    answer({alt('s'), letter('X'), enter});
    EXPECT_EQ(open(), 0);
    EXPECT_STREQ(session.pattern_text, "VelqorX");

    // There is no new setup in between: the session still holds "VelqorX", and the dialog itself
    // has to bring the default back.
    answer({alt('s')});
    stall();
    EXPECT_STREQ(session.pattern_text, "Velqor");
    EXPECT_EQ(text_like(25, 14, "Velqor."), "Velqor.");
    EXPECT_EQ(bios_cursor().column, 30);
}

TEST_F(OptionsDialog, BothButtonsOnOkCommits)
{
    sim_idle(1);
    // Alt+S puts the focus on 6, and two tabs take it over 7 to 0, which is OK. Both buttons then
    // return 0, and that result stores the values as Enter would.
    sim_keys({alt('d'), letter('6'), alt('s'), letter('k'), tab, tab});
    sim_idle(1);
    // Four mouse readings for each of the six keys hold the buttons back until the focus has
    // arrived on OK.
    sim_mouse(0, 0, 0, 4 * 6);
    sim_mouse(0, 0, 3, 5);
    sim_mouse(0, 0, 0, 1);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(session.custom_passes, 6);
    EXPECT_STREQ(session.pattern_text, "Velqork");
}

}

namespace {

using namespace keys;

// The same dialog in the texts of a program that asks what a disk should
// hold: its rows and hot letters, and no passes row to reach.
struct OtherTextsDialog : UiTest {
    // Each number is the hot letter's column within the box, counted from 1: with the box at
    // column 20, 11 puts the e of "Ceros" on screen column 30. The null text leaves out the passes
    // row. The letters at the end follow the focus order, so the seven of them also mean seven
    // stops instead of eight.
    static constexpr OptionTexts texts = {
        {"[%c]  Unos", "[%c]  Ceros", "[%c]  Azar", "[%c]  Numero"}, {10, 11, 10, 10}, "Siglas:", 5, nullptr, 0,
        "ocueans"};
    static int16_t open() { return show_options_dialog(20, 3, 60, 21, "Contenido esperado", texts); }
};

TEST_F(OtherTextsDialog, ShowsItsRowsAndNoPasses)
{
    EXPECT_THROW(open(), SimStalled);
    EXPECT_EQ(text_like(24, 7, "[ ]  Ceros"), "[ ]  Ceros");
    EXPECT_EQ(text_like(24, 13, "Siglas:"), "Siglas:");
    EXPECT_EQ(sim_attr(30, 7), 0x74);       // the e of "Ceros"
    EXPECT_EQ(sim_attr(24, 13), 0x74);      // the S of "Siglas"
    // These are the 24 cells that the passes row fills in the other dialog.
    EXPECT_EQ(text_like(24, 16, std::string(24, ' ')), std::string(24, ' '));
}

TEST_F(OtherTextsDialog, KeysFollowItsHotLettersAndReachNoCount)
{
    struct Case {
        std::vector<uint16_t> keys;
        std::vector<int16_t> fills;
    };
    const Case cases[] = {
        {{alt('e'), enter}, {0, 1, 0, 0}},
        {{alt('n'), alt('o')}, {0, 0, 0, 1}},
        // No Alt+D, and Tab from the initials goes round to OK: a digit is no count.
        {{alt('d'), letter('7'), enter}, {1, 0, 0, 0}},
        {{alt('s'), tab, letter('7'), enter}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the count is set again for each; a digit that got
        // through would show as 7.
        session.custom_passes = 4;
        sim_idle(1);
        for (uint16_t k : c.keys) sim_key(k);
        EXPECT_EQ(open(), 0);
        EXPECT_EQ(session.custom_passes, 4);
        EXPECT_EQ((std::vector<int16_t>{session.write_ones, session.write_zeros, session.write_random,
                                        session.write_sector_number}),
                  c.fills);
        EXPECT_TRUE(sim.input.empty()) << "keys left over";
    }
}

}
