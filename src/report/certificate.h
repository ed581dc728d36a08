// The certificate of destruction a saved wipe report brings with it: one
// page per session that states its verdict and what it rests on.
#pragma once
#include <string>

#include "platform/certificate.h"
#include "session/session_facts.h"

// The names, id and hash that tie a session's three files together.
struct DocumentNames {
    std::string id;                 // the certificate's UUID
    std::string certificate_file, report_file, record_file;    // names without a directory
    std::string report_sha256;
    std::string signature_file;     // the .sig, when the set is signed
};

// The sections every kind of certificate shares: the files and their hash,
// the session's times and machine, the organisation (blank lines to fill in
// where not configured), a disk's identity, and sectors as ranges.
CertificateSection files_section(const DocumentNames& names);
// `program` names the program that made the certificate, beside its version.
CertificateSection session_section(const SessionFacts& f, const char* duration_note, const char* program = "velqor");
CertificateSection organisation_section();
CertificateSection disk_section(const DiskFacts& disk, const char* heading);
CertificateSection ranges_section(const std::vector<SectorRange>& ranges, const char* heading,
                                  const DocumentNames& names);

// The footer, `base` and then whether the set is signed: "not signed", and,
// when the workshop's key is in force, the footer of the signed page beside
// it, naming the key and the .sig that covers the page.
void set_footers(Certificate& c, const std::string& base, const DocumentNames& names);

// The certificate of the session whose facts these are: its wiped disk is
// the destination. One page whatever it holds: values too long for it are
// cut, saying how much was left out.
Certificate session_certificate(const SessionFacts& f, const DocumentNames& names);
