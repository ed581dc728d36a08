// One session: method, options, the last confirmation, the passes, the report.
#include "shell/run_session.h"

#include "drive/identify.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "report/report.h"
#include "shell/hidden_notice.h"
#include "shell/main_screen.h"
#include "shell/session.h"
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
    for (;;) {
        if (show_dialog(10, 3, 70, 21, method_title, "", "", dialog_method_choice) != 0) return false;
        if (session.method_custom != 1) return true;
        if (show_dialog(20, 3, 60, 21, options_title, "", "", dialog_custom_options) == 0) return true;
    }
}

}

void run_session()
{
    session.destination_drive = list_selection;
    clear_session_range();
    probe_drive(session.source_record, session.source_drive);
    probe_drive(session.destination_record, session.destination_drive);
    attach_identify(session.source_record);
    attach_identify(session.destination_record);

    if (!choose_method()) return;

    char warning[sizeof erase_warning.bytes];
    for (size_t i = 0; i < sizeof warning; ++i) warning[i] = erase_warning.bytes[i];
    warning[14] = char('0' + (session.destination_record.bios_drive - 0x80));
    warn_hidden_area(session.destination_record);
    if (show_dialog(10, 8, 74, 16, erase_title, warning, erase_question, dialog_confirm) != 0) return;

    session.start_time = calendar_seconds();
    // Until a pass updates it, no time has been taken: a session that does
    // no pass must not measure from an earlier session's last update.
    session.progress_time = session.start_time;
    run_method(session.destination_record);
    write_session_report(session.source_record, session.destination_record, "wipe");
}
