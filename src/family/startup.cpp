// The family's start-up survey and shutdown.
#include "family/startup.h"

#include <cstring>

#include "drive/min_max.h"
#include "drive/bios_geometry.h"
#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/bios.h"
#include "platform/boot.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "session/drive_survey.h"
#include "session/session.h"
#include "family/hidden_notice.h"
#include "family/main_screen.h"
#include "ui/console.h"
#include "ui/input.h"
#include "ui/save_stack.h"
#include "ui/screen.h"

namespace {

constexpr auto banner_text = "Velqor"_cp;
constexpr auto rescan_text = "F5 Discos"_cp;
constexpr auto title_format = "Utilitario de destrucción de datos 3.0 (%02u-%02u-%04u)"_cp;

void read_program_stamp(const char* path)
{
    int handle = dos_open(path);
    // A file that cannot be opened leaves the stamp as it was; one that opens but yields no stamp
    // sets it to zero.
    if (handle < 0) return;
    if (!dos_file_stamp(handle, session.program_stamp.time, session.program_stamp.date))
        session.program_stamp = ProgramStamp{0, 0};
    dos_close(handle);
}

// The status line's title the program started with, for a screen drawn again.
const char* started_title = nullptr;

void draw_fixed_screen(const char* status_title)
{
    console_window(1, 1, 80, 25);
    console_attribute(color_title_bar);
    console_goto(1, 1);
    console_clear_eol();
    console_goto(int(80 - banner_text.size()) / 2 + 1, 1);
    console_printf("%s", banner_text.c_str());

    // The window starts at row 2 so that console_clear leaves the banner in row 1.
    console_window(1, 2, 80, 25);
    console_attribute(color_desktop);
    if (session.mouse_absent == 0) {
        mouse_move_to(0, 0);
        mouse_show();
    }
    console_clear();
    draw_status_line(status_title);
}
}

void draw_status_line(const char* format)
{
    console_window(1, 1, 80, 25);
    console_goto(1, 25);
    console_attribute(color_status_bar);
    console_clear_eol();
    console_attribute(0x74);
    // DOS packing: day in bits 0-4, month in 5-8, years since 1980 in 9-15. 0x5A6F prints as
    // 03-15-2025, a zero stamp as 00-00-1980.
    const uint16_t date = session.program_stamp.date;
    char title[80];
    snprintf(title, sizeof title, format ? format : title_format.c_str(), (date >> 5) & 0x0F, date & 0x1F,
             (date >> 9) + 1980);
    // snprintf holds the title to 79 characters, so the subtraction cannot wrap; 40 characters
    // start at column 21.
    console_goto(int(80 - std::strlen(title)) / 2 + 1, 25);
    console_printf("%s", title);
    console_goto(72, 25);
    console_attribute(color_status_bar);
    console_printf("Esc Sale");
    mark_hot_key(72, 25, 3);
    // Only the boot image looks for disks again: elsewhere the line is as it was.
    if (disk_rescan_offered()) {
        console_goto(2, 25);
        console_printf("%s", rescan_text.c_str());
        mark_hot_key(2, 25, 2);
    }
}

bool program_start(int argc, const char* const* argv, const ProgramStart& start)
{
    const char* path = argc > 0 && argv[0] ? argv[0] : "";
    read_program_stamp(path);
    session.program_path = path;
    clear_session_range();

    // 64 * 512 is 32,768, which fits the 16-bit size.
    transfer_buffer = allocate_transfer_buffer(uint16_t(max_u32(64, 10) * 512));
    // At this point the span buffer is not open and the screen is not drawn, so a failed start
    // needs no program_end.
    if (!transfer_buffer) return false;
    open_span_buffer();
    save_stack[0] = 0;

    session.drive_count = fixed_disk_count();
    dos_print("Looking for the information about drives....\n\n");
    survey_drives();
    // Must be set before draw_fixed_screen, which shows the pointer only when this is 0.
    session.mouse_absent = mouse_reset();
    console_cursor(cursor_hidden);
    if (start.single_sector) session.single_sector_mode = 1;
    if (start.read_back) session.read_back_mode = 1;
    session.source_drive = 0;
    identify_all_drives();
    find_hidden_areas(session.drive_count);
    // Kept as a pointer for rescan_drives, so the caller's string must last as long as a rescan
    // can come. Null selects the default title.
    started_title = start.status_title;
    draw_fixed_screen(start.status_title);
    return true;
}

// Repeats only the drive steps of program_start, in the same order; buffers, mouse state and
// switches stay as they were.
void rescan_drives()
{
    disk_rescan();
    session.drive_count = fixed_disk_count();
    survey_drives();
    identify_all_drives();
    find_hidden_areas(session.drive_count);
    // The old selection may lie past the end of the new list.
    list_selection = 0;
    draw_fixed_screen(started_title);
}

void program_end()
{
    // Undoes the start in reverse: the span buffer is closed before the transfer buffer is freed.
    close_span_buffer();
    dos_free(transfer_buffer);
    transfer_buffer = nullptr;
    set_video_mode_3();
    // Comes after the mode change, which clears the page and would wipe the notice.
    tell_hidden_areas(session.drive_count);
}
