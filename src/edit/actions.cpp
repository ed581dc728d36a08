/*
 * Carries out the editor's commands on the shared editor state: opening a disk, moving between
 * sectors, writing the changed one and leaving edit mode. editor.sector holds the bytes being
 * edited and editor.on_disk those last known to be on the disk; the difference between them
 * decides whether a question is asked. Moves pass through may_leave_sector, which may call
 * write_changed_sector, and only then load another sector. A write is confirmed, compared with a
 * fresh read, carried out, logged and then reflected in the editor state.
 */
#include "edit/actions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "drive/bios_disk.h"
#include "edit/edit_screen.h"
#include "edit/edit_text.h"
#include "edit/editor.h"
#include "edit/form_dialog.h"
#include "edit/partitions.h"
#include "edit/sector_io.h"
#include "edit/sector_number.h"
#include "edit/write_log.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "session/session.h"
#include "ui/dialog.h"

namespace {

constexpr auto error_title = "Error Message"_cp;
constexpr auto write_title = "Escribir sector"_cp;
constexpr auto write_question = "¿Escribir el sector %llu del Disco %d (%02Xh)?"_cp;
constexpr auto write_detail = "%s: cambian %u bytes. Alt+O escribe."_cp;
constexpr auto unwritten_title = "Cambios sin escribir"_cp;
constexpr auto unwritten_text = "El sector %llu tiene %u bytes cambiados."_cp;
constexpr auto discard_title = "Salir de la edición"_cp;
constexpr auto discard_text = "¿Descartar los %u bytes cambiados?"_cp;
constexpr auto goto_title = "Ir al sector"_cp;
constexpr auto goto_label = "Sector (decimal, o hex con h):"_cp;
constexpr auto bad_number = "Número de sector no válido: "_cp;
constexpr auto past_end = "El disco tiene %llu sectores: el último es el %llu."_cp;
constexpr auto written_text = "Sector %llu escrito, leído de nuevo y comprobado."_cp;
constexpr auto no_changes = "El sector no tiene cambios que escribir."_cp;
constexpr auto log_failed = "El registro de escrituras no pudo escribirse:"_cp;
constexpr auto not_held = "El disco no puede escribirse:"_cp;
constexpr auto write_failed = "Error de escritura %02Xh en el sector %llu."_cp;
constexpr auto read_back_differs = "El sector leído de nuevo no es el escrito."_cp;
constexpr auto as_on_disk = "Se muestra el sector como está en el disco."_cp;
constexpr auto changed_title = "El sector cambió"_cp;
constexpr auto changed_text = "En el disco cambiaron %u bytes desde que se mostró."_cp;
constexpr auto unreadable_now = "El sector ya no puede leerse (error %02Xh)."_cp;
constexpr auto readable_now = "El sector, ilegible al mostrarlo, ahora se lee."_cp;
constexpr auto write_anyway = "¿Escribir encima de todos modos? Alt+O escribe."_cp;
constexpr auto kept_unwritten = "Nada escrito: el sector cambió en el disco."_cp;
constexpr auto partitions_stopped = "Lectura de la tabla de particiones detenida: F4 muestra lo leído."_cp;
constexpr auto bad_size = "Sectores de %u bytes: el editor muestra de 512 a 4096."_cp;

// The word that stands for the result in the write log's line, kept in English unlike the messages
// on the screen.
const char* outcome_word(WriteResult r)
{
    switch (r) {
    case WriteResult::written: return "written";
    case WriteResult::differs: return "read-back-differs";
    case WriteResult::failed: return "failed";
    case WriteResult::not_held: return "refused";
    }
    return "";
}

}

uint32_t bytes_differing(const uint8_t* a, const uint8_t* b, uint32_t n)
{
    uint32_t count = 0;
    // Each comparison gives 0 or 1, so the sum is the number of differing positions.
    for (uint32_t i = 0; i < n; ++i) count += a[i] != b[i];
    return count;
}

