// The boot image's settings and the account of the run.
#include "platform/linux/process/boot_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"

namespace {

// Keeps the settings the boot environment hands over and a record of how each wipe ended, and
// turns that record into the Spanish closing account. boot_settings_read comes first, since it
// resets all of this state, recorded wipes included; note_wipe_end then adds to the list as wipes
// finish. The summary functions take the medium and the list as arguments instead of reading the
// state. A separate group recognises boot sticks, by device or by a signature text at the start of
// a sector.
SaveMedium medium = save_beside_program;
std::string signature;
std::string summary_path;
std::string stick_path;
std::vector<WipeEnd> ends;

bool signature_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string hex_drive(uint8_t drive)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", unsigned(drive));
    return text;
}

enum class Ends { wiped, stopped, without_certificate };

// The groups overlap: a completed wipe with only its report saved is both wiped and
// without_certificate.
bool is_one_of(const WipeEnd& e, Ends which)
{
    switch (which) {
    case Ends::wiped: return e.completed;
    case Ends::stopped: return !e.completed;
    case Ends::without_certificate: return !e.kept && e.report_only;
    }
    return false;
}

std::string drive_list(const std::vector<WipeEnd>& list, Ends which)
{
    std::string out;
    for (const WipeEnd& e : list) {
        if (!is_one_of(e, which)) continue;
        // Each name is two hex digits and an "h", such as "80h", so the substring search below
        // cannot match part of another name.
        std::string name = hex_drive(e.drive);
        // A disk wiped twice is named once.
        if (out.find(name) != std::string::npos) continue;
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

}

// An unset variable keeps its default, but one set to an empty text is refused for the medium and
// the signature alike.
bool boot_settings_read(std::string& error)
{
    medium = save_beside_program;
    signature.clear();
    summary_path.clear();
    stick_path.clear();
    ends.clear();
    if (const char* m = std::getenv("VELQOR_BOOT_MEDIUM")) {
        std::string_view v = m;
        if (v == "stick") medium = save_on_stick;
        else if (v == "read-only") medium = save_read_only;
        else if (v == "none") medium = save_nowhere;
        else if (v == "no-fat") medium = save_no_fat;
        else {
            error = program_message("VELQOR_BOOT_MEDIUM: \"" + printable(v) + "\" is not stick, read-only, no-fat or none");
            return false;
        }
    }
    if (const char* s = std::getenv("VELQOR_BOOT_SIGNATURE")) {
        std::string_view v = s;
        // The bounds and the character set match what carries_any_signature accepts; a signature
        // outside them would not be recognised there.
        bool good = v.size() >= 16 && v.size() <= 64;
        for (char c : v) good = good && signature_char(c);
        if (!good) {
            error = program_message("VELQOR_BOOT_SIGNATURE: \"" + printable(v) + "\" is not 16 to 64 letters, digits and '-'");
            return false;
        }
        signature = v;
    }
    if (const char* p = std::getenv("VELQOR_BOOT_SUMMARY")) summary_path = p;
    if (const char* p = std::getenv("VELQOR_BOOT_STICK")) stick_path = p;
    return true;
}

// The stick path alone does not make this a boot image run.
bool boot_image() { return medium != save_beside_program || !signature.empty() || !summary_path.empty(); }
const std::string& boot_signature() { return signature; }

bool is_boot_stick(const std::string& path)
{
    // With no stick named there is nothing to compare, so every path passes.
    if (stick_path.empty()) return true;
    if (path == stick_path) return true;
    // The same disk under another name.
    struct stat a{}, b{};
    // st_rdev identifies a device only for device nodes, hence the block checks: two regular files
    // could otherwise compare equal. stat follows links, so a link to the stick's node matches
    // too.
    return stat(path.c_str(), &a) == 0 && stat(stick_path.c_str(), &b) == 0 && S_ISBLK(a.st_mode) &&
           S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
}

std::string marked_disk_text(const std::string& path, bool own)
{
    // Only the boot image passes a signature: its screens are in Spanish.
    return printable(path) + (own ? " no se ofrece: es la memoria USB de arranque."
                                  : " no se ofrece: es otra memoria USB de Velqor.");
}

std::string image_words(std::string english, std::string spanish) { return boot_image() ? spanish : english; }
SaveMedium save_medium() { return medium; }

void note_wipe_end(uint8_t bios_drive, bool completed, bool kept, bool report_only)
{
    // Entries are per wipe, not per disk, so a disk wiped twice is counted twice in the report
    // totals.
    ends.push_back({bios_drive, completed, kept, report_only});
}
const std::vector<WipeEnd>& boot_wipe_ends() { return ends; }

std::string signature_sector_text(std::string_view sig) { return "VELQOR BOOT IMAGE " + std::string(sig) + "\n"; }

// The text must start a sector and is compared with its closing newline, so a longer signature
// that merely begins with sig does not match. It must also fit in 512 bytes; a 64-character
// signature makes 83.
bool carries_signature(const uint8_t* data, size_t bytes, std::string_view sig)
{
    if (sig.empty()) return false;
    std::string text = signature_sector_text(sig);
    for (size_t at = 0; at + 512 <= bytes; at += 512)
        if (std::memcmp(data + at, text.data(), text.size()) == 0) return true;
    return false;
}

namespace {

// The system area of the disk at `path`, as far as it could be read.
std::vector<uint8_t> read_system_area(const std::string& path)
{
    std::vector<uint8_t> data;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return data;
    // Only this much is searched, so a signature further into the disk is not found.
    data.resize(signature_search_sectors * 512);
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = pread(fd, data.data() + got, data.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    // Cut to what was read, so the searches never see the zero filling. A disk that cannot be
    // opened gives an empty area, which matches nothing.
    data.resize(got);
    return data;
}

}

bool carries_any_signature(const uint8_t* data, size_t bytes)
{
    std::string_view lead = "VELQOR BOOT IMAGE ";
    for (size_t at = 0; at + 512 <= bytes; at += 512) {
        std::string_view sector(reinterpret_cast<const char*>(data + at), 512);
        if (!sector.starts_with(lead)) continue;
        size_t n = lead.size();
        while (n < sector.size() && signature_char(sector[n])) ++n;
        // The lead is 18 bytes, so a newline at offset 34 means a signature of 16 characters, the
        // shortest accepted.
        size_t length = n - lead.size();
        if (length >= 16 && length <= 64 && n < sector.size() && sector[n] == '\n') return true;
    }
    return false;
}

bool disk_carries_signature(const std::string& path, std::string_view sig)
{
    if (sig.empty()) return false;
    std::vector<uint8_t> data = read_system_area(path);
    return carries_signature(data.data(), data.size(), sig);
}

bool disk_carries_any_signature(const std::string& path)
{
    std::vector<uint8_t> data = read_system_area(path);
    return carries_any_signature(data.data(), data.size());
}

std::string run_summary(SaveMedium where, const std::vector<WipeEnd>& list)
{
    std::string wiped = drive_list(list, Ends::wiped), stopped = drive_list(list, Ends::stopped);
    std::string line;
    // Names are joined by commas, so a comma means more than one disk and picks the plural.
    if (wiped.empty()) line = "Ningún disco borrado.";
    else line = (wiped.find(',') == std::string::npos ? "Disco borrado: " : "Discos borrados: ") + wiped + ".";
    if (!stopped.empty()) line += " Sin terminar: " + stopped + ".";
    // With no wipe recorded there is no report to speak of, so the medium is not mentioned.
    if (list.empty()) return line;
    size_t reports = 0;
    // A report saved without its certificate counts here. Two wipes with one report saved give
    // "Informes guardados: 1 de 2."
    for (const WipeEnd& e : list) reports += e.kept || e.report_only;
    // A report whose certificate could not be written is counted, and its
    // disk named, as its save box said.
    std::string without = drive_list(list, Ends::without_certificate);
    switch (where) {
    case save_beside_program:
    case save_on_stick:
        if (reports == list.size()) line += " Informes guardados en la memoria USB.";
        else if (reports == 0) line += " Ningún informe guardado.";
        else line += " Informes guardados: " + std::to_string(reports) + " de " + std::to_string(list.size()) + ".";
        if (!without.empty()) line += " Sin certificado: " + without + ".";
        break;
    case save_read_only: line += " Nada guardado: memoria USB protegida."; break;
    case save_nowhere: line += " Nada guardado: sin memoria USB."; break;
    case save_no_fat: line += " Nada guardado: memoria USB sin partición FAT."; break;
    }
    return line;
}

bool all_kept_on_stick(SaveMedium where, const std::vector<WipeEnd>& list)
{
    // An empty list is not a success: nothing was kept. Unlike the count in run_summary,
    // report_only is not enough here.
    if (where != save_on_stick || list.empty()) return false;
    for (const WipeEnd& e : list)
        if (!e.kept) return false;
    return true;
}

void boot_summary_write(const std::string& summary, bool kept, const std::string& leaving_lines)
{
    if (summary_path.empty()) return;
    // "w" replaces an earlier summary, and "e" closes the descriptor on exec. A file that cannot
    // be opened is passed over, and the caller is not told.
    std::FILE* f = std::fopen(summary_path.c_str(), "we");
    if (!f) return;
    // The reader gets the kept flag on the first line, the summary on the second, and the leaving
    // lines as they were given, with no newline added.
    std::fprintf(f, "kept=%s\n%s\n%s", kept ? "yes" : "no", summary.c_str(), leaving_lines.c_str());
    std::fclose(f);
}
