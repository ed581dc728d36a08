// The real program on a 1,048,676-byte image: its last 100 bytes make no
// sector and no pass reaches them, so the panel and a box say so before
// the wipe, and the saved wipe is INCOMPLETE with the count on its page,
// in its record and after its report's lines; the bytes stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/pdf_reader.h"
#include "support/programs.h"
#include "support/session_driver.h"
#include "support/session_files.h"
#include "support/tmux_harness.h"

namespace {

TEST(ImageTail, ADodWipeNamesTheBytesItCannotReach)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (!on_path("pdftotext")) GTEST_SKIP() << "poppler-utils (pdftotext) is not installed: scripts/install-deps";
    TmuxRun run;
    FastScratch images;
    std::string program = tmux_program_copy(run);
    ASSERT_FALSE(program.empty());
    std::string disk = images.path + "/disk.img";
    ASSERT_TRUE(make_image(disk, 2048, false));
    const std::string tail(100, '\xAB');
    std::ofstream(disk, std::ios::binary | std::ios::app).write(tail.data(), std::streamsize(tail.size()));
    ASSERT_EQ(std::filesystem::file_size(disk), 1048676u);

    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk}));
    ASSERT_TRUE(tmux_wait_for(run, "Bytes tras el último sector: 100", 10000)) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
    ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Los últimos 100 bytes de la imagen no se borrarán.", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Está seguro?", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(tmux_wait_for(run, "Terminado", 30000)) << tmux_capture(run);
    ASSERT_TRUE(save_report(run)) << tmux_capture(run);
    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);

    std::string image = read_file(disk);
    EXPECT_EQ(image.substr(1048576), tail);
    auto found = session_files_in(run.dir);
    ASSERT_EQ(found.size(), 1u);
    std::string stem = found.begin()->first;
    auto record = nlohmann::json::parse(read_file(stem + ".json"));
    EXPECT_EQ(record["verdict"], "INCOMPLETE");
    EXPECT_EQ(record["disk"]["tail_bytes"], 100);
    std::string text = pdf_text(stem + ".pdf");
    EXPECT_NE(text.find("INCOMPLETE"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERASED"), std::string::npos) << text;
    EXPECT_NE(text.find("Past the last sector"), std::string::npos) << text;
    std::string report = read_file(stem + ".RPT");
    EXPECT_TRUE(report.ends_with("No error found.\r\n"
                                 "Drive 80h: the last 100 bytes of the image are less than a sector; not reached.\r\n"))
        << report;
}

}
