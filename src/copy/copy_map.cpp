#include "copy/copy_map.h"

#include <charconv>
#include <string_view>

#include "report/report_text.h"

namespace {

constexpr std::string_view first_line = "velqor-copy map 1";

bool number(std::string_view s, uint64_t& value)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

}

std::string map_text(const CopyMap& m)
{
    std::string t(first_line);
    t += "\nsource " + m.source + "\ntarget " + m.target + "\nsectors " + std::to_string(m.sectors) +
         "\nsector-bytes " + std::to_string(m.sector_bytes) + "\ncopied " + std::to_string(m.copied) +
         "\nverified " + (m.verified ? "yes" : "no") + "\nunreadable " + ranges_text(m.unreadable) +
         "\nwrite-errors " + ranges_text(m.write_errors) + "\ndiffer " + ranges_text(m.differ) + "\n";
    return t;
}

bool parse_map(const std::string& text, CopyMap& m)
{
    m = CopyMap{};
    std::string_view rest = text;
    int seen = 0;
    bool first = true;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != first_line) return false;
            first = false;
            continue;
        }
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return false;
        std::string_view key = line.substr(0, blank), value = line.substr(blank + 1);
        uint64_t n = 0;
        bool fine = true;
        if (key == "source") m.source = std::string(value);
        else if (key == "target") m.target = std::string(value);
        else if (key == "sectors") fine = number(value, m.sectors);
        else if (key == "sector-bytes") {
            fine = number(value, n) && n > 0 && n <= UINT32_MAX;
            m.sector_bytes = uint32_t(n);
        }
        else if (key == "copied") fine = number(value, m.copied);
        else if (key == "verified") {
            fine = value == "yes" || value == "no";
            m.verified = value == "yes";
        }
        else if (key == "unreadable") fine = parse_ranges(value, m.unreadable);
        else if (key == "write-errors") fine = parse_ranges(value, m.write_errors);
        else if (key == "differ") fine = parse_ranges(value, m.differ);
        else return false;
        if (!fine) return false;
        ++seen;
    }
    return seen == 9 && m.copied <= m.sectors;
}

std::string default_map_path(const std::string& program_path, const std::string& target)
{
    size_t cut = program_path.find_last_of('/');
    std::string dir = cut == std::string::npos ? std::string() : program_path.substr(0, cut + 1);
    size_t slash = target.find_last_of('/');
    std::string name;
    for (char c : target.substr(slash == std::string::npos ? 0 : slash + 1))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-')
            name += c;
    if (name.empty() || name == "." || name == "..") name = "target";
    return dir + name + ".map";
}

bool save_map(const std::string& path, const CopyMap& map)
{
    return put_file(path, map_text(map));
}

ToolOutcome mirror_outcome(const CopyMap& map, bool compare)
{
    ToolOutcome out;
    out.mirror = true;
    out.checked = "every sector of the source, " + std::to_string(map.sectors) + " in all";
    out.against = compare ? "the target read back and compared with the source, sector by sector"
                          : "nothing: the target was not read back (--no-verify)";
    out.how = "copied by velqor-copy in spans; a span that could not be read was read again sector by sector, "
              "and a sector still unreadable was written as zeros";
    out.sectors_checked = map.copied;
    out.sectors_planned = map.sectors;
    out.stopped = map.copied < map.sectors || (compare && !map.verified);
    out.differ = map.differ;
    out.unreadable = map.unreadable;
    out.write_failed = map.write_errors;
    out.compared = map.verified;
    return out;
}
