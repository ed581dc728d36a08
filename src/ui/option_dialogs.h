// The method dialog (kind 14) and the custom-option dialog (kind 15).
#pragma once
#include <cstdint>

#include "ui/dialog.h"

// The custom-option dialog's texts (code page 437): its four fill rows
// ("[%c]  ..."), the initials' label and the passes' row ("...[%u]"), each
// with the window column of its hot letter, and the hot keys: OK's and
// Cancelar's, then one for each row in order. A dialog without passes has
// no passes row and one hot key less.
struct OptionTexts {
    const char* fill_rows[4];
    int fill_marked[4];
    const char* initials;
    int initials_marked;
    const char* passes;
    int passes_marked;
    const char* hot_keys;
};
// velqor's: the fill a wipe writes.
extern const OptionTexts wipe_option_texts;

extern int16_t work_passes;
extern char work_text[31];
extern int16_t work_length;
extern int16_t hot_key_hit;

// Rows drawn into the open frame, before the engine's button row.
void open_method_dialog();
void open_options_dialog(const OptionTexts& texts = wipe_option_texts);
// Cursor and working copies once the button row stands.
void finish_method_dialog_open();
void finish_options_dialog_open();
// Enter on Cancelar, Esc and Alt+C cancel; Enter elsewhere and Alt+O close
// on OK.
DialogStep method_key_step();
DialogStep options_key_step(const OptionTexts& texts = wipe_option_texts);
void commit_options();
