// Each call handed to the engine the store was opened with.
#include "register/store.h"

#include "register/postgresql_store.h"
#include "register/sqlite_store.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool on_pg(const Store& s) { return s.engine == StoreEngine::postgresql; }

}

bool store_open(const std::string& data_dir, Store& out, std::string& error)
{
    out.engine = StoreEngine::sqlite;
    return sqlite_open(data_dir, out, error);
}

bool store_open_database(const std::string& url, Store& out, std::string& error)
{
    out.engine = StoreEngine::postgresql;
    return postgresql_open(url, out, error);
}

void store_close(Store& s) { on_pg(s) ? postgresql_close(s) : sqlite_close(s); }

bool store_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_add_token(s, hash, row, error) : sqlite_add_token(s, hash, row, error);
}

bool store_token(Store& s, const std::string& hash, TokenRow& out)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_token(s, hash, out) : sqlite_token(s, hash, out);
}

bool store_add_key(Store& s, const EnrolledKey& key, std::string& error)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_add_key(s, key, error) : sqlite_add_key(s, key, error);
}

std::vector<EnrolledKey> store_keys(Store& s)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_keys(s) : sqlite_keys(s);
}

KeepResult store_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                      const std::string& received, std::string& error)
{
    SetFacts facts;
    for (const SetFile& f : files)
        if (ends_with(f.name, ".json")) facts = set_facts_of(f.bytes);
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_keep(s, set, files, site, received, facts, error)
                    : sqlite_keep(s, set, files, site, received, facts, error);
}

bool store_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_find(s, q, out, error) : sqlite_find(s, q, out, error);
}

bool store_file(Store& s, const std::string& id, const std::string& name, std::string& bytes)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_file(s, id, name, bytes) : sqlite_file(s, id, name, bytes);
}

bool store_set_files(Store& s, const std::string& id, std::vector<SetFile>& out)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return on_pg(s) ? postgresql_set_files(s, id, out) : sqlite_set_files(s, id, out);
}
