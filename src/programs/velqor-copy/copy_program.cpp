/*
 * Copies one disk or image onto another from the command line and turns the outcome into an exit
 * status. copy_main answers help, version and bad options, then run opens both disks, checks that
 * they fit, settles the map and asks before it copies and compares. The CopyMap carries the state
 * through this: take_map fills it for a resumed copy, run fills it for a fresh one, the passes
 * update it, and tell_result and verdict_word read it at the end.
 */
#include "programs/velqor-copy/copy_program.h"

#include "programs/velqor-copy/copy_confirm.h"
#include "copy/copy_map.h"
#include "programs/velqor-copy/copy_options.h"
#include "copy/copy_pass.h"
#include "copy/copy_samples.h"
#include "family/tool_frame.h"
#include "platform/disk_tail.h"
#include "platform/exit_status.h"
#include "platform/host.h"
#include "platform/loop_overlap.h"
#include "platform/tool.h"
#include "report/tool_report.h"
#include "session/session.h"

namespace {


std::string named(const std::string& path) { return tool_printable(path); }

// What in the disks' facts differs from what the map recorded; empty when
// nothing does. A source file's modification time counts, the target's
// not: every write of the copy changes it.
std::string changed(const ToolDiskIdentity& then, const ToolDiskIdentity& now, bool source)
{
    if (then.file != now.file || then.device != now.device || then.inode != now.inode)
        return "another device or inode than the map's";
    if (then.bytes != now.bytes)
        return std::to_string(now.bytes) + " bytes, the map's " + std::to_string(then.bytes);
    // The time counts only where the recorded source was a file. Testing `then` is enough, because
    // the first check already made sure that both sides agree on it.
    if (source && then.file && then.modified_ns != now.modified_ns) return "modified since the map was written";
    return {};
}

// Whether the map at `path` may be written for this copy: nothing is
// there, or a regular file that is a map of this copy. With --resume, the
// map read from it, which must be of these very disks. False with `why`.
bool take_map(const std::string& path, const CopyOptions& o, uint8_t source, uint8_t target, const DiskSize& size,
              CopyMap& map, std::string& why)
{
    // The path is looked at before it is opened, so that one leading to either disk, or to
    // something other than a regular file, is refused without being read.
    ToolPath at = tool_path_at(path);
    std::string name = "the map " + named(path);
    if (at.disk != 0) {
        why = name + " is the " + (at.disk == source ? "source" : "target") + " of the copy: nothing written";
        return false;
    }
    if (at.kind == ToolPath::other) {
        why = name + " is " + at.what + ", not a map: nothing written";
        return false;
    }
    if (at.kind == ToolPath::none) {
        if (!o.resume) return true;
        why = "--resume: no map " + named(path) + " to go on from";
        return false;
    }
    std::string text, error;
    if (!tool_read_file(path, map_size_limit(size.sectors), text, error)) {
        why = name + " cannot be read: " + error + ": nothing written";
        return false;
    }
    if (!o.resume) {
        // Without --resume the old text serves only to show that the file may be replaced; `map`
        // stays as it was, for run to fill.
        if (map_names_copy(text, o.source, o.target)) return true;
        why = named(path) + " is not a map of this copy and is left as it is: name another with --map";
        return false;
    }
    if (!parse_map(text, map)) {
        why = "--resume: " + named(path) + " is not a map of velqor-copy";
        return false;
    }
    // Names are compared as text, so a disk given by another path, such as a link to it, is
    // refused here even though it is the same disk.
    if (map.source != o.source || map.target != o.target || map.sectors != size.sectors ||
        map.sector_bytes != size.sector_bytes) {
        why = "--resume: the map " + named(path) + " is of another copy (" + named(map.source) + " onto " +
              named(map.target) + ", " + std::to_string(map.sectors) + " sectors)";
        return false;
    }
    if (!map.identified) {
        why = "--resume: the map " + named(path) +
              " does not say what identifies the two disks (a map of an older velqor-copy): copy again without --resume";
        return false;
    }
    ToolDiskIdentity now;
    for (bool of_source : {true, false}) {
        std::string what = tool_disk_identity(of_source ? source : target, now)
                               ? changed(of_source ? map.source_disk : map.target_disk, now, of_source)
                               : std::string("cannot be looked at");
        if (what.empty()) continue;
        why = "--resume: the " + std::string(of_source ? "source " + named(o.source) : "target " + named(o.target)) +
              " is not the disk the map " + named(path) + " was written for: " + what;
        return false;
    }
    if (!samples_hold(source, target, size.sector_bytes, map, error)) {
        why = "--resume: the disks are not those the map " + named(path) + " was written for: " + error;
        return false;
    }
    // A comparison of an earlier run tells nothing of the disks now.
    map.verified = false;
    // With no earlier comparison carried over, tell_result says "not verified" unless run_compare
    // finishes in this run.
    map.differ = SectorRanges{};
    return true;
}

// The verdict the documents give, in the words of the last line.
std::string verdict_word(const CopyOptions& o, const CopyMap& map, uint64_t tail)
{
    // The tail is not part of the map and has to be added before the verdict is taken. tell_result
    // and run both come here with the same values, so the printed word and the exit status agree.
    ToolOutcome outcome = mirror_outcome(map, o.verify);
    outcome.tail_bytes = tail;
    return verdict_line_word(tool_verdict(outcome));
}

void tell_result(const CopyOptions& o, const CopyMap& map, uint64_t tail)
{
    std::string lines;
    if (tail)
        lines += "the last " + std::to_string(tail) + (tail == 1 ? " byte of " : " bytes of ") + named(o.source) +
                 " lie past its last whole sector: not copied\n";
    if (map.unreadable.count)
        lines += "unreadable sectors of " + named(o.source) + " (written as zeros): " + ranges_text(map.unreadable) + "\n";
    if (map.write_errors.count)
        lines += "sectors of " + named(o.target) + " that could not be written: " + ranges_text(map.write_errors) + "\n";
    if (map.differ.count) lines += "differing sectors after the copy: " + ranges_text(map.differ) + "\n";
    // A count of differing sectors only from a comparison that ran to its end.
    lines += "verdict: " + verdict_word(o, map, tail) + "; " + std::to_string(map.copied) + " of " +
             std::to_string(map.sectors) + " sectors copied, " + std::to_string(map.unreadable.count) +
             " unreadable, " + std::to_string(map.write_errors.count) + " not written, " +
             (map.verified ? std::to_string(map.differ.count) + " differ" : std::string("not verified")) + "\n";
    tool_out(lines);
}

// The order of steps matters. The source comes first because its size gives the size asked for a
// new target; both disks are open before the map is judged, because take_map compares it with
// them; the question comes after the checks on disks and map, and before the map is saved.
int run(const CopyOptions& o)
{
    std::string why;
    uint8_t source = tool_open_disk(o.source, tool_read, 0, why);
    if (!source) return tool_refuse(named(o.source) + ": " + why);
    DiskSize size = disk_size(source);
    if (size.sectors == 0) return tool_refuse(named(o.source) + ": the disk tells no size");
    const uint64_t tail = disk_tail_bytes(source);
    // A copy goes on only onto the target it began on: none is made for it.
    uint8_t target = tool_open_disk(o.target, tool_write, o.resume ? 0 : size.sectors * size.sector_bytes, why);
    if (!target) return tool_refuse(named(o.target) + ": " + why);
    if (std::string overlap = tool_disk_overlap(target, source); !overlap.empty())
        return tool_refuse(named(o.target) + ": " + overlap);
    if (std::string overlap = disk_loop_overlap(target, source); !overlap.empty())
        return tool_refuse(named(o.target) + ": " + overlap);
    DiskSize target_size = disk_size(target);
    if (target_size.sector_bytes != size.sector_bytes)
        return tool_refuse(named(o.target) + ": its sectors are " + std::to_string(target_size.sector_bytes) +
                      " bytes, the source's " + std::to_string(size.sector_bytes));
    if (target_size.sectors < size.sectors)
        return tool_refuse(named(o.target) + ": smaller than the source (" + std::to_string(target_size.sectors) + " of " +
                      std::to_string(size.sectors) + " sectors)");

    std::string map_path = o.map.empty() ? default_map_path(tool_program_path(), o.target) : o.map;
    CopyMap map;
    if (!take_map(map_path, o, source, target, size, map, why)) return tool_refuse(why);
    if (!o.resume) {
        map.source = o.source;
        map.target = o.target;
        map.sectors = size.sectors;
        map.sector_bytes = size.sector_bytes;
        // A fresh copy records both identities before its first write, since take_map refuses a
        // later --resume when the map lacks them.
        map.identified = tool_disk_identity(source, map.source_disk) && tool_disk_identity(target, map.target_disk);
        if (!map.identified) return tool_refuse(named(o.source) + " or " + named(o.target) + " cannot be looked at");
        // Every write of the copy changes it.
        map.target_disk.modified_ns = 0;
    }

    bool created = tool_disk_created(target);
    // --yes skips the question but still announces a newly created target. Without it a terminal
    // is required, so a script that left out --yes is refused instead of waiting for an answer.
    if (!o.yes) {
        if (!tool_input_is_terminal())
            return tool_refuse("standard input is not a terminal: nothing written; give --yes to copy without the question");
        if (!confirm_target(target, o.target, o.source, target_size, created))
            return tool_refuse("not confirmed: nothing written");
    } else if (created) {
        tool_say(created_text(o.target, target_size));
    }
    // A source of 2048 sectors onto a target of 2100 leaves the last 52 untouched.
    if (target_size.sectors > size.sectors)
        tool_say(named(o.target) + " is larger: its last " +
                 std::to_string(target_size.sectors - size.sectors) + " sectors are left as they are");
    // Saved before any sector is copied, so that a run cut short has a map to resume from, and a
    // map path that cannot be written ends the run before the copy.
    if (!save_map(map_path, map)) return tool_refuse("the map " + named(map_path) + " cannot be written");

    CopyDisks disks{source, target, size, map_path};
    uint64_t began = tool_clock_ms();
    session.started_at = local_time_now();
    tool_keep_created();
    // Zero means the pass ran through, a positive value is the signal that stopped it, and a
    // negative one means no buffers. A resumed map that already counts all sectors as copied goes
    // straight to the comparison.
    int stopped = map.copied < map.sectors ? run_copy(disks, map) : 0;
    if (stopped == 0 && o.verify && map.copied == map.sectors) stopped = run_compare(disks, map);
    session.ended_at = local_time_now();
    if (stopped < 0) return tool_refuse("no memory for the copy's buffers");
    if (o.report) {
        ToolOutcome outcome = mirror_outcome(map, o.verify);
        outcome.tail_bytes = tail;
        std::string path;
        // Whole seconds, cut off: 1999 ms is reported as 1. The time spans both passes.
        ToolReportResult saved = write_tool_report("mirror", source, target, map.copied,
                                                   int64_t((tool_clock_ms() - began) / 1000), tool_program_path(),
                                                   outcome, path);
        tell_tool_report(saved, path);
    }
    // A failed flush outranks both the signal and the verdict: the run ends as failed even when
    // all sectors compared equal.
    if (!tool_flush_disks()) {
        tell_result(o, map, tail);
        tool_say(named(o.target) + ": the data may not have reached the disk: a flush failed");
        return exit_sectors_failed;
    }
    tell_result(o, map, tail);
    if (stopped) {
        tool_say("stopped by signal " + std::to_string(stopped) + " at sector " + std::to_string(map.copied) +
                 "; go on with --resume (map " + named(map_path) + ")");
        // An interrupt, signal 2, gives 130.
        return exit_signal_base + stopped;
    }
    return verdict_word(o, map, tail) == "exact" ? exit_done : exit_sectors_failed;
}

}

int copy_main(int argc, char** argv)
{
    CopyOptions o = read_copy_options(argc, argv);
    // The cast relies on the static_assert in copy_options.h that ties the two enumerations
    // together. An empty answer means the copy is to run; otherwise the program ends here, before
    // tool_begin.
    if (std::optional<int> answered = tool_answer(ProgramAsk(o.ask), copy_help_text(), o.error)) return *answered;
    if (int status = tool_begin(argc, argv)) return status;
    return tool_end(run(o));
}
