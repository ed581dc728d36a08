// VELQOR.CFG: a plain reader of key = value lines.
#include "platform/linux/process/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <time.h>

#include "platform/linux/process/printable.h"
#include "platform/linux/sys_file.h"
#include "platform/linux/process/boot_image.h"
#include "platform/linux/process/program_message.h"

namespace {

// Stays empty until load_config_beside fills it; loaded_config hands out a reference, so a caller
// holding one sees the new contents after another load.
VelqorConfig loaded;

// The result is a view into the caller's text, so it must not outlive it. '\r' is cut only at the
// end, which is what lets files with CRLF line ends parse.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Only ASCII letters change, whatever the locale, so bytes of UTF-8 text pass through untouched.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

using Field = std::string VelqorConfig::*;

// The one table of keys: parse_config writes through the member pointer and config_field reads
// through it, so a new key needs only its member and a line here. The match is exact, hence the
// lower-casing in parse_config; null means unknown.
Field field(std::string_view key)
{
    if (key == "host") return &VelqorConfig::host;
    if (key == "timezone") return &VelqorConfig::timezone;
    if (key == "organisation") return &VelqorConfig::organisation;
    if (key == "location") return &VelqorConfig::location;
    if (key == "operator") return &VelqorConfig::operator_name;
    if (key == "customer") return &VelqorConfig::customer;
    if (key == "register") return &VelqorConfig::register_url;
    if (key == "register_token_file") return &VelqorConfig::register_token_file;
    if (key == "register_ca") return &VelqorConfig::register_ca;
    if (key == "register_plain_http") return &VelqorConfig::register_plain_http;
    if (key == "signing_key") return &VelqorConfig::signing_key;
    return nullptr;
}

bool zone_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
           c == '-';
}

// The counts of a zone file's header, big-endian words from byte 20.
struct ZoneCounts {
    uint32_t is_ut, is_std, leaps, times, types, chars;
};

// Reads the 44-byte header at `at`, so the same code serves both headers of a file. `version` and
// `c` are left as they were when the read is short or the magic is missing.
bool read_zone_header(int fd, off_t at, char& version, ZoneCounts& c)
{
    unsigned char h[44];
    if (pread(fd, h, sizeof h, at) != ssize_t(sizeof h) || h[0] != 'T' || h[1] != 'Z' || h[2] != 'i' || h[3] != 'f')
        return false;
    version = char(h[4]);
    auto word = [&](int i) { return uint32_t(h[20 + 4 * i]) << 24 | h[21 + 4 * i] << 16 | h[22 + 4 * i] << 8 | h[23 + 4 * i]; };
    // The order in the file is the order of the members in ZoneCounts; moving a member there would
    // mix up the counts.
    c = {word(0), word(1), word(2), word(3), word(4), word(5)};
    return version == 0 || version == '2' || version == '3' || version == '4';
}

// A file the C library reads as a zone (its TZif header and a type to
// use), and none of those that count leap seconds, whose clock runs some
// 27 s behind the civil one. Opened without waiting: a FIFO is no zone.
bool civil_zone_file(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st{};
    char version = 0;
    ZoneCounts c{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_zone_header(fd, 0, version, c);
    // The first block is skipped by its own counts: 5 bytes per transition, 6 per type, 8 per leap
    // second, 1 for the rest. With 2 transitions, 2 types and 8 characters alone, the second
    // header is at 44 + 10 + 12 + 8 = 74.
    if (ok && version != 0) {
        // The 64-bit part that follows the 32-bit one is what the library uses.
        off_t second = 44 + off_t(c.times) * 5 + off_t(c.types) * 6 + c.chars + off_t(c.leaps) * 8 + c.is_std + c.is_ut;
        // Kept now, because the next read overwrites `c` with the second header's counts.
        bool leaps_before = c.leaps != 0;
        ok = read_zone_header(fd, second, version, c) && !leaps_before;
    }
    close(fd);
    // Here `c` holds the second header's counts, or the first's when the version is 0 and there is
    // no other.
    return ok && c.leaps == 0 && c.types != 0 && c.chars != 0;
}

}

