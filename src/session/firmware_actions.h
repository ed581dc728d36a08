// The firmware erase actions as the program names and rates them: the
// dialog's rows, the report's and the certificate's names, the category
// IEEE 2883 and NIST SP 800-88 Rev. 2 give each, and whether it reaches
// what a host protected area or a configuration overlay hides.
#pragma once
#include <cstdint>
#include <string>

#include "platform/firmware_erase.h"

struct FirmwareActionInfo {
    const char* name;           // "NVMe Sanitize, crypto erase"
    const char* row;            // the dialog's row, code page 437
    const char* does;           // what it does, code page 437
    bool purge;                 // Purge; otherwise Clear
    const char* hidden_area;    // whether it reaches an HPA or DCO
    bool sanitize;              // runs in the background and may leave a failure mode
};

const FirmwareActionInfo& firmware_action_info(FirmwareAction a);

// "Purge" or "Clear".
const char* firmware_category(FirmwareAction a);

// The last four characters of the serial, blanks at either end removed
// first (the whole of a shorter one); "80h" for a disk with none.
std::string serial_tail(const std::string& serial, uint8_t bios_drive);
