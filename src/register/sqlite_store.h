// The store in SQLite: one file, register.sqlite3, in the data folder. The
// store.h functions call these with the store's lock held.
#pragma once
#include "register/store.h"

bool sqlite_open(const std::string& data_dir, Store& out, std::string& error);
void sqlite_close(Store& s);
bool sqlite_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error);
bool sqlite_token(Store& s, const std::string& hash, TokenRow& out);
bool sqlite_add_key(Store& s, const EnrolledKey& key, std::string& error);
std::vector<EnrolledKey> sqlite_keys(Store& s);
KeepResult sqlite_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                       const std::string& received, std::string& error);
bool sqlite_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error);
bool sqlite_file(Store& s, const std::string& id, const std::string& name, std::string& bytes);
bool sqlite_set_files(Store& s, const std::string& id, std::vector<SetFile>& out);
