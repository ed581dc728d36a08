// What putting a file in place durably needs, shared by the report and the
// certificate.
#pragma once
#include <string>

// The directory part of `path`: "." without a slash, "/" for the root.
std::string directory_of(const std::string& path);
// fsync of the directory, so a rename in it survives a power cut.
bool sync_directory(const std::string& dir);
