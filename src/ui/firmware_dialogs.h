// The boxes of a firmware erase: the choice of the disk's actions and the
// confirmation that takes the end of the disk's serial number.
#pragma once
#include <string>
#include <vector>

struct FirmwareChoiceRow {
    std::string text;           // code page 437: the action and its estimate
    std::string does;           // what it does
};

// "Borrado por firmware": one row each, chosen as the method dialog's rows
// are (arrows, Tab, the row's digit, a click), with `notes` under them,
// then OK and Cancelar. The row chosen, or -1 when cancelled.
int choose_firmware_action(const std::vector<FirmwareChoiceRow>& rows, const std::vector<std::string>& notes);

// The confirmation: `lines` (code page 437), then the field for `expected`
// focused, "Está seguro?", OK and Cancelar. Enter in the field or on OK,
// or a click on OK, confirms once the field holds `expected` (letters in
// either case) and does nothing before; Esc, Ctrl-C and Cancelar cancel.
bool confirm_firmware_erase(const std::vector<std::string>& lines, const std::string& expected);
