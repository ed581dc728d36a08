/*
 * Keeps the single text page and its cursor, which int 10h and the teletype output both change.
 * Text goes in at the cursor, and the page scrolls when the cursor passes the last row. Callers
 * get a pointer and a reference to this same state, so what they write takes effect at once.
 */
#include "platform/text_page.h"

#include <cstring>

#include "platform/bios.h"

namespace {
uint8_t page[text_page_size];
CursorState cursor{0, 0, true};
}

uint8_t* text_page() { return page; }
CursorState& bios_cursor() { return cursor; }

void text_page_reset()
{
    for (int i = 0; i < text_page_size; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
    cursor = CursorState{0, 0, true};
}

static void scroll_page()
{
    // Source and target overlap, which memmove allows and memcpy does not; 160 bytes are one row.
    std::memmove(page, page + 160, text_page_size - 160);
    for (int i = text_page_size - 160; i < text_page_size; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
}

void text_page_teletype(const char* text)
{
    for (const char* p = text; *p; ++p) {
        auto c = static_cast<uint8_t>(*p);
        if (c == '\r') {
            cursor.column = 0;
        } else if (c == '\n') {
            cursor.column = 0;   // DOS text output turns LF into CR LF
            ++cursor.row;
        } else {
            // Row 1, column 2 gives (80 + 2) * 2 = 164; the attribute at 165 stays as it was.
            int at = (cursor.row * screen_columns + cursor.column) * 2;
            page[at] = c;
            if (++cursor.column == screen_columns) {
                cursor.column = 0;
                ++cursor.row;
            }
        }
        if (cursor.row == screen_rows) {
            scroll_page();
            cursor.row = screen_rows - 1;
        }
    }
}

// int 10h: both machines show this one page, so they share its video services.
void bios_video(Registers& r)
{
    switch (hi(r.ax)) {
    case 0x00:
        text_page_reset();
        break;
    case 0x01:
        // Bit 5 of CH hides the cursor.
        bios_cursor().visible = (hi(r.cx) & 0x20) == 0;
        break;
    case 0x02:
        bios_cursor().row = hi(r.dx);
        bios_cursor().column = lo(r.dx);
        break;
    default:
        break;
    }
}
