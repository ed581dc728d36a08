/*
 * Builds one text line for a sector write, with the time, drive, place and both hashes, and
 * appends it to the log beside the program. Formatting and appending are separate calls, so the
 * caller passes the finished line on.
 */
#include "edit/write_log.h"

#include <openssl/evp.h>

#include <cstdio>

#include "platform/dos.h"
#include "session/beside_program.h"

std::string write_log_path(const std::string& program_path) { return beside_program(program_path, write_log_name); }

std::string sha256_hex(std::span<const uint8_t> data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Question marks fill the width of a real hash, so the line keeps its shape when hashing
    // fails.
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::string(64, '?');
    std::string out;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        out += pair;
    }
    return out;
}

std::string write_log_line(uint8_t drive, const std::string& location, uint64_t lba,
                           std::span<const uint8_t> before, std::span<const uint8_t> after, const char* outcome)
{
    DosDateTime t = dos_now();
    char head[96];
    std::snprintf(head, sizeof head, "%04u-%02u-%02u %02u:%02u:%02u %02Xh ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, drive);
    // A dash keeps the field count the same when there is no location.
    std::string where = location.empty() ? "-" : location;
    // A name with a blank or a line end must not split the line.
    for (char& c : where)
        if (static_cast<unsigned char>(c) <= 0x20) c = '?';
    // The cast above keeps bytes from 0x80 up from comparing as negative and being replaced.
    return head + where + " sector " + std::to_string(lba) + " old " + sha256_hex(before) + " new " +
           sha256_hex(after) + " " + outcome + "\n";
}

bool append_write_log(const std::string& program_path, const std::string& line)
{
    std::string path = write_log_path(program_path);
    return dos_append(path.c_str(), line.data(), uint16_t(line.size()));
}
