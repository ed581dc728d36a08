"""The register's two stores side by side, run by hand (needs PostgreSQL's
server programs, like the tests):
  - ingest: N generated signed sets (--sets, 10,000) sent over HTTP by 8
    clients to a register on SQLite and on PostgreSQL: sets per second;
  - search: the store filled to 100,000 sets (--search-sets), then 201
    searches by a serial's first five characters through GET /api/v1/sets:
    the median answer time, against the goal of 50 ms; and, informational,
    a prefix nearly every set shares.
Exit 1 when a median misses the goal or an upload is not kept.
    register_store_bench.py VELQOR_REGISTER [--sets=N] [--search-sets=N]"""
import base64
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "register", "web"))
import harness  # noqa: E402
from cryptography.hazmat.primitives import serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey  # noqa: E402

GOAL_MS = 50.0


def flag(name, fallback):
    for a in sys.argv[2:]:
        if a.startswith("--%s=" % name):
            return int(a.split("=", 1)[1])
    return fallback


class Signer:
    def __init__(self):
        self.key = Ed25519PrivateKey.generate()
        self.pem = self.key.public_key().public_bytes(serialization.Encoding.PEM,
                                                      serialization.PublicFormat.SubjectPublicKeyInfo)
        der = self.key.public_key().public_bytes(serialization.Encoding.DER,
                                                 serialization.PublicFormat.SubjectPublicKeyInfo)
        hexed = hashlib.sha256(der).hexdigest()[:32]
        self.fingerprint = ":".join(hexed[i:i + 4] for i in range(0, 32, 4))

    def sign(self, set_id, stem, files, serial):
        lines = ["schema: velqor.evidence.v1", "kind: wipe", "id: " + set_id]
        lines += ["file: %s %s" % (hashlib.sha256(files[n]).hexdigest(), n) for n in sorted(files)]
        lines += ["disk_model: WDC WD5000AAKX", "disk_serial: " + serial, "verdict: ERASED",
                  "end: 2026-12-20T11:00:00+01:00", "signed_at: 2026-12-20T11:00:05+01:00"]
        statement = ("\n".join(lines) + "\n").encode()
        signature = base64.b64encode(self.key.sign(statement))
        files[stem + ".sig"] = (statement + b"--- signature ---\n" + signature + b"\nfingerprint: " +
                                self.fingerprint.encode() + b"\n")


def ingest(name, store, env, count):
    upload = harness.add_token(BINARY, store, "bench", False, env)
    signer = Signer()
    with tempfile.NamedTemporaryFile(suffix=".pub") as pub:
        pub.write(signer.pem)
        pub.flush()
        subprocess.run([BINARY, "key", "add", "bench", pub.name, *harness.store_args(store)], check=True, env=env,
                       stdout=subprocess.DEVNULL)
    sets = []
    for n in range(1, count + 1):
        serial = "ING-%06d" % n
        set_id, stem, files = harness.make_set(n, serial)
        signer.sign(set_id, stem, files, serial)
        sets.append(files)
    server = harness.Server(BINARY, store, env)
    answers = []
    lock = threading.Lock()

    def send(part):
        for files in sets[part::8]:
            status = harness.upload(server.url, upload, files)
            with lock:
                answers.append(status)
    started = time.monotonic()
    threads = [threading.Thread(target=send, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - started
    server.stop()
    kept = answers.count(201)
    print("ingest %-10s %6d signed sets in %6.1f s: %7.1f sets/s (%d kept)" % (name, count, took, count / took, kept))
    return kept == count


# The rows of generated sets past those sent, made by the engine itself: a
# search reads the same tables however a set arrived.
FILL_SQL = """
INSERT INTO sets (id, digest, kind, verdict, start, end_time, session_date, received, site, signature, fingerprint)
  SELECT 'fill-' || n, 'd', 'wipe', 'ERASED', '2026-12-20T10:00:00+01:00', '2026-12-20T11:00:00+01:00',
         '2026-12-20', '2026-12-21T00:00:00.000Z', 'bench', 'UNSIGNED', '' FROM {series};
INSERT INTO serials (seq, {at}serial, serial_key)
  SELECT seq, {at0}'SN' || upper(substr({hex}, 1, 10)), 'SN' || upper(substr({hex}, 1, 10))
  FROM sets WHERE id LIKE 'fill-%';
INSERT INTO files (seq, name, sha256, bytes) SELECT seq, 'FILL.pdf', 'h', {bytes} FROM sets WHERE id LIKE 'fill-%';
"""


def fill(store, env, count, pg):
    if pg:
        sql = FILL_SQL.format(series="generate_series(1, %d) AS n" % count, at="at, ", at0="0, ",
                              hex="md5(id)", bytes="'\\x00'::bytea")
        db = store.rsplit("/", 1)[1].split("?")[0]
        PG.client("psql", "-q", "-d", db, "-c", sql)
        # The statistics autovacuum would gather after such a fill, now.
        PG.client("psql", "-q", "-d", db, "-c", "ANALYZE")
    else:
        sql = ("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < %d) " % count)
        sql = FILL_SQL.format(series="g", at="", at0="", hex="hex(randomblob(5))", bytes="x'00'").replace(
            "INSERT INTO sets", sql + "INSERT INTO sets", 1)
        # The sets table has triggers on update only; the fill inserts.
        subprocess.run(["sqlite3", os.path.join(store, "register.sqlite3")], input=sql.encode(), check=True)


def timed_searches(url, reader, prefixes):
    times = []
    for prefix in prefixes:
        req = urllib.request.Request(url + "/api/v1/sets?serial=" + prefix, headers={"Authorization": "Bearer " + reader})
        started = time.monotonic()
        with urllib.request.urlopen(req) as r:
            r.read()
        times.append((time.monotonic() - started) * 1000)
    return statistics.median(times), max(times)


def search(name, store, env):
    reader = harness.add_token(BINARY, store, "office", True, env)
    server = harness.Server(BINARY, store, env)
    rng = random.Random(34)
    median, slowest = timed_searches(server.url, reader,
                                     ["SN" + "".join(rng.choice("0123456789ABCDEF") for _ in range(3)) for _ in range(201)])
    # A prefix nearly every set shares: a page of the newest, not every match.
    broad, _ = timed_searches(server.url, reader, ["SN"] * 21)
    server.stop()
    print("search %-10s serial prefix over the filled store: median %6.2f ms, slowest %6.2f ms (goal %.0f ms); "
          "a prefix of nearly all: median %6.2f ms" % (name, median, slowest, GOAL_MS, broad))
    return median < GOAL_MS


def main():
    global BINARY, PG
    BINARY = sys.argv[1]
    count, total = flag("sets", 10000), flag("search-sets", 100000)
    PG = harness.Postgres()
    data = tempfile.mkdtemp(prefix="velqor-bench-")
    ok = True
    try:
        stores = [("sqlite", data, None, False), ("postgresql", PG.create_database("bench"), PG.env(), True)]
        for name, store, env, _ in stores:
            ok = ingest(name, store, env, count) and ok
        for name, store, env, pg in stores:
            fill(store, env, max(0, total - count), pg)
            ok = search(name, store, env) and ok
    finally:
        PG.stop()
        shutil.rmtree(data, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
