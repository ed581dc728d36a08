/*
 * Puts the last question before a target is overwritten and accepts one exact word as consent. The
 * word comes from the target itself, its serial number or else its file name, so a habitual "y"
 * does not pass. The drive's identity is read first, then shown with the word in a single message,
 * and only then is the answer read.
 */
#include "programs/velqor-copy/copy_confirm.h"

#include <cstdio>

#include "drive/identify.h"
#include "platform/cp437.h"
#include "platform/program_name.h"
#include "platform/tool.h"

namespace {

std::string trimmed(const std::string& s)
{
    // The length 2 is needed: without it the search would stop at the NUL and strip blanks alone.
    size_t first = s.find_first_not_of(" \0", 0, 2);
    if (first == std::string::npos) return "";
    size_t last = s.find_last_not_of(" \0", std::string::npos, 2);
    return s.substr(first, last - first + 1);
}

}

std::string confirmation_word(const std::string& serial, const std::string& target_path)
{
    std::string s = trimmed(serial);
    // "WD-1234567" gives "4567"; a serial of four characters or fewer is used whole.
    if (!s.empty()) return s.size() > 4 ? s.substr(s.size() - 4) : s;
    size_t slash = target_path.find_last_of('/');
    return slash == std::string::npos ? target_path : target_path.substr(slash + 1);
}

std::string created_text(const std::string& target_path, const DiskSize& size)
{
    return tool_printable(target_path) + " did not exist: it is a new image of " +
           std::to_string(size.sectors * size.sector_bytes) + " bytes, readable by its owner only";
}

bool confirm_target(uint8_t target, const std::string& target_path, const std::string& source_path,
                    const DiskSize& size, bool created)
{
    // Must come before identity_fields, which is asked for the fields by drive index, 80h being 0.
    identify_all_drives();
    IdentityFields id = identity_fields(target - 0x80);
    std::string model = trimmed(cp437_to_utf8(id.model)), serial = trimmed(cp437_to_utf8(id.serial));
    std::string word = confirmation_word(serial, target_path);
    char gb[32];
    std::snprintf(gb, sizeof gb, "%.2f GB", double(size.sectors) * size.sector_bytes / 1e9);
    const std::string name = std::string(program_name()) + ": ";
    tool_err(name + (created ? created_text(target_path, size) + "\n" + name : std::string()) +
             "everything on " + tool_printable(target_path) + " will be overwritten with " +
             tool_printable(source_path) + "\n  model  " + (model.empty() ? "(none)" : tool_printable(model)) +
             "\n  serial " + (serial.empty() ? "(none)" : tool_printable(serial)) + "\n  size   " +
             std::to_string(size.sectors) + " sectors of " + std::to_string(size.sector_bytes) + " bytes, " + gb +
             "\n" +
             (serial.empty() ? "Type the target's file name, " : "Type the last four characters of its serial, ") +
             tool_printable(word) + ", to go on: ");
    std::string answer;
    // End of input counts as a no; the line break closes the prompt left open.
    if (!tool_read_line(answer)) {
        tool_err("\n");
        return false;
    }
    return trimmed(answer) == word;
}
