/*
 * Runs two modal loops: one picks a row, the other answers yes only once the typed text matches.
 * Each draws its window, then polls the keyboard and, where there is a mouse, the mouse, until a
 * result replaces the -2 that stands for a box still open. Both share focus_index with the button
 * code: 0 is OK, 1 is Cancelar, and 2 upward are places inside the box. Each function closes its
 * frame at one point after the loop, with the coordinates it opened with, so a new way out has to
 * set the result rather than return.
 */
#include "ui/firmware_dialogs.h"

#include <cctype>

#include "platform/cp437.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace {

constexpr auto choice_title = "Borrado por firmware"_cp;
constexpr auto confirm_title = "Borre"_cp;
constexpr auto field_label = "Los últimos caracteres del número de serie: "_cp;
constexpr auto question = "Está seguro?"_cp;
constexpr int choice_x1 = 6, choice_y1 = 3, choice_x2 = 75, choice_y2 = 22;
constexpr int confirm_x1 = 4, confirm_y1 = 3, confirm_x2 = 77, confirm_y2 = 22;
constexpr int field_length = 4;

int screen_column(int column) { return console.x1 + column - 1; }
int screen_row(int row) { return console.y1 + row - 1; }

void put_text(int column, int row, const std::string& text)
{
    console_goto(column, row);
    // The text goes through %s so that a percent sign in it is printed as it stands, not read as a
    // format.
    console_printf("%s", text.c_str());
}

// The key a step read, split.
struct Key {
    char c;
    uint8_t scan;
};
Key next_key()
{
    uint16_t k = read_key();
    return Key{char(k & 0xFF), uint8_t(k >> 8)};
}

// Where the mouse's left button went down now, as a window row; 0 elsewhere.
int clicked_row(int x1, int y1, int x2, int y2)
{
    // Zero cannot be confused with a hit: the first row inside the border gives 2.
    if (session.mouse_absent != 0 || !mouse_left_down()) return 0;
    int x = 0, y = 0;
    mouse_position(x, y);
    // Mouse units become 1-based screen cells: with y1 at 3, a y of 96 is screen row 7 and so
    // window row 5.
    int column = x / 8 + 1, row = y / 16 + 1;
    if (column <= x1 || column >= x2 || row <= y1 || row >= y2) return 0;
    return row - y1 + 1;
}

void draw_choice_marks(int count, int chosen)
{
    console_attribute(color_window);
    for (int i = 0; i < count; ++i) {
        // Column 5 is the blank between the brackets that start at column 4. Every row is
        // rewritten, which also clears the old mark.
        console_goto(5, 3 + 2 * i);
        console_printf("%c", i == chosen ? 'X' : ' ');
    }
}

void show_choice_focus(int previous)
{
    // highlight_box restores the box named by highlighted_box before it paints the new one, so the
    // place just left must be stored first.
    highlighted_box = int16_t(previous);
    highlight_box(focus_index);
    if (focus_index < 2) {
        console_cursor(cursor_hidden);
    } else {
        console_cursor(cursor_normal);
        console_goto(5, 3 + 2 * (focus_index - 2));
    }
}

}

int choose_firmware_action(const std::vector<FirmwareChoiceRow>& rows, const std::vector<std::string>& notes)
{
    const int count = int(rows.size() < 5 ? rows.size() : 5);
    open_frame(choice_x1, choice_y1, choice_x2, choice_y2, choice_title);
    console_attribute(color_window);
    for (int i = 0; i < count; ++i) {
        console_goto(4, 3 + 2 * i);
        console_printf("[ ] %d ", i + 1);
        mark_hot_key(screen_column(8), screen_row(3 + 2 * i), 1);
        console_attribute(color_window);
        put_text(10, 3 + 2 * i, rows[size_t(i)].text);
        put_text(10, 4 + 2 * i, rows[size_t(i)].does);
    }
    for (size_t i = 0; i < notes.size() && i < 3; ++i) put_text(4, 4 + 2 * count + int(i), notes[i]);
    option_button_row(choice_x1, choice_y1, choice_x2, choice_y2);
    int chosen = 0;
    draw_choice_marks(count, chosen);
    focus_index = 2;
    show_choice_focus(2);

    // The highest focus value: with three rows the focus runs from 0 to 4, and one step past
    // either end wraps to the other.
    const int last = count + 1;
    int result = -2;
    while (result == -2) {
        if (key_available()) {
            int previous = focus_index;
            Key k = next_key();
            if (k.c == 0x1B || k.c == 0x03) {
                result = -1;
            } else if (k.c == 0x0D) {
                // Enter on a row and on OK give the same answer, because chosen follows the focus
                // onto the rows and keeps its value while the focus is on a button.
                result = focus_index == 1 ? -1 : chosen;
            } else if (k.c == 0 && scan_code_letter(k.scan) == 'o') {
                result = chosen;
            } else if (k.c == 0 && scan_code_letter(k.scan) == 'c') {
                result = -1;
            } else {
                // The digit 2 gives focus 2 + 1 = 3, the second row. A digit above count matches
                // no branch and moves nothing.
                if (k.c >= '1' && k.c < char('1' + count)) focus_index = int16_t(2 + k.c - '1');
                else if (k.c == 0x09 || (k.c == 0 && (k.scan == 0x50 || k.scan == 0x4D))) ++focus_index;
                else if (k.c == 0 && (k.scan == 0x48 || k.scan == 0x4B)) --focus_index;
                if (focus_index > last) focus_index = 0;
                if (focus_index < 0) focus_index = int16_t(last);
                if (focus_index >= 2) chosen = focus_index - 2;
                draw_choice_marks(count, chosen);
                show_choice_focus(previous);
            }
        }
        // A result set by a key skips the mouse, so a click in the same turn cannot replace it.
        if (result != -2 || session.mouse_absent != 0) continue;
        int row = clicked_row(choice_x1, choice_y1, choice_x2, choice_y2);
        // Each choice owns two lines: window rows 3 and 4 give 0, 5 and 6 give 1. The test for 3
        // is needed because (2 - 3) / 2 truncates to 0 and would pick the first choice.
        int index = row >= 3 ? (row - 3) / 2 : -1;
        // With the right button down as well, the press is left to dialog_mouse_step, where both
        // buttons together cancel.
        if (index >= 0 && index < count && !mouse_right_down()) {
            // Waiting for the release makes one press count once; otherwise each turn of the loop
            // would handle it again.
            mouse_wait_release(1);
            int previous = focus_index;
            focus_index = int16_t(2 + index);
            chosen = index;
            draw_choice_marks(count, chosen);
            show_choice_focus(previous);
            continue;
        }
        DialogStep step = dialog_mouse_step(2);
        if (step == step_cancel) result = -1;
        else if (step == step_close) result = focus_index == 0 ? chosen : -1;
    }
    console_cursor(cursor_hidden);
    close_frame(choice_x1, choice_y1, choice_x2, choice_y2);
    return result;
}

