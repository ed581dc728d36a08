// The disk list and the parameter panel, as every full-screen program of
// the family shows them.
#pragma once
#include <cstdint>

extern int16_t list_selection;
extern int16_t highlight_entry;

// What the main screen answers the program's loop.
enum MainScreenResult : int {
    main_screen_stays,          // a key only moved the highlight, or did nothing
    main_screen_leave,          // Esc or Ctrl-C: the program ends
    main_screen_disk_chosen,    // Enter: a session on the highlighted disk
    main_screen_firmware,       // F8: an erase of the highlighted disk by its own firmware
    main_screen_rescan,         // F5, on the boot image: look for disks again
};

// Until the operator leaves or chooses a disk. `list_title` (code page 437,
// at most 28 characters) names what the disk is chosen for; velqor's own
// when none is given. F8 answers main_screen_firmware only where
// `firmware_key` offers it; elsewhere it does nothing.
MainScreenResult run_main_screen(const char* list_title = nullptr, bool firmware_key = false);
void draw_main_screen(const char* list_title = nullptr);
void show_parameters(int index);
MainScreenResult main_screen_key(bool firmware_key = false);
MainScreenResult main_screen_mouse();
void move_highlight();
