#include "report/certificate.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "drive/hidden_area.h"
#include "platform/cp437.h"
#include "platform/version.h"
#include "report/firmware_text.h"
#include "report/report_text.h"
#include "session/firmware_actions.h"
#include "session/clock.h"
#include "session/method_passes.h"
#include "session/session.h"
#include "ui/option_dialogs.h"

namespace {

constexpr size_t serial_limit = 32;

std::string trimmed(const std::string& s)
{
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// An identification field of the disk's IDENTIFY block, as the report
// shows it, without its padding, in UTF-8.
std::string identify_field(const DriveRecord& r, int first_word, int words)
{
    return cp437_to_utf8(trimmed(identify_text(r.identify, first_word, words)));
}

std::string drive_name(uint16_t bios_drive)
{
    char name[8];
    std::snprintf(name, sizeof name, "%02Xh", unsigned(bios_drive & 0xFF));
    return name;
}

std::string number(uint64_t n) { return std::to_string(n); }

// The switches in force that change how the passes ran, as typed.
std::string switches_text()
{
    std::vector<const char*> on;
    // A switch recorded in the session joins here, one line each.
    if (session.read_back_mode) on.push_back("/V");
    if (session.single_sector_mode) on.push_back("/1");
    std::string text;
    for (const char* s : on) text += (text.empty() ? "" : " ") + std::string(s);
    return text;
}

std::string result_text()
{
    uint64_t failed = session.errors.error_count;
    std::string with = failed ? ", with " + number(failed) + (failed == 1 ? " failed sector" : " failed sectors") : "";
    int passes = method_pass_count();
    switch (session.method_end) {
    case method_completed:
        return failed ? "Completed" + with : "Completed without errors";
    case method_stopped:
        return "Stopped by the operator in pass " + number(uint64_t(session.ended_in_pass)) + " of " +
               number(uint64_t(passes)) + with;
    default:
        return "No pass was run";
    }
}

// Failed sectors of the disk by LBA, in the order they failed.
std::vector<std::string> failed_sectors()
{
    std::vector<std::string> items;
    int rows = listed_errors(session.errors);
    for (int i = 0; i < rows; ++i) {
        int64_t v = session.errors.error_sectors[i];
        items.push_back(number(v > 0 ? uint64_t(v) : uint64_t(0) - uint64_t(v)));
    }
    return items;
}

}

std::string iso_time(const LocalTime& t)
{
    int32_t offset = t.utc_offset_minutes;
    char sign = offset < 0 ? '-' : '+';
    unsigned minutes = unsigned(offset < 0 ? -int64_t(offset) : offset);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", unsigned(t.at.year),
                  unsigned(t.at.month), unsigned(t.at.day), unsigned(t.at.hour), unsigned(t.at.minute),
                  unsigned(t.at.second), sign, minutes / 60, minutes % 60);
    return text;
}

std::string file_name_serial(const std::string& serial)
{
    std::string kept;
    for (char c : trimmed(serial)) {
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
        if (safe && kept.size() < serial_limit) kept += c;
    }
    return kept;
}

std::string certificate_file_name(const LocalTime& t, uint16_t bios_drive, const std::string& serial)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", unsigned(t.at.year), unsigned(t.at.month),
                  unsigned(t.at.day), unsigned(t.at.hour), unsigned(t.at.minute), unsigned(t.at.second));
    std::string name = std::string("WIPE-") + stamp + "-" + drive_name(bios_drive);
    std::string safe = file_name_serial(serial);
    if (!safe.empty()) name += "-" + safe;
    return name + ".pdf";
}

Certificate session_certificate(const DriveRecord& disk, const LocalTime& t, int64_t elapsed)
{
    int d = disk.bios_drive - 0x80;
    DriveSummary summary{};
    if (d >= 0 && d < max_drives) summary = drive_table[d];

    Certificate c;
    c.title = "Certificate of Data Destruction";
    std::string host = host_name();
    c.sections.push_back({"Session",
                          {{"Date and time", iso_time(t)},
                           {"Host", host.empty() ? "(unknown)" : host},
                           {"Program", version_line()}},
                          {},
                          0});

    char size[32];
    std::snprintf(size, sizeof size, "%.2f GB", size_gb(summary.total_sectors, summary.sector_factor));
    CertificateSection drive{"Disk",
                             {{"BIOS disk", drive_name(disk.bios_drive)},
                              {"Model", identify_field(disk, 27, 20)},
                              {"Serial number", identify_field(disk, 10, 10)},
                              {"Firmware", identify_field(disk, 23, 4)},
                              {"Sectors", number(summary.total_sectors)},
                              {"Sector size", number(uint64_t(512) * uint16_t(summary.sector_factor)) + " bytes"},
                              {"Size", size}},
                             {},
                             0};
    std::string location = disk_location(uint8_t(disk.bios_drive));
    if (!location.empty()) drive.lines.push_back({"Device or image", location});
    c.sections.push_back(drive);

    const bool firmware = session.firmware.chosen;
    const FirmwareActionInfo& action = firmware_action_info(FirmwareAction(session.firmware.action));
    CertificateSection method{"Method", {}, {}, 0};
    if (firmware) {
        method.lines = {{"Method", "Firmware erase"},
                        {"Action", action.name},
                        {"Category", firmware_category_text()},
                        {"Passes", "2: the firmware's erase, then every sector read back"}};
        std::string password = firmware_password_text();
        if (!password.empty()) method.lines.push_back({"Security password", password});
    } else {
        method.lines = {{"Method", cp437_to_utf8(chosen_method_name())},
                        {"Passes", number(uint64_t(method_pass_count()))}};
    }
    std::string switches = switches_text();
    if (!switches.empty()) method.lines.push_back({"Switches", switches});
    method.lines.push_back({"Starting position", "LBA " + number(session.destination_start)});
    method.lines.push_back({"Finishing position", "LBA " + number(session.current_sector)});
    method.lines.push_back({"Time elapsed", format_duration(elapsed)});
    c.sections.push_back(method);

    std::string outcome = firmware ? firmware_result_text() : result_text();
    if (firmware && session.errors.error_count > 0)
        outcome += ", with " + number(session.errors.error_count) + " failed sectors";
    CertificateSection result{"Result", {{"Result", outcome}}, failed_sectors(), session.errors.error_count};
    if (firmware) {
        result.lines.push_back({"Firmware erase", firmware_erase_text()});
        result.lines.push_back({"Verification", firmware_check_text()});
    }
    std::string hidden = hidden_area_text(hidden_area_for(d));
    if (!hidden.empty()) result.lines.push_back({"Hidden area", hidden});
    if (!hidden.empty() && firmware) result.lines.push_back({"Hidden area and the action", action.hidden_area});
    if (!result.items.empty()) result.lines.push_back({"Failed sectors", "by LBA, in the order they failed:"});
    c.sections.push_back(result);

    c.signers = {"Operator", "Witness"};
    c.footer = version_line();
    return c;
}

bool write_session_certificate(const DriveRecord& disk, int64_t elapsed)
{
    if (session.program_path.empty()) return false;
    LocalTime now = local_time_now();
    std::string serial = trimmed(identify_text(disk.identify, 10, 10));
    if (serial == not_defined_text) serial.clear();
    std::string name = certificate_file_name(now, disk.bios_drive, serial);
    return !write_certificate(session_certificate(disk, now, elapsed), report_path(session.program_path, name.c_str()))
                .empty();
}
