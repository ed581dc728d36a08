// A fresh simulated PC with the toolkit's records back at their values at
// program start, over a desktop-coloured screen.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "platform/text_page.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/option_dialogs.h"
#include "ui/save_stack.h"
#include "ui/screen.h"

struct UiTest : ::testing::Test {
    void SetUp() override
    {
        sim_reset();
        sim.idle_limit = 200;
        session = WipeSession{};
        std::strcpy(session.pattern_text, "leftover");
        for (auto& b : hit_boxes) b = HitBox{};
        highlighted_box = 0;
        focus_index = 0;
        save_depth = -1;
        std::memset(save_stack, 0, sizeof save_stack);
        console = Console{1, 1, 80, 25, 1, 1, 0x07};
        session.mouse_absent = mouse_reset();
        // The desktop that dialogs open over, with something to restore.
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                put_cell(column, row, uint8_t('a' + (column + row) % 26), color_desktop);
    }

    static std::vector<uint8_t> page() { return {text_page(), text_page() + text_page_size}; }

    // Keys the operator presses once the dialog stands: the pause first lets
    // the opening discard find nothing waiting.
    static void answer(std::initializer_list<uint16_t> codes)
    {
        sim_idle(1);
        sim_keys(codes);
    }

    // A click on a 0-based cell once the loop has taken the keys queued
    // before it (a two-button step makes four position queries), pressed
    // long enough for the step to see it, then released.
    static void click(int column, int row, int keys_before = 0)
    {
        if (keys_before > 0) sim_mouse(0, 0, 0, 4 * keys_before);
        sim_mouse(column * 8, row * 8, 1, 20);
        sim_mouse(column * 8, row * 8, 0, 1);
    }

    // The text at a position, as long as the expected one.
    static std::string text_like(int column, int row, const std::string& expected)
    {
        int length = 0;
        for (unsigned char c : expected) length += (c & 0xC0) != 0x80;
        return sim_text(column, row, length);
    }

    // Opens the dialog and leaves it standing when the input runs out, so
    // the screen can be read.
    static void open_and_stall(int x1, int y1, int x2, int y2, const char* title, const char* message,
                               const char* second, DialogKind kind)
    {
        EXPECT_THROW(show_dialog(x1, y1, x2, y2, title, message, second, kind), SimStalled);
    }
};
