// The workshop's private key named by VELQOR.CFG's signing_key. It is looked
// at when the program starts, so that a key refused is said before any work,
// and read again for every set it signs: it stays in memory only as long as
// a signature takes, and a stick pulled out since the start fails the
// signing, never the set.
#pragma once
#include <string>
#include <vector>

// Checks the key `name` (a relative name is beside `program_path`) and keeps
// its fingerprint; a key refused (a symbolic link, not a regular file,
// readable by group or others, not an Ed25519 private key in PEM) goes into
// `complaints` as one line saying the sets go unsigned. An empty name: no key.
void signing_key_load(const std::string& program_path, const std::string& name, std::vector<std::string>& complaints);

// The key's private PEM, read and checked again as at the start and still
// the key of the fingerprint said then; empty with `error`.
std::string signing_key_read(std::string& error);

// A set that went unsigned because its signing failed: told once the
// program gives the terminal back, as "velqor: STEM: not signed: why".
void signing_failure_note(const std::string& line);
// Those lines, each ending in LF, and forgotten.
std::string signing_failures_told();
