// The store's tables in SQLite, written ahead (WAL) and synced in full at
// each commit, so a set the server answered 201 for survives a power cut,
// and a set cut off mid-way was never there.
#include "register/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

// Written into a new store and compared at each open; a store with a higher number is refused.
const int schema_version = 1;

// Run at every open, so each statement must do nothing when its object already exists; a changed
// column here would not reach an existing table. The triggers make the database itself refuse to
// alter or delete sets and files, whichever code asks. AUTOINCREMENT keeps `seq` rising and never
// reused, which paging by `seq` in `sqlite_find` relies on.
const char* schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
    hash TEXT PRIMARY KEY, site TEXT NOT NULL,
    role TEXT NOT NULL CHECK (role IN ('upload', 'read')), created TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS keys (
    site TEXT NOT NULL, fingerprint TEXT NOT NULL, pem TEXT NOT NULL, added TEXT NOT NULL,
    PRIMARY KEY (site, fingerprint));
CREATE TABLE IF NOT EXISTS sets (
    seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, digest TEXT NOT NULL,
    kind TEXT NOT NULL, verdict TEXT NOT NULL, start TEXT NOT NULL, end_time TEXT NOT NULL,
    session_date TEXT NOT NULL, received TEXT NOT NULL, site TEXT NOT NULL,
    signature TEXT NOT NULL, fingerprint TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files (
    seq INTEGER NOT NULL REFERENCES sets (seq), name TEXT NOT NULL, sha256 TEXT NOT NULL,
    bytes BLOB NOT NULL, PRIMARY KEY (seq, name));
CREATE TABLE IF NOT EXISTS serials (
    seq INTEGER NOT NULL REFERENCES sets (seq), serial TEXT NOT NULL, serial_key TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS serials_by_key ON serials (serial_key, seq);
CREATE INDEX IF NOT EXISTS serials_of_set ON serials (seq);
CREATE INDEX IF NOT EXISTS sets_by_date ON sets (session_date, seq);
CREATE TRIGGER IF NOT EXISTS sets_kept BEFORE UPDATE ON sets BEGIN SELECT RAISE(ABORT, 'a kept set never changes'); END;
CREATE TRIGGER IF NOT EXISTS sets_stay BEFORE DELETE ON sets BEGIN SELECT RAISE(ABORT, 'a kept set is never deleted'); END;
CREATE TRIGGER IF NOT EXISTS files_kept BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT, 'a kept file never changes'); END;
CREATE TRIGGER IF NOT EXISTS files_stay BEFORE DELETE ON files BEGIN SELECT RAISE(ABORT, 'a kept file is never deleted'); END;
)sql";

// A prepared statement, finalized however the function leaves.
struct Query {
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails to prepare leaves `stmt` null, which the bool conversion reports and
    // finalizing accepts.
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Query() { sqlite3_finalize(stmt); }
    // A copy would finalize the same statement twice.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
};

// Positions count from 1 here, but from 0 in `column` and `blob`. SQLITE_TRANSIENT makes SQLite
// take its own copy, so the string may go away before the step. Binding to a null statement only
// returns an error, so callers may test the query afterwards.
void put(Query& q, int at, const std::string& v) { sqlite3_bind_text(q.stmt, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
void put(Query& q, int at, long long v) { sqlite3_bind_int64(q.stmt, at, v); }

// The text is fetched before its length, because fetching may convert the value and change the
// byte count. NULL reads as empty.
std::string column(Query& q, int at)
{
    const unsigned char* t = sqlite3_column_text(q.stmt, at);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(q.stmt, at))) : "";
}

// Fills `error` only on failure; the message is allocated by SQLite and has to be freed with its
// own function.
bool exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : "the store refused a statement";
    sqlite3_free(message);
    return false;
}

// SQLite returns a null pointer for a zero-length blob, so an empty file comes back as an empty
// string.
std::string blob(Query& q, int at)
{
    const void* bytes = sqlite3_column_blob(q.stmt, at);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(q.stmt, at))) : "";
}

std::string upper_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string held_digest(sqlite3* db, const std::string& id, bool& held)
{
    Query q(db, "SELECT digest FROM sets WHERE id = ?1");
    put(q, 1, id);
    held = q && sqlite3_step(q.stmt) == SQLITE_ROW;
    return held ? column(q, 0) : "";
}

