/*
 * Copies sectors from the disk to a file and from a file to the disk, each behind a form and a
 * series of checks. Saving streams group by group into a new file that is committed only when
 * complete. Loading holds the whole file in memory, reads the target sectors before and after the
 * question, writes and verifies them, logs each sector, and then refreshes the editor's sector and
 * partition list. Both take their disk, sector size and limits from the shared editor state and
 * report through its notice or an error box.
 */
#include "edit/transfer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drive/bios_disk.h"
#include "drive/transfer_buffer.h"
#include "edit/actions.h"
#include "edit/edit_text.h"
#include "edit/editor.h"
#include "edit/form_dialog.h"
#include "edit/partitions.h"
#include "edit/sector_io.h"
#include "edit/sector_number.h"
#include "edit/stop_key.h"
#include "edit/write_log.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/named_file.h"
#include "session/session.h"
#include "ui/dialog.h"

namespace {

// Texts with % conversions go through format(), so a changed wording must keep them in the order
// and of the types the calls pass.
constexpr auto save_title = "Guardar sectores"_cp;
constexpr auto load_title = "Cargar archivo en sectores"_cp;
constexpr auto first_label = "Primer sector:"_cp;
constexpr auto count_label = "Cantidad:"_cp;
constexpr auto file_label = "Archivo:"_cp;
constexpr auto replace_title = "El archivo existe"_cp;
constexpr auto replace_text = "¿Reemplazar el archivo que ya existe?"_cp;
constexpr auto bad_range = "Sectores fuera del disco o cantidad no válida."_cp;
constexpr auto no_name = "Falta el nombre del archivo."_cp;
constexpr auto read_error = "Error de lectura %02Xh en el sector %llu."_cp;
constexpr auto nothing_saved = "No se guardó nada."_cp;
constexpr auto save_stopped = "Guardado detenido: no se guardó nada."_cp;
constexpr auto file_error = "El archivo no pudo escribirse:"_cp;
constexpr auto saved_text = "%llu sectores guardados en %s"_cp;
constexpr auto cannot_open = "El archivo no pudo abrirse:"_cp;
constexpr auto cannot_read = "El archivo no pudo leerse:"_cp;
constexpr auto not_whole = "El archivo no tiene un número entero de sectores de %u bytes."_cp;
constexpr auto too_large = "El archivo pasa del final del disco o de %u MiB."_cp;
constexpr auto load_question = "¿Escribir %llu sectores en %llu-%llu del Disco %d (%02Xh)?"_cp;
constexpr auto load_detail = "Cambian %llu bytes. Alt+O escribe."_cp;
constexpr auto loaded_text = "%llu sectores escritos desde %s y comprobados."_cp;
constexpr auto load_failed = "La escritura de los sectores falló (%02Xh)."_cp;
constexpr auto load_differs = "Los sectores leídos de nuevo no son los escritos."_cp;
constexpr auto not_held = "El disco no puede escribirse:"_cp;
constexpr auto log_failed = "El registro de escrituras no pudo escribirse:"_cp;
constexpr auto refused_save = "No se guarda en %s:"_cp;
constexpr auto refused_load = "No se carga %s:"_cp;
constexpr auto reading_before = "Leyendo los sectores que se van a escribir"_cp;
constexpr auto load_stopped = "Carga detenida: no se escribió nada."_cp;
constexpr auto changed_title = "Los sectores cambiaron"_cp;
constexpr auto changed_text = "En el disco cambiaron %llu bytes desde que se leyeron."_cp;
constexpr auto write_anyway = "¿Escribir encima de todos modos? Alt+O escribe."_cp;
constexpr auto kept_unwritten = "Nada escrito: los sectores cambiaron en el disco."_cp;
// Bounds the memory of a load, which holds the file and up to two copies of the sectors it
// replaces: 64 MiB is 131072 sectors of 512 bytes.
constexpr uint32_t max_load_mib = 64;
constexpr size_t line_width = 62;

// Reads `count` sectors at `lba` into `into`; disk_ok, or the status, with
// the sector that failed.
int16_t read_range(uint64_t lba, uint64_t count, uint8_t* into, uint64_t& failed_at)
{
    // One sector at a time, so failed_at names the exact sector and not just its group.
    for (uint64_t k = 0; k < count; ++k) {
        int16_t status = read_one_sector(editor.record, lba + k, editor.sector_bytes, into + k * editor.sector_bytes);
        if (status != disk_ok) {
            failed_at = lba + k;
            return status;
        }
    }
    return disk_ok;
}

// The box of a name refused: the name on the first line, cut from the
// left when it would not fit, and why on the second.
void show_refusal(const char* first, const std::string& name, const std::string& why)
{
    // The 2 is the "%s" that the name replaces. "No se guarda en %s:" leaves 62 - 17 = 45 places,
    // so a name of 50 characters shows as "..." and its last 42.
    size_t room = line_width - (std::strlen(first) - 2);
    std::string shown = name.size() > room ? "..." + name.substr(name.size() - (room - 3)) : name;
    show_error(format(first, shown.c_str()).c_str(), why.substr(0, line_width).c_str());
}

// The sectors at `lba` as read just now, by groups, Esc between two:
// false, with the notice or the box that says why, when it was stopped or
// a sector could not be read.
bool read_before(uint64_t lba, uint64_t count, uint8_t* into)
{
    uint32_t per_group = transfer_buffer_size / editor.sector_bytes;
    LongRead reading{reading_before, 0, false, false};
    int16_t status = disk_ok;
    uint64_t failed_at = 0;
    for (uint64_t done = 0; done < count && status == disk_ok;) {
        if (!long_read_step(reading)) break;
        uint32_t n = count - done < per_group ? uint32_t(count - done) : per_group;
        status = read_range(lba + done, n, into + done * editor.sector_bytes, failed_at);
        done += n;
    }
    long_read_end(reading);
    // A stop breaks out before the next read, with status still disk_ok, so it has to be told
    // apart by its own flag.
    if (reading.stopped) {
        editor.notice = load_stopped.str();
        return false;
    }
    if (status != disk_ok) {
        show_error(format(read_error, unsigned(status), static_cast<unsigned long long>(failed_at)).c_str(), "");
        return false;
    }
    return true;
}

bool file_exists(const std::string& path)
{
    int handle = dos_open(path.c_str());
    if (handle < 0) return false;
    dos_close(handle);
    return true;
}

}

