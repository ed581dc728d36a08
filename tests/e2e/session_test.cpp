// Whole sessions of the real binary over image files: what the operator
// sees on the way, what lands on the disks, and the report beside the
// program.
#include <gtest/gtest.h>

#include <cstring>

#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

class Session : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        ASSERT_FALSE(images.path.empty());
        program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
    }

    bool start(const std::vector<std::string>& disks)
    {
        std::string list;
        for (const auto& d : disks) list += (list.empty() ? "" : ":") + d;
        return tmux_start(run, {program}, {"VELQOR_DISKS=" + list});
    }

    // After a session the status line keeps what the passes painted: the
    // main screen is back once the report question has gone.
    void leave()
    {
        ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
        tmux_send_keys(run, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
        expect_terminal_given_back(run);
    }

    TmuxRun run;
    FastScratch images;
    std::string program;
};

bool has_line(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

// Two gigabytes on tmpfs: each pass lasts long enough (some tenths of a
// second) for its counter to be seen between two captures.
constexpr uint64_t second_sectors = 4194304;
constexpr uint64_t first_sectors = 8192;

TEST_F(Session, DodOnTheSecondDiskLeavesTheFirstAloneAndReportsIt)
{
    std::string first = images.path + "/first.img", second = images.path + "/second.img";
    ASSERT_TRUE(make_image(first, first_sectors, true));
    ASSERT_TRUE(make_image(second, second_sectors, false));
    ASSERT_TRUE(start({first, second}));
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Down"}, 10000));
    ASSERT_TRUE(tmux_wait_for(run, "4194304", 3000)) << "panel of the second disk\n" << tmux_capture(run);

    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
    ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Borrar Disco 81h. Todos los datos de este disco se borrarán.", {"Enter"}))
        << tmux_capture(run);
    PassWatch watch = watch_passes(run, "Terminado", 15000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    EXPECT_NE(watch.last_screen.find("Terminado OK."), std::string::npos) << watch.last_screen;
    EXPECT_TRUE(watch.counters.count("1 of 3")) << watch.last_screen;
    EXPECT_TRUE(watch.counters.count("3 of 3")) << watch.last_screen;
    for (const auto& c : watch.counters) EXPECT_TRUE(c.ends_with(" of 3")) << c;

    ASSERT_TRUE(save_report(run)) << tmux_capture(run);
    std::string text = wait_for_report(run.dir + "/WIPE.RPT", 5000);
    auto lines = report_lines(text);
    ASSERT_FALSE(lines.empty()) << "no WIPE.RPT beside the program";
    EXPECT_EQ(lines.front(), "Drive Wipe Report");
    EXPECT_TRUE(has_line(lines, "The Destination Drive 81h")) << text;
    EXPECT_NE(text.find("Total: 4194304 "), std::string::npos) << text;
    EXPECT_TRUE(has_line_starting(lines, "LBA: 4194304, ")) << "finishing position\n" << text;
    EXPECT_EQ(lines.back(), "No error found.") << text;

    // The main screen comes back with the wiped disk still highlighted.
    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    auto pane = parse_pane(tmux_capture(run, true));
    EXPECT_EQ(int(pane[7][6].attribute), 0x74);
    EXPECT_EQ(int(pane[6][6].attribute), 0x7F);
    leave();

    EXPECT_EQ(first_plain_sector(second), -1) << "a sector of the second disk not overwritten with random data";
    EXPECT_TRUE(holds_known_sectors(first, first_sectors)) << "the first disk was touched";
}

TEST_F(Session, CustomInitialsTwicePutTheTextAtTheStartOfEveryTransfer)
{
    // Two gigabytes and a last transfer of 37 sectors, shorter than the
    // others: each pass lasts long enough for its counter to be seen.
    constexpr uint64_t sectors = 65536 * 64 + 37;
    std::string disk = images.path + "/disk.img";
    ASSERT_TRUE(make_image(disk, sectors, false));
    ASSERT_TRUE(start({disk}));

    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}, 10000));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Personalizar opción.", {"M-s"}));
    ASSERT_TRUE(send_when(run, "[ ]  Escribe uno", {"M-d"})) << "the initials chosen\n" << tmux_capture(run);
    tmux_send_keys(run, {"2"});
    ASSERT_TRUE(send_when(run, "[2]", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Borrar Disco 80h.", {"Enter"})) << tmux_capture(run);
    PassWatch watch = watch_passes(run, "Terminado", 15000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    EXPECT_NE(watch.last_screen.find("Terminado OK."), std::string::npos) << watch.last_screen;
    EXPECT_TRUE(watch.counters.count("2 of 2")) << watch.last_screen;
    for (const auto& c : watch.counters) EXPECT_TRUE(c.ends_with(" of 2")) << c;

    // No report: Cancelar leaves no file behind.
    ASSERT_TRUE(send_when(run, "Terminado", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Quiere guardar archivo de registro?", {"Escape"}));
    leave();
    EXPECT_FALSE(std::filesystem::exists(run.dir + "/WIPE.RPT"));

    // Each transfer writes the buffer from its start: 5461 whole copies of
    // the text and its first two letters, 32768 bytes.
    std::string block;
    while (block.size() < 32768) block += "Velqor";
    block.resize(32768);
    ASSERT_TRUE(block.ends_with("orVe"));
    ASSERT_EQ(std::filesystem::file_size(disk), sectors * 512);
    std::ifstream in(disk, std::ios::binary);
    std::string data(32768, '\0');
    for (uint64_t at = 0; at < sectors * 512; at += 32768) {
        size_t length = size_t(std::min<uint64_t>(32768, sectors * 512 - at));
        ASSERT_TRUE(in.read(data.data(), std::streamsize(length))) << "short read at byte " << at;
        ASSERT_EQ(data.compare(0, length, block, 0, length), 0) << "block at byte " << at;
    }
}


// Sector `lba` of `image`, read on its own.
std::string sector_at(const std::string& image, uint64_t lba)
{
    std::ifstream in(image, std::ios::binary);
    in.seekg(std::streamoff(lba * 512));
    std::string sector(512, '\0');
    in.read(sector.data(), 512);
    return in ? sector : std::string();
}

TEST_F(Session, EscStopsThePassWhereItIsAndTheReportSaysWhere)
{
    // 2 GiB, sparse: the first pass lasts some tenths of a second.
    constexpr uint64_t sectors = 4194304;
    std::string disk = images.path + "/disk.img";
    ASSERT_TRUE(make_image(disk, sectors, false));
    ASSERT_TRUE(start({disk}));
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}, 10000));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
    ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
    // ESC right behind the OK: it becomes a key 50 ms after it arrives, so
    // the first pass's stop checks find it however fast the pass runs.
    ASSERT_TRUE(send_when(run, "Está seguro?", {"Enter", "Escape"}));
    ASSERT_TRUE(send_when(run, "Parar Ya?..", {"Enter"})) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Pass 1 of 3"), std::string::npos) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Finalizado.", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Quiere guardar archivo de registro?", {"Enter"})) << tmux_capture(run);

    std::string text = wait_for_report(run.dir + "/WIPE.RPT", 5000);
    auto lines = report_lines(text);
    auto finishing = std::find(lines.begin(), lines.end(), "Finishing Position:");
    ASSERT_TRUE(finishing != lines.end() && finishing + 1 != lines.end()) << text;
    ASSERT_TRUE(finishing[1].starts_with("LBA: ")) << finishing[1];
    uint64_t stopped = std::strtoull(finishing[1].c_str() + std::strlen("LBA: "), nullptr, 10);
    EXPECT_EQ(lines.back(), "No error found.") << text;
    leave();

    // The report names the transfer the stop came after: it and everything
    // before it hold the first pass's 55h, nothing after it was written.
    ASSERT_LT(stopped, sectors - 64) << "the pass ended before the stop";
    EXPECT_EQ(stopped % 64, 0u);
    const std::string fill(512, char(0x55)), empty(512, '\0');
    EXPECT_EQ(sector_at(disk, 0), fill);
    EXPECT_EQ(sector_at(disk, stopped + 63), fill);
    EXPECT_EQ(sector_at(disk, stopped + 64), empty);
    EXPECT_EQ(sector_at(disk, sectors - 1), empty);
}

}
