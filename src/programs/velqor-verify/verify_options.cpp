/*
 * Reads the command line into a VerifyOptions and holds the help text. read_verify_options first
 * takes the options in the order typed, turning each value into its final form and refusing bad or
 * repeated ones where a repeat would be ambiguous. Only after the last word does it check which
 * options go together, since they may come in any order. A sample stays as typed, a percent or a
 * count, until sample_count is given the disk's size.
 */
#include "programs/velqor-verify/verify_options.h"

#include <charconv>
#include <string_view>

#include "family/tool_frame.h"
#include "platform/cp437.h"
#include "platform/tool.h"

namespace {

// The same table feeds the parser and the help text. read_verify_options tells the entries apart
// by name, and its chain of comparisons has no final else, so a new entry needs a branch there or
// it is accepted without effect.
constexpr OptionEntry options[] = {
    {"--expect", nullptr, "PATTERN", "zeros: every byte 00h (ones: FFh; byte:HH: the byte HH,\n"
                                     "in hex); text:STR: the text repeated through each\n"
                                     "sector, as the custom initials and RCMP's last pass\n"
                                     "write it"},
    {"--same-as", nullptr, "OTHER", "the same sectors as the disk or image OTHER"},
    {"--sample", nullptr, "N%|N", "a spread sample of N percent of the sectors (or of N\n"
                                  "sectors) instead of every sector; the seed is printed"},
    {"--seed", nullptr, "S", "the sample's seed, to take the same sample again"},
    {"--report", nullptr, nullptr, "also write the report VERIFY.RPT beside the program,\n"
                                   "its failures as read errors, with its certificate and\n"
                                   "record: VERIFY-YYYYMMDD-HHMMSS-80h[-SERIAL].RPT/.pdf/.json\n"
                                   "(VELQOR.CFG beside the program: host, time zone, audit)"},
    {"--new-key", nullptr, "FILE", "make the workshop's signing key: FILE, the private key\n"
                                   "(mode 0600, never printed), and FILE.pub, the public\n"
                                   "key; print its fingerprint"},
    {"--evidence", nullptr, "FILE", "check the signed set of FILE (any file of the set, or\n"
                                    "its stem) against the keys of trusted_keys beside the\n"
                                    "program and --key's"},
    {"--key", nullptr, "PUB.pem", "with --evidence: a public key to check the set with"},
    help_option,
    version_option,
};

VerifyOptions refuse(std::string why) { return refused<VerifyOptions>(std::move(why)); }

// The whole word must be digits: from_chars takes no leading space or plus sign, and no minus for
// an unsigned type. "12x" stops early and 2^64 is out of range, so both are false. After "12x" the
// value already holds 12, so callers must not use it on false.
bool whole_number(std::string_view s, uint64_t& value)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// "12" or "0.5": digits, and at most six after a point, as millionths;
// false for anything else or a value too large to hold.
bool millionths(std::string_view s, uint64_t& value)
{
    size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view part = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    // "5." is refused here, while ".5" passes with a whole part of 0.
    if (point != std::string_view::npos && part.empty()) return false;
    // A seventh digit is refused, not rounded, as it would be lost in millionths.
    if (part.size() > 6 || (whole.empty() && part.empty())) return false;
    uint64_t w = 0, f = 0;
    if (!whole.empty() && !whole_number(whole, w)) return false;
    if (!part.empty() && !whole_number(part, f)) return false;
    // Pads the fraction to six digits: for "0.5", f is 5 and five rounds make it 500000, while
    // "0.000001" already has six digits and stays 1.
    for (size_t k = part.size(); k < 6; ++k) f *= 10;
    // Tested by division before the multiplication, which would otherwise wrap round to a small
    // value that looks valid.
    if (w > (UINT64_MAX - f) / 1000000) return false;
    value = w * 1000000 + f;
    return true;
}

// "zeros", "ones", "byte:HH" or "text:STRING"; false with `why`.
bool read_expect(std::string_view word, VerifyOptions& o, std::string& why)
{
    // Stored before the word is checked; on false the caller drops the whole record, so a
    // half-filled one is never used.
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
        // The length is tested as well because from_chars alone would take "5" or "055". "0x" has
        // the right length but stops at the x, so it fails too.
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
        while (!text.empty()) {
            char32_t u = 0;
            // One character is taken at a time and n is its length in bytes. The pattern ends up
            // with one byte per character: "é" is two bytes as typed and the single byte 82h in
            // o.text.
            size_t n = utf8_character(text, u);
            if (n == 0) {
                why = "text: is not valid UTF-8";
                return false;
            }
            uint8_t b = unicode_to_cp437(u);
            // The conversion answers '?' for a character it lacks, so a '?' counts as a failure
            // only when the operator did not type one.
            if (b == '?' && u != U'?') {
                why = "text: holds a character code page 437 does not have";
                return false;
            }
            cp437 += char(b);
            text.remove_prefix(n);
        }
        o.expect = expect_text;
        o.text = cp437;
        return true;
    }
    why = "unknown pattern '" + tool_printable(std::string(word)) + "'; zeros, ones, byte:HH or text:STRING";
    return false;
}