// Must run inside the caller's transaction: a false return can leave some rows already written,
// and only the rollback in `sqlite_keep` removes them.
bool insert_set(sqlite3* db, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                const std::string& received)
{
    Query q(db, "INSERT INTO sets (id, digest, kind, verdict, start, end_time, session_date, received, site, "
                "signature, fingerprint) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!q) return false;
    put(q, 1, set.id);
    // The digest that `sqlite_keep` later compares when the same id arrives again.
    put(q, 2, set_digest(set.hashes));
    put(q, 3, set.kind);
    put(q, 4, set.verdict);
    put(q, 5, set.start);
    put(q, 6, set.end);
    // The first ten characters are the day: an end of `2024-05-06T07:08:09Z` gives `2024-05-06`.
    // Dates in this form sort as text, which the from and to filters of `sqlite_find` need.
    put(q, 7, set.end.substr(0, 10));
    put(q, 8, received);
    put(q, 9, site);
    put(q, 10, set.signature);
    put(q, 11, set.fingerprint);
    if (sqlite3_step(q.stmt) != SQLITE_DONE) return false;
    // Read before the inserts below, each of which changes the connection's last row id.
    long long seq = sqlite3_last_insert_rowid(db);
    for (const SetFile& f : files) {
        Query fq(db, "INSERT INTO files (seq, name, sha256, bytes) VALUES (?1, ?2, ?3, ?4)");
        if (!fq) return false;
        put(fq, 1, seq);
        put(fq, 2, f.name);
        // Each file must have its hash in `set.hashes`; `at` throws for a name that is not there.
        put(fq, 3, set.hashes.at(f.name));
        sqlite3_bind_blob64(fq.stmt, 4, f.bytes.data(), f.bytes.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(fq.stmt) != SQLITE_DONE) return false;
    }
    for (const std::string& serial : set.serials) {
        Query sq(db, "INSERT INTO serials (seq, serial, serial_key) VALUES (?1, ?2, ?3)");
        if (!sq) return false;
        put(sq, 1, seq);
        put(sq, 2, serial);
        // The serial is kept as written for showing and in upper case for searching: `wd-1a` is
        // found under `WD-1A`. `sqlite_find` must fold its search text the same way.
        put(sq, 3, upper_ascii(serial));
        if (sqlite3_step(sq.stmt) != SQLITE_DONE) return false;
    }
    return true;
}

}

