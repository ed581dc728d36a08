/*
 * Joins a file name to the directory part of a program's path, keeping the separator the path
 * used.
 */
#include "session/beside_program.h"

std::string beside_program(const std::string& program_path, const std::string& file_name)
{
    size_t cut = program_path.find_last_of("\\/");
    std::string directory = cut == std::string::npos ? std::string() : program_path.substr(0, cut + 1);
    return directory + file_name;
}
