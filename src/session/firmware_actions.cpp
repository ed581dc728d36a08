/*
 * Holds one fixed table of the firmware erase actions, with their names, dialog texts, rating and
 * reach into hidden areas, and answers lookups from it. The category is derived from the same row
 * as the name, so a rating is changed in one place. Apart from the table, it shortens a disk's
 * serial to a brief tail that can identify the disk.
 */
#include "session/firmware_actions.h"

#include <cstdio>

#include "platform/cp437.h"

namespace {

// The dialog's texts are converted to code page 437 while compiling. They live at namespace scope,
// so the pointers the table keeps to them stay valid for the whole run.
constexpr auto row_nvme_crypto = "NVMe Sanitize, borrado criptográfico"_cp;
constexpr auto row_nvme_block = "NVMe Sanitize, borrado de bloques"_cp;
constexpr auto row_nvme_overwrite = "NVMe Sanitize, sobrescritura"_cp;
constexpr auto row_format_user = "NVMe Format, borrado de datos de usuario"_cp;
constexpr auto row_format_crypto = "NVMe Format, borrado criptográfico"_cp;
constexpr auto row_ata_crypto = "ATA Sanitize, crypto scramble"_cp;
constexpr auto row_ata_block = "ATA Sanitize, borrado de bloques"_cp;
constexpr auto row_ata_overwrite = "ATA Sanitize, sobrescritura"_cp;
constexpr auto row_security = "ATA Security Erase, normal"_cp;
constexpr auto row_enhanced = "ATA Security Erase, mejorado"_cp;
constexpr auto row_scsi_crypto = "SCSI Sanitize, borrado criptográfico"_cp;
constexpr auto row_scsi_block = "SCSI Sanitize, borrado de bloques"_cp;
constexpr auto row_scsi_overwrite = "SCSI Sanitize, sobrescritura"_cp;

// Several rows share one of these texts, so an edit shows under each of them: does_disk_key serves
// both the ATA and the SCSI crypto rows. For NVMe the scope differs by command, the whole
// controller for a sanitize and the namespace for a format.
constexpr auto does_controller_key = "Cambia la clave de cifrado de todo el controlador."_cp;
constexpr auto does_controller_blocks = "Borra todos los bloques del controlador, y los de reserva."_cp;
constexpr auto does_controller_zeros = "Escribe ceros en todos los bloques del controlador."_cp;
constexpr auto does_namespace_erase = "El controlador borra los datos del espacio de nombres."_cp;
constexpr auto does_namespace_key = "Cambia la clave de cifrado del espacio de nombres."_cp;
constexpr auto does_disk_key = "Cambia la clave de cifrado interna del disco."_cp;
constexpr auto does_disk_blocks = "Borra todos los bloques del disco, y los de reserva."_cp;
constexpr auto does_disk_zeros = "El disco escribe ceros en todos sus sectores."_cp;
constexpr auto does_security = "El disco borra sus sectores de usuario."_cp;
constexpr auto does_enhanced = "El disco borra también los sectores reasignados."_cp;

// What the table says of an HPA or DCO: the ATA sanitize rows use the first text, the ATA security
// erase rows the second, and the NVMe and SCSI rows the third.
constexpr const char* reached = "reached: the sanitize covers every user data area";
constexpr const char* not_sure = "not guaranteed: the erase may stop at the current maximum address";
constexpr const char* no_such = "none on this interface";

// IEEE 2883-2022 and NIST SP 800-88 Rev. 2 count the sanitize commands and
// an NVMe format with a secure erase setting as Purge; the ATA security
// erase leaves what it does to spare and remapped flash to the vendor, so
// it is rated Clear.
const FirmwareActionInfo actions[fw_action_count] = {
    {"NVMe Sanitize, crypto erase", row_nvme_crypto, does_controller_key, true, no_such, true},
    {"NVMe Sanitize, block erase", row_nvme_block, does_controller_blocks, true, no_such, true},
    {"NVMe Sanitize, overwrite", row_nvme_overwrite, does_controller_zeros, true, no_such, true},
    {"NVMe Format, user data erase", row_format_user, does_namespace_erase, true, no_such, false},
    {"NVMe Format, crypto erase", row_format_crypto, does_namespace_key, true, no_such, false},
    {"ATA Sanitize, crypto scramble", row_ata_crypto, does_disk_key, true, reached, true},
    {"ATA Sanitize, block erase", row_ata_block, does_disk_blocks, true, reached, true},
    {"ATA Sanitize, overwrite", row_ata_overwrite, does_disk_zeros, true, reached, true},
    {"ATA Security Erase, normal", row_security, does_security, false, not_sure, false},
    {"ATA Security Erase, enhanced", row_enhanced, does_enhanced, false, not_sure, false},
    {"SCSI Sanitize, crypto erase", row_scsi_crypto, does_disk_key, true, no_such, true},
    {"SCSI Sanitize, block erase", row_scsi_block, does_disk_blocks, true, no_such, true},
    {"SCSI Sanitize, overwrite", row_scsi_overwrite, does_disk_zeros, true, no_such, true},
};

}

// The action is the index into the table, so the rows must stand in the order of the
// FirmwareAction values. A value past the end gets row 0, which keeps the reference valid.
const FirmwareActionInfo& firmware_action_info(FirmwareAction a)
{
    return actions[a < fw_action_count ? a : 0];
}

const char* firmware_category(FirmwareAction a) { return firmware_action_info(a).purge ? "Purge" : "Clear"; }

// Only the outer blanks go: "  AB123456 " gives "3456", while "AB 12" keeps its inner blank and
// gives "B 12".
std::string serial_tail(const std::string& serial, uint8_t bios_drive)
{
    size_t first = serial.find_first_not_of(' ');
    if (first == std::string::npos) {
        // Two hex digits, the "h" and the terminator need four bytes; drive 0x80 gives "80h".
        char name[8];
        std::snprintf(name, sizeof name, "%02Xh", unsigned(bios_drive));
        return name;
    }
    // A non-blank character is known to exist here, so the search from the end finds one too.
    std::string s = serial.substr(first, serial.find_last_not_of(' ') - first + 1);
    return s.size() > 4 ? s.substr(s.size() - 4) : s;
}