// Leaves an open connection in `out` on success and a null one on failure. Tables and version are
// made in one transaction, so a store is never left with tables but no version.
bool sqlite_open(const std::string& data_dir, Store& out, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) {
        error = data_dir + ": " + ec.message();
        return false;
    }
    // The sets name customers and machines: the folder is the owner's alone.
    chmod(data_dir.c_str(), 0700);
    std::string path = data_dir + "/register.sqlite3";
    // SQLite can hand back a connection even when opening fails; it supplies the message and still
    // has to be closed. FULLMUTEX serializes calls on the connection, so threads may share it.
    if (sqlite3_open_v2(path.c_str(), &out.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = path + ": " + (out.db ? sqlite3_errmsg(out.db) : "cannot be opened");
        sqlite_close(out);
        return false;
    }
    // Another process (token add, check) may hold the file a moment.
    sqlite3_busy_timeout(out.db, 10000);
    if (!exec(out.db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;", error) ||
        !exec(out.db, "BEGIN IMMEDIATE", error)) {
        error = path + ": " + error;
        sqlite_close(out);
        return false;
    }
    bool ok = exec(out.db, schema_sql, error);
    long long version = 0;
    if (ok) {
        // On an empty table max() still gives one row, holding NULL, which reads as 0 and marks a
        // new store.
        Query q(out.db, "SELECT max(version) FROM schema_version");
        if (q && sqlite3_step(q.stmt) == SQLITE_ROW) version = sqlite3_column_int64(q.stmt, 0);
    }
    if (ok && version > schema_version) {
        error = "the store was made by a newer register (version " + std::to_string(version) + ")";
        ok = false;
    }
    if (ok && version == 0) {
        Query q(out.db, "INSERT INTO schema_version (version) VALUES (?1)");
        put(q, 1, static_cast<long long>(schema_version));
        ok = q && sqlite3_step(q.stmt) == SQLITE_DONE;
    }
    // A failed version insert leaves no text, so the connection's own message is taken before
    // closing. Closing without a commit undoes whatever the transaction did.
    if (!ok || !exec(out.db, "COMMIT", error)) {
        if (error.empty()) error = sqlite3_errmsg(out.db);
        error = path + ": " + error;
        sqlite_close(out);
        return false;
    }
    return true;
}

// Nulling the pointer makes a second call harmless. Statements must be finalized first, or
// sqlite3_close refuses; the scopes of the Query objects see to that.
void sqlite_close(Store& s)
{
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

// The hash is the primary key, so adding it twice fails, as does a role other than `upload` or
// `read`.
bool sqlite_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error)
{
    Query q(s.db, "INSERT INTO tokens (hash, site, role, created) VALUES (?1, ?2, ?3, datetime('now'))");
    put(q, 1, hash);
    put(q, 2, row.site);
    put(q, 3, row.role);
    if (q && sqlite3_step(q.stmt) == SQLITE_DONE) return true;
    error = sqlite3_errmsg(s.db);
    return false;
}

// `out` is changed only when a row is found.
bool sqlite_token(Store& s, const std::string& hash, TokenRow& out)
{
    Query q(s.db, "SELECT site, role FROM tokens WHERE hash = ?1");
    put(q, 1, hash);
    if (!q || sqlite3_step(q.stmt) != SQLITE_ROW) return false;
    out.site = column(q, 0);
    out.role = column(q, 1);
    return true;
}

// Enrolling a fingerprint again for the same site succeeds and changes nothing: the first PEM and
// date stay.
bool sqlite_add_key(Store& s, const EnrolledKey& key, std::string& error)
{
    Query q(s.db, "INSERT OR IGNORE INTO keys (site, fingerprint, pem, added) VALUES (?1, ?2, ?3, datetime('now'))");
    put(q, 1, key.site);
    put(q, 2, key.fingerprint);
    put(q, 3, key.pem);
    if (q && sqlite3_step(q.stmt) == SQLITE_DONE) return true;
    error = sqlite3_errmsg(s.db);
    return false;
}

std::vector<EnrolledKey> sqlite_keys(Store& s)
{
    std::vector<EnrolledKey> out;
    Query q(s.db, "SELECT site, fingerprint, pem FROM keys");
    while (q && sqlite3_step(q.stmt) == SQLITE_ROW) out.push_back({column(q, 0), column(q, 1), column(q, 2)});
    return out;
}

// The lookup and the insert share one write transaction, so no other process can add the same id
// between them.
KeepResult sqlite_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                       const std::string& received, std::string& error)
{
    if (!exec(s.db, "BEGIN IMMEDIATE", error)) return KeepResult::failed;
    bool held = false;
    std::string digest = held_digest(s.db, set.id, held);
    if (held) {
        // Nothing was written; this only ends the transaction and lets go of the lock.
        exec(s.db, "ROLLBACK", error);
        // An id sent again with the same digest counts as a repeat, so a sender that lost the
        // first answer can retry; a different digest is a conflict and the kept set stays.
        return digest == set_digest(set.hashes) ? KeepResult::already_there : KeepResult::other_bytes;
    }
    if (!insert_set(s.db, set, files, site, received)) {
        // Read before the rollback, whose own result would replace it.
        error = sqlite3_errmsg(s.db);
        std::string ignored;
        exec(s.db, "ROLLBACK", ignored);
        return KeepResult::failed;
    }
    // A failed commit can leave the transaction open, and the next BEGIN would then fail, so it is
    // rolled back; `ignored` keeps the commit's message in `error`.
    if (!exec(s.db, "COMMIT", error)) {
        std::string ignored;
        exec(s.db, "ROLLBACK", ignored);
        return KeepResult::failed;
    }
    return KeepResult::kept;
}

