// The record's fields laid out as JSON by nlohmann's library, in an order
// a person reading the file can follow: what record it is, who and where,
// what disk, what was done, what came of it, and the files that go with it.
// schema/velqor.evidence.v1.json describes every field of every kind.
#include "platform/linux/documents/record_json.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char schema_name[] = "velqor.evidence.v1";

// Empty texts are written as null: "not known", rather than a value.
Json text(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

Json ranges(const std::vector<RecordRange>& list)
{
    // Started as an array so that an empty list is written as []; a default Json would come out as
    // null.
    Json out = Json::array();
    for (const RecordRange& r : list) out.push_back({{"first", r.first}, {"last", r.last}});
    return out;
}

// One disk's values, borrowed from the record by reference, so it must not outlive the call it is
// built for. It is filled by position: two texts swapped in a caller's list still compile and end
// up under each other's keys.
struct DiskFields {
    const std::string &bios_drive, &path, &identified_by, &model, &serial, &firmware;
    uint64_t sectors, sector_size, bytes, tail_bytes;
};

// Both disks of a copy go through here, so source and target have the same keys. The texts not
// passed through text() stay strings even when empty.
Json disk(const DiskFields& d)
{
    return {{"bios_drive", d.bios_drive},
            {"path", text(d.path)},
            {"identified_by", d.identified_by},
            {"model", text(d.model)},
            {"serial", text(d.serial)},
            {"firmware", text(d.firmware)},
            {"sectors", d.sectors},
            {"sector_size", d.sector_size},
            {"bytes", d.bytes},
            {"tail_bytes", d.tail_bytes}};
}

Json disk(const SessionRecord& r)
{
    return disk({r.bios_drive, r.disk_path, r.identified_by, r.model, r.serial, r.firmware, r.sectors, r.sector_size,
                 r.bytes, r.tail_bytes});
}

// The same layout from the source_ fields, which only a mirror record writes.
Json source_disk(const SessionRecord& r)
{
    return disk({r.source_bios_drive, r.source_path, r.source_identified_by, r.source_model, r.source_serial,
                 r.source_firmware, r.source_sectors, r.source_sector_size, r.source_bytes, r.source_tail_bytes});
}

Json host(const SessionRecord& r)
{
    return {{"name", text(r.host_name)},
            {"maker", text(r.host_maker)},
            {"model", text(r.host_model)},
            {"serial", text(r.host_serial)}};
}

Json audit(const SessionRecord& r)
{
    return {{"organisation", text(r.organisation)},
            {"location", text(r.location)},
            {"operator", text(r.operator_name)},
            {"customer", text(r.customer)}};
}

Json nist(const SessionRecord& r)
{
    return {{"revision", r.nist_revision},
            {"purpose", r.nist_purpose},
            {"category", text(r.nist_category)},
            {"category_reason", text(r.nist_category_reason)}};
}

Json opening(const SessionRecord& r)
{
    // Starts as null and turns into an object at the first key. The ordered type keeps keys as
    // they are inserted, so the order of these statements is the order in the file.
    Json j;
    j["schema"] = schema_name;
    j["kind"] = r.kind;
    j["id"] = r.id;
    j["program"] = {{"name", r.program}, {"version", r.version}, {"port_version", r.port_version}};
    j["host"] = host(r);
    j["audit"] = audit(r);
    return j;
}

// The certificate's hash is copied, not computed, so the PDF must be made and hashed before the
// record is written; make_parts does it in that order.
void files(Json& j, const SessionRecord& r)
{
    j["report"] = {{"file", r.report_file}, {"sha256", r.report_sha256}};
    j["certificate"] = {{"file", r.certificate_file}, {"sha256", r.certificate_sha256}};
}

// Indents by two and leaves UTF-8 unescaped. With the replace handler a byte that is not valid
// UTF-8 becomes U+FFFD, where the default handler would throw.
std::string dump(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

// A verification or a copy: what was checked against what, and what was found.
std::string check_json(const SessionRecord& r)
{
    Json j = opening(r);
    // A copy has two disks and names both; the record's plain disk fields are then the target's.
    if (r.kind == "mirror") {
        j["source"] = source_disk(r);
        j["target"] = disk(r);
    } else {
        j["disk"] = disk(r);
    }
    // The seed means something only for a sample, so a full check writes null, while a sample with
    // seed 0 still writes 0.
    j["check"] = {{"checked", r.checked},
                  {"against", r.against},
                  {"how", r.how},
                  {"sample", r.sample},
                  {"seed", r.sample ? Json(r.seed) : Json(nullptr)},
                  {"sectors_checked", r.sectors_checked},
                  {"sectors_planned", r.sectors_planned}};
    j["start"] = r.start;
    j["end"] = r.end;
    j["elapsed_seconds"] = r.elapsed_seconds;
    j["verdict"] = r.verdict;
    j["verdict_detail"] = r.verdict_detail;
    j["sectors"] = {{"differing", ranges(r.differing)}, {"unreadable", ranges(r.unreadable)}};
    // Added to the object made just above, so a verification has no such key at all, and a mirror
    // without failures has an empty list.
    if (r.kind == "mirror") j["sectors"]["write_failed"] = ranges(r.write_failures);
    j["nist_sp_800_88"] = nist(r);
    files(j, r);
    return dump(j);
}

}

std::string record_json(const SessionRecord& r)
{
    // These two kinds have their own layout; any other kind gets the one below, with its method
    // and passes.
    if (r.kind == "verification" || r.kind == "mirror") return check_json(r);
    Json j = opening(r);
    j["disk"] = disk(r);
    j["method"] = {{"name", r.method},
                   {"standard", r.standard},
                   {"technique", r.technique},
                   {"patterns", text(r.patterns)},
                   {"passes_planned", r.passes_planned},
                   {"passes_done", r.passes_done}};
    j["switches"] = r.switches;
    j["verification"] = {{"kind", r.verification},
                         {"text", r.verification_text},
                         {"passes_planned", r.read_back_planned},
                         {"passes_done", r.read_back_done},
                         {"sectors_differed", r.sectors_differed}};
    // Pass 0 stands for "did not stop" and is written as null; a stop in pass 2 writes 2.
    j["coverage"] = {{"stopped_in_pass", r.stopped_in_pass ? Json(r.stopped_in_pass) : Json(nullptr)},
                     {"first_lba", r.reached ? Json(r.first_lba) : Json(nullptr)},
                     {"last_lba", r.reached ? Json(r.last_lba) : Json(nullptr)},
                     {"sectors_written", r.sectors_written}};
    j["start"] = r.start;
    j["end"] = r.end;
    j["elapsed_seconds"] = r.elapsed_seconds;
    j["bytes_written"] = r.bytes_written;
    // Passes of under a second have no measured rate.
    j["average_mb_per_s"] = r.average_mb_per_s < 0 ? Json(nullptr) : Json(r.average_mb_per_s);
    j["verdict"] = r.verdict;
    j["verdict_detail"] = r.verdict_detail;
    j["result"] = r.result;
    // The counts come from the record as they are and are not taken from the lengths of the two
    // lists.
    j["failed_sectors"] = {{"distinct", r.failed_sectors},
                           {"failures_counted", r.failures_counted},
                           {"listed", r.failures_listed},
                           {"write", ranges(r.write_failures)},
                           {"verify", ranges(r.verify_failures)}};
    j["hidden_area"] = {{"state", r.hidden_area},
                        {"asked", text(r.hidden_asked)},
                        {"text", r.hidden_area_text},
                        {"sectors", r.hidden_sectors},
                        {"kinds", r.hidden_kinds}};
    j["nist_sp_800_88"] = nist(r);
    files(j, r);
    return dump(j);
}
