// The editor over the simulated PC on a partitioned FAT16 image: the
// views, moving, searching, and writing only what was confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <openssl/evp.h>

#include "edit/write_log.h"
#include "editor_state.h"
#include "images.h"

namespace {

using namespace keys;
using namespace edit_keys;

// Feeds queued keys and clicks to the sector editor on a simulated PC, then checks the screen
// text, the bytes on the disk, the BIOS requests and the write log. A scenario resets the state,
// attaches a disk, sets up any faults or files and calls run_editor, which returns the screen once
// the keys run out. Results are then read from the globals sim and editor, which keep their
// contents until the next reset. That is why a test with several scenarios resets and attaches the
// disk again before each further one. The FAT16 image is built once and copied into the simulated
// disk, so edits in one scenario never reach another.
constexpr uint16_t f5 = 0x3F00, page_down = 0x5100, end_key = 0x4F00;
// This is the key of the log in sim.files; when the entry is missing, no write was logged.
const std::string log_path = "C:\\VELQOR\\VELQOR-EDIT.LOG";

const std::vector<uint8_t>& fat16_image()
{
    // The static keeps the image for the whole process, so the tools run once. 40 MiB are 81920
    // sectors. The partition starts at sector 2048, which is the 1M offset given to mcopy, and its
    // 39936 blocks of 1 KiB are the remaining 79872 sectors. The file name is too long for 8.3, so
    // the directory holds a long name beside INFORM~1.TXT.
    static Image image = make_image(40, "printf 'label: dos\\nstart=2048, type=06\\n' | sfdisk -q $IMG && "
                                        "mkfs.fat -F 16 --offset 2048 -n EDITOR $IMG 39936 >/dev/null && "
                                        "echo 'El texto secreto del informe' > nota && "
                                        "mcopy -i $IMG@@1M nota ::INFORME-LARGO.TXT");
    return image.bytes;
}

// Gives the sector holding the first "secreto" in the image, by dividing its byte offset by 512
// and dropping the rest. The file's text starts on a sector boundary and "El texto " is 9
// characters long, so the word itself begins at byte 9 of that sector. The comparison is
// case-sensitive, unlike the editor's own search.
uint64_t text_sector(const std::vector<uint8_t>& image)
{
    std::string needle = "secreto";
    auto at = std::search(image.begin(), image.end(), needle.begin(), needle.end());
    return uint64_t(at - image.begin()) / 512;
}

// Looks for write requests in the simulator's log: function 43h or 03h in AH, or 43h as a span's
// function. The outcome of a request is not looked at, so a write that failed counts too. This
// catches what a comparison of the disk's bytes cannot, such as a sector rewritten with the same
// contents.
bool wrote_anything()
{
    for (const SimRequest& r : sim.log)
        if ((r.in.ax >> 8) == 0x43 || (r.in.ax >> 8) == 0x03 || r.span_function == 0x43) return true;
    return false;
}

class Editor16 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tools must be checked before fat16_image() is called, since the first call runs them
        // to build the image.
        REQUIRE_IMAGE_TOOLS();
        reset_editor_state();
        ASSERT_FALSE(fat16_image().empty());
        image_disk(fat16_image());
    }
    // Looks the disk up at each call, so after a reset it gives the disk attached last. Tests that
    // compare contents copy the data into a vector of their own first.
    const SimDisk& disk() const { return sim.disks[0]; }
};

