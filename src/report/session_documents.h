// A saved wipe's three files beside the program, under one name that no
// earlier session used: WIPE-YYYYMMDD-HHMMSS-81h[-SERIAL].pdf, .RPT, .json.
#pragma once
#include <cstdint>
#include <string>

#include "platform/documents.h"
#include "platform/host.h"
#include "report/certificate.h"
#include "session/session_facts.h"

// The serial number as a piece of a file name: blanks at either end gone,
// only A-Z, a-z, 0-9, '.', '_' and '-' kept, at most 32 of them.
std::string file_name_serial(const std::string& serial);

// "WIPE-20261224-183502-81h-VQ0000000001"; without the last piece when the
// serial number leaves nothing. `word` is the kind: "WIPE", "VERIFY", "MIRROR".
std::string session_file_stem(const LocalTime& t, uint16_t bios_drive, const std::string& serial,
                              const char* word = "WIPE");

// The free stem beside the program for a set of the kind `word` named after
// `disk`, and the names, id and hash that tie its three files together;
// false when no stem is free or no id or hash could be made.
bool name_session_documents(const char* word, const SessionFacts& f, const DiskFacts& disk,
                            const std::string& report_text, std::string& stem, DocumentNames& names);

// Writes the session's certificate, `report_text` (its report, byte for
// byte) and its record; false when they could not all be written, and then
// none of them is left.
bool save_session_documents(const SessionFacts& f, const std::string& report_text);

// Another program saving in the same directory at the same moment may take
// the free name first: the set is then named again, this many times at most.
constexpr int document_name_tries = 16;

// Writes the set all or none; once it is in place it is handed to the
// register. `taken`: another program took its name first.
bool place_session_documents(const SessionDocuments& d, bool& taken);
