/*
 * Shows modal boxes in text mode and returns the index of the focused entry, 0 being the first
 * button. run_dialog opens the frame, draws what the kind of dialog needs, then polls keyboard and
 * mouse until a step asks to close. Drawing fills the shared hit boxes, hot keys and focus that
 * the step functions read, so it has to come first. Coordinates inside a box are relative to the
 * console window that draw_frame sets.
 */
#include "ui/dialog.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/option_dialogs.h"
#include "ui/save_stack.h"
#include "ui/screen.h"

char button_captions[3][14];
char dialog_hot_keys[4];

namespace {

// Keeps the window's background bits and leaves the foreground black, so the half blocks look like
// a shadow cast on the window.
constexpr uint8_t button_shadow_color = color_window & 0x70;
constexpr uint8_t box_side = 0xBA, box_bottom_left = 0xC8, box_bottom = 0xCD, box_bottom_right = 0xBC;
constexpr uint8_t half_block_upper = 0xDF, half_block_lower = 0xDC;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void put_text(int column, int row, const char* text)
{
    console_goto(column, row);
    // Passed through \"%s\" so that a percent sign in a text is printed, not taken as a format.
    console_printf("%s", text);
}

void repeat(int column, int row, uint8_t c, int count)
{
    console_goto(column, row);
    for (int i = 0; i < count; ++i) console_printf("%c", c);
}

// Captions, message lines and buttons of a confirmation or a message box.
void draw_message_dialog(int x1, int y1, int x2, int y2, const char* message, const char* second,
                         DialogKind kind)
{
    std::strcpy(button_captions[0], "OK");
    bool confirm = kind == dialog_confirm || kind == dialog_confirm_cautious;
    std::strcpy(button_captions[1], confirm ? "Cancelar" : "");
    button_captions[2][0] = 0;
    if (kind == dialog_write_discard) {
        std::strcpy(button_captions[0], "Escribir");
        std::strcpy(button_captions[1], "Descartar");
        std::strcpy(button_captions[2], "Cancelar");
    }
    if (confirm || kind == dialog_write_discard) beep(400);

    int d = x2 - x1, v = y2 - y1;
    console_attribute(color_window);
    int length = int(std::strlen(message));
    // One message sits on the middle row; with a second, they go one row above and one below it. A
    // box of height difference 8 uses row 4, or rows 3 and 5.
    put_text((d - length) / 2 + 2, second[0] ? v / 2 - 1 : v / 2, message);
    if (second[0]) {
        int second_length = int(std::strlen(second));
        put_text((d - second_length) / 2 + 1, v / 2 + 1, second);
    }

    // The first empty caption ends the row, so unused captions have to be emptied, not left from
    // an earlier dialog.
    int count = 0;
    while (count < 3 && button_captions[count][0]) ++count;
    // Buttons are 13 cells wide and start 18 apart: two take 31, three take 49. With d = 64, two
    // buttons start at columns 18 and 36.
    int width = 13 + 18 * (count - 1);
    int c = (d - width) / 2 + 2, r = v - 1;
    for (int i = 0; i < count; ++i) {
        int at = c + 18 * i;
        int caption_at = at + (14 - int(std::strlen(button_captions[i]))) / 2;
        console_attribute(color_button);
        repeat(at, r, ' ', 13);
        put_text(caption_at, r, button_captions[i]);
        mark_hot_key(x1 + caption_at - 1, y1 + r - 1, 1);
        hit_boxes[i] = HitBox{int16_t(x1 + at - 2), int16_t(y1 + r - 2), int16_t(x1 + at + 11)};
    }
    console_attribute(button_shadow_color);
    for (int i = 0; i < count; ++i) {
        int at = c + 18 * i;
        repeat(at + 1, r + 1, half_block_upper, 13);
        repeat(at + 13, r, half_block_lower, 1);
    }

    focus_index = 0;
    highlighted_box = 0;
    // The button that takes nothing back has the focus.
    int16_t safe = kind == dialog_confirm_cautious ? 1 : kind == dialog_write_discard ? 2 : 0;
    highlight_box(safe);
    focus_index = safe;
    mouse_show();

    // An empty caption contributes a zero that ends the string early, so its length is also the
    // number of buttons. dialog_key_step relies on that to wrap the focus and to find the last
    // button.
    for (int i = 0; i < 3; ++i) dialog_hot_keys[i] = lower(button_captions[i][0]);
    dialog_hot_keys[3] = 0;
}

// Sends one key to the handler of the dialog's kind. For the cautious confirmation and the write
// or discard question a plain letter does not press a button; a letter found by its scan code, as
// with Alt, still does.
DialogStep key_step(DialogKind kind, const OptionTexts& texts)
{
    switch (kind) {
    case dialog_method_choice: return method_key_step();
    case dialog_custom_options: return options_key_step(texts);
    case dialog_confirm_cautious:
    case dialog_write_discard: return dialog_key_step(false);
    default: return dialog_key_step();
    }
}

}

