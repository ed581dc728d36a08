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

// The number of sets read; what does not match in `problems`. -1 with
// `error` when the store cannot be read.
long long check_store(Store& s, std::vector<StoreProblem>& problems, std::string& error);
