// The certificate of destruction a saved wipe report brings with it: one
// page per session, beside the report, that later sessions never replace.
#pragma once
#include <cstdint>
#include <string>

#include "session/session_facts.h"
#include "platform/certificate.h"
#include "platform/host.h"

// "2026-12-24T18:35:02+01:00"
std::string iso_time(const LocalTime& t);

// The serial number as a piece of a file name: blanks at either end gone,
// only A-Z, a-z, 0-9, '.', '_' and '-' kept, at most 32 of them.
std::string file_name_serial(const std::string& serial);

// "WIPE-20261224-183502-81h-VQ0000000001.pdf"; without the last piece when
// the serial number leaves nothing.
std::string certificate_file_name(const LocalTime& t, uint16_t bios_drive, const std::string& serial);

// The certificate of the session whose facts these are: its wiped disk is
// the destination.
Certificate session_certificate(const SessionFacts& f);

// Writes the session's certificate beside the program file; false when it
// could not be written (nothing is left then).
bool write_session_certificate(const SessionFacts& f);