void save_sectors()
{
    std::string& file = editor.save_file;
    FormField fields[] = {
        {first_label, false, std::to_string(editor.lba), false, 20},
        {count_label, false, "1", false, 20},
        {file_label, false, file, false, 44},
    };
    if (!run_form(8, 7, 72, 16, save_title, fields, 3)) return;
    // Stored before the checks, so the next form offers this name again even when the save is
    // refused.
    file = fields[2].text;
    uint64_t first = 0, count = 0;
    // first is known to lie on the disk before it is subtracted, so nothing wraps as first + count
    // could. With 1000 sectors in total and first at 990, a count of 10 passes and 11 is refused.
    if (!parse_sector_number(fields[0].text, first) || !parse_sector_number(fields[1].text, count) || count == 0 ||
        first >= editor.total_sectors || count > editor.total_sectors - first) {
        editor.notice = bad_range.str();
        return;
    }
    if (file.empty()) {
        editor.notice = no_name.str();
        return;
    }
    // Never over a disk, a device or a FIFO, whatever the name.
    if (std::string why = save_target_refusal(file.c_str()); !why.empty()) {
        show_refusal(refused_save, file, why);
        return;
    }
    if (file_exists(file) && show_dialog(14, 8, 66, 16, replace_title, replace_text, file.c_str(),
                                         dialog_confirm_cautious) != 0)
        return;
    // From here until the commit, each way out has to discard the handle, or an unfinished file
    // would be left open.
    int handle = dos_create(file.c_str());
    if (handle < 0) {
        show_error(file_error.c_str(), file.c_str());
        return;
    }
    uint32_t bytes = editor.sector_bytes;
    uint32_t per_group = transfer_buffer_size / bytes;
    std::vector<uint8_t> group(size_t(per_group) * bytes);
    for (uint64_t done = 0; done < count;) {
        // Asked before the first group too, so an Esc already waiting stops the save before
        // anything is read.
        if (stop_key_waiting()) {
            dos_discard(handle);
            editor.notice = save_stopped.str();
            return;
        }
        uint32_t n = count - done < per_group ? uint32_t(count - done) : per_group;
        uint64_t failed_at = 0;
        int16_t status = read_range(first + done, n, group.data(), failed_at);
        if (status != disk_ok) {
            dos_discard(handle);
            show_error(format(read_error, unsigned(status), static_cast<unsigned long long>(failed_at)).c_str(),
                       nothing_saved.c_str());
            return;
        }
        // A short write counts as a failure, as on a full disk, and the file is given up.
        if (dos_write(handle, group.data(), uint16_t(size_t(n) * bytes)) != int(size_t(n) * bytes)) {
            dos_discard(handle);
            show_error(file_error.c_str(), file.c_str());
            return;
        }
        done += n;
    }
    // Success is announced only after the commit, since the writes alone do not finish the file.
    if (!dos_commit(handle)) {
        show_error(file_error.c_str(), file.c_str());
        return;
    }
    editor.notice = format(saved_text, static_cast<unsigned long long>(count), file.c_str());
}

