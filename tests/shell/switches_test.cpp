// /1 is read from the first argument alone, in the forms it always had; /V
// is a whole argument anywhere, or stands beside /1 in the first.
#include <gtest/gtest.h>

#include "session/session.h"
#include "programs/velqor/velqor_program.h"

namespace {

TEST(Switches, SingleSectorFromTheFirstArgumentReadBackAsAWholeArgument)
{
    struct Case {
        std::vector<const char*> args;
        int16_t single, read_back;
    } cases[] = {
        {{}, 0, 0},
        // /1 in the first argument only, anywhere in it.
        {{"/1"}, 1, 0}, {{"/10"}, 1, 0}, {{"x/1"}, 1, 0}, {{"/2"}, 0, 0},
        {{"x", "/1"}, 0, 0}, {{"/2", "/1"}, 0, 0}, {{"/V", "/1"}, 0, 1},
        // /V whole, in any argument.
        {{"/V"}, 0, 1}, {{"/v"}, 0, 1}, {{"/1", "/V"}, 1, 1}, {{"x", "/V"}, 0, 1},
        {{"x", "/V", "/1"}, 0, 1}, {{"/1", "x", "/v"}, 1, 1},
        // /V beside /1 in the first argument.
        {{"/1/V"}, 1, 1}, {{"/v/1"}, 1, 1}, {{"/V/10"}, 1, 1}, {{"x/1/v"}, 1, 1},
        // Neither a path nor a longer word is /V.
        {{"/var/x"}, 0, 0}, {{"/var/1"}, 1, 0}, {{"/Verify"}, 0, 0}, {{"x/V"}, 0, 0},
        {{"/1/Verify"}, 1, 0}, {{"/1", "x/V"}, 1, 0}, {{"V"}, 0, 0}, {{"/V/2"}, 0, 0},
    };
    for (const Case& c : cases) {
        session = WipeSession{};
        std::vector<const char*> argv{"VELQOR.EXE"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProgramStart start = read_switches(int(argv.size()), argv.data());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(start.single_sector, c.single == 1) << shown;
        EXPECT_EQ(start.read_back, c.read_back == 1) << shown;
    }
}

}