// Takes one path per view: F4 lists the partitions, Enter goes to the start of the chosen one, and
// F5, F6 or F7 then shows that place as boot record, directory or FAT. Each path starts from a
// reset, because a run leaves the editor wherever its keys ended.
TEST_F(Editor16, PartitionBootRecordAndDirectoryViews)
{
    std::string screen = run_editor({key(f4)});
    EXPECT_NE(screen.find(" 1     06h FAT16                   2048"), std::string::npos) << screen;

    reset_editor_state();
    image_disk(fat16_image());
    screen = run_editor({key(f4), key(enter), key(f5)});
    EXPECT_NE(screen.find("Sector 2048 (800h)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Tipo: FAT16"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Firma 55h AAh: correcta"), std::string::npos) << screen;

    reset_editor_state();
    image_disk(fat16_image());
    screen = run_editor({key(f4), key(enter), key(f6)});
    EXPECT_NE(screen.find("INFORM~1 TXT -----A"), std::string::npos) << screen;
    EXPECT_NE(screen.find("INFORME-LARGO.TXT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Directorio raíz desde el sector"), std::string::npos) << screen;

    reset_editor_state();
    image_disk(fat16_image());
    screen = run_editor({key(f4), key(enter), key(f7)});
    EXPECT_NE(screen.find("FAT16, copia 1, sector 1 de"), std::string::npos) << screen;
    // The text file is 29 bytes long and the first one on the volume. It therefore fits in cluster
    // 2, the first data cluster, whose FAT entry marks the end of the chain.
    EXPECT_NE(screen.find("2: fin"), std::string::npos) << screen;
}

TEST_F(Editor16, GoToASectorInDecimalOrHex)
{
    // One case for each outcome: decimal, hexadecimal with a trailing h (801h is 8 * 256 + 1 =
    // 2049), a number beyond the last sector, and text that is neither.
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"2048", "Sector 2048 (800h)"}, {"801h", "Sector 2049 (801h)"},
                 {"99999999", "El disco tiene 81920 sectores"}, {"12x", "no válido: 12x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_editor_state();
        image_disk(fat16_image());
        std::string screen = run_editor(dialog(ctrl_g, typed(c.typed) + SimEvents{key(enter)}));
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    }
    reset_editor_state();
    image_disk(fat16_image());
    // The sectors count from 0, so the last of 81920 is 81919, or 13FFFh.
    EXPECT_NE(run_editor({key(end_key)}).find("Sector 81919 (13FFFh)"), std::string::npos);
}

TEST_F(Editor16, SearchFindsTheFileTextAndCtrlNGoesOn)
{
    uint64_t lba = text_sector(fat16_image());
    // Typed in capitals while the disk holds small letters: the match shows that the search
    // ignores case.
    std::string screen = run_editor(dialog(ctrl_f, typed("SECRETO") + SimEvents{key(enter)}));
    EXPECT_NE(screen.find("Encontrado en el sector " + std::to_string(lba) + ", byte 9."), std::string::npos)
        << screen;
    EXPECT_EQ(editor.cursor, 9u);
    // A byte takes three cells from column 9 on, and one more cell separates the two groups of
    // eight. Byte 9 is therefore at column 9 + 27 + 1 = 37 and byte 10 at column 40.
    EXPECT_EQ(sim_attr(9 + 3 * 9 + 1, 5), 0x1F) << "the cursor on the match";
    EXPECT_EQ(sim_attr(9 + 3 * 10 + 1, 5), 0x2F) << "the rest of the match marked";

    // Only one copy on the disk: the next search runs to the end.
    reset_editor_state();
    image_disk(fat16_image());
    // The pause keeps Ctrl+N from being dropped as a waiting key when the first search opens its
    // progress box. Ctrl+N then takes the same text again and starts behind the match already
    // found.
    screen = run_editor(dialog(ctrl_f, typed("secreto") + SimEvents{key(enter)}) + SimEvents{idle(1), key(ctrl_n)});
    EXPECT_NE(screen.find("No se encontró hasta el final del disco."), std::string::npos) << screen;
}

// A match that starts in one read and ends in the next is found, with
// spans of eight sectors and without spans.
TEST(EditorSearch, MatchAcrossTheEndOfARead)
{
    // 8 * 512 makes a span of eight sectors, and 0 turns spans off, so both ways of reading have
    // to join the text.
    for (uint32_t span_bytes : {8u * 512, 0u}) {
        SCOPED_TRACE(span_bytes);
        reset_editor_state();
        std::vector<uint8_t> image(4096 * 512, 0);
        // The last byte of sector 71 (a span's last) and the first of 72.
        uint64_t where = 72 * 512 - 3;
        // The offset is 36861, byte 509 of sector 71: "AGU" fills that sector's last three bytes
        // and "JA" opens sector 72. Spans of eight run from 64 to 71 and from 72 to 79, so the
        // text is split between two reads in either mode.
        std::memcpy(&image[where], "AGUJA", 5);
        image_disk(image);
        sim.span_bytes = span_bytes;
        std::string screen = run_editor(dialog(ctrl_f, typed("aguja") + SimEvents{key(enter)}));
        EXPECT_NE(screen.find("Encontrado en el sector 71, byte 509."), std::string::npos) << screen;
        // Confirms that the pass used the way of reading it was meant for. Without this check,
        // both passes could take the same path and still find the text.
        bool spans = std::any_of(sim.log.begin(), sim.log.end(), [](const SimRequest& r) { return r.span_function == 0x42; });
        EXPECT_EQ(spans, span_bytes != 0);
        EXPECT_FALSE(sim.span_in_flight.active) << "a read left in flight into a buffer";
    }
}

// An unreadable sector on the way is passed over and counted; the search
// goes on to the match behind it.
TEST(EditorSearch, UnreadableSectorsArePassedOver)
{
    for (uint32_t span_bytes : {8u * 512, 0u}) {
        SCOPED_TRACE(span_bytes);
        reset_editor_state();
        std::vector<uint8_t> image(4096 * 512, 0);
        std::memcpy(&image[300 * 512 + 7], "AGUJA", 5);
        image_disk(image);
        // Sector 100 lies well before the match at 300. With spans it shares a read with sectors
        // 96 to 103, yet the message must count one sector as skipped, not eight.
        sim.disks[0].bad_verify[100] = 0x10;
        sim.span_bytes = span_bytes;
        std::string screen = run_editor(dialog(ctrl_f, typed("aguja") + SimEvents{key(enter)}));
        EXPECT_NE(screen.find("Encontrado en el sector 300, byte 7. 1 sectores ilegibles saltados."), std::string::npos)
            << screen;
    }
}

TEST_F(Editor16, AConfirmedEditWritesThatByteAndNoOther)
{
    uint64_t lba = text_sector(fat16_image());
    std::vector<uint8_t> before = disk().data;
    // To the text, edit mode, "41" over the "s" of "secreto", Ctrl+W, Alt+O.
    run_editor(dialog(ctrl_f, typed("secreto") + SimEvents{key(enter)}) + SimEvents{idle(1), key(ctrl_e), key(letter('4')),
               key(letter('1'))} + dialog(ctrl_w, {key(alt('o'))}));
    std::vector<uint8_t> after = disk().data;
    size_t changed = 0;
    // Each differing byte adds 1 to the count. A total of 1, together with the check of byte 9
    // below, rules out a change anywhere else on the disk.
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1u);
    // The two typed digits make one byte: 41h replaces the "s", which was 73h.
    EXPECT_EQ(after[lba * 512 + 9], 0x41);
    EXPECT_GE(disk().syncs, 1) << "flushed before it was read back";
    EXPECT_FALSE(disk().viewing) << "held from the first write on";

    ASSERT_TRUE(sim.files.count(log_path));
    std::string log(sim.files[log_path].data.begin(), sim.files[log_path].data.end());
    // The hashes in the log cover the whole sector of 512 bytes before and after the write, not
    // just the byte that was edited.
    std::string old_sha = sha256_hex({before.data() + lba * 512, 512});
    std::string new_sha = sha256_hex({after.data() + lba * 512, 512});
    EXPECT_NE(log.find("80h - sector " + std::to_string(lba) + " old " + old_sha + " new " + new_sha + " written\n"),
              std::string::npos)
        << log;
    // One sector written gives exactly one line in the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// The write's confirmation has Cancelar focused: Enter, Esc and a plain
// "o" change nothing.
TEST_F(Editor16, WritingNeedsOkItself)
{
    for (uint16_t answer : {enter, esc, letter('o')}) {
        SCOPED_TRACE(answer);
        reset_editor_state();
        image_disk(fat16_image());
        std::vector<uint8_t> before = disk().data;
        // The two digits put FFh over byte 0 of sector 0, which is 00h in the image, so a write
        // that slipped through would show in the data.
        std::string screen =
            run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} + dialog(ctrl_w, {key(answer)}));
        EXPECT_EQ(disk().data, before);
        // Equal data alone would not prove that the disk was left alone, so the log of requests is
        // checked as well.
        EXPECT_FALSE(wrote_anything());
        EXPECT_FALSE(sim.files.count(log_path));
        EXPECT_TRUE(disk().viewing) << "no hold taken for a write not confirmed";
    }
}

