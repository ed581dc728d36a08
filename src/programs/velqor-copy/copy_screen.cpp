/*
 * Runs the copy and the comparison from full-screen dialogs, with drive numbers from 80h up
 * instead of paths. copy_screen_main loops over the main screen; a chosen disk starts
 * run_copy_session, which asks for the target, refuses unfit pairs, asks for consent, runs both
 * passes and goes on to the report. The choices arrive through the global list_selection, and the
 * run's drives and times are kept in the shared session.
 */
#include "programs/velqor-copy/copy_screen.h"

#include <cstdio>

#include "copy/copy_pass.h"
#include "drive/identify.h"
#include "platform/disk_tail.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/loop_overlap.h"
#include "platform/tool.h"
#include "report/report.h"
#include "report/tool_report.h"
#include "session/disks.h"
#include "session/session.h"
#include "family/main_screen.h"
#include "family/screen_form.h"
#include "ui/dialog.h"
#include "wipe/passes.h"
#include "wipe/progress.h"

namespace {

constexpr auto status_title = "Utilitario de copia de discos 3.0 (%02u-%02u-%04u)"_cp;
constexpr auto source_list_title = "Elija el disco de origen"_cp;
constexpr auto target_list_title = "Elija el disco de destino"_cp;
constexpr auto copy_title = "Copiar disco"_cp;
constexpr auto target_format = "Origen %02Xh. Elija el destino."_cp;
constexpr auto same_disk = "El destino es el mismo disco que el origen."_cp;
constexpr auto smaller_disk = "El destino es más chico que el origen."_cp;
constexpr auto overlapping = "El destino contiene el origen, o está en él."_cp;
constexpr auto other_sectors = "Los discos tienen sectores de otro tamaño."_cp;
constexpr auto erase_title = "Borre"_cp;
// run_copy_session overwrites character 14 of this text, the second digit of 80h, so words before
// that number cannot change without moving the index there.
constexpr auto erase_warning = "Borrar Disco 80h. Todos los datos de este disco se borrarán."_cp;
constexpr auto erase_question = "Está seguro?"_cp;
constexpr auto completed = "Terminado OK."_cp;
constexpr auto completed_with_errors = "Terminado con errores."_cp;
constexpr auto stopped_text = "Copia detenida."_cp;

void tell(const char* text) { show_dialog(20, 8, 65, 16, copy_title, text, "", dialog_message); }

}

void run_copy_session()
{
    // Taken before the main screen runs a second time, because the target's choice arrives in the
    // same variable.
    const int16_t source = list_selection;
    char line[80];
    std::snprintf(line, sizeof line, target_format.c_str(), unsigned(0x80 + source));
    tell(line);
    if (run_main_screen(target_list_title) != main_screen_disk_chosen) return;
    const int16_t target = list_selection;
    if (target == source) return tell(same_disk.c_str());

    session.source_drive = source;
    session.destination_drive = target;
    clear_session_range();
    DriveRecord& s = session_disks.source_record;
    DriveRecord& t = session_disks.destination_record;
    probe_drive(s, source);
    probe_drive(t, target);
    attach_identify(s);
    attach_identify(t);
    if (!tool_disk_overlap(uint8_t(0x80 + target), uint8_t(0x80 + source)).empty() ||
        !disk_loop_overlap(uint8_t(0x80 + target), uint8_t(0x80 + source)).empty())
        return tell(overlapping.c_str());
    DiskSize size = disk_size(uint8_t(0x80 + source)), target_size = disk_size(uint8_t(0x80 + target));
    if (size.sector_bytes != target_size.sector_bytes) return tell(other_sectors.c_str());
    if (target_size.sectors < size.sectors) return tell(smaller_disk.c_str());

    // The text is constant, so a copy of it is patched: target 2 turns 80h into 82h.
    char warning[sizeof erase_warning.bytes];
    for (size_t i = 0; i < sizeof warning; ++i) warning[i] = erase_warning.bytes[i];
    warning[14] = char('0' + target);
    if (show_dialog(10, 8, 74, 16, erase_title, warning, erase_question, dialog_confirm) != 0) return;

    clock_start(session.clock, monotonic_seconds());
    session.started_at = local_time_now();
    CopyMap map;
    map.sectors = size.sectors;
    map.sector_bytes = size.sector_bytes;
    // The last value covers both passes: for 1000 sectors it is 2000, and `before` moves to 1000
    // when the comparison begins. The empty string stands where the command line passes its map
    // path.
    CopyDisks disks{uint8_t(0x80 + source), uint8_t(0x80 + target), size, "", true, 0, 2 * size.sectors};
    int stopped = run_copy(disks, map);
    // Only a copy that ran to its end is compared; any nonzero stop, from either pass, leads to
    // the stopped message below.
    if (stopped == 0) {
        disks.before = size.sectors;
        stopped = run_compare(disks, map);
    }
    session.ended_at = local_time_now();
    ToolOutcome outcome = mirror_outcome(map, true);
    outcome.tail_bytes = disk_tail_bytes(uint8_t(0x80 + source));
    set_report_failures(outcome);
    show_error_count(session, 4);
    if (stopped) show_message(stopped_text.c_str());
    else show_message(session.errors.error_count ? completed_with_errors.c_str() : completed.c_str());
    write_tool_session_report(s, t, "mirror", outcome, map.copied);
}

int copy_screen_main(int argc, char** argv)
{
    if (int status = form_begin(argc, argv, {status_title})) return status;
    // Each round returns to the source list, after a finished copy as well as a refused one, until
    // the operator leaves.
    for (MainScreenResult k = run_main_screen(source_list_title); k != main_screen_leave;
         k = run_main_screen(source_list_title))
        if (k == main_screen_disk_chosen) run_copy_session();
        else form_answer(k);
    return form_end();
}