// N% (above 0, at most 100) or N sectors (above 0), as whole numbers:
// nothing is rounded to a value that checks no sector.
bool read_sample(std::string_view word, VerifyOptions& o)
{
    o.sample = true;
    o.sample_percent = word.ends_with('%');
    if (o.sample_percent) {
        word.remove_suffix(1);
        // In millionths of a percent 100% is 100000000, and the smallest sample taken is
        // 0.000001%, stored as 1.
        return millionths(word, o.sample_amount) && o.sample_amount > 0 && o.sample_amount <= 100000000;
    }
    // The count has no upper bound here, because the disk is not open yet; run() compares it with
    // the sectors there are.
    return whole_number(word, o.sample_amount) && o.sample_amount > 0;
}

}

VerifyOptions read_verify_options(int argc, const char* const* argv)
{
    VerifyOptions o;
    ToolLine line;
    OptionWord w;
    for (int i = 1; next_tool_option(options, argc, argv, "velqor-verify", i, line, w); ++i) {
        std::string_view name = w.entry->name, v = w.text;
        std::string why;
        if (name == "--new-key" || name == "--evidence") {
            // A file name that is not empty doubles as the mark that --evidence was given, which
            // is why empty names are refused below. o.ask is not set for --evidence until the loop
            // is over.
            if (!o.evidence_file.empty() || o.ask == VerifyOptions::new_key)
                return refuse("give one of --new-key and --evidence, once");
            if (v.empty()) return refuse(std::string(name) + " wants a file name");
            if (name == "--new-key") {
                if (!o.key_file.empty()) return refuse("--key goes with --evidence");
                o.ask = VerifyOptions::new_key;
                // key_file serves both commands: the private key to make here, the public key to
                // check with under --key. The tests on o.ask and key_file keep the two from
                // overwriting each other in either order.
                o.key_file = std::string(v);
            } else {
                o.evidence_file = std::string(v);
            }
        } else if (name == "--key") {
            // key_file may have been filled by --new-key or by an earlier --key; o.ask tells
            // which, and so which message fits.
            if (!o.key_file.empty()) return refuse(o.ask == VerifyOptions::new_key ? "--key goes with --evidence" : "give --key once");
            if (v.empty()) return refuse("--key wants a file name");
            o.key_file = std::string(v);
        } else if (name == "--report") {
            o.report = true;
        } else if (name == "--expect") {
            // o.expect is also the mark that a pattern or another disk was already given, as both
            // options set it to something other than expect_none.
            if (o.expect != expect_none) return refuse("give one of --expect and --same-as, once");
            if (!read_expect(v, o, why)) return refuse("--expect " + why);
        } else if (name == "--same-as") {
            if (o.expect != expect_none) return refuse("give one of --expect and --same-as, once");
            o.expect = expect_same_as;
            o.other = std::string(v);
            o.expect_word = "same as " + o.other;
        } else if (name == "--sample") {
            // A second --sample replaces the first, its unit included: "10%" and then "5" means
            // five sectors.
            if (!read_sample(v, o))
                return refuse("--sample wants N% (above 0, at most 100) or a whole number of sectors N above 0");
        } else if (name == "--seed") {
            if (!whole_number(v, o.seed)) return refuse("--seed wants a whole number below 2^64");
            o.seed_given = true;
        }
    }
    // Help, version and a refusal by the option reader leave here, before the checks below;
    // otherwise --help alone would be refused for naming no disk.
    if (line.ask != ask_run) return answered(line, o);
    const std::vector<std::string_view>& disks = line.operands;
    // Keys and sets are handled on their own: no disk is read with them.
    bool other = !disks.empty() || o.expect != expect_none || o.sample || o.seed_given || o.report;
    if (o.ask == VerifyOptions::new_key) {
        if (other) return refuse("--new-key takes nothing else");
        return o;
    }
    if (!o.evidence_file.empty()) {
        if (other) return refuse("--evidence takes only --key");
        o.ask = VerifyOptions::evidence;
        return o;
    }
    // This must stay below the two returns above: with --new-key or --evidence a filled key_file
    // is right, and only a disk check has no use for it.
    if (!o.key_file.empty()) return refuse("--key goes with --evidence");
    if (disks.size() != 1) return refuse(std::string(disks.empty() ? "no disk named" : "name one disk; more were given") + "; try velqor-verify --help");
    o.disk = std::string(disks[0]);
    if (o.expect == expect_none) return refuse("say what to expect: --expect PATTERN or --same-as OTHER");
    if (o.seed_given && !o.sample) return refuse("--seed goes with --sample");
    return o;
}

