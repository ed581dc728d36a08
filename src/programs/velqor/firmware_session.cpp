// F8: what the disk's firmware offers, the choice, the confirmation with
// the end of its serial number, the erase and its read-back, the report.
#include "programs/velqor/firmware_session.h"
#include "programs/velqor/run_session.h"

#include <cstdio>
#include <string>
#include <vector>

#include "drive/identify.h"
#include "platform/boot.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/dos.h"
#include "platform/firmware_erase.h"
#include "report/report.h"
#include "report/report_text.h"
#include "session/disks.h"
#include "session/firmware_actions.h"
#include "session/session.h"
#include "family/main_screen.h"
#include "ui/dialog.h"
#include "ui/firmware_dialogs.h"
#include "wipe/firmware_pass.h"
#include "wipe/firmware_verify.h"

namespace {

// The texts are compile-time constants made through _cp; where a std::string is wanted, as in the
// lists of notes and rows, str() makes one.
constexpr auto box_title = "Borrado por firmware"_cp;
constexpr auto nothing_offered = "Este disco no ofrece borrado por firmware."_cp;
// One sentence spread over two rows: notes_of pushes both, in this order, and neither reads right
// alone. frozen_short carries the same news where a dialog has one line for it.
constexpr auto frozen_first = "Borrado seguro ATA: el firmware congeló el disco al arrancar;"_cp;
constexpr auto frozen_second = "una suspensión y reanudación o una reconexión lo descongela."_cp;
constexpr auto frozen_short = "El firmware congeló el disco al arrancar."_cp;
constexpr auto password_note = "Borrado seguro ATA: el disco ya tiene una contraseña."_cp;
constexpr auto sanitize_frozen_note = "ATA Sanitize: bloqueado hasta el próximo apagado."_cp;
constexpr auto failure_row = "Salir del modo de fallo"_cp;
constexpr auto failure_does = "Un saneamiento anterior falló; el disco espera esta orden."_cp;
constexpr auto failure_exited = "El disco salió del modo de fallo."_cp;
constexpr auto failure_kept = "El disco sigue en modo de fallo."_cp;
constexpr auto estimate_text = "  (aprox. %u min)"_cp;
// Texts with a % pass through format() as plain pointers, so a changed conversion needs the
// matching change in the arguments of confirmation_lines. %02X turns drive 0x81 into "Disco 81h".
constexpr auto line_disk = "Disco %02Xh: %s"_cp;
constexpr auto line_serial = "Número de serie: %s"_cp;
constexpr auto line_size = "Tamaño: %.2f GB (%llu sectores)"_cp;
constexpr auto line_action = "Acción: %s"_cp;
constexpr auto line_unstoppable = "Una vez iniciado por el disco, el borrado no se puede detener."_cp;
constexpr auto line_namespaces = "Alcanza todos los espacios de nombres del controlador."_cp;
constexpr auto line_password = "Contraseña de usuario puesta para el borrado: %s"_cp;
constexpr auto line_all = "Todos los datos de este disco se borrarán."_cp;

// Cuts at the first NUL, then drops blanks at both ends but keeps those inside. "  AB12  " has its
// first letter at 2 and its last at 5, so 5 - 2 + 1 = 4 characters are taken. Nothing but blanks
// gives an empty string.
std::string trimmed(std::string s)
{
    size_t end = s.find('\0');
    if (end != std::string::npos) s.resize(end);
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

template <typename... T> std::string format(const char* f, T... values)
{
    // snprintf cuts a longer text at 159 characters and still ends it, so a long model name
    // shortens its line instead of running over the buffer.
    char text[160];
    std::snprintf(text, sizeof text, f, values...);
    return text;
}

bool is_format(FirmwareAction a) { return a == fw_nvme_format_user_data || a == fw_nvme_format_crypto; }
bool is_security(FirmwareAction a) { return a == fw_ata_security_erase || a == fw_ata_security_erase_enhanced; }
// Rests on the order of the enum: whatever stands at or before fw_nvme_sanitize_overwrite counts,
// so an action inserted there would be taken for an NVMe sanitize too.
bool is_nvme_sanitize(FirmwareAction a) { return a <= fw_nvme_sanitize_overwrite; }

// Why what the disk would otherwise offer is not offered.
std::vector<std::string> notes_of(const FirmwareOffer& o)
{
    // A frozen disk gets the freeze note alone, even if a password is set as well. The sanitize
    // freeze is tested apart, so the list holds three rows at most.
    std::vector<std::string> notes;
    if (o.security_frozen) {
        notes.push_back(frozen_first.str());
        notes.push_back(frozen_second.str());
    } else if (o.security_enabled || o.security_locked) {
        notes.push_back(password_note.str());
    }
    if (o.sanitize_frozen) notes.push_back(sanitize_frozen_note.str());
    return notes;
}

std::vector<std::string> confirmation_lines(const DriveRecord& r, FirmwareAction a, const FirmwareOffer& o,
                                            const std::string& model, const std::string& serial)
{
    // BIOS numbers start at 0x80, so 0x82 is entry 2 of drive_table. A number outside the table
    // falls back to entry 0, which keeps the read within bounds.
    int d = r.bios_drive - 0x80;
    const DriveSummary& s = drive_table[d >= 0 && d < max_drives ? d : 0];
    std::vector<std::string> lines;
    lines.push_back(format(line_disk, unsigned(r.bios_drive), model.c_str()));
    lines.push_back(format(line_serial, serial.c_str()));
    lines.push_back(format(line_size, size_gb(s.total_sectors, s.sector_factor),
                           static_cast<unsigned long long>(s.total_sectors)));
    lines.push_back(format(line_action, firmware_action_info(a).row));
    lines.push_back(line_unstoppable.str());
    // A sanitize works beyond a single namespace by its nature; a format gets this line only if
    // the offer says that it cannot be kept to one.
    if (is_nvme_sanitize(a) || (is_format(a) && o.format_all_namespaces)) lines.push_back(line_namespaces.str());
    if (is_security(a)) lines.push_back(format(line_password, fw_security_password));
    lines.push_back(line_all.str());
    return lines;
}

void offer_failure_exit(uint8_t drive)
{
    // Runs no erase: the outcome is stored in the session, shown, and the caller returns. An erase
    // after a successful exit takes another F8, which asks the disk for a new offer.
    bool left = firmware_exit_failure(drive);
    session.firmware.failure_mode_exited = left;
    show_dialog(10, 8, 70, 16, box_title, left ? failure_exited : failure_kept, "", dialog_message);
}

}

void run_firmware_session()
{
    // Must come first: it sets session.destination_drive and fills the record that r refers to. r
    // is a reference to the shared working record, so the later steps all see the same one.
    prepare_session_disks();
    DriveRecord& r = session_disks.destination_record;
    const uint8_t drive = uint8_t(r.bios_drive);

    FirmwareOffer offer = firmware_offer(drive);
    // Both lists grow together, so row i describes actions[i]; the choice is turned back into an
    // action by that index alone.
    std::vector<FirmwareAction> actions;
    std::vector<FirmwareChoiceRow> rows;
    for (int a = 0; a < fw_action_count; ++a) {
        if (!(offer.actions & fw_bit(FirmwareAction(a)))) continue;
        const FirmwareActionInfo& info = firmware_action_info(FirmwareAction(a));
        std::string text = info.row;
        // A zero estimate adds nothing; 12 adds "  (aprox. 12 min)" to the row.
        if (offer.minutes[a]) text += format(estimate_text, unsigned(offer.minutes[a]));
        actions.push_back(FirmwareAction(a));
        rows.push_back({text, info.does});
    }
    // The exit is offered then and only then; otherwise the sanitize may run again.
    if (offer.failure_mode) rows.insert(rows.begin(), FirmwareChoiceRow{failure_row.str(), failure_does.str()});
    // Tested after the failure row went in, so a disk in failure mode always has something to
    // choose, even if it offers no erase.
    if (rows.empty()) {
        // The notes are shown with the choice only, and here there is none, so the freeze has to
        // be told in this dialog.
        const char* why = offer.security_frozen ? frozen_short.c_str() : "";
        show_dialog(10, 8, 70, 16, box_title, nothing_offered, why, dialog_message);
        return;
    }

    int chosen = choose_firmware_action(rows, notes_of(offer));
    if (chosen < 0) return;
    // The failure row pushed the others down by one. The test sees the old value and the decrement
    // then undoes the shift: row 2 is not 0, becomes 1 and picks actions[1]. Without failure mode
    // the right side is not evaluated and the index stays as it is.
    if (offer.failure_mode && chosen-- == 0) {
        offer_failure_exit(drive);
        return;
    }
    FirmwareAction a = actions[size_t(chosen)];

    IdentityFields id = identity_fields(session.destination_drive);
    std::string model = trimmed(id.model), serial = trimmed(id.serial);
    // The serial number is trimmed before its tail is taken, since padding blanks would otherwise
    // count as its end.
    if (!confirm_firmware_erase(confirmation_lines(r, a, offer, model, serial), serial_tail(serial, drive))) return;

    clock_start(session.clock, monotonic_seconds());
    session.started_at = local_time_now();
    // Cleared of what an earlier session left: a stale method_completed would make this erase
    // count as done in the last lines.
    session.method_end = method_no_pass;
    session.ended_in_pass = 0;
    session.firmware.chosen = true;
    session.firmware.action = a;
    // Leaves with no report written and no outcome noted; from the erase on, both happen however
    // it ends.
    if (!firmware_prepare(session, r)) return;
    // The password goes on record before the disk holds it, so that a disk
    // left locked by a crash or a power cut can be unlocked by whoever reads it.
    if (is_security(a) && !save_session_report(session_disks.source_record, r, "wipe") &&
        show_dialog(20, 8, 65, 16, "Error Message"_cp, "Write Error. Do you want to continue?"_cp, "", dialog_confirm) != 0)
        return;
    // The read-back runs only after an erase that returned true; a failed one goes straight to the
    // report.
    if (firmware_erase_pass(session, r, a)) firmware_verify_pass(session, r);
    session.ended_at = local_time_now();
    bool kept = write_session_report(session_disks.source_record, r, "wipe");
    // A read-back that found the old data is no erase, whatever the disk said.
    bool erased = session.method_end == method_completed && session.firmware.check != check_failed;
    note_wipe_end(drive, erased, kept, last_report_kept_alone());
}