VelqorConfig parse_config(std::string_view text, std::vector<std::string>& complaints)
{
    VelqorConfig config;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // A last line without '\n' gives npos: the whole remainder was taken as the line, and
        // emptying the text ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank and comment lines are skipped, so that a complaint gives the number
        // an editor shows.
        ++number;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        auto complain = [&](const std::string& why) {
            complaints.push_back(image_words("VELQOR.CFG line ", "VELQOR.CFG línea ") + std::to_string(number) +
                                 ": " + why + image_words("; ignored", "; se ignora"));
        };
        // The first '=' divides the line, so a value may hold more of them: "customer = A=B" gives
        // "A=B".
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            complain(image_words("no \"=\" in \"", "falta \"=\" en \"") + printable(line) + "\"");
            continue;
        }
        std::string key = lower(trimmed(line.substr(0, equals)));
        if (key.empty()) {
            complain(image_words("no key before \"=\"", "falta la clave antes de \"=\""));
            continue;
        }
        Field value = field(key);
        if (!value) {
            complain(image_words("unknown key \"", "clave desconocida \"") + printable(key) + "\"");
            continue;
        }
        // The value keeps its case, and a '#' inside it is part of it. An empty value is stored
        // too, and so clears what an earlier line of the same key set.
        config.*value = std::string(trimmed(line.substr(equals + 1)));
    }
    return config;
}

// An unknown key and a field left unset both give an empty string; the caller cannot tell them
// apart.
std::string config_field(const VelqorConfig& config, std::string_view key)
{
    Field value = field(key);
    return value ? config.*value : std::string();
}

bool known_time_zone(std::string_view zone, const std::string& zoneinfo)
{
    if (zone.empty()) return false;
    // `rest` is used up part by part while `zone` stays whole for the path at the end.
    std::string_view rest = zone;
    // The same zones again, counting leap seconds.
    if (zone.substr(0, zone.find('/')) == "right") return false;
    for (;;) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // An empty part is a leading, doubled or trailing '/'. "Europe/Madrid" passes as two
        // parts; "/Madrid", "Europe//Madrid" and "Europe/" are refused before any path is built.
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!zone_char(c)) return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return civil_zone_file(zoneinfo + "/" + std::string(zone));
}

void load_config_beside(const std::string& program_path, std::vector<std::string>& complaints)
{
    // Cleared first, so that every early return below leaves an empty configuration and not the
    // one of an earlier load.
    loaded = VelqorConfig{};
    size_t slash = program_path.rfind('/');
    if (slash == std::string::npos) return;
    std::string path = program_path.substr(0, slash + 1) + "VELQOR.CFG";
    struct stat st{};
    // A file that cannot be found is no error and draws no complaint, unlike one that is there but
    // cannot be read.
    if (stat(path.c_str(), &st) != 0) return;
    std::string text;
    // A configuration is a few lines; anything larger is not one.
    if (!S_ISREG(st.st_mode) || st.st_size > 4096 || !read_small_file(path, text)) {
        complaints.push_back(program_message(
            printable(path) + image_words(": cannot be read as a configuration; ignored",
                                          ": no se puede leer como configuración; se ignora")));
        return;
    }
    // Collected apart from `complaints`, since parse_config's lines still lack what
    // program_message adds to each.
    std::vector<std::string> lines;
    loaded = parse_config(text, lines);
    for (const std::string& line : lines) complaints.push_back(program_message(line));
    if (!loaded.timezone.empty()) {
        constexpr auto zoneinfo = "/usr/share/zoneinfo";
        if (known_time_zone(loaded.timezone, zoneinfo)) {
            // TZ names the file itself: no other reading of the variable applies.
            setenv("TZ", (std::string(zoneinfo) + "/" + loaded.timezone).c_str(), 1);
            // localtime_r need not look at TZ again by itself, so local_time_now depends on this
            // call to follow the new zone.
            tzset();
        } else {
            complaints.push_back(program_message(
                image_words("VELQOR.CFG: unknown time zone \"", "VELQOR.CFG: zona horaria desconocida \"") +
                printable(loaded.timezone) +
                image_words("\"; the machine's own is kept", "\"; se queda la de la máquina")));
            // Emptied so that loaded_config never reports a zone that was not applied.
            loaded.timezone.clear();
        }
    }
}

const VelqorConfig& loaded_config() { return loaded; }
