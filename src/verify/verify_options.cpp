/*
 * Turns the verifier's command line into a VerifyOptions, or into a refusal that carries the
 * message to show. read_verify_options walks the arguments once, hands the values of --expect and
 * --sample to their own readers, and collects the other words as disk names. Rules that span
 * several arguments wait until the walk is over, because options may come in any order. Only the
 * wording is judged here: no disk is opened and no sample size is held against a disk.
 */
#include "verify/verify_options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"

namespace {

// The whole word must be decimal digits: from_chars takes no sign or leading space for an unsigned
// type, reports a number past 64 bits through ec, and leaves end short of the word's end for input
// such as 12x.
bool whole_number(std::string_view s, uint64_t& value)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// "zeros", "ones", "byte:HH" or "text:STRING"; false with `why`.
bool read_expect(std::string_view word, VerifyOptions& o, std::string& why)
{
    // The pattern as it was typed, kept apart from the decoded byte or text.
    o.expect_word = std::string(word);
    if (word == "zeros" || word == "ones") {
        o.expect = expect_byte;
        o.byte = word == "ones" ? 0xFF : 0x00;
        return true;
    }
    if (word.starts_with("byte:")) {
        std::string_view hex = word.substr(5);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        // The size test refuses 5 and 055, which would parse; the end test refuses 5G, where
        // parsing stops after one digit.
        if (hex.size() != 2 || ec != std::errc() || end != hex.data() + hex.size()) {
            why = "byte: wants two hexadecimal digits, as byte:55";
            return false;
        }
        o.expect = expect_byte;
        o.byte = uint8_t(value);
        return true;
    }
    if (word.starts_with("text:")) {
        std::string_view text = word.substr(5);
        if (text.empty()) {
            why = "text: wants the text that was written, as text:Velqor";
            return false;
        }
        // Typed in UTF-8; on the disk as the program wrote it, in code page 437.
        std::string cp437;
        // One UTF-8 character a turn; n is its length in bytes, so i moves from lead byte to lead
        // byte.
        for (size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            char32_t u = c;
            // The lead byte's high bits give the length: 110 is two bytes, 1110 three, 11110 four.
            // Anything else, such as a continuation byte in the lead's place, gives 0 and is
            // refused, as is a character cut off by the end of the text.
            size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > text.size()) {
                why = "text: is not UTF-8";
                return false;
            }
            if (n > 1) {
                // Drops the length bits, then appends six bits from each following byte. For C3
                // A9, n is 2: C3h AND 1Fh is 3, and 3 x 64 + 29h gives E9h.
                u = c & (0x7F >> n);
                for (size_t k = 1; k < n; ++k) u = u << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
            uint8_t b = unicode_to_cp437(u);
            // A question mark that comes back for some other character counts as having no
            // equivalent; one that was typed is let through.
            if (b == '?' && u != U'?') {
                why = "text: holds a character code page 437 does not have";
                return false;
            }
            cp437 += char(b);
            i += n;
        }
        o.expect = expect_text;
        o.text = cp437;
        return true;
    }
    why = "unknown pattern '" + std::string(word) + "'; zeros, ones, byte:HH or text:STRING";
    return false;
}

// Takes 0.5% or 2000: a percentage may have a fraction, a sector count may not. The fields set
// before a false return do not matter, since the caller then refuses with fresh options.
bool read_sample(std::string_view word, VerifyOptions& o)
{
    o.sample = true;
    o.sample_percent = word.ends_with('%');
    if (o.sample_percent) word.remove_suffix(1);
    if (word.empty()) return false;
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string copy(word);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // Written as a negated comparison so that NaN, which strtod accepts as a word, is refused
    // along with zero and negative values.
    if (end != copy.c_str() + copy.size() || !(value > 0)) return false;
    if (o.sample_percent && value > 100) return false;
    uint64_t whole = 0;
    // A count must also pass as a whole number, which turns away 10.5, 1e3 and inf although strtod
    // reads them.
    if (!o.sample_percent && !whole_number(word, whole)) return false;
    o.sample_amount = value;
    return true;
}

// Starts from new options, so nothing read before the error reaches the caller.
VerifyOptions refuse(std::string why)
{
    VerifyOptions o;
    o.ask = VerifyOptions::refused;
    o.error = std::move(why);
    return o;
}

}

