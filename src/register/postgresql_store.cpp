// The store's tables in PostgreSQL, the files' bytes beside their rows, so
// each set is kept in one transaction whichever server received it. Several
// servers share the database: the schema is made under an advisory lock,
// and a set sent to two of them at once is kept by one.
#include "register/postgresql_store.h"

#include <libpq-fe.h>

#include <memory>

namespace {

// Keeps tokens, keys and checked sets as PostgreSQL rows through libpq, and reads them back.
// postgresql_open connects and makes or upgrades the schema, and has to succeed first, since the
// other calls share the connection it leaves in the Store. A set is one row in sets with its
// files, serials and facts tied to it by seq: postgresql_keep writes them all in one transaction,
// and postgresql_find reads the sets rows first, then gathers the rest by seq. Calls that work on
// the tables first go through connected, which reopens a connection known to be lost.
const int schema_version = 2;
// Any number of ours, held while the schema is made or upgraded.
const char* schema_lock = "SELECT pg_advisory_xact_lock(847003402)";

// Each statement can run again over an existing schema, so the same script makes a new database
// and adds the facts table to a version 1 one. The key columns hold upper-cased text collated "C",
// which lets a LIKE with a fixed beginning use serials_by_key. session_date is the first ten
// characters of the set's end and is compared as text. The triggers refuse UPDATE and DELETE on
// sets, files, serials and facts, so code here may only insert into those; tokens, keys and
// schema_version have none.
const char* schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
    hash TEXT PRIMARY KEY, site TEXT NOT NULL,
    role TEXT NOT NULL CHECK (role IN ('upload', 'read')), created TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TABLE IF NOT EXISTS keys (
    site TEXT NOT NULL, fingerprint TEXT NOT NULL, pem TEXT NOT NULL, added TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (site, fingerprint));
CREATE TABLE IF NOT EXISTS sets (
    seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, digest TEXT NOT NULL,
    kind TEXT NOT NULL, verdict TEXT NOT NULL, start TEXT NOT NULL, end_time TEXT NOT NULL,
    session_date TEXT COLLATE "C" NOT NULL, received TEXT NOT NULL, site TEXT NOT NULL,
    signature TEXT NOT NULL, fingerprint TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS files (
    seq BIGINT NOT NULL REFERENCES sets (seq), name TEXT NOT NULL, sha256 TEXT NOT NULL,
    bytes BYTEA NOT NULL, PRIMARY KEY (seq, name));
CREATE TABLE IF NOT EXISTS serials (
    seq BIGINT NOT NULL REFERENCES sets (seq), at INTEGER NOT NULL, serial TEXT NOT NULL,
    serial_key TEXT COLLATE "C" NOT NULL);
CREATE INDEX IF NOT EXISTS serials_by_key ON serials (serial_key, seq);
CREATE INDEX IF NOT EXISTS serials_of_set ON serials (seq);
CREATE INDEX IF NOT EXISTS sets_by_date ON sets (session_date, seq);
CREATE TABLE IF NOT EXISTS facts (
    seq BIGINT NOT NULL REFERENCES sets (seq), at INTEGER NOT NULL, field TEXT NOT NULL, value TEXT NOT NULL,
    value_key TEXT COLLATE "C" NOT NULL);
CREATE INDEX IF NOT EXISTS facts_of_set ON facts (seq);
CREATE OR REPLACE FUNCTION velqor_kept_for_good() RETURNS trigger LANGUAGE plpgsql AS
    $$ BEGIN RAISE EXCEPTION 'what the register keeps is never changed or deleted'; END $$;
CREATE OR REPLACE TRIGGER sets_kept BEFORE UPDATE OR DELETE ON sets FOR EACH ROW EXECUTE FUNCTION velqor_kept_for_good();
CREATE OR REPLACE TRIGGER files_kept BEFORE UPDATE OR DELETE ON files FOR EACH ROW EXECUTE FUNCTION velqor_kept_for_good();
CREATE OR REPLACE TRIGGER serials_kept BEFORE UPDATE OR DELETE ON serials FOR EACH ROW EXECUTE FUNCTION velqor_kept_for_good();
CREATE OR REPLACE TRIGGER facts_kept BEFORE UPDATE OR DELETE ON facts FOR EACH ROW EXECUTE FUNCTION velqor_kept_for_good();
)sql";

// Frees a result when its Result leaves scope, on early returns too. PQgetvalue points into the
// result's own memory, which is why value and bytes_of copy.
struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

PGconn* conn(Store& s) { return reinterpret_cast<PGconn*>(s.pg); }

// A statement with text parameters, and binary ones where `binary` says;
// results in text.
Result run(Store& s, const char* sql, const std::vector<std::string>& params = {},
           const std::vector<int>& binary = {})
{
    // These arrays only borrow the bytes of `params`, which outlives the call; PQexecParams
    // returns once the statement has finished.
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < params.size(); ++i) {
        values.push_back(params[i].data());
        // libpq uses the length of a binary parameter only; a text one is read up to its closing
        // zero byte.
        lengths.push_back(static_cast<int>(params[i].size()));
        // Parameters past the end of `binary` are text, so most callers pass none. {0, 0, 0, 1}
        // marks just the fourth as binary.
        formats.push_back(i < binary.size() ? binary[i] : 0);
    }
    // No parameter types are given, so the server infers them from the statement; the arrays carry
    // casts such as $2::text[] to tell it. The last 0 asks for results in text.
    return Result(PQexecParams(conn(s), sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                               formats.data(), 0));
}