// A click on OK writes, as Alt+O does; a click on Cancelar does not.
TEST_F(Editor16, AClickOnOkWrites)
{
    // The buttons of the box at 8,8-72,16, on row 13 (from 0): OK on cells
    // 24 to 36, Cancelar on 42 to 54.
    struct Case {
        // Column 30 falls within OK's cells and 48 within Cancelar's.
        int column;
        bool written;
    } cases[] = {{30, true}, {48, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        reset_editor_state();
        image_disk(fat16_image());
        // reset_editor_state() removes the mouse, so it has to be installed again after each
        // reset.
        sim.mouse_installed = true;
        // Mouse positions are in units of eight to a cell: column 30 of row 13 becomes 240, 104.
        // The press and the release are queued as separate events.
        sim_mouse(c.column * 8, 13 * 8, 1, 40);
        sim_mouse(c.column * 8, 13 * 8, 0, 1000);
        // No key follows Ctrl+W, only idle time, so the click is what answers the question.
        run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f')), key(ctrl_w), idle(200)});
        EXPECT_EQ(disk().data[0], c.written ? 0xFF : 0x00);
        EXPECT_EQ(sim.files.count(log_path), c.written ? 1u : 0u);
    }
}

// Tries each way of leaving a sector that has an unwritten change and each answer to the question
// it raises. changed_bytes() tells whether the change is still pending, while the disk's data
// tells whether it was written.
TEST_F(Editor16, LeavingAChangedSectorAsksFirst)
{
    // Cancelar (focused) stays on the sector with its change.
    std::string screen = run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} +
                                    dialog(page_down, {key(enter)}));
    EXPECT_NE(screen.find("Sector 0 (0h)"), std::string::npos) << screen;
    // Two digits were typed but they belong to the same byte, so one byte is pending.
    EXPECT_EQ(changed_bytes(), 1u);

    // Descartar moves on, nothing written.
    reset_editor_state();
    image_disk(fat16_image());
    std::vector<uint8_t> before = disk().data;
    screen = run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} +
                        dialog(page_down, {key(alt('d'))}));
    EXPECT_NE(screen.find("Sector 1 (1h)"), std::string::npos) << screen;
    EXPECT_EQ(disk().data, before);

    // Escribir asks the write's own question.
    reset_editor_state();
    image_disk(fat16_image());
    // Two questions follow each other here. The second also drops keys that are already waiting
    // when it opens, so Alt+O comes after a pause of its own.
    screen = run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} +
                        dialog(page_down, {key(alt('e'))}) + SimEvents{idle(1), key(alt('o'))});
    EXPECT_NE(screen.find("Sector 1 (1h)"), std::string::npos) << screen;
    EXPECT_EQ(disk().data[0], 0xFF);
    EXPECT_TRUE(sim.files.count(log_path));

    // F6 and F7 that move to the root directory or the FAT ask too.
    for (uint16_t view : {f6, f7}) {
        SCOPED_TRACE(view);
        reset_editor_state();
        image_disk(fat16_image());
        // Sector 2048 is the partition's boot record, away from both the root directory and the
        // FAT, so either view has to move. The first Esc asks whether to discard and the second
        // declines, which leaves the change pending when F6 or F7 is pressed. Enter then takes the
        // focused Cancelar.
        screen = run_editor(dialog(ctrl_g, typed("2048") + SimEvents{key(enter)}) +
                            SimEvents{key(ctrl_e), key(letter('f')), key(letter('f')), key(esc), idle(1), key(esc)} +
                            dialog(view, {key(enter)}));
        EXPECT_NE(screen.find("Sector 2048 (800h)"), std::string::npos) << screen;
        EXPECT_EQ(changed_bytes(), 1u);
    }

    // Esc in edit mode asks whether to discard; OK discards.
    reset_editor_state();
    image_disk(fat16_image());
    run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} + dialog(esc, {key(alt('o'))}));
    EXPECT_EQ(changed_bytes(), 0u);
    EXPECT_FALSE(editor.editing);
}

