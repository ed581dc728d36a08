// A disk's model, serial number and firmware revision as the screens show
// them, for every program of the family that lists disks.
#pragma once
#include <string>

struct IdentityText {
    std::string model, serial, firmware;    // code page 437; "(No definido)" when unidentified
};

// Text fields of the identification, each losing its trailing blanks and
// other codes at or below 20h or at or above 80h (the first character
// stays); then shown up to a zero byte left inside it.
std::string trimmed_identity(std::string s);
IdentityText identity_text(int index);
