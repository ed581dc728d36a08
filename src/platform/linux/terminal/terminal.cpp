// The text page shown through ncursesw. ncurses only draws here: input is
// read from standard input by the pump, never through getch.
#include "platform/linux/terminal/terminal.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>
#include <wchar.h>

#include "platform/cp437.h"
#include "platform/linux/terminal/input_reader.h"
#include "platform/linux/terminal/terminal_signals.h"
#include "platform/text_page.h"

namespace {

SCREEN* curses_screen = nullptr;
bool mouse_reports = false;

// What the terminal is known to show; `shown_valid` false forces a full redraw.
uint8_t shown[text_page_size];
bool shown_valid = false;
bool notice_shown = false;
int shown_cursor = -2;          // row * 80 + column, -1 hidden, -2 unknown

enum class Palette { full, sixteen, eight, mono } palette = Palette::mono;
bool pair_made[257];

constexpr short pc_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char* mouse_on = "\033[?1000h\033[?1002h\033[?1006h";
const char* mouse_off = "\033[?1006l\033[?1002l\033[?1000l";

bool utf8_locale()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The box drawing and accents need UTF-8 whatever the operator's locale.
// Only LC_CTYPE changes, so number formatting stays the C one.
void choose_locale()
{
    if (std::setlocale(LC_CTYPE, "") && utf8_locale()) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) && utf8_locale()) return;
}

const char* capability(const char* name)
{
    char* s = tigetstr(const_cast<char*>(name));
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? "" : s;
}

short curses_colour(int pc)
{
    short c = pc_colour[pc & 7];
    return short((pc & 8) && palette != Palette::eight ? c + 8 : c);
}

void choose_palette()
{
    if (!has_colors() || start_color() == ERR || COLORS < 8) palette = Palette::mono;
    else if (COLORS >= 16 && COLOR_PAIRS >= 257) palette = Palette::full;
    else if (COLORS >= 16 && COLOR_PAIRS >= 129) palette = Palette::sixteen;
    else if (COLOR_PAIRS >= 64) palette = Palette::eight;
    else palette = Palette::mono;
    std::memset(pair_made, 0, sizeof pair_made);
}

// The curses rendition of a PC attribute. The blink bit becomes a bright
// background where the terminal has sixteen background colours, else blink.
void rendition(uint8_t attribute, attr_t& attrs, short& pair)
{
    int fg = attribute & 0x0F;
    int bg = attribute >> 4;
    attrs = A_NORMAL;
    pair = 0;
    switch (palette) {
    case Palette::full:
        pair = short(attribute + 1);
        break;
    case Palette::sixteen:
        pair = short((attribute & 0x7F) + 1);
        bg &= 7;
        if (attribute & 0x80) attrs |= A_BLINK;
        break;
    case Palette::eight:
        // 64 pairs on the Linux console: pair 0, the terminal's own light
        // grey on black, stands for 07h, and 00h takes pair 7.
        pair = short((bg & 7) << 3 | (fg & 7));
        if (pair == 0 || pair == 7) pair = short(7 - pair);
        if (fg & 8) attrs |= A_BOLD;
        if (attribute & 0x80) attrs |= A_BLINK;
        fg &= 7;
        bg &= 7;
        break;
    case Palette::mono:
        if (bg & 7) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        return;
    }
    if (pair != 0 && !pair_made[pair]) {
        init_pair(pair, curses_colour(fg), curses_colour(bg));
        pair_made[pair] = true;
    }
}

void make_cell(cchar_t& cell, uint8_t character, uint8_t attribute)
{
    wchar_t text[2] = {wchar_t(cp437_to_unicode(character)), 0};
    if (wcwidth(text[0]) != 1) text[0] = L'?';   // a glyph that would shift the row
    attr_t attrs;
    short pair;
    rendition(attribute, attrs, pair);
    setcchar(&cell, text, attrs, pair, nullptr);
}

void draw_row(const uint8_t* page, int row)
{
    const uint8_t* want = page + row * screen_columns * 2;
    const uint8_t* have = shown + row * screen_columns * 2;
    int first = 0;
    int last = screen_columns - 1;
    if (shown_valid) {
        while (first <= last && want[first * 2] == have[first * 2] && want[first * 2 + 1] == have[first * 2 + 1])
            ++first;
        while (last >= first && want[last * 2] == have[last * 2] && want[last * 2 + 1] == have[last * 2 + 1])
            --last;
        if (first > last) return;
    }
    cchar_t run[screen_columns];
    for (int c = first; c <= last; ++c) make_cell(run[c - first], want[c * 2], want[c * 2 + 1]);
    // The wchstr form neither moves the cursor nor scrolls at the last cell.
    mvadd_wchnstr(row, first, run, last - first + 1);
}

