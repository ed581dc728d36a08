// Modal boxes: confirmations, messages and the two option dialogs.
#pragma once
#include <cstdint>

enum DialogKind : int16_t {
    dialog_confirm = 1,
    // A confirmation of something that cannot be taken back: Cancelar has
    // the focus, and only Alt+O, Enter on OK or a click on OK confirms.
    dialog_confirm_cautious = 2,
    // Changes not written: Escribir (0), Descartar (1) or Cancelar (2),
    // Cancelar focused, the letters with Alt only.
    dialog_write_discard = 3,
    dialog_message = 7,
    dialog_method_choice = 14,
    dialog_custom_options = 15,
};

// What one key or mouse step of a box answers.
enum DialogStep : int {
    step_stay,              // the box stays open
    step_cancel,            // it closes as cancelled: Esc, Ctrl-C, both mouse buttons
    step_close,             // it closes on the button focus_index names
};

extern char button_captions[3][14];
extern char dialog_hot_keys[4];

// Returns the focused button when it closes: 0 is OK. `open_seconds`, when
// given, receives the whole seconds the box stood open, for a caller whose
// time must leave them out.
int16_t show_dialog(int x1, int y1, int x2, int y2, const char* title, const char* message,
                    const char* second_message, DialogKind kind, int64_t* open_seconds = nullptr);

// The custom-option dialog (kind 15) in its own texts, for a program that
// asks for the fill to compare a disk with rather than to write.
struct OptionTexts;
int16_t show_options_dialog(int x1, int y1, int x2, int y2, const char* title, const OptionTexts& texts);

void open_frame(int x1, int y1, int x2, int y2, const char* title);
// The window itself, without saving what it covers: light grey body, the
// title centred on a blue bar as its top edge, double-line sides and bottom.
void draw_frame(int x1, int y1, int x2, int y2, const char* title);
void close_frame(int x1, int y1, int x2, int y2);
// Esc and Ctrl-C move the focus to the last button before they cancel.
// With `letters_pick` false a plain letter chooses no button: only Alt with it.
DialogStep dialog_key_step(bool letters_pick = true);
DialogStep dialog_mouse_step(int count);
// The OK and Cancelar row of kinds 14 and 15.
void option_button_row(int x1, int y1, int x2, int y2);
