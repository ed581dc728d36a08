// The method dialog (kind 14) and the custom-option dialog (kind 15).
#pragma once
#include <cstdint>

#include "ui/dialog.h"

extern int16_t work_passes;
extern char work_text[31];
extern int16_t work_length;
extern int16_t hot_key_hit;

// Rows drawn into the open frame, before the engine's button row.
void open_method_dialog();
void open_options_dialog();
// Cursor and working copies once the button row stands.
void finish_method_dialog_open();
void finish_options_dialog_open();
// Enter on Cancelar, Esc and Alt+C cancel; Enter elsewhere and Alt+O close
// on OK.
DialogStep method_key_step();
DialogStep options_key_step();
void commit_options();
