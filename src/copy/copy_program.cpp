/*
 * Runs a whole copy from the command line: the options are parsed, the platform is opened, and
 * `run` does the work before it is closed again. Inside `run` the refusals come first, from
 * opening both disks to saving the map; only then do the copy and the comparison start. One
 * CopyMap goes through all of it: it is filled fresh or from a resumed file, updated by both
 * passes, and then read for the report, the verdict and the exit status.
 */
#include "copy/copy_program.h"

#include "copy/copy_confirm.h"
#include "copy/copy_map.h"
#include "copy/copy_options.h"
#include "copy/copy_pass.h"
#include "platform/exit_status.h"
#include "platform/host.h"
#include "platform/tool.h"
#include "platform/version.h"
#include "report/tool_report.h"
#include "session/session.h"

namespace {


// Returns the exit status as well as printing, so that a check can end its function with `return
// refuse(...)`.
int refuse(const std::string& why)
{
    tool_err("velqor-copy: " + why + "\n");
    return exit_refused;
}

std::string named(const std::string& path) { return tool_printable(path); }

// The map to go on from; false with `why` when there is none that fits.
bool resume_map(const std::string& path, const CopyOptions& o, const DiskSize& size, CopyMap& map, std::string& why)
{
    // On failure `map` may already be filled with another copy's facts; the caller must give up
    // and not go on with it.
    std::string text;
    if (!tool_read_file(path, text)) {
        why = "--resume: no map " + named(path) + " to go on from";
        return false;
    }
    if (!parse_map(text, map)) {
        why = "--resume: " + named(path) + " is not a map of velqor-copy";
        return false;
    }
    // The names are compared as text, not as the disks they lead to: a map made for `disk.img`
    // does not fit `./disk.img`. The size must match too, since the map counts in sectors of the
    // source.
    if (map.source != o.source || map.target != o.target || map.sectors != size.sectors ||
        map.sector_bytes != size.sector_bytes) {
        why = "--resume: the map " + named(path) + " is of another copy (" + named(map.source) + " onto " +
              named(map.target) + ", " + std::to_string(map.sectors) + " sectors)";
        return false;
    }
    return true;
}

// The result goes to standard output, apart from the warnings on standard error. Range lists
// appear only where there is something to list; the verdict line is always printed.
void tell_result(const CopyOptions& o, const CopyMap& map)
{
    std::string lines;
    if (map.unreadable.count)
        lines += "unreadable sectors of " + named(o.source) + " (written as zeros): " + ranges_text(map.unreadable) + "\n";
    if (map.write_errors.count)
        lines += "sectors of " + named(o.target) + " that could not be written: " + ranges_text(map.write_errors) + "\n";
    if (map.differ.count) lines += "differing sectors after the copy: " + ranges_text(map.differ) + "\n";
    bool exact = map.unreadable.count == 0 && map.write_errors.count == 0 && map.differ.count == 0;
    // Without a finished comparison the count of differing sectors means nothing, so `not
    // verified` stands in its place.
    lines += std::string("verdict: ") + (exact ? "exact" : "incomplete") + "; " + std::to_string(map.copied) + " of " +
             std::to_string(map.sectors) + " sectors copied, " + std::to_string(map.unreadable.count) +
             " unreadable, " + std::to_string(map.write_errors.count) + " not written, " +
             (map.verified ? std::to_string(map.differ.count) + " differ" : std::string("not verified")) + "\n";
    tool_out(lines);
}

int run(const CopyOptions& o)
{
    std::string why;
    // The source has to be opened before the target, because its size is what the target is opened
    // with. A drive number of 0 means failure, with the reason in `why`.
    uint8_t source = tool_open_disk(o.source, tool_read, 0, why);
    if (!source) return refuse(named(o.source) + ": " + why);
    DiskSize size = disk_size(source);
    if (size.sectors == 0) return refuse(named(o.source) + ": the disk tells no size");
    uint8_t target = tool_open_disk(o.target, tool_write, size.sectors * size.sector_bytes, why);
    if (!target) return refuse(named(o.target) + ": " + why);
    // An empty answer means no overlap; anything else is the reason to refuse.
    if (std::string overlap = tool_disk_overlap(target, source); !overlap.empty())
        return refuse(named(o.target) + ": " + overlap);
    DiskSize target_size = disk_size(target);
    // Both passes use one sector number, one count and one sector size for the two disks, so
    // unequal sector sizes would put data in the wrong place. It also makes the sector counts
    // below comparable.
    if (target_size.sector_bytes != size.sector_bytes)
        return refuse(named(o.target) + ": its sectors are " + std::to_string(target_size.sector_bytes) +
                      " bytes, the source's " + std::to_string(size.sector_bytes));
    if (target_size.sectors < size.sectors)
        return refuse(named(o.target) + ": smaller than the source (" + std::to_string(target_size.sectors) + " of " +
                      std::to_string(size.sectors) + " sectors)");

    std::string map_path = o.map.empty() ? default_map_path(tool_program_path(), o.target) : o.map;
    CopyMap map;
    if (o.resume) {
        if (!resume_map(map_path, o, size, map, why)) return refuse(why);
    } else {
        // `copied` stays 0 in a fresh map, so run_copy begins at the first sector; a resumed map
        // brings its own starting point.
        map.source = o.source;
        map.target = o.target;
        map.sectors = size.sectors;
        map.sector_bytes = size.sector_bytes;
    }

    // The question comes before the map is saved, so a refusal here leaves an earlier map at that
    // path as it was.
    if (!o.yes) {
        if (!tool_input_is_terminal())
            return refuse("standard input is not a terminal: nothing written; give --yes to copy without the question");
        if (!confirm_target(target, o.target, o.source, target_size)) return refuse("not confirmed: nothing written");
    }
    if (target_size.sectors > size.sectors)
        tool_err("velqor-copy: " + named(o.target) + " is larger: its last " +
                 std::to_string(target_size.sectors - size.sectors) + " sectors are left as they are\n");
    // Saved before the first sector is written: a map path that cannot be written is found out
    // while the target's contents are still whole.
    if (!save_map(map_path, map)) return refuse("the map " + named(map_path) + " cannot be written");

    // `screen` keeps its default of false, so the passes show progress on standard error and stop
    // on signals.
    CopyDisks disks{source, target, size, map_path};
    uint64_t began = tool_clock_ms();
    session.started_at = local_time_now();
    tool_keep_created();
    // A resumed map that is already complete skips the copy and goes straight to the comparison.
    // The comparison runs only when every sector was copied, since it reads the source's whole
    // length on both disks.
    int stopped = map.copied < map.sectors ? run_copy(disks, map) : 0;
    if (stopped == 0 && o.verify && map.copied == map.sectors) stopped = run_compare(disks, map);
    session.ended_at = local_time_now();
    if (stopped < 0) return refuse("no memory for the copy's buffers");
    // A stopped copy gets its report as well, with the outcome taken from the map. A report that
    // fails is only warned about and does not change the exit status.
    if (o.report) {
        std::string path;
        ToolReportResult saved = write_tool_report("mirror", source, target, map.copied,
                                                   int64_t((tool_clock_ms() - began) / 1000), tool_program_path(),
                                                   mirror_outcome(map, o.verify), path);
        if (saved == tool_report_failed)
            tool_err("velqor-copy: the report " + named(path) + " cannot be written\n");
        else if (saved == tool_documents_failed)
            tool_err("velqor-copy: the report " + named(path) + " was written, but not its certificate and record\n");
    }
    // A failed flush decides the exit status ahead of a signal or the verdict, because what was
    // written may not be on the disk.
    if (!tool_flush_disks()) {
        tell_result(o, map);
        tool_err("velqor-copy: " + named(o.target) + ": the data may not have reached the disk: a flush failed\n");
        return exit_sectors_failed;
    }
    tell_result(o, map);
    if (stopped) {
        tool_err("velqor-copy: stopped by signal " + std::to_string(stopped) + " at sector " +
                 std::to_string(map.copied) + "; go on with --resume (map " + named(map_path) + ")\n");
        // With the base of 128 that the help text gives, signal 2 ends as 130.
        return exit_signal_base + stopped;
    }
    bool exact = map.unreadable.count == 0 && map.write_errors.count == 0 && map.differ.count == 0;
    return exact ? exit_done : exit_sectors_failed;
}

}

int copy_main(int argc, char** argv)
{
    CopyOptions o = read_copy_options(argc, argv);
    // Help, version and refused options are answered before tool_open, so they need no tool_close.
    if (o.ask == CopyOptions::help) {
        tool_out(copy_help_text());
        return exit_done;
    }
    if (o.ask == CopyOptions::version) {
        tool_out(version_line("velqor-copy") + "\n");
        return exit_done;
    }
    if (o.ask == CopyOptions::refused) return refuse(o.error);
    std::string error;
    int status = tool_open(argc, argv, error);
    // Any failure to open ends as a refusal, whatever the status was; tool_close is called only
    // after a successful open.
    if (status != 0) return refuse(error);
    status = run(o);
    tool_close();
    return status;
}