// Several statements at once, none with parameters.
Result run_script(Store& s, const char* sql) { return Result(PQexec(conn(s), sql)); }

// libpq may return no result at all, which counts as a fatal error here. A SELECT that finds
// nothing is still a success, so callers that need a row also look at PQntuples.
bool ok(const Result& r)
{
    ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

// The message of the connection's latest libpq operation. The next statement replaces it, a
// ROLLBACK included.
std::string said(Store& s) { return PQerrorMessage(conn(s)); }

// Row and column must exist, so callers test the result first. An SQL NULL would read as an empty
// string.
std::string value(const Result& r, int row, int col)
{
    return std::string(PQgetvalue(r.get(), row, col), static_cast<size_t>(PQgetlength(r.get(), row, col)));
}

// A bytea column read as text (hex) turned back into its bytes.
std::string bytes_of(const Result& r, int row, int col)
{
    size_t n = 0;
    // The server writes the two bytes AB as \x4142. The unescaped copy is allocated by libpq, so
    // PQfreemem releases it, and its length n keeps zero bytes inside a file from cutting it
    // short.
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), row, col)), &n);
    std::string out = raw ? std::string(reinterpret_cast<char*>(raw), n) : std::string();
    PQfreemem(raw);
    return out;
}

// A server restarted or a connection dropped between requests is met again
// before the next one.
bool connected(Store& s)
{
    // PQstatus tells what libpq last learnt and asks the server nothing. A drop not yet noticed
    // passes here, makes the next statement fail, and is repaired by the call after that.
    if (PQstatus(conn(s)) == CONNECTION_OK) return true;
    // Closes the connection and opens it again with the same parameters, waiting until that
    // succeeds or fails. A transaction left open on the old one is lost, so this runs only before
    // a BEGIN or a lone statement.
    PQreset(conn(s));
    return PQstatus(conn(s)) == CONNECTION_OK;
}

// The result is ignored: outside a transaction ROLLBACK only draws a warning, so this may follow a
// BEGIN that failed.
void roll_back(Store& s) { run(s, "ROLLBACK"); }

