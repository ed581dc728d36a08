/*
 * Keeps the record of a disk copy as text, one "key value" line for each fact under a first line
 * that gives the form, and reads it back. map_text and parse_map are a pair: a line added to one
 * must be added to the other and to the line counts. map_names_copy looks only at the form and the
 * two paths, for a caller who needs no full parse. save_map writes the text to a path, by default
 * the one from default_map_path, and map_size_limit bounds how long that text can get.
 * mirror_outcome turns the same record into what a report says.
 */
#include "copy/copy_map.h"

#include <charconv>
#include <string_view>

#include "report/report_text.h"
#include "session/beside_program.h"

namespace {

// The first version knew the disks by their names alone.
constexpr std::string_view first_line = "velqor-copy map 2";
constexpr std::string_view old_first_line = "velqor-copy map 1";
// Lines that must follow the first one, samples not counted. The newer form has two more,
// source-disk and target-disk.
constexpr int lines_of_old = 9, lines_of_new = 11;
constexpr size_t most_samples = 8;

// The whole string has to be decimal digits: "12x" stops at the x and fails, as do an empty
// string, a sign and a number beyond 64 bits. `value` may have been changed even when the result
// is false.
bool number(std::string_view s, uint64_t& value)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// The next word of `s`, taken off it.
std::string_view word(std::string_view& s)
{
    // Without a blank the rest is the word and `s` ends up empty. Two blanks in a row give an
    // empty word, which number() refuses.
    size_t blank = s.find(' ');
    std::string_view w = s.substr(0, blank);
    s.remove_prefix(blank == std::string_view::npos ? s.size() : blank + 1);
    return w;
}

// parse_disk takes these words in the same order, so the two must change together.
std::string disk_text(const ToolDiskIdentity& d)
{
    return std::string(d.file ? "file " : "device ") + std::to_string(d.device) + " " + std::to_string(d.inode) + " " +
           std::to_string(d.bytes) + " " + std::to_string(d.modified_ns);
}

bool parse_disk(std::string_view s, ToolDiskIdentity& d)
{
    std::string_view kind = word(s);
    uint64_t modified = 0;
    d.file = kind == "file";
    // && works from left to right and each word() shortens `s`, so the order of the calls is the
    // order of the fields. The last test refuses anything after the fifth word.
    bool fine = (kind == "file" || kind == "device") && number(word(s), d.device) && number(word(s), d.inode) &&
                number(word(s), d.bytes) && number(word(s), modified) && s.empty();
    d.modified_ns = int64_t(modified);
    return fine;
}

// A SHA-256 in lower case, as 64 digits for 32 bytes; capitals are refused.
bool hex_digest(std::string_view s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool parse_sample(std::string_view s, MapSample& sample)
{
    if (!number(word(s), sample.lba)) return false;
    sample.source_sha256 = std::string(word(s));
    sample.target_sha256 = std::string(word(s));
    return s.empty() && hex_digest(sample.source_sha256) && hex_digest(sample.target_sha256);
}

// Decimal digits of n, at least one: 0 gives 1, and 1000 is divided three times and gives 4.
size_t digits(uint64_t n)
{
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}

std::string map_text(const CopyMap& m)
{
    std::string t(first_line);
    t += "\nsource " + m.source + "\ntarget " + m.target + "\nsource-disk " + disk_text(m.source_disk) +
         "\ntarget-disk " + disk_text(m.target_disk) + "\nsectors " + std::to_string(m.sectors) +
         "\nsector-bytes " + std::to_string(m.sector_bytes) + "\ncopied " + std::to_string(m.copied) +
         "\nverified " + (m.verified ? "yes" : "no") + "\nunreadable " + ranges_text(m.unreadable) +
         "\nwrite-errors " + ranges_text(m.write_errors) + "\ndiffer " + ranges_text(m.differ) + "\n";
    for (const MapSample& s : m.samples)
        t += "sample " + std::to_string(s.lba) + " " + s.source_sha256 + " " + s.target_sha256 + "\n";
    return t;
}

// `m` is cleared first and filled as lines are read, so after false it may hold part of a map and
// must not be used. Lines after the first may come in any order.
bool parse_map(const std::string& text, CopyMap& m)
{
    m = CopyMap{};
    std::string_view rest = text;
    int seen = 0;
    bool first = true;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        // Each line must end in a newline, so a text cut off in the middle of a line is refused.
        if (end == std::string_view::npos) return false;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != first_line && line != old_first_line) return false;
            m.identified = line == first_line;
            first = false;
            continue;
        }
        // Only the first blank divides key from value, so a path may itself contain blanks.
        size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return false;
        std::string_view key = line.substr(0, blank), value = line.substr(blank + 1);
        uint64_t n = 0;
        bool fine = true;
        if (key == "source") m.source = std::string(value);
        else if (key == "target") m.target = std::string(value);
        else if (key == "sectors") fine = number(value, m.sectors);
        else if (key == "sector-bytes") {
            // The bound comes before the cast to 32 bits, where 4294967296 would turn into 0.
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
        else if (key == "source-disk" && m.identified) fine = parse_disk(value, m.source_disk);
        else if (key == "target-disk" && m.identified) fine = parse_disk(value, m.target_disk);
        else if (key == "sample" && m.identified) {
            MapSample sample;
            // The size is tested before the sample is added, so a ninth one fails the map.
            fine = m.samples.size() < most_samples && parse_sample(value, sample);
            m.samples.push_back(sample);
            // Undoes the count below: samples may number from none to eight and do not belong to
            // the fixed lines.
            --seen;
        }
        else return false;
        if (!fine) return false;
        ++seen;
    }
    // `first` is still true only for an empty text, which has no first line to go by.
    if (first || seen != (m.identified ? lines_of_new : lines_of_old) || m.copied > m.sectors) return false;
    // Done after the loop because a sample may stand before the "copied" line. With 100 sectors
    // copied, 99 is the last that can have a sample.
    for (const MapSample& sample : m.samples)
        if (sample.lba >= m.copied) return false;
    return true;
}