void show_notice()
{
    erase();
    char line[96];
    std::snprintf(line, sizeof line, "Velqor needs a terminal of 80 x 25; this one is %d x %d.", COLS, LINES);
    // Broken at blanks where the terminal is narrower than the line, so the
    // sizes are read however small it is.
    const char* at = line;
    for (int row = 0; *at && row < LINES; ++row) {
        int n = int(std::strlen(at));
        if (n > COLS) {
            n = COLS;
            for (int k = COLS; k > 0; --k)
                if (at[k] == ' ') {
                    n = k;
                    break;
                }
        }
        mvaddnstr(row, 0, at, n);
        at += n;
        while (*at == ' ') ++at;
    }
    curs_set(0);
    refresh();
    notice_shown = true;
    shown_valid = false;
    shown_cursor = -2;
}

void follow_size()
{
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resizeterm(ws.ws_row, ws.ws_col);
    erase();
    clearok(curscr, TRUE);
    shown_valid = false;
    shown_cursor = -2;
    notice_shown = false;       // its size text is stale
}

}

bool terminal_start(std::string& error)
{
    if (curses_screen) return true;
    choose_locale();
    termios original;
    if (tcgetattr(STDIN_FILENO, &original) != 0) {
        error = "cannot read the terminal modes";
        return false;
    }
    curses_screen = newterm(nullptr, stdout, stdin);
    if (!curses_screen) {
        const char* term = getenv("TERM");
        error = std::string("cannot use terminal type '") + (term ? term : "") + "'";
        return false;
    }
    if (!*capability("cup")) {
        endwin();
        delscreen(curses_screen);
        curses_screen = nullptr;
        error = "the terminal cannot place the cursor";
        return false;
    }
    raw();
    noecho();
    nonl();
    // ncurses must never look at standard input: the pump owns it.
    typeahead(-1);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    choose_palette();
    mouse_reports = *capability("kmous") != 0;

    // Written by a signal handler, so built now.
    std::string reset;
    if (mouse_reports) reset += mouse_off;
    reset += capability("sgr0");
    reset += capability("cnorm");
    reset += capability("rmcup");
    std::string resume = capability("smcup");
    if (mouse_reports) resume += mouse_on;
    if (!terminal_arm(original, reset.c_str(), resume.c_str())) {
        endwin();
        error = "cannot set up the signal pipe";
        return false;
    }
    if (!input_reader_start()) {
        terminal_restore();
        error = "cannot start reading the terminal";
        return false;
    }
    if (mouse_reports) {
        ssize_t ignored = write(STDOUT_FILENO, mouse_on, std::strlen(mouse_on));
        (void)ignored;
    }
    follow_size();
    return true;
}

void terminal_push()
{
    if (!curses_screen || !terminal_active()) return;
    if (terminal_take_resume()) {
        reset_prog_mode();
        follow_size();
    }
    if (terminal_take_resize()) follow_size();
    if (LINES < screen_rows || COLS < screen_columns) {
        if (!notice_shown) show_notice();
        return;
    }
    if (notice_shown) {
        erase();
        notice_shown = false;
        shown_valid = false;
    }
    const uint8_t* page = text_page();
    bool changed = !shown_valid || std::memcmp(page, shown, text_page_size) != 0;
    if (changed)
        for (int row = 0; row < screen_rows; ++row) draw_row(page, row);
    std::memcpy(shown, page, text_page_size);
    shown_valid = true;

    const CursorState& cursor = bios_cursor();
    bool on_page = cursor.column >= 0 && cursor.column < screen_columns && cursor.row >= 0 && cursor.row < screen_rows;
    int want_cursor = cursor.visible && on_page ? cursor.row * screen_columns + cursor.column : -1;
    if (!changed && want_cursor == shown_cursor) return;
    if (want_cursor >= 0) {
        move(cursor.row, cursor.column);
        if (shown_cursor < 0) curs_set(1);
    } else if (shown_cursor != -1) {
        curs_set(0);
    }
    shown_cursor = want_cursor;
    refresh();
}

void terminal_bell()
{
    if (!terminal_active()) return;
    ssize_t ignored = write(STDOUT_FILENO, "\a", 1);
    (void)ignored;
}

bool terminal_has_mouse() { return terminal_active() && mouse_reports; }