// A text[] literal: every element quoted, its quotes and backslashes escaped.
std::string text_array(const std::vector<std::string>& items)
{
    // The items a"b and c\d become {"a\"b","c\\d"}, and no items become {}. The quotes keep
    // commas, braces, empty strings and the word NULL as plain text.
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        out += i ? ",\"" : "\"";
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// A set's facts in one statement, in their order.
bool insert_facts(Store& s, const std::string& seq, const SetFacts& facts)
{
    if (facts.empty()) return true;
    std::vector<std::string> fields, values, keys;
    for (const auto& [field, text] : facts) {
        fields.push_back(field);
        values.push_back(text);
        // Searches compare with this upper-cased copy, and postgresql_find puts its search text
        // through the same function. Changing one without the other would lose matches.
        keys.push_back(upper_ascii(text));
    }
    // unnest walks the three arrays in step, so they must be of equal length. ORDINALITY counts
    // from 1, and n - 1 makes `at` start at 0; reading back in order of `at` restores the facts'
    // order.
    return ok(run(s, "INSERT INTO facts (seq, at, field, value, value_key) SELECT $1, n - 1, f, v, k "
                     "FROM unnest($2::text[], $3::text[], $4::text[]) WITH ORDINALITY AS t (f, v, k, n)",
                  {seq, text_array(fields), text_array(values), text_array(keys)}));
}

// The schema made, or upgraded from the first version (which had no facts:
// they are read from the records it keeps).
bool make_schema(Store& s, std::string& error)
{
    // The lock belongs to the transaction and goes with its COMMIT or ROLLBACK. A second server
    // starting at the same time waits here, then finds the schema current.
    if (!ok(run(s, "BEGIN")) || !ok(run(s, schema_lock))) {
        error = said(s);
        roll_back(s);
        return false;
    }
    // A schema already current is left alone: remaking its triggers would
    // hold every other server's writes a moment.
    Result made = run(s, "SELECT to_regclass('schema_version') IS NOT NULL");
    // to_regclass gives NULL for a missing table, where a SELECT from it would fail and abort the
    // transaction that still has to make it. A true boolean arrives as the text t.
    if (ok(made) && value(made, 0, 0) == "t") {
        Result current = run(s, "SELECT coalesce(max(version), 0) FROM schema_version");
        // Nothing was changed, but the COMMIT is still needed to end the transaction and release
        // the lock.
        if (ok(current) && std::stoi(value(current, 0, 0)) == schema_version) return ok(run(s, "COMMIT"));
    }
    // PQexecParams takes a single statement, hence run_script. The script joins the open
    // transaction, and since PostgreSQL can roll back table creation, a failure halfway leaves
    // nothing behind.
    if (!ok(run_script(s, schema_sql))) {
        error = said(s);
        roll_back(s);
        return false;
    }
    Result v = run(s, "SELECT coalesce(max(version), 0) FROM schema_version");
    // -1 means the version could not be read, 0 a database just made, 1 one to upgrade. The table
    // may hold no row yet, which coalesce turns into 0.
    int version = ok(v) ? std::stoi(value(v, 0, 0)) : -1;
    bool done = version >= 0;
    // By now the script has already run over the newer database; the rollback undoes that before
    // the refusal.
    if (version > schema_version) {
        error = "the database was made by a newer register (version " + std::to_string(version) + ")";
        roll_back(s);
        return false;
    }
    // Only version 1 has sets without facts. check_set admits exactly one .json file to a set, so
    // each row read here is one set's record. The first insert that fails stops the loop.
    if (done && version == 1) {
        Result records = run(s, "SELECT seq, bytes FROM files WHERE name LIKE '%.json'");
        done = ok(records);
        for (int i = 0; done && i < PQntuples(records.get()); ++i)
            done = insert_facts(s, value(records, i, 0), set_facts_of(bytes_of(records, i, 1)));
    }
    // Deleting before inserting leaves a single version row. A new database, at 0, comes through
    // here as well.
    if (done && version < schema_version)
        done = ok(run(s, "DELETE FROM schema_version")) &&
               ok(run(s, "INSERT INTO schema_version (version) VALUES ($1)", {std::to_string(schema_version)}));
    // Tables, facts and version number become visible together. If the upgrade breaks off earlier,
    // the old version stands and the next start does it all again.
    if (!done || !ok(run(s, "COMMIT"))) {
        error = said(s);
        roll_back(s);
        return false;
    }
    return true;
}

// Writes the rows that hang off a sets row inserted in the same transaction. It rolls nothing back
// itself; false tells postgresql_keep to. `files` must be those `set` was checked from, since
// hashes.at throws for a name that has no hash.
bool insert_rows(Store& s, const std::string& seq, const CheckedSet& set, const std::vector<SetFile>& files,
                 const SetFacts& facts)
{
    for (const SetFile& f : files)
        if (!ok(run(s, "INSERT INTO files (seq, name, sha256, bytes) VALUES ($1, $2, $3, $4)",
                    {seq, f.name, set.hashes.at(f.name), f.bytes}, {0, 0, 0, 1})))
            return false;
    // The serial is kept as the record wrote it, beside an upper-cased copy for searching.
    std::vector<std::string> keys;
    for (const std::string& serial : set.serials) keys.push_back(upper_ascii(serial));
    if (!set.serials.empty() &&
        !ok(run(s, "INSERT INTO serials (seq, at, serial, serial_key) SELECT $1, n - 1, v, k "
                   "FROM unnest($2::text[], $3::text[]) WITH ORDINALITY AS t (v, k, n)",
                {seq, text_array(set.serials), text_array(keys)})))
        return false;
    return insert_facts(s, seq, facts);
}

}

