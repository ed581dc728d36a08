// One session: method, options, the last confirmation, the passes, the report.
#include "programs/velqor/run_session.h"

#include "drive/identify.h"
#include "platform/boot.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "report/report.h"
#include "session/disks.h"
#include "session/method_table.h"
#include "session/session.h"
#include "family/hidden_notice.h"
#include "family/main_screen.h"
#include "ui/dialog.h"
#include "wipe/methods.h"

namespace {

constexpr auto method_title = "Opción de Destrucción"_cp;
constexpr auto options_title = "Personalizar opción."_cp;
constexpr auto erase_title = "Borre"_cp;
constexpr auto erase_warning = "Borrar Disco 80h. Todos los datos de este disco se borrarán."_cp;
constexpr auto erase_question = "Está seguro?"_cp;

// True when the operator chose a method (and, for the custom one, its options).
bool choose_method()
{
    // Leaving the options dialog goes round to the method list again; only leaving the method list
    // itself gives up the session.
    for (;;) {
        if (show_dialog(10, 3, 70, 21, method_title, "", "", dialog_method_choice) != 0) return false;
        if (!is_custom(chosen_method(session))) return true;
        if (show_dialog(20, 3, 60, 21, options_title, "", "", dialog_custom_options) == 0) return true;
    }
}

}

void prepare_session_disks()
{
    // The highlighted row becomes the destination before the probes, which read it. Each record is
    // probed before attach_identify, which is given nothing but the record.
    session.destination_drive = list_selection;
    clear_session_range();
    probe_drive(session_disks.source_record, session.source_drive);
    probe_drive(session_disks.destination_record, session.destination_drive);
    attach_identify(session_disks.source_record);
    attach_identify(session_disks.destination_record);
}

void run_session()
{
    prepare_session_disks();

    if (!choose_method()) return;

    // The constant cannot be changed, so its bytes are copied whole into a buffer that can.
    char warning[sizeof erase_warning.bytes];
    for (size_t i = 0; i < sizeof warning; ++i) warning[i] = erase_warning.bytes[i];
    // Byte 14 is the 0 of "80h": drive 0x83 gives '3' and the text reads 83h. Rewording the text
    // before it moves the position.
    warning[14] = char('0' + (session_disks.destination_record.bios_drive - 0x80));
    // Comes before the question, so the operator has seen the notice when answering.
    warn_hidden_area(session_disks.destination_record);
    if (show_dialog(10, 8, 74, 16, erase_title, warning, erase_question, dialog_confirm) != 0) return;

    clock_start(session.clock, monotonic_seconds());
    session.started_at = local_time_now();
    run_method(session, session_disks.destination_record);
    session.ended_at = local_time_now();
    // Written however run_method ended; only method_completed is then noted as a finished wipe.
    bool kept = write_session_report(session_disks.source_record, session_disks.destination_record, "wipe");
    note_wipe_end(session_disks.destination_record.bios_drive, session.method_end == method_completed, kept,
                  last_report_kept_alone());
}
