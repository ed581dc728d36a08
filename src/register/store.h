// The register's store: tokens, keys and the sets with their files' bytes.
// Plain records and free functions over one open store; each function
// answers for the engine the store was opened with (SQLite in the data
// folder), so another engine joins beside it without its callers changing.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "register/record_set.h"

struct sqlite3;

enum class StoreEngine { sqlite };

struct Store {
    StoreEngine engine = StoreEngine::sqlite;
    sqlite3* db = nullptr;
    // One connection serves every request, one at a time.
    std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
};

struct TokenRow {
    std::string site;
    std::string role;                   // "upload" or "read"
};

struct StoredSet {
    long long seq = 0;                  // the order sets were received in
    CheckedSet set;
    std::string received;               // UTC, ISO 8601
    std::string site;
};

struct SetQuery {
    std::string serial;                 // a prefix, any case
    std::string id, verdict, kind;
    std::string from, to;               // YYYY-MM-DD, of the session's end, both included
    int limit = 100;
    long long before = 0;               // the cursor: only sets received before this one
};

enum class KeepResult { kept, already_there, other_bytes, failed };

// Opens (and on first use creates) the store in the data folder.
bool store_open(const std::string& data_dir, Store& out, std::string& error);
void store_close(Store& s);

bool store_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error);
// False when no token has that hash.
bool store_token(Store& s, const std::string& hash, TokenRow& out);

bool store_add_key(Store& s, const EnrolledKey& key, std::string& error);
std::vector<EnrolledKey> store_keys(Store& s);

// The set and its files kept in one transaction, or nothing kept. A held id
// answers already_there when its files are byte for byte these.
KeepResult store_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                      const std::string& received, std::string& error);

bool store_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error);
// False when the set holds no file of that name.
bool store_file(Store& s, const std::string& id, const std::string& name, std::string& bytes);
// Every file of a set, as kept.
bool store_set_files(Store& s, const std::string& id, std::vector<SetFile>& out);
