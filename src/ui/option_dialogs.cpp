/*
 * Draws and drives the contents of two option dialogs inside a window that is already open. For
 * each, the open function sets defaults and draws, the finish function places focus and cursor,
 * and the key step then handles one key per call and says whether the box closes. Ticked choices
 * go straight into the session flags, while the typed text and the pass digit stay in the work
 * variables until commit_options copies them. The focus index ties it together: 0 and 1 are the
 * buttons, and higher values follow the order of the hot-key string.
 */
#include "ui/option_dialogs.h"

#include <cstring>

#include "platform/cp437.h"
#include "session/method_table.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/screen.h"

int16_t work_passes = 0;
// Thirty characters and the terminator.
char work_text[31] = {};
int16_t work_length = 0;
// Place of the hot key in the last extended key, or -1. Plain keys leave the old value standing.
int16_t hot_key_hit = 2;

namespace {

// A letter's position is the focus index it selects: 0 OK, 1 Cancelar, 2 to 7 the methods. The
// string's length also sets how many places the focus goes round, so it must change together with
// the method rows.
constexpr const char method_hot_keys[] = "ocsuabpr";
constexpr int field_length = 30;
constexpr int field_column = 6, field_row = 12;
// The passes text starts at column 5 and has 22 characters up to and including its bracket, which
// puts the digit at column 27. A text with another layout would need another column.
constexpr int digit_column = 27, digit_row = 14;

struct OptionRow {
    int row, column;
    const char* text;
    int marked_column;
};

// The method rows' places; their labels and flags are the method table's.
struct MethodRowPlace {
    int row, column;
    int marked_column;
};
const MethodRowPlace method_rows[method_count] = {{3, 3, 12},  {5, 3, 14},  {7, 3, 14},
                                                  {9, 3, 18}, {11, 3, 18}, {13, 3, 14}};

constexpr auto ones_text = "[%c]  Escribe uno"_cp;
constexpr auto zeros_text = "[%c]  Escribe zeros"_cp;
constexpr auto random_text = "[%c]  Escribe aleatoriamente"_cp;
constexpr auto sector_text = "[%c]  Escribe número sector  "_cp;
constexpr auto initials_text = "Escribe  siglas:   "_cp;
constexpr auto passes_text = "Número de pasadas:   [%u]"_cp;
constexpr const char initials_field[] = "[..............................]";

// The rows' places; their texts are the dialog's.
constexpr int fill_row_rows[4] = {3, 5, 7, 9};
constexpr int text_column = 5, initials_row = 11, passes_row = 14;

OptionRow fill_row(const OptionTexts& t, int i)
{
    return OptionRow{fill_row_rows[i], text_column, t.fill_rows[i], t.fill_marked[i]};
}

// In the order of focus values 2 to 5, which options_key_step relies on when it indexes with
// focus_index - 2.
int16_t* const fill_flags[4] = {&session.write_ones, &session.write_zeros, &session.write_random,
                                &session.write_sector_number};

char check(int16_t flag) { return flag ? 'X' : ' '; }

// Window-relative positions of the open frame, as the console sees them.
int screen_column(int column) { return console.x1 + column - 1; }
int screen_row(int row) { return console.y1 + row - 1; }

void draw_row(const OptionRow& row, const int16_t* flag)
{
    console_goto(row.column, row.row);
    // Here the row's text is itself the format, so it needs exactly one %c and no other
    // conversion. Without a flag it is printed literally.
    if (flag) console_printf(row.text, check(*flag));
    else console_printf("%s", row.text);
    mark_hot_key(screen_column(row.marked_column), screen_row(row.row), 1);
}

void draw_method_row(int i)
{
    const MethodRowPlace& at = method_rows[i];
    console_goto(at.column, at.row);
    console_printf("[%c] %s", check(session.*method_table[i].flag), method_table[i].dialog_label);
    mark_hot_key(screen_column(at.marked_column), screen_row(at.row), 1);
}

void draw_check(int column, int row, int16_t flag)
{
    console_goto(column + 1, row);
    console_printf("%c", check(flag));
}

void draw_fill_checks()
{
    console_attribute(color_window);
    for (int i = 0; i < 4; ++i) draw_check(text_column, fill_row_rows[i], *fill_flags[i]);
}

void draw_method_checks()
{
    console_attribute(color_window);
    for (int i = 0; i < method_count; ++i)
        draw_check(method_rows[i].column, method_rows[i].row, session.*method_table[i].flag);
}

void choose_method_row(int chosen)
{
    // Writing every flag keeps the methods exclusive: the chosen one becomes 1 and the rest 0.
    for (int i = 0; i < method_count; ++i) session.*method_table[i].flag = int16_t(i == chosen);
}

void field_background(uint8_t colour)
{
    recolor_cells(recolor_background, screen_column(field_column), screen_row(field_row), field_length, colour);
}

void digit_background(uint8_t colour)
{
    recolor_cells(recolor_background, screen_column(digit_column), screen_row(digit_row), 1, colour);
}

void cursor_at(int column, int row)
{
    console_cursor(cursor_normal);
    console_goto(column, row);
}

// The focus moved from previous: the green background follows it (only the
// buttons have boxes to show it).
void move_highlight(int previous)
{
    highlighted_box = int16_t(previous);
    highlight_box(focus_index);
}

// The shared head of both key steps: extended keys move the focus or hit a
// hot key; Tab, Enter and Esc act on the focus, which goes round the
// buttons and the rows, one for each hot key. True when the dialog closes
// at once, with the step's result in result.
bool navigation_key(char c, uint8_t s, const char* hot_keys, DialogStep& result)
{
    // A dialog without a passes row has to leave that letter out of its string, or the focus could
    // land on a place that is not drawn.
    const int places = int(std::strlen(hot_keys));
    if (c == 0) {
        // A key that is no letter comes back as '{', finds nothing and gives -1, so the arrow
        // tests below get their turn.
        hot_key_hit = int16_t(find_hot_key(hot_keys, scan_code_letter(s)));
        if (hot_key_hit >= 0) {
            focus_index = hot_key_hit;
            return false;
        }
        if (s == 0x48 || s == 0x4B) --focus_index;
        else if (s == 0x4D || s == 0x50) ++focus_index;
    } else if (c == 0x09) {
        ++focus_index;
    } else if (c == 0x0D) {
        // Enter on any place but Cancelar counts as OK, and the focus is moved there so that the
        // caller finds 0 on closing.
        if (focus_index != 1) focus_index = 0;
        result = focus_index == 1 ? step_cancel : step_close;
        return true;
    } else if (c == 0x1B) {
        focus_index = 1;
        result = step_cancel;
        return true;
    }
    // With 8 places, 8 wraps to 0 and -1 to 7.
    if (focus_index >= places) focus_index = 0;
    if (focus_index < 0) focus_index = int16_t(places - 1);
    return false;
}

// Alt+O and Alt+C close the dialog once the focus has moved onto them.
DialogStep hot_key_close(char c)
{
    // The test of c is needed because hot_key_hit is renewed by extended keys only; a plain key
    // must not act on an earlier hit.
    if (c == 0 && hot_key_hit == 0) return step_close;
    if (c == 0 && hot_key_hit == 1) return step_cancel;
    return step_stay;
}

void field_key(char c)
{
    // Unsigned, so that characters from 0x80 up count as printable. Tab, Enter and Esc lie below
    // 0x20 and pass through without effect, to be handled by navigation_key.
    auto ch = uint8_t(c);
    if (ch >= 0x20) {
        // A full field ignores further characters, which keeps the terminator within index 30.
        if (work_length >= field_length) return;
        console_attribute(0x3F);
        console_goto(work_length + field_column, field_row);
        console_printf("%c", ch);
        work_text[work_length++] = c;
        work_text[work_length] = 0;
    } else if (ch == 0x08 && work_length > 0) {
        work_text[--work_length] = 0;
        console_attribute(0x0F);
        console_goto(work_length + field_column, field_row);
        console_printf(".");
        console_goto(work_length + field_column, field_row);
    }
}

void digit_key(char c)
{
    // One digit is the whole value, so typing 7 replaces the old count with 7 instead of adding to
    // it.
    if (c < '0' || c > '9') return;
    console_attribute(0x0F);
    console_goto(digit_column, digit_row);
    console_printf("%c", c);
    work_passes = int16_t(c - '0');
}

}

