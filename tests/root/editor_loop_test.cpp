// velqor-edit on a mounted ext4 loop device and on the image under it:
// both are shown, the status line says why they cannot be written, and a
// confirmed write is refused with the image left as it was. Needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "root/mounted_loop.h"
#include "support/tmux_harness.h"

namespace {

TEST(EditorUnderLoop, MountedDiskIsViewedAndNeverWritten)
{
    if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun holder;
    ASSERT_FALSE(holder.dir.empty());
    std::string image = holder.dir + "/fs.img";
    {
        std::ofstream out(image);
    }
    std::filesystem::resize_file(image, 16 << 20);
    LoopDevice loop;
    Mounted mounted;
    ASSERT_TRUE(mount_ext4(image, holder.dir + "/mnt", loop, mounted)) << std::strerror(errno);
    std::string before = read_file(image);

    struct Case {
        std::string disk;
        std::string notice;
    } cases[] = {
        {loop.path, "Sólo lectura: mounted, or held by another program"},
        {image, "Sólo lectura: backs loop device " + loop.path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk);
        TmuxRun run;
        ASSERT_TRUE(tmux_start(run, {VELQOR_EDIT_BINARY, c.disk}, {}));
        ASSERT_TRUE(tmux_wait_for(run, "Sector 0 (0h) de 32768", 5000)) << tmux_capture(run);
        EXPECT_NE(tmux_capture(run).find(c.notice), std::string::npos) << tmux_capture(run);
        // The ext4 superblock's sector: view it, change a byte, confirm.
        tmux_send_keys(run, {"PageDown", "PageDown", "C-e", "f", "f", "C-w"});
        ASSERT_TRUE(tmux_wait_for(run, "Escribir sector", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {"M-o"});
        ASSERT_TRUE(tmux_wait_for(run, "El disco no puede escribirse:", 3000)) << tmux_capture(run);
        // A box drops a key sent before it is drawn: one key a box.
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "^F Buscar", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {"Escape"});
        ASSERT_TRUE(tmux_wait_for(run, "Descartar los 1 bytes", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {"M-o"});
        ASSERT_TRUE(tmux_wait_for(run, "^F Buscar", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {"Escape"});
        ASSERT_TRUE(tmux_wait_for(run, "Seleccione el disco a ver", 3000)) << tmux_capture(run);
        tmux_send_keys(run, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
        EXPECT_EQ(read_file(image), before) << "the image was written";
    }
    EXPECT_EQ(read_file(mounted.point + "/kept"), "kept");
}

// Ctrl+S names a loop device, and the file behind another one: both are
// disks, and neither is replaced by the sectors saved. So is the image open
// when the editor opens its loop device.
TEST(EditorUnderLoop, SaveNeverReplacesALoopDeviceOrItsFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string backing = run.dir + "/backing.img", other = run.dir + "/other.img";
    for (const std::string& file : {backing, other}) {
        std::ofstream(file) << "";
        std::filesystem::resize_file(file, 4 << 20);
    }
    LoopDevice loop(backing);
    ASSERT_FALSE(loop.path.empty());
    std::string before = read_file(backing);
    struct Case {
        std::string disk, target, why;
    } cases[] = {
        {other, loop.path, "is a block device"},
        {other, backing, "backs loop device " + loop.path},
        {loop.path, backing, "backs loop device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk + " saved to " + c.target);
        TmuxRun editor;
        ASSERT_TRUE(tmux_start(editor, {VELQOR_EDIT_BINARY, c.disk}, {}));
        ASSERT_TRUE(tmux_wait_for(editor, "Sector 0 (0h) de 8192", 5000)) << tmux_capture(editor);
        tmux_send_keys(editor, {"C-s"});
        ASSERT_TRUE(tmux_wait_for(editor, "Guardar sectores", 3000)) << tmux_capture(editor);
        tmux_send_keys(editor, {"Tab", "Tab", c.target, "Enter"});
        ASSERT_TRUE(tmux_wait_for(editor, "No se guarda en ", 3000)) << tmux_capture(editor);
        EXPECT_NE(tmux_capture(editor).find(c.why), std::string::npos) << tmux_capture(editor);
        tmux_send_keys(editor, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(editor, "^F Buscar", 3000)) << tmux_capture(editor);
        tmux_send_keys(editor, {"Escape"});
        ASSERT_TRUE(tmux_wait_for(editor, "Seleccione el disco a ver", 3000)) << tmux_capture(editor);
        tmux_send_keys(editor, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(editor, 5000), 0);
        EXPECT_EQ(read_file(backing), before);
        EXPECT_EQ(std::filesystem::file_size(backing), 4u << 20);
    }
}

}
