"""The store past one machine and its backups: two servers on one PostgreSQL
database, both taking uploads and both listing every set; a pg_dump and an
online SQLite backup restored and served; a stored file changed behind the
register's back shown ALTERED. Run with the register binary:
    postgresql_test.py VELQOR_REGISTER"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import re
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BINARY = None


def set_page(url, reader, set_id):
    req = urllib.request.Request(url + "/sets/" + set_id, headers={"Cookie": "velqor_reader=" + reader})
    with urllib.request.urlopen(req) as r:
        return r.read().decode()


def found_by(url, reader, **fields):
    """The ids the search page lists for these fields."""
    query = "&".join("%s=%s" % (k, urllib.parse.quote(v)) for k, v in fields.items())
    req = urllib.request.Request(url + "/?" + query, headers={"Cookie": "velqor_reader=" + reader})
    with urllib.request.urlopen(req) as r:
        page = r.read().decode()
    return set(re.findall(r'href="/sets/([0-9a-f-]+)"', page))


def check(store, env=None):
    r = subprocess.run([BINARY, "check", *harness.store_args(store)], capture_output=True, text=True, env=env)
    return r.returncode, r.stdout


class Postgresql(unittest.TestCase):
    def setUp(self):
        self.pg = harness.Postgres()
        self.addCleanup(self.pg.stop)
        self.env = self.pg.env()

    def test_two_servers_share_one_store(self):
        db = self.pg.create_database("register")
        upload = harness.add_token(BINARY, db, "north", False, self.env)
        reader = harness.add_token(BINARY, db, "office", True, self.env)
        servers = [harness.Server(BINARY, db, self.env), harness.Server(BINARY, db, self.env)]
        for s in servers:
            self.addCleanup(s.stop)
        sets = [harness.make_set(n, "SER-%03d" % n) for n in range(1, 41)]
        answers = {}

        def send(part):
            for set_id, _, files in sets[part::2]:
                answers[set_id] = harness.upload(servers[part].url, upload, files)
        threads = [threading.Thread(target=send, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(set(answers.values()), {201})
        # One set sent to both at once is kept once: one 201, one 200.
        same = harness.make_set(99, "BOTH-1")[2]
        both = []
        threads = [threading.Thread(target=lambda s=s: both.append(harness.upload(s.url, upload, same)))
                   for s in servers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(sorted(both), [200, 201])
        every = {set_id for set_id, _, _ in sets} | {harness.make_set(99, "x")[0]}
        for s in servers:
            self.assertEqual(harness.list_ids(s.url, reader), every)
            self.assertEqual(harness.list_ids(s.url, reader, serial="ser-01"),
                             {sets[n - 1][0] for n in range(10, 20)})
        self.assertEqual(check(db, self.env)[0], 0)

    def test_password_never_in_the_url(self):
        url = "postgresql://velqor:%s@127.0.0.1:%d/postgres" % (self.pg.password, self.pg.port)
        r = subprocess.run([BINARY, "check", "--database", url], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("holds a password", r.stderr)

    def test_dump_restored_and_altered_file_found(self):
        db = self.pg.create_database("register")
        upload = harness.add_token(BINARY, db, "north", False, self.env)
        reader = harness.add_token(BINARY, db, "office", True, self.env)
        server = harness.Server(BINARY, db, self.env)
        self.addCleanup(server.stop)
        kept = [harness.make_set(n, "DUMP-%d" % n) for n in range(1, 6)]
        for _, _, files in kept:
            self.assertEqual(harness.upload(server.url, upload, files), 201)
        dump = self.pg.client("pg_dump", "--format=custom", "register").stdout
        restored = self.pg.create_database("restored")
        self.pg.client("pg_restore", "--dbname=restored", input=dump)
        again = harness.Server(BINARY, restored, self.env)
        self.addCleanup(again.stop)
        self.assertEqual(harness.list_ids(again.url, reader), {k[0] for k in kept})
        self.assertEqual(check(restored, self.env)[0], 0)

        # A file changed in the database behind the register's back.
        set_id, stem, _ = kept[0]
        self.pg.client("psql", "-q", "-d", "restored", "-c",
                       "ALTER TABLE files DISABLE TRIGGER files_kept; "
                       "UPDATE files SET bytes = 'x'::bytea WHERE name = '%s.pdf'; "
                       "ALTER TABLE files ENABLE TRIGGER files_kept;" % stem)
        status, out = check(restored, self.env)
        self.assertEqual(status, 1)
        self.assertIn("ALTERED %s %s.pdf" % (set_id, stem), out)
        self.assertIn(">ALTERED</span>", set_page(again.url, reader, set_id))


class SchemaUpgrade(unittest.TestCase):
    """A store of the first version (no facts table) is upgraded when opened:
    its sets are found by customer, host, operator and model; a search's
    own characters (% and _), quotes and backslashes are taken as themselves."""

    def walk(self, store, downgrade, env=None):
        upload = harness.add_token(BINARY, store, "north", False, env)
        reader = harness.add_token(BINARY, store, "office", True, env)
        server = harness.Server(BINARY, store, env)
        kept = [harness.make_set(1, "UP-1", customer="Acme \"Q\\\" 100%", host="bay-7", operator="Luis"),
                harness.make_set(2, "UP-2", customer="Acme 1000", host="bay_8", operator="Ana")]
        for _, _, files in kept:
            self.assertEqual(harness.upload(server.url, upload, files), 201)
        server.stop()
        downgrade()
        server = harness.Server(BINARY, store, env)
        self.addCleanup(server.stop)
        one, two = kept[0][0], kept[1][0]
        cases = [({"customer": "acme"}, {one, two}), ({"customer": "100%"}, {one}), ({"customer": "\"q\\\""}, {one}),
                 ({"host": "bay_"}, {two}),
                 ({"operator": "LUIS"}, {one}), ({"model": "wd5000"}, {one, two}),
                 ({"customer": "acme", "host": "7"}, {one}), ({"customer": "nobody"}, set())]
        for fields, wanted in cases:
            self.assertEqual(found_by(server.url, reader, **fields), wanted, fields)
            api = {k: urllib.parse.quote(v) for k, v in fields.items()}
            self.assertEqual(harness.list_ids(server.url, reader, **api), wanted, fields)

    def test_sqlite(self):
        data = tempfile.mkdtemp(prefix="velqor-upgrade-")
        self.addCleanup(shutil.rmtree, data, True)
        self.walk(data, lambda: subprocess.run(
            ["sqlite3", os.path.join(data, "register.sqlite3"),
             "DROP TABLE facts; UPDATE schema_version SET version = 1;"], check=True))

    def test_postgresql(self):
        pg = harness.Postgres()
        self.addCleanup(pg.stop)
        db = pg.create_database("register")
        self.walk(db, lambda: pg.client("psql", "-q", "-d", "register", "-c",
                                        "DROP TABLE facts; UPDATE schema_version SET version = 1;"), pg.env())


class SqliteBackup(unittest.TestCase):
    def test_online_backup_restored_and_altered_file_found(self):
        data = tempfile.mkdtemp(prefix="velqor-sqlite-")
        self.addCleanup(shutil.rmtree, data, True)
        upload = harness.add_token(BINARY, data, "north", False)
        reader = harness.add_token(BINARY, data, "office", True)
        server = harness.Server(BINARY, data)
        self.addCleanup(server.stop)
        kept = [harness.make_set(n, "BAK-%d" % n) for n in range(1, 6)]
        for _, _, files in kept:
            self.assertEqual(harness.upload(server.url, upload, files), 201)
        restored = tempfile.mkdtemp(prefix="velqor-restored-")
        self.addCleanup(shutil.rmtree, restored, True)
        # Taken while the server runs.
        subprocess.run(["sqlite3", os.path.join(data, "register.sqlite3"),
                        ".backup " + os.path.join(restored, "register.sqlite3")], check=True)
        again = harness.Server(BINARY, restored)
        self.addCleanup(again.stop)
        self.assertEqual(harness.list_ids(again.url, reader), {k[0] for k in kept})
        self.assertEqual(check(restored)[0], 0)

        set_id, stem, _ = kept[0]
        subprocess.run(["sqlite3", os.path.join(restored, "register.sqlite3"),
                        "DROP TRIGGER files_kept; UPDATE files SET bytes = x'00' WHERE name = '%s.RPT';" % stem],
                       check=True)
        status, out = check(restored)
        self.assertEqual(status, 1)
        self.assertIn("ALTERED %s %s.RPT" % (set_id, stem), out)
        self.assertIn(">ALTERED</span>", set_page(again.url, reader, set_id))


if __name__ == "__main__":
    BINARY = sys.argv.pop(1)
    unittest.main()