// The first decisive argument ends the walk: --help or --version returns at once and leaves the
// rest unread, while an error standing before it is reported instead.
VerifyOptions read_verify_options(int argc, const char* const* argv)
{
    VerifyOptions o;
    std::vector<std::string_view> disks;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Accepts both --seed=7 and --seed 7. The second form advances i, so the loop does not
        // meet the value again as a disk name; the next word is taken even when it starts with a
        // dash.
        auto value = [&](std::string_view name, std::string_view& out) {
            if (arg.starts_with(std::string(name) + "=")) {
                out = arg.substr(name.size() + 1);
                return true;
            }
            if (arg != name) return false;
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string_view v;
        std::string why;
        if (arg == "--help" || arg == "-h") {
            o.ask = VerifyOptions::help;
            return o;
        }
        if (arg == "--version") {
            o.ask = VerifyOptions::version;
            return o;
        }
        if (arg == "--report") {
            o.report = true;
            continue;
        }
        bool with_value = arg.starts_with("--expect") || arg.starts_with("--same-as") ||
                          arg.starts_with("--sample") || arg.starts_with("--seed");
        if (with_value && !value(arg.substr(0, arg.find('=')), v))
            return refuse("option '" + std::string(arg.substr(0, arg.find('='))) + "' wants a value");
        if (arg.starts_with("--expect")) {
            // o.expect doubles as the mark that a pattern or a second disk was already given, so a
            // repeat and a mix of the two are both caught.
            if (o.expect != expect_none) return refuse("give one of --expect and --same-as, once");
            if (!read_expect(v, o, why)) return refuse("--expect " + why);
        } else if (arg.starts_with("--same-as")) {
            if (o.expect != expect_none) return refuse("give one of --expect and --same-as, once");
            o.expect = expect_same_as;
            o.other = std::string(v);
            o.expect_word = "same as " + o.other;
        } else if (arg.starts_with("--sample")) {
            if (!read_sample(v, o)) return refuse("--sample wants N% (above 0, at most 100) or a number of sectors N");
        } else if (arg.starts_with("--seed")) {
            if (!whole_number(v, o.seed)) return refuse("--seed wants a whole number");
            o.seed_given = true;
        } else if (arg.starts_with("-") && arg != "-") {
            return refuse("unknown option '" + std::string(arg) + "'; try velqor-verify --help");
        } else {
            disks.push_back(arg);
        }
    }
    // A lone dash counts as a disk name too, since the unknown-option test lets it pass.
    if (disks.size() != 1) return refuse(std::string(disks.empty() ? "no disk named" : "name one disk; more were given") + "; try velqor-verify --help");
    o.disk = std::string(disks[0]);
    if (o.expect == expect_none) return refuse("say what to expect: --expect PATTERN or --same-as OTHER");
    if (o.seed_given && !o.sample) return refuse("--seed goes with --sample");
    return o;
}

// The forms and limits told here are plain text, to be kept in step by hand with what
// read_verify_options accepts.
std::string verify_help_text()
{
    return "Usage: velqor-verify DISK --expect zeros|ones|byte:HH|text:STRING [--sample N%|N [--seed S]] [--report]\n"
           "       velqor-verify DISK --same-as OTHER [--sample N%|N [--seed S]] [--report]\n"
           "       velqor-verify          (without arguments: the full-screen form, over the\n"
           "                              disks of VELQOR_DISKS, as velqor lists them)\n"
           "       velqor-verify --help | --version\n"
           "\n"
           "Reads a disk or an image and tells whether every sector holds what it should.\n"
           "\n"
           "  --expect zeros      every byte 00h (ones: FFh; byte:HH: the byte HH, in hex)\n"
           "  --expect text:STR   the text repeated through each sector, as the custom\n"
           "                      initials and RCMP's last pass write it\n"
           "  --same-as OTHER     the same sectors as the disk or image OTHER\n"
           "  --sample N%         a spread sample of N percent of the sectors instead of\n"
           "  --sample N          every sector (or of N sectors); the seed is printed\n"
           "  --seed S            the sample's seed, to take the same sample again\n"
           "  --report            also write the report VERIFY.RPT beside the program,\n"
           "                      its failures as read errors, with its certificate and\n"
           "                      record: VERIFY-YYYYMMDD-HHMMSS-80h[-SERIAL].RPT/.pdf/.json\n"
           "                      (VELQOR.CFG beside the program: host, time zone, audit)\n"
           "\n"
           "A method whose last pass writes random bytes (DoD, Schneier, Gutmann, a custom\n"
           "method with random) cannot be checked by pattern; compare such a disk with\n"
           "--same-as only where a copy of what was written exists. VSITR ends with\n"
           "byte:AA, RCMP with its title text, a custom method with its fill.\n"
           "\n"
           "Standard output: the differing sectors as ranges (100-102, 5000), the\n"
           "unreadable ones apart, and a last line with the verdict and the counts.\n"
           "Progress goes to standard error when it is a terminal.\n"
           "Exit status: 0 every sector checked matches, 1 some differ or cannot be read,\n"
           "2 bad input (a missing disk, an unknown option, a pattern it cannot read),\n"
           "128 + n after signal n.\n";
}
