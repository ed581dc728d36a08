#include "edit/form_dialog.h"

#include <algorithm>
#include <cstring>

#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace {

constexpr uint8_t field_color = 0x1F;
// A value that the first character typed replaces: marked like a match.
constexpr uint8_t selected_color = 0x2F;
constexpr uint16_t shift_tab = 0x0F00;
constexpr uint16_t left_arrow = 0x4B00, right_arrow = 0x4D00;

int label_width(const FormField* fields, int count)
{
    int w = 0;
    for (int i = 0; i < count; ++i)
        if (!fields[i].toggle) w = std::max(w, int(std::strlen(fields[i].label)));
    return w;
}

// Screen row of field i, and the column its text starts at.
int field_row(int y1, int i) { return y1 + 2 + i; }

void draw_field(int x1, int y1, const FormField& f, int i, int text_column, bool selected)
{
    int row = field_row(y1, i);
    console_window(1, 1, 80, 25);
    if (f.toggle) {
        console_goto(x1 + 3, row);
        console_attribute(color_window);
        console_printf("[%c] %s", f.on ? 'X' : ' ', f.label);
        return;
    }
    console_goto(x1 + 3, row);
    console_attribute(color_window);
    console_printf("%s", f.label);
    for (int k = 0; k < f.width; ++k) {
        bool in_text = k < int(f.text.size());
        uint8_t c = in_text ? uint8_t(f.text[size_t(k)]) : ' ';
        put_cell(text_column + k, row, c, selected && in_text ? selected_color : field_color);
    }
}

void place_cursor(int x1, int y1, const FormField* fields, int focus, int count, int text_column)
{
    if (focus >= count) {
        console_cursor(cursor_hidden);
        return;
    }
    console_window(1, 1, 80, 25);
    const FormField& f = fields[focus];
    int column = f.toggle ? x1 + 4 : text_column + std::min(int(f.text.size()), f.width - 1);
    console_cursor(cursor_normal);
    console_goto(column, field_row(y1, focus));
}

}

bool run_form(int x1, int y1, int x2, int y2, const char* title, FormField* fields, int count)
{
    open_frame(x1, y1, x2, y2, title);
    int text_column = x1 + 3 + label_width(fields, count) + 1;
    // The value a field holds when the focus comes to it is selected, so
    // that typing replaces it instead of running on from its end.
    bool selected = count > 0 && !fields[0].toggle && !fields[0].text.empty();
    for (int i = 0; i < count; ++i) draw_field(x1, y1, fields[i], i, text_column, i == 0 && selected);
    // The button row is drawn inside the box's own window.
    console_window(x1, y1, x2, y2);
    option_button_row(x1, y1, x2, y2);
    // Buttons are 0 (OK) and 1 (Cancelar) of the hit boxes; fields come
    // before them in the order of the focus.
    int focus = 0;
    auto show_focus = [&]() {
        highlight_box(focus >= count ? focus - count : 2);
        place_cursor(x1, y1, fields, focus, count, text_column);
    };
    show_focus();
    bool answer = false;
    for (;;) {
        if (session.mouse_absent == 0) {
            DialogStep step = dialog_mouse_step(2);
            if (step == step_cancel) break;
            if (step == step_close) {
                answer = focus_index == 0;
                break;
            }
        }
        if (!key_available()) continue;
        uint16_t key = read_key();
        int previous = focus;
        char c = char(key & 0xFF);
        uint8_t scan = uint8_t(key >> 8);
        if (c == 0x1B || c == 0x03) break;
        if (c == 0 && scan_code_letter(scan) == 'o') {
            answer = true;
            break;
        }
        if (c == 0 && scan_code_letter(scan) == 'c') break;
        if (c == 0x0D) {
            answer = focus != count + 1;
            break;
        }
        bool moved = false;
        if (c == 0x09 || (c == 0 && scan == 0x50)) {
            focus = (focus + 1) % (count + 2);
            moved = true;
        } else if (key == shift_tab || (c == 0 && scan == 0x48)) {
            focus = (focus + count + 1) % (count + 2);
            moved = true;
        } else if (focus < count) {
            FormField& f = fields[focus];
            if (f.toggle && c == ' ') {
                f.on = !f.on;
            } else if (!f.toggle && c == 0x08) {
                // Backspace keeps the value for editing, from its end.
                if (!f.text.empty()) f.text.pop_back();
            } else if (!f.toggle && static_cast<unsigned char>(c) >= 0x20) {
                if (selected) f.text.clear();
                if (int(f.text.size()) < f.width) f.text += c;
            } else if (!f.toggle && key != left_arrow && key != right_arrow) {
                // Any other key leaves the selection as it stands.
                show_focus();
                continue;
            }
            selected = false;
            draw_field(x1, y1, f, focus, text_column, false);
        }
        if (moved) {
            if (selected && previous < count) draw_field(x1, y1, fields[previous], previous, text_column, false);
            selected = focus < count && !fields[focus].toggle && !fields[focus].text.empty();
            if (selected) draw_field(x1, y1, fields[focus], focus, text_column, true);
        }
        show_focus();
    }
    console_cursor(cursor_hidden);
    close_frame(x1, y1, x2, y2);
    return answer;
}