bool same_sector_as_shown(int16_t status, const uint8_t* now)
{
    if (status != editor.read_status) return false;
    // After two failed reads with the same status there are no bytes to compare, so `now` is not
    // looked at and the sector counts as unchanged. A different error code counts as a change.
    return status != disk_ok || bytes_differing(now, editor.on_disk, editor.sector_bytes) == 0;
}

void show_message(const char* title, const char* first, const char* second)
{
    show_dialog(8, 8, 72, 16, title, first, second, dialog_message);
}

void show_error(const char* first, const char* second) { show_message(error_title, first, second); }

bool open_editor_disk(int index)
{
    // Everything kept from the previous disk is reset here, so the fields below must be filled
    // after it.
    editor = Editor{};
    editor.index = index;
    probe_drive(editor.record, index);
    editor.total_sectors = record_total_sectors(editor.record);
    // A factor of zero or less is taken as 1, giving 512 bytes; a factor of 8 gives 4096.
    editor.sector_bytes = 512u * uint32_t(editor.record.sector_factor > 0 ? editor.record.sector_factor : 1);
    // Sectors above max_sector_bytes must be stopped here, because write_changed_sector reads into
    // a local array of exactly that size. A total of 0 is refused too, which lets go_to_sector
    // subtract 1 from it.
    if (editor.sector_bytes > max_sector_bytes || editor.total_sectors == 0) {
        show_error(format(bad_size, unsigned(editor.sector_bytes)).c_str(), "");
        return false;
    }
    disk_partitions = read_partitions(editor.record, editor.sector_bytes, editor.total_sectors);
    load_sector(0);
    editor.view = View::hex;
    if (disk_partitions.stopped) editor.notice = partitions_stopped.str();
    return true;
}

bool write_changed_sector()
{
    uint32_t changes = changed_bytes();
    // Having nothing to write also returns false, so a caller that takes false as "stay here" must
    // test for changes first, as may_leave_sector does.
    if (changes == 0) {
        editor.notice = no_changes.str();
        return false;
    }
    // The BIOS numbers hard disks from 80h while the operator counts from 1: index 1 is asked
    // about as Disco 2 (81h).
    uint8_t drive = uint8_t(0x80 + editor.index);
    std::string question = format(write_question, static_cast<unsigned long long>(editor.lba), editor.index + 1,
                                  unsigned(drive));
    std::string where = disk_location(drive);
    // Keeps the location within 28 characters: three dots and its last 25. The log line below gets
    // the full location.
    if (where.size() > 28) where = "..." + where.substr(where.size() - 25);
    std::string detail = format(write_detail, where.c_str(), unsigned(changes));
    // Only answer 0 goes on; any other leaves the disk and the edited bytes as they are.
    if (show_dialog(8, 8, 72, 16, write_title, question.c_str(), detail.c_str(), dialog_confirm_cautious) != 0)
        return false;

    uint32_t n = editor.sector_bytes;
    // Another writer may have changed the sector since it was shown: what
    // it holds now is what the write replaces, and what the log calls before.
    uint8_t now[max_sector_bytes];
    int16_t now_status = read_one_sector(editor.record, editor.lba, n, now);
    if (!same_sector_as_shown(now_status, now)) {
        // The cases go in this order because a sector that is unreadable now has no bytes to
        // count, and neither has one that was unreadable when shown. Only when both reads
        // succeeded is the number of changed bytes given.
        std::string first = now_status != disk_ok ? format(unreadable_now, unsigned(now_status))
                            : editor.read_status != disk_ok
                                ? readable_now.str()
                                : format(changed_text, unsigned(bytes_differing(now, editor.on_disk, n)));
        if (show_dialog(8, 8, 72, 16, changed_title, first.c_str(), write_anyway.c_str(), dialog_confirm_cautious) != 0) {
            editor.notice = kept_unwritten.str();
            return false;
        }
    }
    WriteOutcome out = write_and_check(editor.record, editor.lba, 1, n, editor.sector);
    // A refused write leaves no line in the log. One that failed or read back differently does,
    // since the sector may have been altered all the same.
    if (out.result != WriteResult::not_held) {
        std::string line = write_log_line(drive, disk_location(drive), editor.lba, {now, n}, {editor.sector, n},
                                          outcome_word(out.result));
        // A log that cannot be written is reported but does not change the result, as the write
        // has already taken place.
        if (!append_write_log(session.program_path, line))
            show_error(log_failed.c_str(), write_log_path(session.program_path).c_str());
    }
    switch (out.result) {
    case WriteResult::written:
        // The written bytes become the new reference, so they no longer count as changes and
        // leaving the sector asks nothing.
        std::memcpy(editor.on_disk, editor.sector, n);
        editor.notice = format(written_text, static_cast<unsigned long long>(editor.lba));
        // The sector just written may be part of the partition table, so the list is read anew.
        disk_partitions = read_partitions(editor.record, n, editor.total_sectors);
        return true;
    // Nothing is reloaded here: the edited bytes remain and the write can be tried again.
    case WriteResult::not_held:
        show_error(not_held.c_str(), out.why.c_str());
        return false;
    case WriteResult::failed:
    // What the sector now holds is uncertain, so it is read again and the edits are given up. The
    // view is saved around load_sector so that the operator stays in the same one.
    case WriteResult::differs: {
        std::string first = out.result == WriteResult::failed
                                ? format(write_failed, unsigned(out.status), static_cast<unsigned long long>(editor.lba))
                                : read_back_differs.str();
        show_error(first.c_str(), as_on_disk.c_str());
        View view = editor.view;
        load_sector(editor.lba);
        editor.view = view;
        editor.editing = false;
        return false;
    }
    }
    return false;
}

