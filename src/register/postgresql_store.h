// The store in PostgreSQL: one database shared by every server that names
// it. The store.h functions call these with the store's lock held.
#pragma once
#include "register/store.h"

bool postgresql_open(const std::string& url, Store& out, std::string& error);
void postgresql_close(Store& s);
bool postgresql_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error);
bool postgresql_token(Store& s, const std::string& hash, TokenRow& out);
bool postgresql_add_key(Store& s, const EnrolledKey& key, std::string& error);
std::vector<EnrolledKey> postgresql_keys(Store& s);
KeepResult postgresql_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                           const std::string& received, const SetFacts& facts, std::string& error);
bool postgresql_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error);
bool postgresql_file(Store& s, const std::string& id, const std::string& name, std::string& bytes);
bool postgresql_set_files(Store& s, const std::string& id, std::vector<SetFile>& out);