// The numbers are window columns of the hot letters, not offsets in the text: a fill row starts at
// column 5 and 13 characters precede its letter, which gives 18.
const OptionTexts wipe_option_texts = {
    {ones_text, zeros_text, random_text, sector_text}, {18, 18, 18, 18}, initials_text, 14, passes_text, 12,
    "ocuzansd"};

void open_method_dialog()
{
    // Each opening starts again from the first method, whatever was chosen before.
    choose_method_row(0);
    console_attribute(color_window);
    for (int i = 0; i < method_count; ++i) draw_method_row(i);
}

void finish_method_dialog_open()
{
    focus_index = 2;
    hot_key_hit = 2;
    cursor_at(4, 3);
}

void open_options_dialog(const OptionTexts& t)
{
    // Text and fill flags return to their defaults at every opening; custom_passes is kept and
    // shown as it stands.
    std::strcpy(session.pattern_text, default_initials);
    session.pattern_length = int16_t(std::strlen(default_initials));
    for (auto* flag : fill_flags) *flag = 0;
    session.write_ones = 1;

    console_attribute(color_window);
    for (int i = 0; i < 4; ++i) draw_row(fill_row(t, i), fill_flags[i]);
    draw_row(OptionRow{initials_row, text_column, t.initials, t.initials_marked}, nullptr);
    // The opening bracket goes on column 5, so the dots begin at field_column and the default text
    // then covers the first of them.
    console_goto(5, field_row);
    console_printf("%s", initials_field);
    console_goto(field_column, field_row);
    console_printf("%s", session.pattern_text);
    field_background(3);
    if (!t.passes) return;
    console_goto(text_column, passes_row);
    console_printf(t.passes, unsigned(session.custom_passes));
    mark_hot_key(screen_column(t.passes_marked), screen_row(passes_row), 1);
}