// A disk that cannot be held (mounted, another program's) is shown and
// never written; a write that fails shows the sector as the disk has it.
TEST_F(Editor16, RefusedAndFailedWrites)
{
    sim.disks[0].viewing = true;
    sim.disks[0].hold_notice = "Device or resource busy (mounted, or held by another program)";
    sim.disks[0].hold_refusal = sim.disks[0].hold_notice;
    std::vector<uint8_t> before = disk().data;
    // No key is pressed: with a hold notice set, the read-only state has to show by itself as soon
    // as the disk is open.
    std::string screen = run_editor({idle(1)});
    EXPECT_NE(screen.find("Sólo lectura: Device or resource busy"), std::string::npos) << screen;

    reset_editor_state();
    image_disk(fat16_image());
    sim.disks[0].viewing = true;
    // Only the refusal is set this time, without the notice, so editing goes ahead and the refusal
    // comes when the confirmed write asks for the hold.
    sim.disks[0].hold_refusal = "Device or resource busy (mounted, or held by another program)";
    screen = run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} + dialog(ctrl_w, {key(alt('o'))}));
    EXPECT_NE(screen.find("Error Message"), std::string::npos) << screen;
    EXPECT_NE(screen.find("El disco no puede escribirse:"), std::string::npos) << screen;
    EXPECT_EQ(disk().data, before);
    EXPECT_FALSE(wrote_anything());

    reset_editor_state();
    image_disk(fat16_image());
    // Here the hold is granted and the write to sector 0 itself fails. The last Enter of the run
    // closes the error box.
    sim.disks[0].bad_write[0] = 0xCC;
    screen = run_editor(SimEvents{key(ctrl_e), key(letter('f')), key(letter('f'))} + dialog(ctrl_w, {key(alt('o'))}) +
                        SimEvents{idle(1), key(enter)});
    EXPECT_EQ(disk().data, before);
    // The typed change is dropped after the failure, so the view does not show a byte that the
    // disk never took.
    EXPECT_EQ(changed_bytes(), 0u) << "the sector as it is on the disk";
    std::string log(sim.files[log_path].data.begin(), sim.files[log_path].data.end());
    // An attempt that failed is logged too, with its own ending in place of "written".
    EXPECT_NE(log.find(" failed\n"), std::string::npos) << log;
}

