// Keyboard, mouse and speaker.
#pragma once
#include <cstdint>

// Non-zero when a keystroke waits; it stays queued.
int key_available();
// Waits for and removes one: scan code in the high byte, character in the low.
uint16_t read_key();
// 'a' to 'z' for the letter keys' scan codes, '{' for any other.
char scan_code_letter(uint8_t scan_code);
// Index of the character in the hot-key string, or -1 (always for 0).
int find_hot_key(const char* hot_keys, char c);

// 0 when a driver answered, -1 otherwise.
int16_t mouse_reset();
void mouse_show();
void mouse_hide();
bool mouse_left_down();
bool mouse_right_down();
// x as reported, y twice the reported vertical position.
void mouse_position(int& x, int& y);
void mouse_move_to(int x, int y);
// Returns when that button is up: 1 left, any other value right.
void mouse_wait_release(int button);

// 100 ms of the given tone.
void beep(unsigned hz);
