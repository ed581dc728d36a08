// velqor-edit in a real terminal on an image sfdisk, mkfs.fat and mtools
// made: the partition, the boot record and the file found through the
// views and a search, an edit written with OK, and Cancelar writing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/programs.h"
#include "support/tmux_harness.h"

namespace {

bool have_image_tools()
{
    for (const char* tool : {"sfdisk", "mkfs.fat", "mcopy"})
        if (run_program({"sh", "-c", std::string("command -v ") + tool}) != 0) return false;
    return true;
}

TEST(EditorInTerminal, ViewsSearchAndOneConfirmedByte)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (!have_image_tools()) GTEST_SKIP() << "needs sfdisk, mkfs.fat and mcopy (scripts/install-deps)";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string image = run.dir + "/disk.img", note = run.dir + "/nota";
    std::ofstream(note) << "El texto secreto del informe\n";
    ASSERT_EQ(run_program({"truncate", "-s", "40M", image}), 0);
    ASSERT_EQ(run_program({"sh", "-c", "printf 'label: dos\\nstart=2048, type=06\\n' | sfdisk -q " + image}), 0);
    ASSERT_EQ(run_program({"mkfs.fat", "-F", "16", "--offset", "2048", image, "39936"}), 0);
    ASSERT_EQ(run_program({"mcopy", "-i", image + "@@1M", note, "::INFORME-LARGO.TXT"}), 0);
    std::string before = read_file(image);
    std::string program = run.dir + "/velqor-edit";
    std::filesystem::copy_file(VELQOR_EDIT_BINARY, program);

    ASSERT_TRUE(tmux_start(run, {program, image}, {}));
    ASSERT_TRUE(tmux_wait_for(run, "Sector 0 (0h) de 81920", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"F4"});
    ASSERT_TRUE(tmux_wait_for(run, " 1     06h FAT16                   2048       79872", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Sector 2048 (800h)", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"F5"});
    ASSERT_TRUE(tmux_wait_for(run, "Tipo: FAT16", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"F6"});
    ASSERT_TRUE(tmux_wait_for(run, "INFORME-LARGO.TXT", 3000)) << tmux_capture(run);

    tmux_send_keys(run, {"C-f"});
    ASSERT_TRUE(tmux_wait_for(run, "Buscar:", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"secreto", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Encontrado en el sector", 5000)) << tmux_capture(run);
    std::smatch m;
    std::string screen = tmux_capture(run);
    ASSERT_TRUE(std::regex_search(screen, m, std::regex(R"(Encontrado en el sector (\d+), byte (\d+)\.)")));
    size_t offset = std::stoull(m[1]) * 512 + std::stoull(m[2]);
    ASSERT_EQ(before.substr(offset, 7), "secreto");

    // "41" over the "s", then Cancelar (focused): nothing changes.
    tmux_send_keys(run, {"C-e", "4", "1", "C-w"});
    ASSERT_TRUE(tmux_wait_for(run, "cambian 1 bytes", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "^F Buscar", 3000)) << tmux_capture(run);
    EXPECT_EQ(read_file(image), before);

    tmux_send_keys(run, {"C-w"});
    ASSERT_TRUE(tmux_wait_for(run, "cambian 1 bytes", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"M-o"});
    ASSERT_TRUE(tmux_wait_for(run, "escrito, leído de nuevo y comprobado", 3000)) << tmux_capture(run);
    std::string after = read_file(image);
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(after[offset], 'A');
    std::string log = read_file(run.dir + "/VELQOR-EDIT.LOG");
    EXPECT_NE(log.find(" 80h " + image + " sector " + std::string(m[1]) + " old "), std::string::npos) << log;

    // Esc: the edit mode, the disk, the disk list.
    tmux_send_keys(run, {"Escape"});
    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Seleccione el disco a ver", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
}

TEST(EditorInTerminal, CommandLineAsVelqorAnswersIt)
{
    PlainRun help = run_without_terminal({VELQOR_EDIT_BINARY, "--help"}, {}, 5000);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: velqor-edit [DISK]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("VELQOR_DISKS"), std::string::npos);
    PlainRun version = run_without_terminal({VELQOR_EDIT_BINARY, "--version"}, {}, 5000);
    EXPECT_EQ(version.out.rfind("velqor-edit 3.0 (Linux port ", 0), 0u) << version.out;
    PlainRun unknown = run_without_terminal({VELQOR_EDIT_BINARY, "--write"}, {}, 5000);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "velqor-edit: unknown option '--write'; try velqor-edit --help\n");
    PlainRun two = run_without_terminal({VELQOR_EDIT_BINARY, "a.img", "b.img"}, {}, 5000);
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("one disk at most"), std::string::npos) << two.err;
}

}