// Covers copying sectors out to a file and back in, with the ways each can be stopped. The save
// and load key sequences are reused, and what a scenario appends to them is the answer to the
// question, or the interruption, that comes next.
TEST_F(Editor16, SaveAndLoadSectorRanges)
{
    // Two sectors from 2048 to a file.
    SimEvents save = dialog(ctrl_s, SimEvents{key(backspace)} + typed("2048") + SimEvents{key(tab), key(backspace)} +
                                        typed("2") + SimEvents{key(tab)} + typed("C:\\BOOT.BIN") +
                                        SimEvents{key(enter)});
    run_editor(save);
    ASSERT_TRUE(sim.files.count("C:\\BOOT.BIN"));
    // The end is exclusive: sectors 2048 and 2049, 1024 bytes in all.
    std::vector<uint8_t> expected(fat16_image().begin() + 2048 * 512, fat16_image().begin() + 2050 * 512);
    EXPECT_EQ(sim.files["C:\\BOOT.BIN"].data, expected);

    // Esc while it reads stops it: no file.
    reset_editor_state();
    image_disk(fat16_image());
    // This Esc follows the Enter without a pause, so it is already waiting when the reading
    // starts.
    std::string stopped = run_editor(save + SimEvents{key(esc)});
    EXPECT_FALSE(sim.files.count("C:\\BOOT.BIN"));
    EXPECT_NE(stopped.find("Guardado detenido"), std::string::npos) << stopped;

    // An existing file is replaced only with OK.
    reset_editor_state();
    image_disk(fat16_image());
    sim.files["C:\\BOOT.BIN"].data = {1, 2, 3};
    // The pause lets the question about the existing file open first; Enter then takes the focused
    // button, which keeps the file's three bytes.
    run_editor(save + SimEvents{idle(1), key(enter)});
    EXPECT_EQ(sim.files["C:\\BOOT.BIN"].data, (std::vector<uint8_t>{1, 2, 3}));

    // A file of two sectors loaded at sector 5, confirmed.
    reset_editor_state();
    image_disk(fat16_image());
    std::vector<uint8_t> file(1024, 0xE5);
    sim.files["C:\\IN.BIN"].data = file;
    // The file is loaded at the sector on view, so the sequence goes to sector 5 first. It ends at
    // the question before the write, which each run answers in its own way.
    SimEvents load = dialog(ctrl_g, typed("5") + SimEvents{key(enter)}) +
                     dialog(ctrl_l, typed("C:\\IN.BIN") + SimEvents{key(enter)});
    std::vector<uint8_t> before = disk().data;
    run_editor(load + SimEvents{idle(1), key(enter)});
    EXPECT_EQ(disk().data, before) << "Cancelar";
    reset_editor_state();
    image_disk(fat16_image());
    sim.files["C:\\IN.BIN"].data = file;
    std::string screen = run_editor(load + SimEvents{idle(1), key(alt('o'))});
    EXPECT_TRUE(std::equal(file.begin(), file.end(), disk().data.begin() + 5 * 512)) << screen;
    // Two sectors loaded at 5 fill 5 and 6, so everything from sector 7 on has to be as it was.
    EXPECT_TRUE(std::equal(before.begin() + 7 * 512, before.end(), disk().data.begin() + 7 * 512));
    std::string log(sim.files[log_path].data.begin(), sim.files[log_path].data.end());
    // The log has a line for each sector written, not one for the whole load.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;

    // Not a whole number of sectors: nothing written.
    reset_editor_state();
    image_disk(fat16_image());
    // 700 bytes are one sector and 188 bytes more. The load is refused before any question, so no
    // answer is queued.
    sim.files["C:\\IN.BIN"].data = std::vector<uint8_t>(700, 1);
    screen = run_editor(load);
    EXPECT_NE(screen.find("no tiene un número entero de sectores"), std::string::npos) << screen;
    EXPECT_EQ(disk().data, before);
}

}

