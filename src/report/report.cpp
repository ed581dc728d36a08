#include "report/report.h"

#include <string>

#include "platform/boot.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "report/session_documents.h"
#include "report/tool_report.h"
#include "report/tool_documents.h"
#include "report/report_text.h"
#include "session/session.h"
#include "ui/dialog.h"

namespace {

bool report_alone = false;

// Writes all of text; false at the first short or failed write.
bool write_all(int handle, const std::string& text)
{
    constexpr size_t chunk = 32768;
    for (size_t at = 0; at < text.size(); at += chunk) {
        size_t n = text.size() - at < chunk ? text.size() - at : chunk;
        if (dos_write(handle, text.data() + at, uint16_t(n)) != int(n)) return false;
    }
    return true;
}

void tell_write_error()
{
    show_dialog(20, 8, 65, 16, "Error Message"_cp, "Write Error. Do you want to continue?"_cp, "", dialog_confirm);
}

constexpr auto notice_title = "Aviso"_cp;
constexpr auto neither_kept = "No se guardaron el informe ni el certificado."_cp;
constexpr auto certificate_not_kept = "El informe se guardó, pero el certificado no."_cp;
constexpr auto stick_failed = "Falló la escritura en la memoria USB."_cp;
constexpr auto stick_protected = "La memoria USB está protegida contra escritura."_cp;
constexpr auto nothing_kept = "Nada se guarda: no hay memoria USB donde escribir."_cp;
constexpr auto no_fat_partition = "Nada se guarda: no se halló la partición FAT."_cp;
constexpr auto lost_at_power_off = "El informe y el certificado se pierden al apagar."_cp;

// On the boot image, what a save did not keep, in a box of its own after
// any error box: the operator must not leave believing the files are there.
void tell_not_kept(bool certificate_only)
{
    const char* first = certificate_only ? certificate_not_kept : neither_kept;
    const char* second = stick_failed;
    switch (save_medium()) {
    case save_beside_program: return;
    case save_on_stick: break;
    case save_read_only: second = stick_protected; break;
    case save_nowhere:
        first = nothing_kept;
        second = lost_at_power_off;
        break;
    case save_no_fat:
        first = no_fat_partition;
        second = lost_at_power_off;
        break;
    }
    show_dialog(10, 8, 74, 16, notice_title, first, second, dialog_message);
}

// Both files were written, but to memory the machine loses: said all the same.
bool kept_for_good()
{
    if (save_medium() != save_nowhere && save_medium() != save_no_fat) return true;
    tell_not_kept(false);
    return false;
}


// The report of the kind from the session's facts beside the program;
// false when it could not be written whole (the old one then stays). The one
// change a report makes to the session: a mirror's position moves on to the
// destination's side. `text` is the report as written.
bool save_report(const ReportKind& kind, const SessionFacts& facts, std::string& text)
{
    // No program path: where the program lives is unknown, and a report in
    // whatever directory is current would be lost to the operator.
    if (session.program_path.empty()) return false;
    std::string path = report_path(session.program_path, kind.file_name);
    int handle = dos_create(path.c_str());
    if (handle < 0) return false;
    if (kind.source_section && kind.destination_section) session.current_sector = report_finish(facts, true);
    text = session_report_text(kind, facts);
    if (!write_all(handle, text)) {
        // The old report stays in place rather than a truncated one.
        dos_discard(handle);
        return false;
    }
    return dos_commit(handle);
}

}

bool save_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode)
{
    const ReportKind* kind = report_kind_for(mode);
    if (!kind) return false;
    std::string text;
    return save_report(*kind, gather_session_facts(source, destination, report_disks(*kind)), text);
}

namespace {

// Asks, writes the report, then the file set that goes with it: a wipe's, or
// with `outcome` a verification's or a copy's. The report stays whatever
// becomes of the set.
bool ask_and_save(const DriveRecord& source, const DriveRecord& destination, const ReportKind& kind,
                  const ToolOutcome* outcome)
{
    report_alone = false;
    if (show_dialog(20, 8, 65, 16, "Confirme"_cp, "Quiere guardar archivo de registro?"_cp, "", dialog_confirm) != 0)
        return false;

    SessionFacts facts = gather_session_facts(source, destination, report_disks(kind));
    if (outcome) facts.copy_compared = outcome->mirror && outcome->compared;
    std::string text;
    if (!save_report(kind, facts, text)) {
        tell_write_error();
        tell_not_kept(false);
        return false;
    }
    bool documents = outcome ? save_tool_documents(facts, *outcome, text)
                             : !is_wipe_report(kind) || save_session_documents(facts, text);
    if (!documents) {
        report_alone = save_medium() != save_nowhere && save_medium() != save_no_fat;
        tell_write_error();
        tell_not_kept(true);
        return false;
    }
    return kept_for_good();
}

}

bool last_report_kept_alone() { return report_alone; }

bool write_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode)
{
    // An unknown kind has neither a file name nor sections: nothing to offer.
    const ReportKind* kind = report_kind_for(mode);
    if (!kind) return false;
    return ask_and_save(source, destination, *kind, nullptr);
}

bool write_tool_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode,
                               const ToolOutcome& outcome, uint64_t finish)
{
    const ReportKind* kind = report_kind_for(mode);
    if (!kind) return false;
    session.current_sector = finish;
    set_report_failures(outcome);
    return ask_and_save(source, destination, *kind, &outcome);
}
