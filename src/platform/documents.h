// What a saved wipe leaves beside the program: its certificate, its report
// and its record, three files under one name, all written or none.
#pragma once
#include <string>

#include "platform/certificate.h"
#include "platform/session_record.h"

constexpr const char certificate_extension[] = ".pdf";
constexpr const char report_extension[] = ".RPT";
constexpr const char record_extension[] = ".json";
constexpr const char signature_extension[] = ".sig";

struct SessionDocuments {
    std::string stem;               // the path without its extension
    Certificate certificate;        // stem.pdf
    std::string report;             // stem.RPT, byte for byte
    SessionRecord record;           // stem.json
};

// The first of `stem`, `stem`-2, `stem`-3, ... up to -999 under which none
// of the set's files (its .sig too) exists; empty when none is free.
std::string free_documents_stem(const std::string& stem);

// Writes the three files whole under temporary names in their directory,
// then puts each in place without replacing any file. When the certificate
// has a `footer_signed` and the workshop's key signs the set, its .sig is a
// fourth, placed with them, and the page carries that footer; when signing
// fails the page is made again with its plain footer, and no .sig is left. False when any could
// not be written or placed: none of the three is left then, and
// `name_taken`, when given, says whether another program took the name
// first, so that the caller may name the set again.
bool write_session_documents(const SessionDocuments& d, bool* name_taken = nullptr);

// The SHA-256 of `bytes`, as 64 lowercase hexadecimal digits.
std::string sha256_hex(const std::string& bytes);
// A new random id for a certificate: a UUID, lowercase.
std::string new_document_id();

// The workshop key's fingerprint when the sets are signed ("1a2b:3c4d:..."),
// empty when they are not: no signing_key in VELQOR.CFG, or a key refused at
// the start.
std::string signing_fingerprint();
