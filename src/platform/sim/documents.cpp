// The documents of the simulated PC: kept by path for the tests to read,
// named as the Linux machine names them.
#include "platform/documents.h"

#include <cstdio>
#include <functional>

#include "platform/sim/sim.h"

namespace {

bool taken(const std::string& stem)
{
    for (const char* extension : {certificate_extension, report_extension, record_extension})
        if (sim.files.count(stem + extension)) return true;
    return sim.certificates.count(stem + certificate_extension) || sim.reports.count(stem + report_extension) ||
           sim.records.count(stem + record_extension);
}

std::string directory_of(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}

std::string free_documents_stem(const std::string& stem)
{
    for (int n = 1; n <= 999; ++n) {
        std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (!taken(name)) return name;
    }
    return {};
}

bool write_session_documents(const SessionDocuments& d, bool* name_taken)
{
    if (name_taken) *name_taken = taken(d.stem);
    if (sim.documents_fail || sim.unwritable_dirs.count(directory_of(d.stem)) || taken(d.stem)) return false;
    sim.certificates[d.stem + certificate_extension] = d.certificate;
    sim.last_certificate = d.certificate;
    sim.reports[d.stem + report_extension] = d.report;
    // The simulated PC renders no PDF: the stand-in hash is of what it would print.
    SessionRecord record = d.record;
    record.certificate_sha256 = sha256_hex(d.certificate.id + d.certificate.verdict + d.certificate.verdict_detail);
    sim.records[d.stem + record_extension] = record;
    sim.last_record = record;
    return true;
}

// Not SHA-256: a stand-in as long, that differs with the bytes.
std::string sha256_hex(const std::string& bytes)
{
    size_t h = std::hash<std::string>{}(bytes);
    char text[17];
    std::snprintf(text, sizeof text, "%016zx", h);
    return std::string(text) + text + text + text;
}

std::string new_document_id()
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++sim.documents_made);
    return text;
}

std::string signing_fingerprint() { return sim.signing_fingerprint; }
