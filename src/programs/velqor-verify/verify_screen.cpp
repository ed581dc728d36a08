#include "programs/velqor-verify/verify_screen.h"

#include <algorithm>
#include <vector>

#include "drive/identify.h"
#include "drive/drive_record.h"
#include "platform/cp437.h"
#include "platform/disk_tail.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "report/report.h"
#include "session/disks.h"
#include "session/session.h"
#include "family/main_screen.h"
#include "family/screen_form.h"
#include "ui/dialog.h"
#include "ui/option_dialogs.h"
#include "wipe/compare.h"
#include "wipe/fill.h"
#include "wipe/pass_kind.h"
#include "wipe/passes.h"

namespace {

constexpr auto status_title = "Utilitario de verificación de discos 3.0 (%02u-%02u-%04u)"_cp;
constexpr auto list_title = "Elija el disco a verificar"_cp;
constexpr auto expect_title = "Contenido esperado"_cp;
constexpr auto random_refused = "Datos aleatorios no se pueden verificar."_cp;

// What the disk should hold, in the custom options' places; a check reads
// once, so there is no count of passes.
constexpr auto ones_row = "[%c]  Unos (FFh)"_cp;
constexpr auto zeros_row = "[%c]  Ceros (00h)"_cp;
constexpr auto random_row = "[%c]  Datos aleatorios"_cp;
constexpr auto sector_row = "[%c]  Número de cada sector"_cp;
constexpr auto initials_row = "Siglas:"_cp;
const OptionTexts expect_texts = {
    {ones_row, zeros_row, random_row, sector_row}, {10, 11, 16, 10}, initials_row, 5, nullptr, 0, "ocueans"};

// The fill the operator expects, chosen in the custom options' dialog: the
// same rules a pass writes by, so the comparison makes them again.
bool choose_expectation()
{
    for (;;) {
        if (show_options_dialog(20, 3, 60, 21, expect_title, expect_texts) != 0) return false;
        if (session.write_random != 1) return true;
        // Random bytes cannot be made again: there is nothing to hold them against.
        show_dialog(20, 8, 65, 16, expect_title, random_refused, "", dialog_message);
    }
}

// What the comparison was held against, as the fill rules make it.
std::string expected_text()
{
    if (session.write_sector_number == 1) return "each sector's own number (\"Sector N\", then zeros)";
    if (session.pattern_length > 0)
        return "the text \"" + cp437_to_utf8(std::string(session.pattern_text, size_t(session.pattern_length))) +
               "\" repeated through every sector";
    if (session.write_ones == 1) return "the pattern ones (FFh) in every sector";
    return "the pattern zeros (00h) in every sector";
}

// The comparison lists every sector it could not read or found different
// as one failure; the documents say so rather than part them.
ToolOutcome screen_outcome(const DriveRecord& r, int16_t ended)
{
    ToolOutcome out;
    uint64_t total = record_total_sectors(r);
    out.checked = "every sector, " + std::to_string(total) + " in all";
    out.against = expected_text();
    out.how = "read back by velqor-verify's comparison pass, as velqor's /V reads a wipe back; a sector that "
              "differs or cannot be read is counted as differing";
    out.stopped = ended != pass_completed;
    out.tail_bytes = disk_tail_bytes(uint8_t(r.bios_drive));
    uint64_t reached = session.current_sector > total ? total : session.current_sector;
    out.sectors_checked = out.stopped ? reached : total;
    out.sectors_planned = total;
    const ErrorList& e = session.errors;
    std::vector<uint64_t> sectors;
    for (int i = 0; i < listed_errors(e); ++i)
        sectors.push_back(uint64_t(e.error_sectors[i] < 0 ? -e.error_sectors[i] : e.error_sectors[i]));
    std::sort(sectors.begin(), sectors.end());
    for (size_t i = 0; i < sectors.size(); ++i)
        if (i == 0 || sectors[i] != sectors[i - 1]) add_sector(out.differ, sectors[i]);
    // Past the list's end only the count is known.
    out.differ.count = std::max(out.differ.count, e.error_count);
    return out;
}

}

void run_verify_session()
{
    session.source_drive = list_selection;
    session.destination_drive = list_selection;
    clear_session_range();
    DriveRecord& r = session_disks.destination_record;
    probe_drive(r, session.destination_drive);
    attach_identify(r);
    session_disks.source_record = r;

    if (!choose_expectation()) return;
    session.pass_index = 0;
    session.pass_total = 1;
    fill_transfer_buffer(session);
    keep_pass_source();
    clock_start(session.clock, monotonic_seconds());
    session.started_at = local_time_now();
    int16_t ended = compare_pass(session, r, true);
    session.ended_at = local_time_now();
    ToolOutcome outcome = screen_outcome(r, ended);
    write_tool_session_report(r, r, "verify", outcome, session.current_sector);
}

int verify_screen_main(int argc, char** argv)
{
    if (int status = form_begin(argc, argv, {status_title})) return status;
    for (MainScreenResult k = run_main_screen(list_title); k != main_screen_leave; k = run_main_screen(list_title))
        if (k == main_screen_disk_chosen) run_verify_session();
        else form_answer(k);
    return form_end();
}