void open_frame(int x1, int y1, int x2, int y2, const char* title)
{
    mouse_hide();
    console_cursor(cursor_hidden);
    // A key pressed before the box appeared must not answer it.
    if (key_available()) read_key();
    // The area has to be saved before draw_frame paints over it; close_frame restores the same
    // rectangle, so both need the same corners.
    save_area(x1, y1, x2, y2, true);
    draw_frame(x1, y1, x2, y2, title);
    save_area_done();
}

// Paints the empty box and leaves the console window set to it, with the window colour current,
// for the contents drawn next. The title is centred on the first row: in a box from column 10 to
// 74, 65 wide, a title of 5 letters starts at column 31.
void draw_frame(int x1, int y1, int x2, int y2, const char* title)
{
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    console_window(x1, y1, x2, y2);
    console_attribute(color_window);
    console_clear();
    console_goto(1, 1);
    console_attribute(color_window_title);
    console_clear_eol();
    put_text((w - int(std::strlen(title))) / 2 + 1, 1, title);

    console_attribute(color_window);
    for (int row = 2; row <= h - 1; ++row) {
        repeat(1, row, box_side, 1);
        // Printing in the last column wraps the cursor to the next row. Stopping at row h - 1
        // keeps that from scrolling the box.
        repeat(w, row, box_side, 1);
    }
    repeat(1, h, box_bottom_left, 1);
    repeat(2, h, box_bottom, w - 2);
    // Written directly: console output there would scroll the box.
    put_cell(x2, y2, box_bottom_right, color_window);
}

void close_frame(int x1, int y1, int x2, int y2)
{
    restore_area(x1, y1, x2, y2, true);
    mouse_show();
}

// Handles one key. The low byte is the character and the high byte the scan code; a zero character
// means an extended key, such as an arrow or Alt with a letter. The chosen button is left in
// focus_index.
DialogStep dialog_key_step(bool letters_pick)
{
    int n = int(std::strlen(dialog_hot_keys));
    uint16_t key = read_key();
    char c = char(key & 0xFF);
    uint8_t s = uint8_t(key >> 8);

    int hot = c != 0 ? (letters_pick ? find_hot_key(dialog_hot_keys, lower(c)) : -1)
                     : find_hot_key(dialog_hot_keys, scan_code_letter(s));
    if (hot >= 0) {
        highlight_box(hot);
        focus_index = int16_t(hot);
        return step_close;
    }
    // Ctrl+C and Esc answer with the last button, which is Cancelar when there are several and OK
    // when it stands alone.
    if (c == 0x03 || c == 0x1B) {
        focus_index = int16_t(n - 1);
        return step_cancel;
    }
    if (c == 0x0D) return step_close;
    if (c == 0) {
        // Up and left step back, down and right step forward. The checks below wrap the focus:
        // with three buttons, forward from 2 gives 0 and back from 0 gives 2.
        if (s == 0x48 || s == 0x4B) --focus_index;
        else if (s == 0x4D || s == 0x50) ++focus_index;
    }
    if (focus_index >= n) focus_index = 0;
    if (focus_index < 0) focus_index = int16_t(n - 1);
    highlight_box(focus_index);
    return step_stay;
}

DialogStep dialog_mouse_step(int count)
{
    if (mouse_left_down() && mouse_right_down()) {
        mouse_wait_release(2);
        return step_cancel;
    }
    int x, y;
    mouse_position(x, y);
    // Tests only the first `count` boxes, since later entries may belong to option rows or to an
    // earlier dialog.
    for (int i = 0; i < count; ++i) {
        if (mouse_left_down() && hit_test(hit_boxes[i], x, y)) {
            highlight_box(i);
            mouse_wait_release(1);
            focus_index = int16_t(i);
            return step_close;
        }
    }
    return step_stay;
}