bool sqlite_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error)
{
    // Only the filters asked for are in the statement, so each can use its index.
    std::string sql = "SELECT seq, id, kind, verdict, start, end_time, received, site, signature, fingerprint "
                      "FROM sets WHERE 1";
    std::vector<std::string> texts;
    // Values are bound, never written into the SQL. The placeholder's number is the count of texts
    // so far, so with only verdict and kind given the clauses are `verdict = ?1` and `kind = ?2`.
    auto filter = [&](const std::string& value, const char* clause) {
        if (value.empty()) return;
        texts.push_back(value);
        sql += std::string(" AND ") + clause + " ?" + std::to_string(texts.size());
    };
    filter(q.id, "id =");
    filter(q.verdict, "verdict =");
    filter(q.kind, "kind =");
    filter(q.from, "session_date >=");
    filter(q.to, "session_date <=");
    // A search for `wd1` asks for keys from `WD1` up to but not including `WD1` plus FFh, so `WD1`
    // and `WD12` match and `WD2` does not. A range like this can use the index on `serial_key`,
    // and IN lists a set once even when several of its serials match.
    std::string key = upper_ascii(q.serial);
    if (!key.empty()) {
        texts.push_back(key);
        // No UTF-8 text holds the byte FFh: every key with the prefix sorts below it.
        texts.push_back(key + "\xff");
        sql += " AND seq IN (SELECT seq FROM serials WHERE serial_key >= ?" + std::to_string(texts.size() - 1) +
               " AND serial_key < ?" + std::to_string(texts.size()) + ")";
    }
    // For paging: passing the `seq` of the last set received gives the next older ones. Zero or
    // less starts from the newest.
    if (q.before > 0) sql += " AND seq < " + std::to_string(q.before);
    sql += " ORDER BY seq DESC LIMIT " + std::to_string(q.limit);
    Query sets(s.db, sql.c_str());
    if (!sets) {
        error = sqlite3_errmsg(s.db);
        return false;
    }
    // Binding waits until the statement is complete; text i belongs to placeholder i + 1.
    for (size_t i = 0; i < texts.size(); ++i) put(sets, static_cast<int>(i + 1), texts[i]);
    out.clear();
    int rc;
    // `rc` outlives the loop so that the check after it can tell the end of the rows from an
    // error.
    while ((rc = sqlite3_step(sets.stmt)) == SQLITE_ROW) {
        StoredSet r;
        r.seq = sqlite3_column_int64(sets.stmt, 0);
        r.set.id = column(sets, 1);
        r.set.kind = column(sets, 2);
        r.set.verdict = column(sets, 3);
        r.set.start = column(sets, 4);
        r.set.end = column(sets, 5);
        r.received = column(sets, 6);
        r.site = column(sets, 7);
        r.set.signature = column(sets, 8);
        r.set.fingerprint = column(sets, 9);
        Query files(s.db, "SELECT name, sha256 FROM files WHERE seq = ?1 ORDER BY name");
        put(files, 1, r.seq);
        while (files && sqlite3_step(files.stmt) == SQLITE_ROW) r.set.hashes[column(files, 0)] = column(files, 1);
        // Row id order gives the serials back in the order `insert_set` wrote them.
        Query serials(s.db, "SELECT serial FROM serials WHERE seq = ?1 ORDER BY rowid");
        put(serials, 1, r.seq);
        while (serials && sqlite3_step(serials.stmt) == SQLITE_ROW) r.set.serials.push_back(column(serials, 0));
        out.push_back(std::move(r));
    }
    // On this failure `out` may already hold the sets read before the error.
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(s.db);
        return false;
    }
    return true;
}

// The id is unique and a name occurs once within a set, so at most one row matches; `bytes` is
// untouched when none does.
bool sqlite_file(Store& s, const std::string& id, const std::string& name, std::string& bytes)
{
    Query q(s.db, "SELECT files.bytes FROM files JOIN sets ON sets.seq = files.seq WHERE sets.id = ?1 AND files.name = ?2");
    put(q, 1, id);
    put(q, 2, name);
    if (!q || sqlite3_step(q.stmt) != SQLITE_ROW) return false;
    bytes = blob(q, 0);
    return true;
}

// An unknown id gives false with `out` empty. The files come in no promised order, as the
// statement has no ORDER BY.
bool sqlite_set_files(Store& s, const std::string& id, std::vector<SetFile>& out)
{
    Query q(s.db, "SELECT files.name, files.bytes FROM files JOIN sets ON sets.seq = files.seq WHERE sets.id = ?1");
    put(q, 1, id);
    out.clear();
    while (q && sqlite3_step(q.stmt) == SQLITE_ROW) out.push_back({column(q, 0), blob(q, 1)});
    return !out.empty();
}
