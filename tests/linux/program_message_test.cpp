// A sibling program names itself once, and every line the machine tells on
// standard error carries that name, the signal's notice included.
#include <gtest/gtest.h>

#include "platform/leave_notice.h"
#include "platform/linux/machine/leave_notice.h"
#include "platform/linux/process/pass_notice.h"
#include "platform/linux/process/program_message.h"

namespace {

TEST(ProgramMessage, ASiblingsNameHeadsEveryLine)
{
    set_program_name("velqor-copy");
    EXPECT_EQ(program_message("VELQOR_DISKS: empty"), "velqor-copy: VELQOR_DISKS: empty");

    leave_notice(0x80, "was left as it was");
    EXPECT_TRUE(linux_leave_notices().ends_with("velqor-copy: disk (80h): was left as it was\n")) << linux_leave_notices();

    pass_notice_write(0x81, "/dev/sdq");
    testing::internal::CaptureStderr();
    pass_notice_tell();
    std::string told = testing::internal::GetCapturedStderr();
    pass_notice_complete(0x81);
    set_program_name("velqor");
    EXPECT_EQ(told, "velqor-copy: /dev/sdq (81h): was being written and is only partly overwritten\n");
}

}