bool may_leave_sector()
{
    uint32_t changes = changed_bytes();
    if (changes == 0) return true;
    std::string text = format(unwritten_text, static_cast<unsigned long long>(editor.lba), unsigned(changes));
    switch (show_dialog(8, 8, 72, 16, unwritten_title, text.c_str(), "", dialog_write_discard)) {
    // Leaving depends on the write: if the operator declines its confirmation, or it fails, the
    // sector stays on the screen.
    case 0: return write_changed_sector();
    // The edited bytes are not restored here; go_to_sector loads the next sector over them.
    case 1: editor.editing = false; return true;
    default: return false;
    }
}

bool go_to_sector(uint64_t lba)
{
    // Checked before the question about changes, so a number past the end never costs the operator
    // any edits. With 1000 sectors, 999 is the last one accepted.
    if (lba >= editor.total_sectors) {
        editor.notice = format(past_end, static_cast<unsigned long long>(editor.total_sectors),
                               static_cast<unsigned long long>(editor.total_sectors - 1));
        return false;
    }
    if (!may_leave_sector()) return false;
    load_sector(lba);
    editor.editing = false;
    return true;
}

void ask_sector_and_go()
{
    // Inside the box's right edge; 17 digits number the sectors of any disk there is.
    FormField field{goto_label, false, editor.typed_sector, false, 17};
    if (!run_form(14, 8, 66, 15, goto_title, &field, 1)) return;
    // Kept before it is parsed, so that the form offers even a mistyped number again for
    // correction.
    editor.typed_sector = field.text;
    uint64_t lba = 0;
    if (!parse_sector_number(field.text, lba)) {
        editor.notice = bad_number.str() + field.text;
        return;
    }
    // The text view is kept; from any other view the operator lands in hex, where the bytes of the
    // new sector are seen.
    if (go_to_sector(lba) && editor.view != View::text) editor.view = View::hex;
}

void leave_edit_mode()
{
    uint32_t changes = changed_bytes();
    if (changes > 0) {
        std::string text = format(discard_text, unsigned(changes));
        // Any answer but 0 keeps the changes and still leaves edit mode.
        if (show_dialog(14, 8, 66, 16, discard_title, text.c_str(), "", dialog_confirm_cautious) != 0) {
            // Kept: still there to be written with Ctrl+W.
            editor.editing = false;
            return;
        }
        // Discarding means copying the disk's bytes back; clearing the flag alone would leave the
        // changes waiting to be written.
        std::memcpy(editor.sector, editor.on_disk, editor.sector_bytes);
    }
    editor.editing = false;
}