// Draws OK and Cancelar for the two option dialogs and sets their hit boxes, 0 and 1; option rows
// are numbered from 2. With d = 60 the buttons start at columns 20 and 35.
void option_button_row(int x1, int y1, int x2, int y2)
{
    int d = x2 - x1, v = y2 - y1;
    int c = (d - 22) / 2 + 1, r = v - 1;
    hit_boxes[0] = HitBox{int16_t(x1 + c - 2), int16_t(y1 + r - 2), int16_t(x1 + c + 10)};
    hit_boxes[1] = HitBox{int16_t(x1 + c + 13), int16_t(y1 + r - 2), int16_t(x1 + c + 25)};
    for (int i = 2; i <= 7; ++i) hit_boxes[i] = HitBox{0, 0, 0};

    console_attribute(color_button);
    put_text(c, r, "     OK     ");
    mark_hot_key(x1 + c + 5 - 1, y1 + r - 1, 1);
    put_text(c + 15, r, "  Cancelar  ");
    mark_hot_key(x1 + c + 17 - 1, y1 + r - 1, 1);

    console_attribute(button_shadow_color);
    repeat(c + 1, r + 1, half_block_upper, 12);
    repeat(c + 16, r + 1, half_block_upper, 12);
    repeat(c + 12, r, half_block_lower, 1);
    repeat(c + 27, r, half_block_lower, 1);

    // The first option row has the focus; no button shows it yet.
    focus_index = 2;
    highlighted_box = 2;
    console_cursor(cursor_normal);
    mouse_show();
}

namespace {

int16_t run_dialog(int x1, int y1, int x2, int y2, const char* title, const char* message, const char* second_message,
                   DialogKind kind, int64_t* open_seconds, const OptionTexts& texts)
{
    open_frame(x1, y1, x2, y2, title);
    // option_button_row clears hit boxes 2 to 7 and resets the focus, so whatever a dialog sets
    // there belongs in its finish call, after the row is drawn.
    bool options = kind == dialog_method_choice || kind == dialog_custom_options;
    if (kind == dialog_method_choice) {
        open_method_dialog();
        option_button_row(x1, y1, x2, y2);
        finish_method_dialog_open();
    } else if (kind == dialog_custom_options) {
        open_options_dialog(texts);
        option_button_row(x1, y1, x2, y2);
        finish_options_dialog_open();
    } else {
        draw_message_dialog(x1, y1, x2, y2, message, second_message, kind);
    }
    // The box stands from here until the operator answers.
    int64_t opened_at = monotonic_seconds();

    // Has to agree with the number of captions draw_message_dialog sets for each kind; the option
    // dialogs have two buttons.
    int buttons = kind == dialog_message ? 1 : kind == dialog_write_discard ? 3 : 2;
    for (;;) {
        if (key_available() && key_step(kind, texts) != step_stay) break;
        if (session.mouse_absent == 0 && dialog_mouse_step(buttons) != step_stay) break;
    }

    if (open_seconds) *open_seconds = monotonic_seconds() - opened_at;
    // Index 0 is the OK button; with any other index the edited options are not committed here.
    if (kind == dialog_custom_options && focus_index == 0) commit_options();
    if (options) console_cursor(cursor_hidden);
    close_frame(x1, y1, x2, y2);
    return focus_index;
}

}

// Both messages must be valid strings for the message kinds: an empty second one means a single
// line. open_seconds may be null; otherwise it receives how long the box stood open.
int16_t show_dialog(int x1, int y1, int x2, int y2, const char* title, const char* message,
                    const char* second_message, DialogKind kind, int64_t* open_seconds)
{
    return run_dialog(x1, y1, x2, y2, title, message, second_message, kind, open_seconds, wipe_option_texts);
}

// The custom options dialog with the caller's own texts in place of wipe_option_texts; the result
// is the same index, 0 for OK.
int16_t show_options_dialog(int x1, int y1, int x2, int y2, const char* title, const OptionTexts& texts)
{
    return run_dialog(x1, y1, x2, y2, title, "", "", dialog_custom_options, nullptr, texts);
}