// Refuses a bad URL or one with a password before connecting. After connecting, each failure
// closes the connection again, so a false return leaves no open one in `out`.
bool postgresql_open(const std::string& url, Store& out, std::string& error)
{
    char* wrong = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &wrong);
    if (!options) {
        // libpq gives no message when it ran out of memory; the URL then stands in its place.
        error = "not a database URL: " + std::string(wrong ? wrong : url);
        PQfreemem(wrong);
        return false;
    }
    bool has_password = false;
    // The list holds each option libpq knows, with a null value where the URL gave none, and ends
    // at a null keyword. A password is found here whichever way the URL writes it.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val) has_password = true;
    PQconninfoFree(options);
    // A command line is seen by every user of the machine.
    if (has_password) {
        error = "the database URL holds a password: put it in a password file (PGPASSFILE, mode 0600) instead";
        return false;
    }
    PGconn* c = PQconnectdb(url.c_str());
    // Stored before the status is looked at: a failed connection is still an object that holds the
    // error message and has to be finished.
    out.pg = reinterpret_cast<pg_conn*>(c);
    if (PQstatus(c) != CONNECTION_OK) {
        error = "cannot reach the database: " + said(out);
        postgresql_close(out);
        return false;
    }
    // CREATE ... IF NOT EXISTS raises a notice for what is already there, which libpq prints to
    // stderr unless told otherwise.
    run(out, "SET client_min_messages = warning");
    if (!make_schema(out, error)) {
        error = "the database's schema: " + error;
        postgresql_close(out);
        return false;
    }
    return true;
}

// May be called twice: the null left by the first call makes the second do nothing.
void postgresql_close(Store& s)
{
    if (s.pg) PQfinish(conn(s));
    s.pg = nullptr;
}

// A hash already there breaks the primary key and a role other than upload or read breaks the
// CHECK; both come back as false with the server's message.
bool postgresql_add_token(Store& s, const std::string& hash, const TokenRow& row, std::string& error)
{
    if (connected(s) && ok(run(s, "INSERT INTO tokens (hash, site, role) VALUES ($1, $2, $3)", {hash, row.site, row.role})))
        return true;
    error = said(s);
    return false;
}

// False for an unknown hash and for a database that does not answer alike. `out` is filled only on
// true.
bool postgresql_token(Store& s, const std::string& hash, TokenRow& out)
{
    if (!connected(s)) return false;
    Result r = run(s, "SELECT site, role FROM tokens WHERE hash = $1", {hash});
    if (!ok(r) || PQntuples(r.get()) != 1) return false;
    out.site = value(r, 0, 0);
    out.role = value(r, 0, 1);
    return true;
}

