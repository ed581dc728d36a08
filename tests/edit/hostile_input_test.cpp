// The editor where a careless field, another writer, an unreadable sector
// or a hostile partition table could make it write the wrong sector, show
// a match that is not there, or hold the operator up.
#include <gtest/gtest.h>

#include <cstring>

#include "editor_state.h"
#include "hostile_tables.h"

namespace {

using namespace keys;
using namespace edit_keys;

size_t bytes_changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

SimEvents go_to(const std::string& typed_text, const SimEvents& before_typing = {})
{
    return dialog(ctrl_g, before_typing + typed(typed_text) + SimEvents{key(enter)});
}

// A field that opens holding what was typed last has it selected: typing
// replaces it, Backspace and the arrows keep it for editing.
TEST(EditorForms, TheFirstKeyTypedReplacesTheValueShown)
{
    struct Case {
        const char* name;
        SimEvents keys;
        const char* shown;
    } cases[] = {
        {"a digit replaces", go_to("2048") + go_to("0"), "Sector 0 (0h)"},
        {"past the end no more", go_to("2048") + go_to("0") + go_to("5"), "Sector 5 (5h)"},
        {"Backspace edits", go_to("2048") + go_to("9", {key(backspace)}), "Sector 2049 (801h)"},
        {"an arrow edits", go_to("2048") + go_to("1", {key(left)}), "Sector 20481 (5001h)"},
        {"Tab to a field selects it", dialog(ctrl_s, SimEvents{key(tab)} + typed("3") + SimEvents{key(tab)} +
                                                         typed("C:\\S.BIN") + SimEvents{key(enter)}),
         "3 sectores guardados en C:\\S.BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_editor_state();
        image_disk(std::vector<uint8_t>(81920 * 512, 0));
        std::string screen = run_editor(c.keys);
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    }
}

// Ctrl+G 2048, Ctrl+G 5, one byte, Ctrl+W, OK: sector 5 and nothing else.
TEST(EditorForms, AnEditAfterTwoGoTosLandsInTheSectorShown)
{
    reset_editor_state();
    std::vector<uint8_t> before(81920 * 512, 0);
    image_disk(before);
    run_editor(go_to("2048") + go_to("5") + SimEvents{key(ctrl_e), key(letter('4')), key(letter('1'))} +
               dialog(ctrl_w, {key(alt('o'))}));
    const std::vector<uint8_t>& after = sim.disks[0].data;
    EXPECT_EQ(bytes_changed(before, after), 1u);
    EXPECT_EQ(after[5 * 512], 0x41);
}

// An unreadable sector matches nothing, not even the zeros its place
// in the buffer holds; matches beside it are still found.
TEST(EditorSearch, AnUnreadableSectorMatchesNothing)
{
    struct Case {
        const char* name;
        uint64_t at;            // disk byte of the needle; 0: none put
        const char* typed;
        bool hex;
        const char* shown;
    } cases[] = {
        {"zeros of the unreadable sector", 0, "00 00 00 00 00 00 00 00", true,
         "No se encontró hasta el final del disco. 1 sectores ilegibles salta"},
        {"into it", 5000 * 512 - 2, "AGUJA", false, "No se encontró"},
        {"just after it", 5001 * 512, "AGUJA", false, "Encontrado en el sector 5001, byte 0."},
        {"just before it", 5000 * 512 - 5, "AGUJA", false, "Encontrado en el sector 4999, byte 507."},
    };
    for (uint32_t span_bytes : {8u * 512, 0u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (span_bytes ? ", spans" : ", no spans"));
            reset_editor_state();
            std::vector<uint8_t> image(8192 * 512, 0xE5);
            if (c.at) std::memcpy(&image[c.at], "AGUJA", 5);
            image_disk(image);
            sim.disks[0].bad_verify[5000] = 0x10;
            sim.span_bytes = span_bytes;
            SimEvents inside = typed(c.typed);
            if (c.hex) inside = inside + SimEvents{key(tab), key(letter(' '))};
            std::string screen = run_editor(dialog(ctrl_f, inside + SimEvents{key(enter)}));
            EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        }
}

size_t reads_after(size_t from)
{
    size_t n = 0;
    for (size_t i = from; i < sim.log.size(); ++i) n += (sim.log[i].in.ax >> 8) == 0x42 || sim.log[i].span_function == 0x42;
    return n;
}

// A walk through a hostile table reads a bounded number of sectors, and
// Esc ends it early.
TEST(EditorPartitions, HostileTablesCostABoundedRead)
{
    reset_editor_state();
    image_disk(endless_chain(5000));
    std::string screen = run_editor({key(f4)});
    EXPECT_LE(reads_after(0), 140u) << "the chain walked on";
    EXPECT_NE(screen.find("cadena extendida cortada"), std::string::npos) << screen;

    reset_editor_state();
    image_disk(endless_chain(5000));
    screen = run_editor({key(esc), idle(1), key(f4)});
    EXPECT_LE(reads_after(0), 4u);
    EXPECT_NE(screen.find("lectura detenida"), std::string::npos) << screen;

    // The array read by groups, and F6 reading few of the partitions
    // around the sector shown.
    reset_editor_state();
    image_disk(crowded_gpt(8400));
    size_t opened = 0;
    screen = run_editor(go_to("8300") + SimEvents{idle(1)});
    opened = reads_after(0);
    EXPECT_LE(opened, 200u) << "the entries read a sector at a time";
    reset_editor_state();
    image_disk(crowded_gpt(8400));
    screen = run_editor(go_to("8300") + SimEvents{idle(1), key(f6)});
    EXPECT_LE(reads_after(0), opened + 10) << screen;
    EXPECT_NE(screen.find("no está en un volumen FAT"), std::string::npos) << screen;
}

// Ctrl+S never replaces the disk it has open, and neither Ctrl+S nor
// Ctrl+L takes a name that is no regular file.
TEST(EditorFiles, NamesThatAreNoFilesAreRefused)
{
    struct Case {
        const char* name;
        SimEvents keys;
        const char* refusal;
    } cases[] = {
        {"save onto the disk", dialog(ctrl_s, SimEvents{key(tab), key(tab)} + typed("C:\\DISK.IMG") + SimEvents{key(enter)}),
         "No se guarda en C:\\DISK.IMG:"},
        {"save onto a FIFO", dialog(ctrl_s, SimEvents{key(tab), key(tab)} + typed("C:\\FIFO") + SimEvents{key(enter)}),
         "No se guarda en C:\\FIFO:"},
        {"load a FIFO", dialog(ctrl_l, typed("C:\\FIFO") + SimEvents{key(enter)}), "No se carga C:\\FIFO:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_editor_state();
        std::vector<uint8_t> before(4096 * 512, 0x11);
        image_disk(before);
        sim.disk_locations[0x80] = "C:\\DISK.IMG";
        sim.named_file_refusals["C:\\FIFO"] = "is a FIFO";
        std::string screen = run_editor(c.keys);
        EXPECT_NE(screen.find(c.refusal), std::string::npos) << screen;
        EXPECT_NE(screen.find("Error Message"), std::string::npos) << screen;
        EXPECT_EQ(sim.disks[0].data, before);
        EXPECT_FALSE(sim.files.count("C:\\DISK.IMG") || sim.files.count("C:\\FIFO"));
    }
}

}