// Has to follow open_options_dialog, whose default text and length it copies into the work
// variables.
void finish_options_dialog_open()
{
    focus_index = 2;
    hot_key_hit = 2;
    cursor_at(6, 3);
    work_passes = session.custom_passes;
    work_length = session.pattern_length;
    std::strncpy(work_text, session.pattern_text, field_length);
    // strncpy writes no terminator when the source fills all 30 characters.
    work_text[field_length] = 0;
}

DialogStep method_key_step()
{
    int previous = focus_index;
    uint16_t key = read_key();
    char c = char(key & 0xFF);
    DialogStep result = step_stay;
    if (navigation_key(c, uint8_t(key >> 8), method_hot_keys, result)) return result;

    // Moving onto a method chooses it; moving onto a button leaves the last choice in place for
    // OK.
    if (focus_index >= 2 && focus_index <= 7) choose_method_row(focus_index - 2);
    draw_method_checks();
    move_highlight(previous);
    if (focus_index < 2) console_cursor(cursor_hidden);
    else cursor_at(4, 2 * focus_index - 1);
    // Comes last, so a hot key shows its new focus before the dialog closes.
    return hot_key_close(c);
}

DialogStep options_key_step(const OptionTexts& t)
{
    int previous = focus_index;
    uint16_t key = read_key();
    char c = char(key & 0xFF);
    // Runs before navigation_key, so the character goes to the place that had the focus when the
    // key was pressed.
    if (c != 0 && focus_index == 6) field_key(c);
    if (c != 0 && focus_index == 7) digit_key(c);
    DialogStep result = step_stay;
    if (navigation_key(c, uint8_t(key >> 8), t.hot_keys, result)) return result;

    if (focus_index >= 2 && focus_index <= 6) {
        // Focus 4, for example, sets fill_flags[2]. Focus 6, the text field, leaves all four at 0,
        // and commit_options reads that as the text being chosen. The buttons and the passes row
        // change nothing.
        for (auto* flag : fill_flags) *flag = 0;
        if (focus_index <= 5) *fill_flags[focus_index - 2] = 1;
    }
    draw_fill_checks();
    // The place left gets its resting colour before the focused one is painted black, so a key
    // that stays in the field still ends with black.
    if (previous == 6) field_background(3);
    if (previous == 7) digit_background(7);
    move_highlight(previous);
    if (focus_index < 2) {
        console_cursor(cursor_hidden);
    } else if (focus_index == 6) {
        field_background(0);
        cursor_at(work_length + field_column, field_row);
    } else if (focus_index == 7) {
        digit_background(0);
        cursor_at(digit_column, digit_row);
    } else {
        cursor_at(6, 2 * focus_index - 1);
    }
    return hot_key_close(c);
}

void commit_options()
{
    // The fill flags are already in the session; only the passes, the text and its length wait for
    // this call.
    session.custom_passes = work_passes;
    // The text is the fill only when the initials are the option chosen: a
    // pass writes a pattern ahead of ones or zeros, so keeping the default
    // text would write "Velqor" over a disk the operator asked to fill with
    // ones.
    bool initials = !session.write_ones && !session.write_zeros && !session.write_random &&
                    !session.write_sector_number;
    int16_t length = initials ? work_length : 0;
    session.pattern_length = length;
    // With length 0 nothing is copied and the terminator alone empties the text. The session
    // buffer must take up to 30 characters and the terminator.
    std::memcpy(session.pattern_text, work_text, size_t(length));
    session.pattern_text[length] = 0;
}
