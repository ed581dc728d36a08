/*
 * Saves a wipe's certificate, report and record as one set under a shared name.
 * name_session_documents finds a free stem and fills in the names, id and hash; the certificate
 * and record are then built from them, and place_session_documents writes the set and registers
 * it. Naming has to come first because the documents carry those names in their contents.
 */
#include "report/session_documents.h"

#include <cstdio>

#include "platform/documents.h"
#include "platform/register_send.h"
#include "report/certificate.h"
#include "report/evidence.h"
#include "report/report_text.h"
#include "report/session_record.h"

namespace {

constexpr size_t serial_limit = 32;

std::string base_name(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}

std::string file_name_serial(const std::string& serial)
{
    size_t first = serial.find_first_not_of(' ');
    size_t last = serial.find_last_not_of(' ');
    std::string kept;
    // A serial number of blanks only, or an empty one, ends here, before first and last are used
    // as positions.
    if (first == std::string::npos) return kept;
    for (char c : serial.substr(first, last - first + 1)) {
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
        // Unsafe characters are dropped, not replaced, and do not count towards the limit: " AB
        // 12/C " becomes "AB12C".
        if (safe && kept.size() < serial_limit) kept += c;
    }
    return kept;
}

std::string session_file_stem(const LocalTime& t, uint16_t bios_drive, const std::string& serial, const char* word)
{
    char stem[48];
    std::snprintf(stem, sizeof stem, "%s-%04u%02u%02u-%02u%02u%02u-%02Xh", word, unsigned(t.at.year),
                  unsigned(t.at.month), unsigned(t.at.day), unsigned(t.at.hour), unsigned(t.at.minute),
                  unsigned(t.at.second), unsigned(bios_drive & 0xFF));
    std::string safe = file_name_serial(serial);
    return safe.empty() ? std::string(stem) : std::string(stem) + "-" + safe;
}

bool name_session_documents(const char* word, const SessionFacts& f, const DiskFacts& disk,
                            const std::string& report_text, std::string& stem, DocumentNames& names)
{
    if (session.program_path.empty()) return false;
    std::string wanted = session_file_stem(f.made_at, disk.bios_drive, identity_value(disk.identity.serial), word);
    // The stem carries the program's directory, while the names below are cut to their last part,
    // so the documents refer to each other without a path.
    stem = free_documents_stem(report_path(session.program_path, wanted.c_str()));
    if (stem.empty()) return false;

    names.id = new_document_id();
    names.certificate_file = base_name(stem) + certificate_extension;
    names.report_file = base_name(stem) + report_extension;
    names.record_file = base_name(stem) + record_extension;
    names.signature_file = base_name(stem) + signature_extension;
    // The hash covers report_text as passed, so the same bytes must be written later; a change in
    // between would break the match.
    names.report_sha256 = sha256_hex(report_text);
    return !names.id.empty() && !names.report_sha256.empty();
}

bool place_session_documents(const SessionDocuments& d, bool& taken)
{
    if (!write_session_documents(d, &taken)) return false;
    // Reached only after the whole set is written, so the register is never handed a stem whose
    // files failed.
    register_set_saved(d.stem);
    return true;
}

bool save_session_documents(const SessionFacts& f, const std::string& report_text)
{
    for (int attempt = 0; attempt < document_name_tries; ++attempt) {
        std::string stem;
        DocumentNames names;
        // Naming is repeated on every attempt, and the certificate and record are rebuilt with it,
        // since both hold the old names and id.
        if (!name_session_documents("WIPE", f, f.destination, report_text, stem, names)) return false;
        SessionDocuments d{stem, session_certificate(f, names), report_text, session_record(f, names)};
        bool taken = false;
        if (place_session_documents(d, taken)) return true;
        // Only a taken name is worth another try; other write failures end the save at once.
        if (!taken) return false;
    }
    return false;
}
