// The two switches together, in any order or in one word; /1 keeps the
// forms it always had.
#include <gtest/gtest.h>

#include "session/session.h"
#include "shell/startup.h"

namespace {

TEST(Switches, SingleSectorAndReadBackInAnyOrder)
{
    struct Case {
        std::vector<const char*> args;
        int16_t single, read_back;
    } cases[] = {
        {{"/V"}, 0, 1},         {{"/v"}, 0, 1},         {{"/Verify"}, 0, 1},   {{"/1", "/V"}, 1, 1},
        {{"/V", "/1"}, 1, 1},   {{"/1/V"}, 1, 1},       {{"/v/1"}, 1, 1},      {{"x", "/V"}, 0, 1},
        {{"x", "/1"}, 0, 0},    {{"x", "/V", "/1"}, 0, 1}, {{"V"}, 0, 0},      {{"x/V"}, 0, 1},
        {{"/1", "x/V"}, 1, 0},  {{"/2", "/1"}, 1, 0},   {{}, 0, 0},
    };
    for (const Case& c : cases) {
        session = WipeSession{};
        std::vector<const char*> argv{"VELQOR.EXE"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        read_switches(int(argv.size()), argv.data());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(session.single_sector_mode, c.single) << shown;
        EXPECT_EQ(session.read_back_mode, c.read_back) << shown;
    }
}

}
