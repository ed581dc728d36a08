// A pass-through on something that is no disk: the command is told as not
// issued, never as answered, and the answer buffer holds nothing stale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/linux/transport/nvme_admin.h"
#include "platform/linux/transport/sg_io.h"

namespace {

// Sends a SCSI and an NVMe command to the descriptor of an ordinary temporary file, which can
// carry out neither. Each test starts from a fresh file and a filled answer buffer, then checks
// the completion, the error, the status word and that the buffer was cleared.
struct Transport : ::testing::Test {
    int fd = -1;
    uint8_t answer[512];

    void SetUp() override
    {
        char name[] = "/tmp/velqor-transport-XXXXXX";
        fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // The file lives on until its descriptor is closed, so a test that dies leaves nothing
        // behind.
        unlink(name);
        // The filler is not zero, so zeros found later prove that the call cleared the buffer.
        std::memset(answer, 0xA5, sizeof answer);
    }
    void TearDown() override { close(fd); }

    bool answer_zeroed() const
    {
        for (uint8_t b : answer)
            if (b != 0) return false;
        return true;
    }
};

TEST_F(Transport, ScsiOnAFileIsNotIssued)
{
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    SgReply r = sg_pass_through(fd, SgCommand{inquiry, sizeof inquiry, SgDirection::from_device, answer, 36, 250});
    EXPECT_EQ(r.completion, Completion::not_issued);
    EXPECT_NE(r.err, 0);
    EXPECT_EQ(r.received, 0u);
    EXPECT_EQ(sg_status_word(r), 0xFFFFFFFFu);
    for (size_t i = 0; i < 36; ++i) EXPECT_EQ(answer[i], 0) << i;
}

TEST_F(Transport, NvmeOnAFileIsNotIssued)
{
    NvmeReply r = nvme_admin(fd, NvmeAdminCommand{0x06, 0, 1, 0, answer, sizeof answer, 250});
    EXPECT_EQ(r.completion, Completion::not_issued);
    EXPECT_NE(r.err, 0);
    EXPECT_EQ(nvme_status_word(r), 0xFFFFFFFFu);
    EXPECT_TRUE(answer_zeroed());
}

}
