// Each call handed to the engine the store was opened with.
#include "register/store.h"

#include "register/sqlite_store.h"

// The engine is set before sqlite_open runs, so a Store whose open failed still names its engine.
bool store_open(const std::string& data_dir, Store& out, std::string& error)
{
    out.engine = StoreEngine::sqlite;
    return sqlite_open(data_dir, out, error);
}

// Takes no lock, unlike the calls below: no other call may be running on the store when it is
// closed.
void store_close(Store& s) { sqlite_close(s); }

bool store_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error)
{
    // Held until the return, so one call's work on the shared connection ends before another's
    // starts. The mutex is not recursive: nothing called under it may come back through a store_
    // function.
    std::lock_guard<std::mutex> held(*s.lock);
    return sqlite_add_token(s, hash, row, error);
}

bool store_token(Store& s, const std::string& hash, TokenRow& out)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return sqlite_token(s, hash, out);
}

bool store_add_key(Store& s, const EnrolledKey& key, std::string& error)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return sqlite_add_key(s, key, error);
}

std::vector<EnrolledKey> store_keys(Store& s)
{
    std::lock_guard<std::mutex> held(*s.lock);
    // The list is returned by value, so the caller goes through it after the lock is released.
    return sqlite_keys(s);
}

KeepResult store_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                      const std::string& received, std::string& error)
{
    std::lock_guard<std::mutex> held(*s.lock);
    // The lock spans the whole keep, so two uploads of one id through this Store are handled one
    // after the other.
    return sqlite_keep(s, set, files, site, received, error);
}

bool store_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return sqlite_find(s, q, out, error);
}

bool store_file(Store& s, const std::string& id, const std::string& name, std::string& bytes)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return sqlite_file(s, id, name, bytes);
}

bool store_set_files(Store& s, const std::string& id, std::vector<SetFile>& out)
{
    std::lock_guard<std::mutex> held(*s.lock);
    return sqlite_set_files(s, id, out);
}