// Enrolling a key again for the same site succeeds and leaves the first row as it was. Two sites
// may enrol the same fingerprint, each with a row of its own.
bool postgresql_add_key(Store& s, const EnrolledKey& key, std::string& error)
{
    if (connected(s) && ok(run(s, "INSERT INTO keys (site, fingerprint, pem) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                               {key.site, key.fingerprint, key.pem})))
        return true;
    error = said(s);
    return false;
}

// The list is empty when no key is enrolled and also when the read fails. Rows come in no set
// order.
std::vector<EnrolledKey> postgresql_keys(Store& s)
{
    std::vector<EnrolledKey> out;
    if (!connected(s)) return out;
    Result r = run(s, "SELECT site, fingerprint, pem FROM keys");
    for (int i = 0; ok(r) && i < PQntuples(r.get()); ++i) out.push_back({value(r, i, 0), value(r, i, 1), value(r, i, 2)});
    return out;
}

KeepResult postgresql_keep(Store& s, const CheckedSet& set, const std::vector<SetFile>& files, const std::string& site,
                           const std::string& received, const SetFacts& facts, std::string& error)
{
    if (!connected(s) || !ok(run(s, "BEGIN"))) {
        error = said(s);
        return KeepResult::failed;
    }
    // The digest decides below whether a set under a held id is a resend.
    std::string digest = set_digest(set.hashes);
    // A set sent to two servers at once: the second insert waits for the
    // first to commit, then finds its id held.
    Result row = run(s, "INSERT INTO sets (id, digest, kind, verdict, start, end_time, session_date, received, site, "
                        "signature, fingerprint) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                        "ON CONFLICT (id) DO NOTHING RETURNING seq",
                     {set.id, digest, set.kind, set.verdict, set.start, set.end, set.end.substr(0, 10), received, site,
                      set.signature, set.fingerprint});
    // RETURNING gives only rows that were inserted, so success without a row means the id is
    // already held.
    if (ok(row) && PQntuples(row.get()) == 0) {
        // A new statement sees what was committed before it began under PostgreSQL's default
        // isolation, so the other server's row is visible here. The result lives in client memory
        // and outlasts the rollback.
        Result held = run(s, "SELECT digest FROM sets WHERE id = $1", {set.id});
        roll_back(s);
        if (!ok(held) || PQntuples(held.get()) != 1) {
            error = said(s);
            return KeepResult::failed;
        }
        // The digest covers the .sig file too: the same record and reports sent with another
        // signature count as other bytes.
        return value(held, 0, 0) == digest ? KeepResult::already_there : KeepResult::other_bytes;
    }
    // The order matters: the seq is read only once the insert is known to have worked, and COMMIT
    // comes last. Each insert has to be tested, because COMMIT in a failed transaction rolls back
    // and still reports a completed command.
    if (!ok(row) || !insert_rows(s, value(row, 0, 0), set, files, facts) || !ok(run(s, "COMMIT"))) {
        error = said(s);
        roll_back(s);
        return KeepResult::failed;
    }
    return KeepResult::kept;
}

bool postgresql_find(Store& s, const SetQuery& q, std::vector<StoredSet>& out, std::string& error)
{
    if (!connected(s)) {
        error = said(s);
        return false;
    }
    // Only the filters asked for are in the statement, so each can use its index.
    std::string sql = "SELECT seq, id, kind, verdict, start, end_time, received, site, signature, fingerprint "
                      "FROM sets WHERE true";
    std::vector<std::string> params;
    // Adds a value and returns its placeholder. With an id and a kind given, the statement gains
    // id = $1 and kind = $2, and the numbers stay right whichever filters are left out.
    auto param = [&](const std::string& v) {
        params.push_back(v);
        return "$" + std::to_string(params.size());
    };
    if (!q.id.empty()) sql += " AND id = " + param(q.id);
    if (!q.verdict.empty()) sql += " AND verdict = " + param(q.verdict);
    if (!q.kind.empty()) sql += " AND kind = " + param(q.kind);
    if (!q.from.empty()) sql += " AND session_date >= " + param(q.from);
    if (!q.to.empty()) sql += " AND session_date <= " + param(q.to);
    // A serial is matched from its beginning: ab1 is sought as AB1%. The % is added after the
    // escaping so that it stays a wildcard.
    if (!q.serial.empty())
        sql += " AND seq IN (SELECT seq FROM serials WHERE serial_key LIKE " +
               param(like_escaped(upper_ascii(q.serial)) + "%") + ")";
    // The field names go into the statement as text because they come from this list, not from the
    // query. Each filter needs its own subquery, since a facts row holds one field and no row
    // could match both a model and a host. The text may stand anywhere in the value.
    const std::pair<const char*, const std::string*> searched[] = {
        {"model", &q.model}, {"host", &q.host}, {"customer", &q.customer}, {"operator", &q.operator_name}};
    for (const auto& [field, text] : searched)
        if (!text->empty())
            sql += std::string(" AND seq IN (SELECT seq FROM facts WHERE field = '") + field +
                   "' AND value_key LIKE " + param("%" + like_escaped(upper_ascii(*text)) + "%") + ")";
    // Pages follow seq, not an offset, so sets arriving meanwhile shift nothing. With sets 5, 4, 3
    // and a limit of 2, the first page is 5, 4, and `before` 4 then gives 3.
    if (q.before > 0) sql += " AND seq < " + std::to_string(q.before);
    sql += " ORDER BY seq DESC LIMIT " + std::to_string(q.limit);
    Result sets = run(s, sql.c_str(), params);
    if (!ok(sets)) {
        error = said(s);
        return false;
    }
    out.clear();
    // Builds an array literal such as {7,5,4}, passed as one parameter to the three statements
    // below.
    std::string seqs = "{";
    for (int i = 0; i < PQntuples(sets.get()); ++i) {
        StoredSet r;
        r.seq = std::stoll(value(sets, i, 0));
        r.set.id = value(sets, i, 1);
        r.set.kind = value(sets, i, 2);
        r.set.verdict = value(sets, i, 3);
        r.set.start = value(sets, i, 4);
        r.set.end = value(sets, i, 5);
        r.received = value(sets, i, 6);
        r.site = value(sets, i, 7);
        r.set.signature = value(sets, i, 8);
        r.set.fingerprint = value(sets, i, 9);
        seqs += (i ? "," : "") + std::to_string(r.seq);
        out.push_back(std::move(r));
    }
    seqs += "}";
    if (out.empty()) return true;
    // The rows of every set found, three statements in all.
    Result files = run(s, "SELECT seq, name, sha256 FROM files WHERE seq = ANY($1::bigint[]) ORDER BY seq, name", {seqs});
    Result serials = run(s, "SELECT seq, serial FROM serials WHERE seq = ANY($1::bigint[]) ORDER BY seq, at", {seqs});
    Result facts = run(s, "SELECT seq, field, value FROM facts WHERE seq = ANY($1::bigint[]) ORDER BY seq, at", {seqs});
    // These run outside a transaction, yet no set shows up half filled: its rows were committed
    // together and the triggers keep them from changing. On false, `out` already holds sets
    // without their files, serials and facts.
    if (!ok(files) || !ok(serials) || !ok(facts)) {
        error = said(s);
        return false;
    }
    // Finds the set a row belongs to by walking the page. The queries ask only for seqs taken from
    // `out`, so the last return just satisfies the compiler.
    auto of_seq = [&](const std::string& seq) -> StoredSet& {
        long long n = std::stoll(seq);
        for (StoredSet& r : out)
            if (r.seq == n) return r;
        return out.front();
    };
    for (int i = 0; i < PQntuples(files.get()); ++i) of_seq(value(files, i, 0)).set.hashes[value(files, i, 1)] = value(files, i, 2);
    for (int i = 0; i < PQntuples(serials.get()); ++i) of_seq(value(serials, i, 0)).set.serials.push_back(value(serials, i, 1));
    for (int i = 0; i < PQntuples(facts.get()); ++i)
        of_seq(value(facts, i, 0)).facts.push_back({value(facts, i, 1), value(facts, i, 2)});
    return true;
}

// The id is unique and (seq, name) is the primary key, so there is at most one row. A missing file
// and a failed read both give false and leave `bytes` alone.
bool postgresql_file(Store& s, const std::string& id, const std::string& name, std::string& bytes)
{
    if (!connected(s)) return false;
    Result r = run(s, "SELECT files.bytes FROM files JOIN sets ON sets.seq = files.seq WHERE sets.id = $1 AND files.name = $2",
                   {id, name});
    if (!ok(r) || PQntuples(r.get()) != 1) return false;
    bytes = bytes_of(r, 0, 0);
    return true;
}

// False when the id is unknown or the read fails, with `out` empty in both cases. The files come
// in no set order.
bool postgresql_set_files(Store& s, const std::string& id, std::vector<SetFile>& out)
{
    out.clear();
    if (!connected(s)) return false;
    Result r = run(s, "SELECT files.name, files.bytes FROM files JOIN sets ON sets.seq = files.seq WHERE sets.id = $1",
                   {id});
    for (int i = 0; ok(r) && i < PQntuples(r.get()); ++i) out.push_back({value(r, i, 0), bytes_of(r, i, 1)});
    return !out.empty();
}