namespace {

// The casts keep bytes above 0x7F from reaching toupper as negative values, for which its
// behaviour is undefined.
bool same_text(const std::string& typed, const std::string& expected)
{
    if (typed.size() != expected.size()) return false;
    for (size_t i = 0; i < typed.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(typed[i])) != std::toupper(static_cast<unsigned char>(expected[i])))
            return false;
    return true;
}

struct Field {
    int column, row;
    std::string typed;
};

// Places not yet filled show as dots: after two characters the cursor stands on the third place. A
// full field keeps it on the fourth instead of moving past the end.
void draw_field(const Field& f, bool focused)
{
    console_attribute(focused ? 0x0F : 0x3F);
    console_goto(f.column, f.row);
    for (int i = 0; i < field_length; ++i) console_printf("%c", i < int(f.typed.size()) ? f.typed[size_t(i)] : '.');
    if (focused) {
        console_cursor(cursor_normal);
        console_goto(f.column + int(f.typed.size() < field_length ? f.typed.size() : field_length - 1), f.row);
    } else {
        console_cursor(cursor_hidden);
    }
}

}

// expected can be met only if it has at most field_length characters, since typing stops there and
// same_text wants equal lengths.
bool confirm_firmware_erase(const std::vector<std::string>& lines, const std::string& expected)
{
    open_frame(confirm_x1, confirm_y1, confirm_x2, confirm_y2, confirm_title);
    beep(400);
    console_attribute(color_window);
    int row = 3;
    // Two lines take rows 3 and 4, row 5 stays blank, the field goes on 6 and the question on 8.
    // Lines that would reach row 14 are dropped.
    for (size_t i = 0; i < lines.size() && row < 14; ++i) put_text(3, row++, lines[i]);
    ++row;
    put_text(3, row, field_label.str());
    // The label's byte count serves as its width, so it must hold one byte per character.
    Field field{3 + int(field_label.str().size()), row, {}};
    console_attribute(color_window);
    put_text(field.column + field_length + 2, row, "(" + std::to_string(expected.size()) + ")");
    put_text(3, row + 2, question.str());
    option_button_row(confirm_x1, confirm_y1, confirm_x2, confirm_y2);
    // The field has the focus: no button shows it.
    focus_index = 2;
    highlighted_box = 2;
    draw_field(field, true);

    int result = -2;
    while (result == -2) {
        if (key_available()) {
            int previous = focus_index;
            Key k = next_key();
            // Taken before the key is applied; the keys that consult it do not change the text, so
            // it is still current for them.
            bool match = same_text(field.typed, expected);
            if (k.c == 0x1B || k.c == 0x03) {
                result = 0;
            } else if (k.c == 0x0D) {
                // Away from Cancelar, Enter without a match leaves the box open and the typed text
                // as it was.
                if (focus_index == 1) result = 0;
                else if (match) result = 1;
            } else if (k.c == 0 && scan_code_letter(k.scan) == 'c') {
                result = 0;
            } else if (k.c == 0 && scan_code_letter(k.scan) == 'o') {
                if (match) result = 1;
            } else if (k.c == 0x09) {
                focus_index = int16_t(focus_index == 2 ? 0 : focus_index == 0 ? 1 : 2);
            } else if (focus_index == 2 && k.c == 0x08) {
                if (!field.typed.empty()) field.typed.pop_back();
            } else if (focus_index == 2 && static_cast<unsigned char>(k.c) >= 0x20) {
                // The unsigned test lets in characters from 0x80 up. Once the field is full,
                // further ones are dropped until Backspace makes room.
                if (int(field.typed.size()) < field_length) field.typed += k.c;
            } else if (k.c == 0 && focus_index != 2 && (k.scan == 0x4B || k.scan == 0x4D)) {
                focus_index = int16_t(1 - focus_index);
            }
            if (result == -2) {
                highlighted_box = int16_t(previous);
                highlight_box(focus_index);
                draw_field(field, focus_index == 2);
            }
        }
        if (result != -2 || session.mouse_absent != 0) continue;
        DialogStep step = dialog_mouse_step(2);
        // A click on OK without a match keeps the box open, and the field is redrawn unfocused
        // because the focus is now on the button.
        if (step == step_cancel || (step == step_close && focus_index == 1)) result = 0;
        else if (step == step_close && same_text(field.typed, expected)) result = 1;
        else if (step == step_close) draw_field(field, false);
    }
    console_cursor(cursor_hidden);
    close_frame(confirm_x1, confirm_y1, confirm_x2, confirm_y2);
    return result == 1;
}
