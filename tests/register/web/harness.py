"""The register as the web and PostgreSQL tests meet it: a real velqor-register
on 127.0.0.1, a real PostgreSQL server started in a temporary folder as an
unprivileged user, and sets made to the tests' record schema."""
import glob
import hashlib
import json
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import unittest
import urllib.request
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "fixtures", "web_record.schema.json")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Postgres:
    """initdb and pg_ctl in a folder of its own, run as `nobody` under root
    (PostgreSQL refuses to run as root), listening on 127.0.0.1 only, with a
    password that reaches the register through a 0600 password file."""

    def __init__(self):
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not bins:
            raise unittest.SkipTest("no PostgreSQL server (initdb) installed")
        self.bin = os.path.dirname(bins[-1])
        self.top = tempfile.mkdtemp(prefix="velqor-pg-")
        os.chmod(self.top, 0o755)
        self.data = os.path.join(self.top, "data")
        self.port = free_port()
        self.password = uuid.uuid4().hex
        self.user = "nobody" if os.geteuid() == 0 else None
        pwfile = os.path.join(self.top, "pw")
        with open(pwfile, "w") as f:
            f.write(self.password + "\n")
        if self.user:
            who = pwd.getpwnam(self.user)
            os.chown(self.top, who.pw_uid, who.pw_gid)
            os.chown(pwfile, who.pw_uid, who.pw_gid)
        self.run_as([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "velqor", "--auth=scram-sha-256",
                     "--pwfile=" + pwfile, "-E", "UTF8", "--locale=C.UTF-8"])
        os.unlink(pwfile)
        self.run_as([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l", os.path.join(self.top, "log"), "-w",
                     "-o", "-c listen_addresses=127.0.0.1 -c unix_socket_directories=%s -p %d" % (self.top, self.port),
                     "start"])
        # The password file the register (and pg_dump) read: the caller's alone.
        self.passfile = os.path.join(tempfile.mkdtemp(prefix="velqor-pgpass-"), "pgpass")
        fd = os.open(self.passfile, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, ("127.0.0.1:%d:*:velqor:%s\n" % (self.port, self.password)).encode())
        os.close(fd)

    def run_as(self, argv):
        subprocess.run(argv, check=True, user=self.user, cwd=self.top, stdout=subprocess.DEVNULL)

    def env(self):
        e = dict(os.environ)
        e["PGPASSFILE"] = self.passfile
        return e

    def url(self, db):
        return "postgresql://127.0.0.1:%d/%s?user=velqor" % (self.port, db)

    def client(self, tool, *args, **kw):
        argv = [os.path.join(self.bin, tool), "-h", "127.0.0.1", "-p", str(self.port), "-U", "velqor", *args]
        return subprocess.run(argv, check=True, env=self.env(), capture_output=True, **kw)

    def create_database(self, name):
        self.client("createdb", name)
        return self.url(name)

    def stop(self):
        self.run_as([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "-w", "stop"])
        shutil.rmtree(self.top, ignore_errors=True)
        shutil.rmtree(os.path.dirname(self.passfile), ignore_errors=True)


def store_args(store):
    return ["--database", store] if store.startswith("postgresql://") else ["--data", store]


def add_token(binary, store, site, read, env=None):
    out = subprocess.run([binary, "token", "add", site, *(["--read"] if read else []), *store_args(store)],
                         check=True, capture_output=True, text=True, env=env).stdout
    return out.strip().splitlines()[-1]


class Server:
    def __init__(self, binary, store, env=None, extra=()):
        self.proc = subprocess.Popen([binary, "serve", "--listen", "127.0.0.1:0", "--schema", SCHEMA,
                                      *store_args(store), *extra], stdout=subprocess.PIPE, text=True, env=env)
        line = self.proc.stdout.readline()
        if "127.0.0.1:" not in line:
            self.proc.kill()
            raise RuntimeError("the register did not start: " + line)
        self.port = int(line.split("127.0.0.1:")[1].split(",")[0])
        self.url = "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()


def sha(b):
    return hashlib.sha256(b).hexdigest()


# A report line as the PC wrote it: box drawing and accented letters in code page 437.
REPORT_LINE = b"\xda\xc4\xc4\xbf Par\xa0metros: m\x82todo \xa3nico \xb3\r\n"
REPORT_LINE_UTF8 = "┌──┐ Parámetros: método único │"


def make_set(n, serial, customer="Acme", host="bench-1", operator="Ana"):
    stem = "WIPE-%d" % n
    set_id = "%08x-0000-4000-8000-%012x" % (n, n)
    pdf = b"%PDF-1.4\n% certificate " + str(n).encode() + b"\n%%EOF\n"
    rpt = b"Velqor report " + str(n).encode() + b"\r\n" + REPORT_LINE
    record = {"schema": "velqor.evidence.v1", "kind": "wipe", "id": set_id, "verdict": "ERASED",
              "start": "2026-12-20T10:00:00+01:00", "end": "2026-12-20T11:00:00+01:00",
              "host": {"name": host, "serial": "HOST-%d" % n},
              "audit": {"organisation": "Workshop", "location": "North", "operator": operator, "customer": customer},
              "disk": {"model": "WDC WD5000AAKX", "serial": serial, "tail_bytes": 0},
              "method": {"name": "DoD 5220.22-M", "passes_done": 3},
              "nist_sp_800_88": {"category": "clear"},
              "report": {"file": stem + ".RPT", "sha256": sha(rpt)},
              "certificate": {"file": stem + ".pdf", "sha256": sha(pdf)}}
    files = {stem + ".json": (json.dumps(record, indent=2) + "\n").encode(), stem + ".RPT": rpt, stem + ".pdf": pdf}
    return set_id, stem, files


def upload(url, token, files):
    boundary = uuid.uuid4().hex
    body = b""
    for name, data in files.items():
        body += ("--%s\r\nContent-Disposition: form-data; name=\"f\"; filename=\"%s\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n" % (boundary, name)).encode() + data + b"\r\n"
    body += ("--%s--\r\n" % boundary).encode()
    req = urllib.request.Request(url + "/api/v1/sets", data=body, method="POST",
                                 headers={"Authorization": "Bearer " + token,
                                          "Content-Type": "multipart/form-data; boundary=" + boundary})
    try:
        with urllib.request.urlopen(req) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def list_ids(url, token, **params):
    query = "&".join("%s=%s" % kv for kv in params.items())
    req = urllib.request.Request(url + "/api/v1/sets?limit=1000&" + query, headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(req) as r:
        return {s["id"] for s in json.load(r)}
