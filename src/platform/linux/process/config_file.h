// VELQOR.CFG beside the program: the machine's name and time zone, and the
// audit facts the certificate may carry, as key = value lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct VelqorConfig {
    std::string host;           // the host name the documents carry; empty: the machine's own
    std::string timezone;       // a zone name such as Europe/Madrid; empty: the machine's own
    std::string organisation;
    std::string location;
    std::string operator_name;  // the key "operator"
    std::string customer;
    // The workshop's register, where each saved set is sent.
    std::string register_url;           // the key "register"
    std::string register_token_file;    // a path; the token itself is read only when sending
    std::string register_ca;
    std::string register_plain_http;    // "yes" lets http:// go beyond 127.0.0.1
    std::string signing_key;    // the workshop's private key; a relative name is beside the program
};

// Reads `text` line by line: blank lines and those starting with '#' or ';'
// are skipped; a line without '=', with an empty key or an unknown key goes
// into `complaints` as one line ("VELQOR.CFG line N: ...") and is ignored.
// Keys are matched in any case; keys and values lose surrounding blanks; a
// later line of the same key wins.
VelqorConfig parse_config(std::string_view text, std::vector<std::string>& complaints);

// The value of `key` (one of those above, lower case, "operator" for
// operator_name); empty for an unknown key.
std::string config_field(const VelqorConfig& config, std::string_view key);

// True when `zone` is a name of the zone database (letters, digits, '_',
// '+', '-' in parts joined by '/', none of them "." or "..", the first not
// "right") and `zoneinfo`/`zone` is a regular file that the C library
// reads as a zone (a TZif file) without leap seconds.
bool known_time_zone(std::string_view zone, const std::string& zoneinfo);

// Reads VELQOR.CFG in the directory of `program_path` into the machine's
// configuration, and applies its time zone (TZ); the complaints, each a
// line "velqor: ...", go into `complaints`. No file: nothing changes.
void load_config_beside(const std::string& program_path, std::vector<std::string>& complaints);
// The configuration load_config_beside read; empty fields when none.
const VelqorConfig& loaded_config();
