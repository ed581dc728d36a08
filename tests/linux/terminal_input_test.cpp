// The keyboard and mouse of a Linux machine whose terminal never started,
// as a benchmark links it: nothing may wait for a key nobody can press.
#include <gtest/gtest.h>

#include "platform/bios.h"

namespace {

TEST(InputWithoutTerminal, AnswersAtOnce)
{
    Registers r{};
    r.ax = 0x0100;
    bios_keyboard(r);
    EXPECT_TRUE(r.flags & flag_zero) << "no key waiting";

    r = Registers{};
    r.ax = 0x0000;
    bios_keyboard(r);
    EXPECT_EQ(r.ax, 0x011B) << "a blocking read ends as Esc";

    r = Registers{};
    mouse_call(r);
    EXPECT_EQ(r.ax, 0) << "no mouse driver";

    r = Registers{};
    r.ax = 4;
    r.cx = 80;
    r.dx = 24;
    mouse_call(r);
    r = Registers{};
    r.ax = 3;
    mouse_call(r);
    EXPECT_EQ(r.cx, 80);
    EXPECT_EQ(r.dx, 24);
    EXPECT_EQ(r.bx, 0);
}

}
