/*
 * Checks a disk or image against a pattern or a second disk and turns the findings into text, a
 * report and an exit status. verify_main reads the options, answers help and refusals at once, and
 * otherwise picks a key command or run(). run() fills a VerifyPlan, has run_verify carry it out,
 * and lets verify_outcome restate the result as a ToolOutcome. The report and the printed verdict
 * both come from that one outcome, so they cannot disagree.
 */
#include "programs/velqor-verify/verify_program.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/disk_tail.h"
#include "family/tool_frame.h"
#include "platform/dos.h"
#include "platform/exit_status.h"
#include "platform/host.h"
#include "platform/tool.h"
#include "report/tool_report.h"
#include "session/session.h"
#include "programs/velqor-verify/evidence_command.h"
#include "verify/verify_check.h"
#include "programs/velqor-verify/verify_options.h"

namespace {


// Returns 0 on failure, with the path put before the reason in `why`; with two disks in play the
// message must tell which one failed.
uint8_t open_disk(const std::string& path, std::string& why)
{
    std::string reason;
    uint8_t drive = tool_open_disk(path, tool_read, 0, reason);
    if (!drive) why = tool_printable(path) + ": " + reason;
    return drive;
}

std::string counts(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the verification's documents say: what was checked, against what,
// how, and what was found. The other disk's unreadable sectors count with
// the verified disk's: neither could be compared.
ToolOutcome verify_outcome(const VerifyOptions& o, const VerifyPlan& plan, const VerifyResult& r, bool sizes_differ)
{
    ToolOutcome out;
    // plan.size is already cut to the common part when two disks differ in size, so a full check
    // plans only the sectors both have.
    uint64_t planned = plan.sample ? plan.sample_count : plan.size.sectors;
    out.checked = plan.sample ? "a sample of " + std::to_string(plan.sample_count) + " of " +
                                    std::to_string(plan.size.sectors) + " sectors, one in each of equal strips"
                              : "every sector, " + std::to_string(plan.size.sectors) + " in all";
    out.sample = plan.sample;
    out.seed = plan.seed;
    if (o.expect == expect_same_as)
        out.against = "the disk " + tool_printable(o.other) + ", sector by sector" +
                      (sizes_differ ? " (of another size: the common part)" : "");
    else
        out.against = "the pattern " + tool_printable(o.expect_word) + " in every sector";
    out.how = "read by velqor-verify in spans, each sector compared whole; a sector whose span could not be read "
              "was read again alone";
    out.sectors_checked = r.checked;
    out.sectors_planned = planned;
    out.stopped = r.stop_signal != 0;
    out.sizes_differ = sizes_differ;
    // plan.other is a drive only for --same-as, so it must not be asked about otherwise.
    out.tail_bytes = disk_tail_bytes(plan.drive) + (o.expect == expect_same_as ? disk_tail_bytes(plan.other) : 0);
    out.differ = r.differ;
    std::vector<SectorRange> both = r.unreadable.ranges;
    both.insert(both.end(), r.other_unreadable.ranges.begin(), r.other_unreadable.ranges.end());
    // Sorted by first sector so that one pass can merge the two lists and count a sector
    // unreadable on both disks once.
    std::sort(both.begin(), both.end(), [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
    for (const SectorRange& u : both) {
        // Each range starts after the last sector already added. With 10-20, 15-25 and 18-19, the
        // first goes in whole, the second is cut to 21-25, and the third would start at 26, past
        // its end, and is skipped: 16 sectors in all.
        uint64_t first = out.unreadable.ranges.empty() ? u.first
                                                       : std::max(u.first, out.unreadable.ranges.back().last + 1);
        if (first <= u.last) add_sectors(out.unreadable, first, u.last + 1 - first);
    }
    return out;
}

// The line naming an image's bytes past its last whole sector, which no
// sector read reaches; empty for a disk of whole sectors.
std::string tail_line(uint8_t drive, const std::string& path)
{
    uint64_t tail = disk_tail_bytes(drive);
    if (tail == 0) return "";
    return "the last " + std::to_string(tail) + (tail == 1 ? " byte of " : " bytes of ") + tool_printable(path) +
           " lie past its last whole sector: not read\n";
}

int run(const VerifyOptions& o)
{
    std::string why;
    uint8_t drive = open_disk(o.disk, why);
    if (!drive) return tool_refuse(why);
    VerifyPlan plan{};
    plan.drive = drive;
    plan.size = disk_size(drive);
    if (plan.size.sectors == 0) return tool_refuse(tool_printable(o.disk) + ": the disk tells no size");
    plan.expect = o.expect;
    plan.byte = o.byte;
    plan.text = o.text;

    std::string lines;
    if (o.expect == expect_same_as) {
        plan.other = open_disk(o.other, why);
        if (!plan.other) return tool_refuse(why);
        DiskSize other = disk_size(plan.other);
        // Sectors are compared number by number, and with unequal sector sizes the same number
        // would mean different places on the two disks.
        if (other.sector_bytes != plan.size.sector_bytes)
            return tool_refuse("the sectors of " + tool_printable(o.disk) + " and " + tool_printable(o.other) +
                          " differ in size (" + std::to_string(plan.size.sector_bytes) + " and " +
                          std::to_string(other.sector_bytes) + " bytes)");
        if (other.sectors != plan.size.sectors)
            lines += "sizes differ: " + tool_printable(o.disk) + " has " + std::to_string(plan.size.sectors) +
                     " sectors, " + tool_printable(o.other) + " " + std::to_string(other.sectors) + "; the first " +
                     std::to_string(std::min(other.sectors, plan.size.sectors)) + " are compared\n";
        // From here on the size is the common part: with 1000 and 800 sectors, the sample, the
        // planned count and the finish all go by 800.
        plan.size.sectors = std::min(other.sectors, plan.size.sectors);
    }
    // Holds only while the size notice is the one thing that can be in `lines`; text added above
    // this point would make equal disks count as different.
    bool sizes_differ = !lines.empty();
    if (o.sample) {
        uint64_t total = plan.size.sectors;
        uint64_t count = sample_count(o, total);
        // A percent above 0 is rounded up, so this is reached only when there are no sectors in
        // common, as when the other disk has none.
        if (count == 0) return tool_refuse("--sample checks no sector");
        if (count > total)
            return tool_refuse("--sample " + std::to_string(count) + " is more than the " + std::to_string(total) +
                          " sectors to check");
        // seed_given decides, not the value, so --seed 0 is honoured. A seed made from the clocks
        // is printed before the check starts, so even a stopped run can be repeated with it.
        uint64_t seed = o.seed_given ? o.seed : uint64_t(calendar_seconds()) * 1000003u ^ tool_clock_ms();
        plan.sample = true;
        plan.sample_count = count;
        plan.seed = seed;
        tool_out("sample: " + std::to_string(count) + " of " + std::to_string(total) + " sectors, spread, seed " +
                 std::to_string(seed) + "\n");
    }

    uint64_t began = tool_clock_ms();
    session.started_at = local_time_now();
    VerifyResult r = run_verify(plan);
    session.ended_at = local_time_now();
    // A negative stop_signal means that no check ran. It must be caught before verify_outcome,
    // which takes any value other than 0 as a stop.
    if (r.stop_signal < 0) return tool_refuse("no memory for the read buffers");
    ToolOutcome outcome = verify_outcome(o, plan, r, sizes_differ);
    if (o.report) {
        // Where the check stood: the disk's end once every planned sector
        // was read, else the sector it was to read next.
        uint64_t planned = plan.sample ? plan.sample_count : plan.size.sectors;
        // Sectors are counted from 0, so the number checked is also the next one due: a full check
        // stopped after 5000 finishes at 5000. In a sample stopped after 40, it is the place of
        // the sample's entry 40. The first test keeps that index inside the sample.
        uint64_t finish = r.checked >= planned ? plan.size.sectors
                          : plan.sample        ? sample_sector(plan.size.sectors, plan.sample_count, plan.seed, r.checked)
                                               : r.checked;
        std::string path;
        ToolReportResult saved = write_tool_report("verify", drive, 0, finish, int64_t((tool_clock_ms() - began) / 1000),
                                                   tool_program_path(), outcome, path);
        // The outcome of saving is told to the operator but does not enter the status returned
        // below, which speaks of the disk alone.
        tell_tool_report(saved, path);
    }
    if (r.differ.count) lines += "differing sectors: " + ranges_text(r.differ) + "\n";
    if (r.unreadable.count)
        lines += "unreadable sectors of " + tool_printable(o.disk) + ": " + ranges_text(r.unreadable) + "\n";
    if (r.other_unreadable.count)
        lines += "unreadable sectors of " + tool_printable(o.other) + ": " + ranges_text(r.other_unreadable) + "\n";
    lines += tail_line(drive, o.disk);
    if (o.expect == expect_same_as) lines += tail_line(plan.other, o.other);
    uint64_t unreadable = r.unreadable.count + r.other_unreadable.count;
    VerdictText verdict = tool_verdict(outcome);
    lines += "verdict: " + verdict_line_word(verdict) + "; " + tool_printable(o.expect_word) + "; " +
             std::to_string(r.checked) + " of " + std::to_string(plan.sample ? plan.sample_count : plan.size.sectors) +
             " sectors checked" + (plan.sample ? " (sample)" : "") + ", " +
             counts(r.differ.count, "differs", "differ") + ", " + std::to_string(unreadable) + " unreadable\n";
    tool_out(lines);
    // A stop goes before the verdict: signal 2 gives 130 even when differing sectors were found,
    // and the lines printed above still show them.
    if (r.stop_signal) {
        tool_say("stopped by signal " + std::to_string(r.stop_signal));
        return exit_signal_base + r.stop_signal;
    }
    // Any other verdict gives the failure status, an incomplete check included, even when no
    // sector differed.
    return verdict.verdict == verdict_erased ? exit_done : exit_sectors_failed;
}

}

int verify_main(int argc, char** argv)
{
    VerifyOptions o = read_verify_options(argc, argv);
    // new_key and evidence are not among the answers shared with the other programs; tool_answer
    // has to return nothing for them, as for run, so that they reach the branches below.
    if (std::optional<int> answered = tool_answer(ProgramAsk(o.ask), verify_help_text(), o.error)) return *answered;
    // A failed start returns without tool_end; once it has succeeded, each command hands its
    // status back through tool_end.
    if (int status = tool_begin(argc, argv)) return status;
    if (o.ask == VerifyOptions::new_key) return tool_end(new_key_main(o));
    if (o.ask == VerifyOptions::evidence) return tool_end(evidence_main(o));
    return tool_end(run(o));
}
