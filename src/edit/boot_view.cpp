// F5: the sector shown decoded as a volume's boot record.
#include <cstdio>
#include <string>
#include <vector>

#include "edit/editor.h"
#include "edit/boot_record.h"
#include "edit/view_cells.h"
#include "edit/boot_view.h"
#include "platform/cp437.h"

namespace {

constexpr auto not_boot = "El sector no es un registro de arranque FAT, exFAT ni NTFS."_cp;
constexpr auto signature_ok = "Firma 55h AAh: correcta"_cp;
constexpr auto signature_bad = "Firma 55h AAh: AUSENTE"_cp;

struct Field {
    std::string label, value;
};

std::string number(uint64_t v) { return std::to_string(v); }

// `digits` is a minimum width filled with zeros: 1234h with 8 digits becomes "00001234h". Longer
// values are not cut, and 24 bytes hold even the 16 digits of a full 64-bit value.
std::string hex(uint64_t v, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llXh", digits, static_cast<unsigned long long>(v));
    return text;
}

// The quotes let the operator see the spaces that pad these fixed-width texts.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The order here is the order on the screen. The first twelve fields fill the left column exactly,
// so one added among them pushes the last into the right column.
std::vector<Field> fat_fields(const BootRecord& b)
{
    std::vector<Field> f = {
        {"OEM", quoted(b.oem)},
        {"Bytes por sector"_cp.str(), number(b.bytes_per_sector)},
        {"Sectores por cluster"_cp.str(), number(b.sectors_per_cluster)},
        {"Sectores reservados"_cp.str(), number(b.reserved_sectors)},
        {"Número de FAT"_cp.str(), number(b.fat_count)},
        {"Entradas raíz"_cp.str(), number(b.root_entries)},
        {"Total de sectores"_cp.str(), number(b.total_sectors)},
        {"Medio"_cp.str(), hex(b.media, 2)},
        {"Sectores por FAT"_cp.str(), number(b.fat_sectors)},
        {"Sectores por pista"_cp.str(), number(b.sectors_per_track)},
        {"Cabezas"_cp.str(), number(b.heads)},
        {"Sectores ocultos"_cp.str(), number(b.hidden_sectors)},
    };
    // On FAT12 and FAT16 these offsets belong to other data, and decode_boot_record leaves the
    // three fields at 0.
    if (b.kind == VolumeKind::fat32) {
        f.push_back({"Cluster raíz"_cp.str(), number(b.root_cluster)});
        f.push_back({"Sector FSInfo"_cp.str(), number(b.fsinfo_sector)});
        f.push_back({"Copia de arranque"_cp.str(), number(b.backup_boot_sector)});
    }
    f.push_back({"Unidad"_cp.str(), hex(b.drive_number, 2)});
    // Without the 29h mark the serial number, label and system text were never read, so they are
    // left out instead of being shown empty.
    if (b.extended_signature) {
        f.push_back({"Número de serie"_cp.str(), hex(b.volume_id, 8)});
        f.push_back({"Etiqueta"_cp.str(), quoted(b.volume_label)});
        f.push_back({"Sistema (texto)"_cp.str(), quoted(b.fs_type)});
    }
    f.push_back({"Clusters de datos"_cp.str(), number(b.clusters)});
    return f;
}

}

void draw_boot_view()
{
    clear_view();
    // Decoded again on every draw from the edited bytes, so unwritten changes show here at once.
    BootRecord b = decode_boot_record({editor.sector, editor.sector_bytes});
    const char* signature = b.signature_ok ? signature_ok.c_str() : signature_bad.c_str();
    // The signature plays no part in the kind: a volume can be recognised with its signature
    // missing, and a sector with a good signature can still be none of these.
    if (b.kind == VolumeKind::none) {
        put_text(3, 4, color_view, not_boot.c_str());
        put_text(3, 6, b.signature_ok ? color_view : color_changed, signature);
        return;
    }
    std::string kind = std::string("Tipo: ") + volume_kind_name(b.kind);
    // The addition tells the operator that these two were recognised by their OEM text, whereas a
    // FAT type comes from the cluster count.
    if (b.kind == VolumeKind::exfat || b.kind == VolumeKind::ntfs) kind += " (por su firma)";
    put_text(3, 4, color_view_label, kind.c_str());
    put_text(40, 4, b.signature_ok ? color_view : color_changed, signature);
    std::vector<Field> fields;
    // For exFAT the decoder fills in only the OEM text, the signature and this total; other fields
    // would show as 0.
    if (b.kind == VolumeKind::exfat) {
        fields = {{"Total de sectores"_cp.str(), number(b.exfat_total_sectors)}};
    } else if (b.kind == VolumeKind::ntfs) {
        // The total comes from NTFS's own 64-bit field, not from the total_sectors that FAT uses.
        fields = {{"OEM", quoted(b.oem)},
                  {"Bytes por sector"_cp.str(), number(b.bytes_per_sector)},
                  {"Sectores por cluster"_cp.str(), number(b.sectors_per_cluster)},
                  {"Total de sectores"_cp.str(), number(b.ntfs_total_sectors)}};
    } else {
        fields = fat_fields(b);
    }
    // Two columns of label and value.
    constexpr int rows = 12;
    // Fields run down the left column and then the right: number 13, counting from 0, goes to
    // column 41, row 7. The two columns hold 24 fields and a FAT32 volume with its extended block
    // has 20, so four more would fit.
    for (size_t i = 0; i < fields.size(); ++i) {
        int column = i < rows ? 3 : 41;
        int row = 6 + int(i % rows);
        put_text(column, row, color_view_label, fields[i].label.c_str());
        put_text(column + 21, row, color_view, fields[i].value.c_str());
    }
}
