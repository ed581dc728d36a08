/*
 * Picks the title and the drawing function for a view by switching over its value. Titles are
 * constants built with the _cp literal, so returned pointers stay good for the whole run.
 */
#include "edit/boot_view.h"
#include "edit/bytes_view.h"
#include "edit/directory_view.h"
#include "edit/fat_view.h"
#include "edit/partition_view.h"
#include "edit/views.h"

#include "platform/cp437.h"

namespace {

constexpr auto title_hex = "Hexadecimal"_cp;
constexpr auto title_text = "Texto"_cp;
constexpr auto title_partitions = "Tabla de particiones"_cp;
constexpr auto title_boot = "Registro de arranque"_cp;
constexpr auto title_directory = "Directorio"_cp;
constexpr auto title_fat = "FAT"_cp;

}

const char* view_title(View v)
{
    switch (v) {
    case View::hex: return title_hex;
    case View::text: return title_text;
    case View::partitions: return title_partitions;
    case View::boot: return title_boot;
    case View::directory: return title_directory;
    case View::fat: return title_fat;
    }
    // Reached only by a value outside the cases above; callers then get an empty string, not null.
    return "";
}

void draw_view()
{
    switch (editor.view) {
    // Hex and text share one drawing function, which gets no argument saying which was chosen.
    case View::hex:
    case View::text: draw_bytes_view(); break;
    case View::partitions: draw_partition_view(); break;
    case View::boot: draw_boot_view(); break;
    case View::directory: draw_directory_view(); break;
    case View::fat: draw_fat_view(); break;
    }
}
