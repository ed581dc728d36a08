// velqor-edit in a real terminal on an image sfdisk, mkfs.fat and mtools
// made: the partition, the boot record and the file found through the
// views and a search, an edit written with OK, and Cancelar writing nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/programs.h"
#include "support/tmux_harness.h"

namespace {

bool have_image_tools()
{
    // "command -v" is built into the shell, so it has to go through sh; a nonzero status means the
    // tool is not on the path.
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
    // The stream is a temporary, so the note is flushed and closed at the end of this statement,
    // before mcopy reads it.
    std::ofstream(note) << "El texto secreto del informe\n";
    // 40 MiB are 41,943,040 bytes, or 81,920 sectors of 512, the total the editor has to show on
    // its first screen.
    ASSERT_EQ(run_program({"truncate", "-s", "40M", image}), 0);
    // With no size given the partition takes the rest of the disk: 81,920 - 2048 = 79,872 sectors,
    // the figure expected in the partition view.
    ASSERT_EQ(run_program({"sh", "-c", "printf 'label: dos\\nstart=2048, type=06\\n' | sfdisk -q " + image}), 0);
    // The offset counts sectors but the size counts blocks of 1024 bytes: 39,936 blocks are the
    // partition's 79,872 sectors.
    ASSERT_EQ(run_program({"mkfs.fat", "-F", "16", "--offset", "2048", image, "39936"}), 0);
    // @@1M is a byte offset: 1,048,576 / 512 = 2048, the partition's first sector. The three tools
    // have to agree on this place or the file would not be found in the file system.
    ASSERT_EQ(run_program({"mcopy", "-i", image + "@@1M", note, "::INFORME-LARGO.TXT"}), 0);
    // Taken after the image is complete and before the editor starts, so every later difference is
    // the editor's doing.
    std::string before = read_file(image);
    std::string program = run.dir + "/velqor-edit";
    // The program runs from a copy in the run's directory, which is also where its log is read
    // from further down.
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
    // The match results point into this string, so it needs a name and has to live as long as m,
    // which is used again for the log line.
    std::string screen = tmux_capture(run);
    ASSERT_TRUE(std::regex_search(screen, m, std::regex(R"(Encontrado en el sector (\d+), byte (\d+)\.)")));
    // Sector and byte together give the position in the image: sector 2100, byte 3 would be 2100 *
    // 512 + 3 = 1,075,203. The next line checks it against the bytes read from the file, not
    // against what the editor claims.
    size_t offset = std::stoull(m[1]) * 512 + std::stoull(m[2]);
    ASSERT_EQ(before.substr(offset, 7), "secreto");

    // "41" over the "s", then Cancelar (focused): nothing changes.
    tmux_send_keys(run, {"C-e", "4", "1", "C-w"});
    ASSERT_TRUE(tmux_wait_for(run, "cambian 1 bytes", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    // The main view's key line is back once the question has closed; the file is compared only
    // after that.
    ASSERT_TRUE(tmux_wait_for(run, "^F Buscar", 3000)) << tmux_capture(run);
    EXPECT_EQ(read_file(image), before);

    // Cancelling wrote nothing but kept the edit: Ctrl+W alone, with no digits typed again, still
    // counts one changed byte.
    tmux_send_keys(run, {"C-w"});
    ASSERT_TRUE(tmux_wait_for(run, "cambian 1 bytes", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"M-o"});
    ASSERT_TRUE(tmux_wait_for(run, "escrito, leído de nuevo y comprobado", 3000)) << tmux_capture(run);
    std::string after = read_file(image);
    // This has to stop the test on a mismatch, since the loop below indexes both strings by the
    // length of the first.
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(after[offset], 'A');
    std::string log = read_file(run.dir + "/VELQOR-EDIT.LOG");
    // The log line has to carry the disk's number, the image's path and the very sector the search
    // reported.
    EXPECT_NE(log.find(" 80h " + image + " sector " + std::string(m[1]) + " old "), std::string::npos) << log;

    // Esc: the edit mode, the disk, the disk list.
    tmux_send_keys(run, {"Escape"});
    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Seleccione el disco a ver", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
}

// A zeroed image of 8 MiB in the run's directory, the editor open on it.
std::string open_blank_image(TmuxRun& run)
{
    std::string image = run.dir + "/disk.img";
    // An empty result stands for any failed step, so callers assert on it before sending keys. 8
    // MiB are 16,384 sectors, the total waited for below.
    if (run_program({"truncate", "-s", "8M", image}) != 0) return {};
    std::string program = run.dir + "/velqor-edit";
    std::filesystem::copy_file(VELQOR_EDIT_BINARY, program);
    if (!tmux_start(run, {program, image}, {}) || !tmux_wait_for(run, "Sector 0 (0h) de 16384", 5000)) return {};
    return image;
}

size_t bytes_changed(const std::string& a, const std::string& b)
{
    // Different sizes already count as the longer length, so with these 8 MiB images a truncated
    // or grown file cannot pass for a one-byte change.
    size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

// Ctrl+G 2048, then Ctrl+G 5: the second value replaces the first, and the
// byte written lands in sector 5.
TEST(EditorInTerminal, SecondGoToReplacesTheFirstAndTheEditLandsThere)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    std::string image = open_blank_image(run);
    ASSERT_FALSE(image.empty()) << tmux_capture(run);
    std::string before = read_file(image);
    for (const char* sector : {"2048", "5"}) {
        tmux_send_keys(run, {"C-g"});
        ASSERT_TRUE(tmux_wait_for(run, "Sector (decimal, o hex con h):", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {sector, "Enter"});
        // The " (" after the number makes sure it is complete: "Sector 5 (" does not match a
        // sector 51. The wait also keeps the next Ctrl+G from being sent before the jump is done.
        ASSERT_TRUE(tmux_wait_for(run, "Sector " + std::string(sector) + " (", 3000)) << tmux_capture(run);
    }
    tmux_send_keys(run, {"C-e", "4", "1", "C-w"});
    ASSERT_TRUE(tmux_wait_for(run, "¿Escribir el sector 5 del Disco 1 (80h)?", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"M-o"});
    ASSERT_TRUE(tmux_wait_for(run, "Sector 5 escrito, leído de nuevo y comprobado.", 3000)) << tmux_capture(run);
    std::string after = read_file(image);
    EXPECT_EQ(bytes_changed(before, after), 1u);
    // The cursor stands on the sector's first byte after a jump, so the edit lands at 5 * 512 =
    // 2560.
    EXPECT_EQ(after[5 * 512], 'A');
    tmux_send_keys(run, {"Escape", "Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Seleccione el disco a ver", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
}

std::string sha256_of_first_sector(const std::string& image)
{
    std::string out;
    run_program({"sh", "-c", "head -c 512 '" + image + "' | sha256sum"}, &out);
    // sha256sum prints the hash, then the input's name; the first 64 characters are the hash in
    // hex.
    return out.substr(0, 64);
}

// Another writer changes the sector after it was shown: Ctrl+W says so and
// asks again; writing over it logs the sector as it was just before.
TEST(EditorInTerminal, ASectorChangedSinceItWasShownIsAskedAboutAgain)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    // Each round has its own image and editor: the first declines the second question, the other
    // accepts it.
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "written over" : "kept");
        TmuxRun run;
        std::string image = open_blank_image(run);
        ASSERT_FALSE(image.empty()) << tmux_capture(run);
        tmux_send_keys(run, {"C-e", "4", "1"});
        // The typed byte has to be on the screen before the other writer steps in, so that the
        // change surely comes after the sector was read and edited.
        ASSERT_TRUE(tmux_wait_for(run, "0000  41 00", 3000)) << tmux_capture(run);
        int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Bytes 100 to 103 lie in sector 0 but away from the edited byte 0, so the two counts stay
        // apart: 1 byte edited, 4 changed on the disk.
        ASSERT_EQ(pwrite(fd, "\xAA\xAA\xAA\xAA", 4, 100), 4);
        close(fd);
        std::string changed = read_file(image);
        // Hashed after the other writer and before the editor writes, this is the state the log's
        // old value has to match, not the zeros first shown.
        std::string changed_sha = sha256_of_first_sector(image);

        tmux_send_keys(run, {"C-w"});
        ASSERT_TRUE(tmux_wait_for(run, "cambian 1 bytes", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {"M-o"});
        ASSERT_TRUE(tmux_wait_for(run, "En el disco cambiaron 4 bytes desde que se mostró.", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {overwrite ? "M-o" : "Enter"});
        if (!overwrite) {
            ASSERT_TRUE(tmux_wait_for(run, "Nada escrito: el sector cambió en el disco.", 3000)) << tmux_capture(run);
            EXPECT_EQ(read_file(image), changed);
            // A refused write leaves no trace in the log either; the file is not even created.
            EXPECT_FALSE(std::filesystem::exists(run.dir + "/VELQOR-EDIT.LOG"));
            continue;
        }
        ASSERT_TRUE(tmux_wait_for(run, "Sector 0 escrito", 3000)) << tmux_capture(run);
        EXPECT_EQ(read_file(image)[0], 'A');
        std::string log = read_file(run.dir + "/VELQOR-EDIT.LOG");
        EXPECT_NE(log.find(" sector 0 old " + changed_sha + " new "), std::string::npos) << log;
    }
}

// Ctrl+L's sectors changed while its question stood: asked again, and
// Cancelar leaves the other writer's change alone.
TEST(EditorInTerminal, SectorsChangedUnderALoadAreAskedAboutAgain)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    std::string image = open_blank_image(run);
    ASSERT_FALSE(image.empty()) << tmux_capture(run);
    std::string file = run.dir + "/in.bin";
    // 1024 bytes fill exactly two sectors, 0 and 1, as the question below says.
    std::ofstream(file) << std::string(1024, 'B');
    tmux_send_keys(run, {"C-l"});
    ASSERT_TRUE(tmux_wait_for(run, "Cargar archivo en sectores", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {file, "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "¿Escribir 2 sectores en 0-1 del Disco 1 (80h)?", 3000)) << tmux_capture(run);
    int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Offset 600 is byte 88 of sector 1, so the change is found only if the check covers more than
    // the first sector of the load.
    ASSERT_EQ(pwrite(fd, "\xAA\xAA\xAA", 3, 600), 3);
    close(fd);
    std::string changed = read_file(image);
    tmux_send_keys(run, {"M-o"});
    ASSERT_TRUE(tmux_wait_for(run, "En el disco cambiaron 3 bytes desde que se leyeron.", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Nada escrito: los sectores cambiaron en el disco.", 3000)) << tmux_capture(run);
    EXPECT_EQ(read_file(image), changed);
}

// Ctrl+S onto the image open, a FIFO, a device or a new name under /dev,
// and Ctrl+L from a FIFO: each refused at once, nothing changed.
TEST(EditorInTerminal, SaveAndLoadTakeRegularFilesOnly)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    std::string image = open_blank_image(run);
    ASSERT_FALSE(image.empty()) << tmux_capture(run);
    std::string fifo = run.dir + "/fifo";
    // Nothing holds the other end, and a plain blocking open of a FIFO waits for one; an editor
    // that opened it before checking its type would hang and miss the waits below.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string before = read_file(image);
    struct Case {
        bool save;
        std::string name;
        // A part of the refusal's text, so that each case fails for its own reason and not just
        // with some refusal.
        const char* why;
    } cases[] = {
        {true, image, "is the disk 80h, open in the editor"},
        {true, fifo, "is a FIFO"},
        {true, "/dev/null", "is a character device"},
        {true, "/dev/velqor-no-such-disk", "not made under /dev"},
        {false, fifo, "is a FIFO"},
        {false, "/dev/zero", "is a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.save) {
            tmux_send_keys(run, {"C-s"});
            ASSERT_TRUE(tmux_wait_for(run, "Guardar sectores", 3000)) << tmux_capture(run);
            // Two Tabs bring the focus to the file name in the save box; the load box takes the
            // name straight away.
            tmux_send_keys(run, {"Tab", "Tab", c.name, "Enter"});
        } else {
            tmux_send_keys(run, {"C-l"});
            ASSERT_TRUE(tmux_wait_for(run, "Cargar archivo en sectores", 3000)) << tmux_capture(run);
            tmux_send_keys(run, {c.name, "Enter"});
        }
        ASSERT_TRUE(tmux_wait_for(run, c.save ? "No se guarda en " : "No se carga ", 3000))
            << tmux_capture(run);
        EXPECT_NE(tmux_capture(run).find(c.why), std::string::npos) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        // The box has to be gone before the next round, or its Ctrl+S or Ctrl+L would go to the
        // box and not to the main view.
        ASSERT_TRUE(tmux_wait_for(run, "^F Buscar", 3000)) << tmux_capture(run);
    }
    EXPECT_EQ(read_file(image), before);
    struct stat st{};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    // A save that wrote a new file and renamed it over the target would have turned the FIFO into
    // a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(std::filesystem::exists("/dev/velqor-no-such-disk"));
    // No temporary file may be left behind by the refused saves.
    for (const auto& entry : std::filesystem::directory_iterator(run.dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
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
    // rfind with position 0 can match only at the start, so this is a prefix test; the port's own
    // version number after it is left open.
    EXPECT_EQ(version.out.rfind("velqor-edit 3.0 (Linux port ", 0), 0u) << version.out;
    PlainRun unknown = run_without_terminal({VELQOR_EDIT_BINARY, "--write"}, {}, 5000);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "velqor-edit: unknown option '--write'; try velqor-edit --help\n");
    // Two plain arguments are each acceptable alone; it is their number that is refused, with the
    // same status 2 as an unknown option.
    PlainRun two = run_without_terminal({VELQOR_EDIT_BINARY, "a.img", "b.img"}, {}, 5000);
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("one disk at most"), std::string::npos) << two.err;
}

}
