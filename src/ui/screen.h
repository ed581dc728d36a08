// Cells of the text page, the colour scheme, and cell recolouring.
// Columns and rows here are 1-based screen positions.
#pragma once
#include <cstdint>

constexpr uint8_t color_title_bar = 0x1F;
constexpr uint8_t color_status_bar = 0x70;
constexpr uint8_t color_desktop = 0x3F;
constexpr uint8_t color_window = 0x7F;
constexpr uint8_t color_window_title = 0x1E;
constexpr uint8_t color_button = 0x30;
constexpr uint8_t color_button_focus = 0x20;
constexpr uint8_t hot_key_color = 4;

void put_cell(int column, int row, uint8_t character, uint8_t attribute);
uint8_t cell_character(int column, int row);
uint8_t cell_attribute(int column, int row);
void set_cell_attribute(int column, int row, uint8_t attribute);
// Drop shadow: attribute AND 87h.
void darken_cell(int column, int row);

enum RecolorMode { recolor_foreground, recolor_background };
// foreground: attribute = (attribute AND F0h) OR value;
// background: attribute = (attribute AND 0Fh) OR value x 16.
void recolor_cells(RecolorMode mode, int column, int row, int count, uint8_t value);
void mark_hot_key(int column, int row, int count);