// Nothing but the first line and the paths is looked at, so a map that parse_map refuses can still
// be known as belonging to this copy. If a path line is repeated, the last one decides.
bool map_names_copy(const std::string& text, const std::string& source, const std::string& target)
{
    std::string_view rest = text;
    size_t end = rest.find('\n');
    std::string_view head = rest.substr(0, end);
    if (end == std::string_view::npos || (head != first_line && head != old_first_line)) return false;
    bool source_named = false, target_named = false;
    while (end != std::string_view::npos) {
        rest.remove_prefix(end + 1);
        end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.starts_with("source ")) source_named = line.substr(7) == source;
        // Both keys are 7 characters with their blank, and that blank keeps "target-disk" from
        // matching. A last line without a newline is still compared before the loop ends.
        if (line.starts_with("target ")) target_named = line.substr(7) == target;
    }
    return source_named && target_named;
}

uint64_t map_size_limit(uint64_t sectors)
{
    // Paths, the disks' facts and the samples take at most this much ...
    constexpr uint64_t fixed = 64 * 1024;
    // ... and each of the three lists at most a range for every other
    // sector, "first-last, ".
    uint64_t ranges = sectors / 2 + 1;
    // The 3 is for the dash, the comma and the blank. For 1000 sectors: 501 ranges of at most 11
    // characters, three times, are 16533, and with the fixed part 82069 bytes.
    return fixed + 3 * ranges * (2 * digits(sectors) + 3);
}

// Takes the last part of the target's path and drops characters outside the list: "/dev/sdb" gives
// "sdb.map". A path ending in a slash leaves nothing, and "target" stands in.
std::string default_map_path(const std::string& program_path, const std::string& target)
{
    size_t slash = target.find_last_of('/');
    std::string name;
    for (char c : target.substr(slash == std::string::npos ? 0 : slash + 1))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-')
            name += c;
    if (name.empty() || name == "." || name == "..") name = "target";
    return beside_program(program_path, name + ".map");
}

bool save_map(const std::string& path, const CopyMap& map)
{
    // Looked at again before every write: the map goes in place by a
    // rename, which would take the place of whatever stood there.
    ToolPath at = tool_path_at(path);
    // False here means nothing was written; false from put_file below means the writing itself
    // failed.
    if (at.kind == ToolPath::other || at.disk != 0) return false;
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
    // A copy is cut short when sectors are missing, 900 of 1000 say, or when a comparison was
    // asked for and the map is not verified. Without one, copying every sector is enough.
    out.stopped = map.copied < map.sectors || (compare && !map.verified);
    out.differ = map.differ;
    out.unreadable = map.unreadable;
    out.write_failed = map.write_errors;
    out.compared = map.verified;
    return out;
}
