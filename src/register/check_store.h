// The store read back: every kept file against its hash, every signature
// against the enrolled keys.
#pragma once
#include <string>
#include <vector>

#include "register/store.h"

struct StoreProblem {
    std::string id;
    std::string file;
    std::string what;                   // "ALTERED", "MISSING", or why it could not be read
};

// One kept set's files (as store_set_files gives them) against its hashes
// and, for its .sig, the enrolled keys.
void check_kept_set(const StoredSet& kept, const std::vector<SetFile>& files, const std::vector<EnrolledKey>& keys,
                    std::vector<StoreProblem>& problems);

// The number of sets read; what does not match in `problems`. -1 with
// `error` when the store cannot be read.
long long check_store(Store& s, std::vector<StoreProblem>& problems, std::string& error);
