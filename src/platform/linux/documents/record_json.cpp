// The record's fields laid out as JSON by nlohmann's library, in an order
// a person reading the file can follow: who and where, what disk, what was
// done, what came of it, and the files that go with it.
#include "platform/linux/documents/record_json.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Empty texts are written as null: "not known", rather than a value.
Json text(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

Json ranges(const std::vector<RecordRange>& list)
{
    Json out = Json::array();
    for (const RecordRange& r : list) out.push_back({{"first", r.first}, {"last", r.last}});
    return out;
}

Json disk(const SessionRecord& r)
{
    return {{"bios_drive", r.bios_drive},
            {"path", text(r.disk_path)},
            {"identified_by", r.identified_by},
            {"model", text(r.model)},
            {"serial", text(r.serial)},
            {"firmware", text(r.firmware)},
            {"sectors", r.sectors},
            {"sector_size", r.sector_size},
            {"bytes", r.bytes},
            {"tail_bytes", r.tail_bytes}};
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

// A verification or a copy: what was checked against what, and what was found.
std::string check_json(const SessionRecord& r)
{
    Json j;
    j["id"] = r.id;
    j["kind"] = r.kind;
    j["program"] = {{"name", r.program}, {"version", r.version}, {"port_version", r.port_version}};
    j["host"] = host(r);
    j["audit"] = audit(r);
    if (r.kind == "mirror") {
        j["source"] = {{"bios_drive", r.source_bios_drive},
                       {"path", text(r.source_path)},
                       {"model", text(r.source_model)},
                       {"serial", text(r.source_serial)},
                       {"sectors", r.source_sectors},
                       {"tail_bytes", r.source_tail_bytes}};
        j["target"] = disk(r);
    } else {
        j["disk"] = disk(r);
    }
    j["check"] = {{"checked", r.checked},
                  {"against", r.against},
                  {"how", r.how},
                  {"sample", r.sample},
                  {"seed", r.sample ? Json(r.seed) : Json(nullptr)},
                  {"sectors_checked", r.sectors_checked},
                  {"sectors_planned", r.sectors_planned}};
    j["start"] = text(r.start);
    j["end"] = text(r.end);
    j["elapsed_seconds"] = r.elapsed_seconds;
    j["verdict"] = r.verdict;
    j["verdict_detail"] = r.verdict_detail;
    j["sectors"] = {{"differing", ranges(r.differing)}, {"unreadable", ranges(r.unreadable)}};
    if (r.kind == "mirror") j["sectors"]["write_failed"] = ranges(r.write_failures);
    if (!r.nist_revision.empty()) j["nist_sp_800_88"] = {{"revision", r.nist_revision}, {"purpose", r.nist_category}};
    j["report"] = {{"file", r.report_file}, {"sha256", r.report_sha256}};
    j["certificate"] = {{"file", r.certificate_file}};
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}

std::string record_json(const SessionRecord& r)
{
    if (!r.kind.empty()) return check_json(r);
    Json j;
    j["id"] = r.id;
    j["program"] = {{"name", r.program}, {"version", r.version}, {"port_version", r.port_version}};
    j["host"] = host(r);
    j["audit"] = audit(r);
    j["disk"] = disk(r);
    j["method"] = {{"name", r.method},
                   {"standard", r.standard},
                   {"technique", r.technique},
                   {"patterns", r.patterns},
                   {"passes_planned", r.passes_planned},
                   {"passes_done", r.passes_done}};
    j["switches"] = r.switches;
    j["verification"] = {{"kind", r.verification},
                         {"text", r.verification_text},
                         {"sectors_differed", r.sectors_differed}};
    j["coverage"] = {{"first_lba", r.first_lba}, {"last_lba", r.last_lba}, {"sectors_written", r.sectors_written}};
    j["start"] = text(r.start);
    j["end"] = text(r.end);
    j["elapsed_seconds"] = r.elapsed_seconds;
    j["bytes_written"] = r.bytes_written;
    // Passes of under a second have no measured rate.
    j["average_mb_per_s"] = r.average_mb_per_s < 0 ? Json(nullptr) : Json(r.average_mb_per_s);
    j["verdict"] = r.verdict;
    j["verdict_detail"] = r.verdict_detail;
    j["result"] = r.result;
    j["failed_sectors"] = {{"distinct", r.failed_sectors},
                           {"failures_counted", r.failures_counted},
                           {"write", ranges(r.write_failures)},
                           {"verify", ranges(r.verify_failures)}};
    j["hidden_area"] = {{"state", r.hidden_area},
                        {"text", r.hidden_area_text},
                        {"sectors", r.hidden_sectors},
                        {"kinds", text(r.hidden_kinds)}};
    j["nist_sp_800_88"] = {{"revision", r.nist_revision}, {"category", r.nist_category}};
    j["report"] = {{"file", r.report_file}, {"sha256", r.report_sha256}};
    j["certificate"] = {{"file", r.certificate_file}};
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
