// The disk list and the parameter panel.
#pragma once
#include <cstdint>

extern int16_t list_selection;
extern int16_t highlight_entry;

// 1: leave the program; 2: the highlighted disk is chosen.
int run_main_screen();
void draw_main_screen();
void show_parameters(int index);
int main_screen_key();
int main_screen_mouse();
void move_highlight();
