#include "report/report.h"

#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "report/certificate.h"
#include "report/report_text.h"
#include "session/session.h"
#include "ui/dialog.h"

namespace {

void tell_write_error()
{
    show_dialog(20, 8, 65, 16, "Error Message"_cp, "Write Error. Do you want to continue?"_cp, "", dialog_confirm);
}

}

bool save_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode)
{
    const ReportKind* kind = report_kind_for(mode);
    // No program path: where the program lives is unknown, and a report in
    // whatever directory is current would be lost to the operator.
    if (!kind || session.program_path.empty()) return false;
    std::string path = report_path(session.program_path, kind->file_name);
    std::string text = session_report_text(*kind, source, destination, clock_elapsed(session.clock));
    // The old report stays in place rather than a truncated one.
    return put_file(path, text);
}

void write_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode)
{
    // An unknown kind has neither a file name nor sections: nothing to offer.
    const ReportKind* kind = report_kind_for(mode);
    if (!kind) return;

    if (show_dialog(20, 8, 65, 16, "Confirme"_cp, "Quiere guardar archivo de registro?"_cp, "", dialog_confirm) != 0)
        return;

    if (!save_session_report(source, destination, mode)) {
        tell_write_error();
        return;
    }
    int64_t elapsed = clock_elapsed(session.clock);
    // A wipe's saved report brings its certificate; the report stays whatever becomes of it.
    if (kind == report_kind_for("wipe") && !write_session_certificate(destination, elapsed)) tell_write_error();
}
