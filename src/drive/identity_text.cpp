#include "drive/identity_text.h"

#include "drive/identify.h"
#include "platform/cp437.h"

namespace {

constexpr auto not_defined = "(No definido)"_cp;

}

std::string trimmed_identity(std::string s)
{
    while (s.size() > 1) {
        auto c = static_cast<unsigned char>(s.back());
        if (c > 0x20 && c < 0x80) break;
        s.pop_back();
    }
    size_t n = s.find('\0');
    if (n != std::string::npos) s.resize(n);
    return s;
}

IdentityText identity_text(int index)
{
    IdentityFields raw = identity_fields(index);
    if (raw.by == IdentifiedBy::nothing) return IdentityText{not_defined.str(), not_defined.str(), not_defined.str()};
    // The panel shows a SCSI serial in the 12 characters of its INQUIRY slot.
    if (raw.by == IdentifiedBy::inquiry && raw.serial.size() > inquiry_serial_length)
        raw.serial.resize(inquiry_serial_length);
    IdentityText id{trimmed_identity(raw.model), trimmed_identity(raw.serial), trimmed_identity(raw.firmware)};
    // An ATA model beginning with "(" takes the place of the serial and
    // the firmware as the stand-in does.
    if (raw.by == IdentifiedBy::ata && id.model[0] == '(') id.serial = id.firmware = id.model;
    return id;
}