namespace {

// Sectors of 4096 bytes: the hex view scrolls through all of them, and the
// bytes shown are the sector's own.
TEST(EditorLargeSectors, HexViewScrollsAWholeSector)
{
    reset_editor_state();
    // image_disk() counts in sectors of 512 bytes, so this disk is set up by hand: 8192 sectors of
    // 4096 bytes, 32 MiB in all.
    SimDisk& d = viewed_disk(8192, 4096);
    d.data.assign(8192u * 4096u, 0);
    d.data[4095] = 0xAB;
    // A disk named on the command line opens at once, so the keys go straight to the hex view and
    // not to the list.
    sim.args = {"disk.img"};
    // Down to the last row, 4080 to 4095.
    SimEvents to_last(255, key(0x5000));
    // A sector of 4096 bytes has 256 rows of 16, so 255 presses of Down lead from the first row to
    // the last, which starts at 255 * 16 = 4080.
    std::string screen = run_editor(to_last);
    EXPECT_NE(screen.find("0FF0  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 AB"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Byte 4080 (FF0h)"), std::string::npos) << screen;
    // The window shows 16 rows, 256 bytes at a time, so the last row comes into view with the
    // range 0F00h to 0FFFh.
    EXPECT_NE(screen.find("Bytes 0F00h-0FFFh de 4096"), std::string::npos) << screen;
}

}

namespace {

// Without a disk named, the list: the highlighted disk described, Enter
// opens it, Esc from the disk comes back and Esc again ends the program.
TEST(EditorDiskList, ChoosesTheHighlightedDisk)
{
    // No argument is set after the reset, which is what makes the program start with the list.
    reset_editor_state();
    viewed_disk(20000);
    viewed_disk(30000);
    // The second disk added is 81h. Its location and its 30000 sectors differ from the first
    // one's, so the description shows which disk is highlighted.
    sim.disk_locations[0x81] = "/dev/sdc";
    std::string screen = run_editor({key(down)});
    EXPECT_NE(screen.find("Seleccione el disco a ver"), std::string::npos) << screen;
    for (const char* line : {"Número de serie   (No definido)", "Total de sectores 30000", "Tamaño del sector 512",
                             "Ubicación         /dev/sdc", "Estado            Sólo lectura"})
        EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;

    reset_editor_state();
    viewed_disk(20000);
    viewed_disk(30000);
    screen = run_editor({key(down), key(enter)});
    EXPECT_NE(screen.find("Disco 2 (81h)  Sector 0 (0h) de 30000"), std::string::npos) << screen;

    reset_editor_state();
    viewed_disk(20000);
    sim_queue({key(enter), key(esc), key(esc)});
    std::vector<const char*> args;
    for (int i = 0; i < machine_argc(); ++i) args.push_back(machine_argv(i));
    // Called directly because run_editor drops the return value and also accepts a run that merely
    // ran out of keys. Here the program has to end by itself with status 0.
    EXPECT_EQ(edit_program_main(int(args.size()), args.data()), 0);
    // An empty queue shows that the first Esc only went back to the list: had it ended the
    // program, the second would still be waiting.
    EXPECT_TRUE(sim.input.empty());
}

}