void load_sectors()
{
    std::string& file = editor.load_file;
    FormField field{file_label, false, file, false, 44};
    if (!run_form(8, 8, 72, 15, load_title, &field, 1)) return;
    file = field.text;
    if (file.empty()) {
        editor.notice = no_name.str();
        return;
    }
    if (std::string why = load_source_refusal(file.c_str()); !why.empty()) {
        show_refusal(refused_load, file, why);
        return;
    }
    int handle = dos_open(file.c_str());
    if (handle < 0) {
        show_error(cannot_open.c_str(), file.c_str());
        return;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[32768];
    bool read_ok = true;
    // Zero ends the file and a negative count is an error. Reading also ends once the limit is
    // passed, so an oversized file is never taken in whole: with full chunks it stops at 64 MiB
    // plus 32 KiB, and the size test further down refuses it.
    for (;;) {
        int n = dos_read(handle, chunk, sizeof chunk);
        if (n < 0) read_ok = false;
        if (n <= 0) break;
        data.insert(data.end(), chunk, chunk + n);
        if (data.size() > size_t(max_load_mib) << 20) break;
    }
    // Closed before the result is judged, so none of the returns below has a handle to care for.
    dos_close(handle);
    if (!read_ok) {
        show_error(cannot_read.c_str(), file.c_str());
        return;
    }
    uint32_t bytes = editor.sector_bytes;
    // An empty file is refused here, which keeps count at 1 or more and the last sector number in
    // the question from falling below the first.
    if (data.empty() || data.size() % bytes != 0) {
        show_error(format(not_whole, unsigned(bytes)).c_str(), file.c_str());
        return;
    }
    uint64_t count = data.size() / bytes;
    if (data.size() > size_t(max_load_mib) << 20 || count > editor.total_sectors - editor.lba) {
        show_error(format(too_large, unsigned(max_load_mib)).c_str(), file.c_str());
        return;
    }
    // The sector shown is among those written: its own changes first.
    if (!may_leave_sector()) return;
    uint64_t lba = editor.lba;
    std::vector<uint8_t> before(data.size());
    // Read before asking, because the question tells how many bytes would change.
    if (!read_before(lba, count, before.data())) return;
    uint64_t changes = 0;
    for (size_t i = 0; i < data.size(); ++i) changes += data[i] != before[i];
    // BIOS numbers hard disks from 80h while the operator counts from 1: index 0 is shown as Disco
    // 1 (80h).
    uint8_t drive = uint8_t(0x80 + editor.index);
    std::string question = format(load_question, static_cast<unsigned long long>(count),
                                  static_cast<unsigned long long>(lba), static_cast<unsigned long long>(lba + count - 1),
                                  editor.index + 1, unsigned(drive));
    std::string detail = format(load_detail, static_cast<unsigned long long>(changes));
    if (show_dialog(6, 8, 74, 16, load_title, question.c_str(), detail.c_str(), dialog_confirm_cautious) != 0) return;
    // Another writer may have changed them while the question stood: what
    // they hold now is what the write replaces, and what the log calls before.
    std::vector<uint8_t> now(data.size());
    if (!read_before(lba, count, now.data())) return;
    // This compares the two readings of the disk with each other, not with the file, so it counts
    // only what changed while the question stood.
    uint64_t moved = 0;
    for (size_t i = 0; i < now.size(); ++i) moved += now[i] != before[i];
    if (moved != 0) {
        std::string first = format(changed_text, static_cast<unsigned long long>(moved));
        if (show_dialog(6, 8, 74, 16, changed_title, first.c_str(), write_anyway.c_str(), dialog_confirm_cautious) != 0) {
            editor.notice = kept_unwritten.str();
            return;
        }
        // The log must show the bytes the write really replaces. When nothing moved both readings
        // are equal and no swap is needed.
        before.swap(now);
    }

    // The size limit keeps count well within 32 bits. After this call only a refused hold returns
    // early, as nothing was written; a failed or differing write still goes on to the log and the
    // reload.
    WriteOutcome out = write_and_check(editor.record, lba, uint32_t(count), bytes, data.data());
    if (out.result == WriteResult::not_held) {
        show_error(not_held.c_str(), out.why.c_str());
        return;
    }
    const char* word = out.result == WriteResult::written ? "written" : out.result == WriteResult::differs
                                                                            ? "read-back-differs"
                                                                            : "failed";
    std::string lines;
    // Every sector of the load gets a line with the same word, which tells the outcome of the
    // whole write: after "failed", some of the sectors listed may have been written and others
    // not.
    for (uint64_t k = 0; k < count; ++k)
        lines += write_log_line(drive, disk_location(drive), lba + k, {before.data() + k * bytes, bytes},
                                {data.data() + k * bytes, bytes}, word);
    bool logged = true;
    // The log takes lines in pieces it can append whole.
    for (size_t at = 0; at < lines.size() && logged;) {
        size_t n = std::min(lines.size() - at, size_t(60000));
        // Each piece is cut after its last newline within 60000 bytes. With lines of 1400 bytes,
        // 42 fit, so the piece is 58800 bytes and the next starts on a fresh line. A single line
        // longer than the limit has no newline to cut at and goes out in raw pieces.
        size_t end = lines.rfind('\n', at + n - 1);
        n = end == std::string::npos || end < at ? n : end + 1 - at;
        logged = append_write_log(session.program_path, lines.substr(at, n));
        at += n;
    }
    // The sectors are already on the disk, so a log that fails is reported and the refresh below
    // still takes place.
    if (!logged) show_error(log_failed.c_str(), write_log_path(session.program_path).c_str());
    // Kept across the reload, so the operator stays in the view the load was started from.
    View view = editor.view;
    load_sector(lba);
    editor.view = view;
    // The sectors written may have held an MBR, a boot record of the chain or part of the GPT, so
    // the list is read anew, after a failed write as well.
    disk_partitions = read_partitions(editor.record, bytes, editor.total_sectors);
    if (out.result == WriteResult::written) {
        editor.notice = format(loaded_text, static_cast<unsigned long long>(count), file.c_str());
    } else {
        std::string first = out.result == WriteResult::failed ? format(load_failed, unsigned(out.status))
                                                              : load_differs.str();
        show_error(first.c_str(), "");
    }
}
