// The real editor on the FUSE disk: a sector that cannot be read matches no
// search, hostile partition tables on a disk of 1 ms a request cost a
// moment and give way to Esc, and a save ended by a signal leaves nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "faults/fault_disk.h"
#include "edit/hostile_tables.h"
#include "support/tmux_harness.h"

namespace {

using fault_disk::FaultMount;
using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class EditorOnFaultDisk : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        std::string why = fault_disk::fuse_unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }

    void mount_disk(uint64_t sectors, uint8_t fill, const std::vector<std::string>& options)
    {
        std::string why;
        ASSERT_TRUE(mount.start(sectors * 512, fill, options, why)) << why;
    }

    // Sectors put straight into the image under the file system.
    void put(uint64_t lba, const std::vector<uint8_t>& bytes)
    {
        int fd = open(mount.image.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), off_t(lba * 512)), ssize_t(bytes.size()));
        close(fd);
    }

    void start_editor()
    {
        // A copy in the run's directory: its write log lands there.
        std::string program = run.dir + "/velqor-edit";
        std::filesystem::copy_file(VELQOR_EDIT_BINARY, program);
        ASSERT_TRUE(tmux_start(run, {program, mount.disk()}, {}));
    }

    void leave()
    {
        tmux_send_keys(run, {"Escape"});
        ASSERT_TRUE(tmux_wait_for(run, "Seleccione el disco a ver", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
    }

    FaultMount mount;
    TmuxRun run;
};

TEST_F(EditorOnFaultDisk, AnUnreadableSectorMatchesNoSearch)
{
    ASSERT_NO_FATAL_FAILURE(mount_disk(8192, 0xE5, {"--fail-read=5000"}));
    ASSERT_NO_FATAL_FAILURE(start_editor());
    ASSERT_TRUE(tmux_wait_for(run, "Sector 0 (0h) de 8192", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"C-f"});
    ASSERT_TRUE(tmux_wait_for(run, "Buscar:", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"00 00 00 00 00 00 00 00", "Tab", "Space", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "No se encontró hasta el final del disco. 1 sectores ilegibles", 10000))
        << tmux_capture(run);
    EXPECT_EQ(tmux_capture(run).find("Encontrado"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(leave());
}

// 20,000 linked boot records: the walk stops at its bound, not after
// 20,000 requests.
TEST_F(EditorOnFaultDisk, AnEndlessExtendedChainIsCutAtItsBound)
{
    ASSERT_NO_FATAL_FAILURE(mount_disk(20016, 0, {"--delay-ms=1"}));
    ASSERT_NO_FATAL_FAILURE(put(0, endless_chain(20000)));
    Clock::time_point started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(start_editor());
    ASSERT_TRUE(tmux_wait_for(run, "Sector 0 (0h) de 20016", 5000)) << tmux_capture(run);
    EXPECT_LT(ms_since(started), 3000);
    tmux_send_keys(run, {"F4"});
    ASSERT_TRUE(tmux_wait_for(run, "cadena extendida cortada", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Hexadecimal", 3000)) << tmux_capture(run);
    ASSERT_NO_FATAL_FAILURE(leave());
}

// On a disk of 50 ms a request the walk takes seconds: its box comes up,
// and Esc ends it at once.
TEST_F(EditorOnFaultDisk, EscStopsALongPartitionWalk)
{
    ASSERT_NO_FATAL_FAILURE(mount_disk(5016, 0, {"--delay-ms=50"}));
    ASSERT_NO_FATAL_FAILURE(put(0, endless_chain(5000)));
    ASSERT_NO_FATAL_FAILURE(start_editor());
    ASSERT_TRUE(tmux_wait_for(run, "Esc detiene la lectura", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(tmux_wait_for(run, "Lectura de la tabla de particiones detenida", 3000)) << tmux_capture(run);
    EXPECT_LT(ms_since(pressed), 1500);
    ASSERT_TRUE(mount.command("delay-ms 0\n"));
    ASSERT_NO_FATAL_FAILURE(leave());
}

// A GPT of 32,768 entries all around one sector: the array is read in a
// moment, and F6 there reads a few of their first sectors, not all.
TEST_F(EditorOnFaultDisk, ACrowdedGptCostsAMomentForF6)
{
    constexpr uint64_t sectors = 8400;
    ASSERT_NO_FATAL_FAILURE(mount_disk(sectors, 0, {"--delay-ms=1"}));
    ASSERT_NO_FATAL_FAILURE(put(0, crowded_gpt(sectors)));
    Clock::time_point started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(start_editor());
    ASSERT_TRUE(tmux_wait_for(run, "Sector 0 (0h) de 8400", 5000)) << tmux_capture(run);
    EXPECT_LT(ms_since(started), 3000);
    tmux_send_keys(run, {"C-g"});
    ASSERT_TRUE(tmux_wait_for(run, "Ir al sector", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"8300", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Sector 8300", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"F6"});
    Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(tmux_wait_for(run, "no está en un volumen FAT", 3000)) << tmux_capture(run);
    EXPECT_LT(ms_since(pressed), 1000);
    ASSERT_NO_FATAL_FAILURE(leave());
}

// SIGTERM while Ctrl+S reads a slow disk: the program ends, and neither
// the file nor its temporary is left.
TEST_F(EditorOnFaultDisk, ASaveEndedByASignalLeavesNoFile)
{
    ASSERT_NO_FATAL_FAILURE(mount_disk(4096, 0x33, {"--delay-ms=20"}));
    ASSERT_NO_FATAL_FAILURE(start_editor());
    ASSERT_TRUE(tmux_wait_for(run, "Sector 0 (0h) de 4096", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"C-s"});
    ASSERT_TRUE(tmux_wait_for(run, "Guardar sectores", 3000)) << tmux_capture(run);
    std::string target = run.dir + "/out.bin";
    tmux_send_keys(run, {"Tab", "3000", "Tab", target, "Enter"});
    // The save under way: its temporary file beside the target.
    auto temporaries = [&]() {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(run.dir)) n += entry.path().extension() == ".tmp";
        return n;
    };
    for (int waited = 0; temporaries() == 0; waited += 50) {
        ASSERT_LT(waited, 5000) << "no save started\n" << tmux_capture(run);
        fault_disk::sleep_ms(50);
    }
    int pid = tmux_program_pid(run);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_NE(tmux_wait_exit(run, 10000), -1) << tmux_capture(run);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(temporaries(), 0);
}

}