uint64_t sample_count(const VerifyOptions& o, uint64_t total)
{
    // A typed count is returned unchanged, even when it is above total, so the caller has to
    // compare the two.
    if (!o.sample_percent) return o.sample_amount;
    // Rounded up: any percent above 0 of a disk checks at least a sector.
    unsigned __int128 scaled = (unsigned __int128)total * o.sample_amount;
    // The divisor is 100% in millionths. For 1000 sectors and 0.05%, scaled is 50000000; adding
    // 99999999 and dividing gives 1, where plain division gives 0. The product needs 128 bits, as
    // a total above about 184 billion sectors times 100000000 no longer fits in 64.
    return uint64_t((scaled + 100000000 - 1) / 100000000);
}

std::string verify_help_text()
{
    // The option list comes from the table, but the usage lines, the patterns and the exit
    // statuses are written by hand and must be changed along with the code they describe.
    return "Usage: velqor-verify DISK --expect zeros|ones|byte:HH|text:STRING [--sample N%|N [--seed S]] [--report]\n"
           "       velqor-verify DISK --same-as OTHER [--sample N%|N [--seed S]] [--report]\n"
           "       velqor-verify          (without arguments: the full-screen form, over the\n"
           "                              disks of VELQOR_DISKS, as velqor lists them)\n"
           "       velqor-verify --new-key FILE\n"
           "       velqor-verify --evidence FILE [--key PUB.pem]\n"
           "       velqor-verify --help | --version\n"
           "\n"
           "Reads a disk or an image and tells whether every sector holds what it should.\n"
           "\n" +
           option_help(options, 22) + "\n" + variable_help(22) +
           "\n"
           "A method whose last pass writes random bytes (DoD, Schneier, Gutmann, a custom\n"
           "method with random) cannot be checked by pattern; compare such a disk with\n"
           "--same-as only where a copy of what was written exists. VSITR ends with\n"
           "byte:AA, RCMP with its title text, a custom method with its fill.\n"
           "A sample larger than the disk, or of no sector, is refused. An image whose\n"
           "size is not a whole number of sectors is INCOMPLETE: its last bytes are\n"
           "not read, and the verdict says how many.\n"
           "\n"
           "Standard output: the differing sectors as ranges (100-102, 5000), the\n"
           "unreadable ones apart, and a last line with the verdict (match, differs or\n"
           "incomplete, the certificate's word) and the counts.\n"
           "Progress goes to standard error when it is a terminal.\n"
           "A register named in VELQOR.CFG beside the program is sent each saved set;\n"
           "on leaving the program waits up to 30 s for it and names every set not sent\n"
           "(docs/register.md).\n"
           "Exit status: 0 every sector checked matches, 1 some differ or cannot be read\n"
           "or the check is incomplete, 2 bad input (a missing disk, an unknown option,\n"
           "a pattern or a sample it cannot take), 128 + n after signal n.\n"
           "\n"
           "--evidence prints one line, \"evidence: \" and the verdict: VALID (exit 0),\n"
           "UNSIGNED, UNKNOWN KEY, REVOKED KEY, ALTERED FILE or MISSING FILE (exit 1);\n"
           "2 when FILE holds no set or a key cannot be read (docs/evidence.md).\n";
}
