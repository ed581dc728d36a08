// The register as the tests and the load bench meet it: a real velqor-register serving a data
// folder of its own on 127.0.0.1 and a free port, and sets made to the
// record contract, with their hashes right unless a case says otherwise.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "evidence/signature_file.h"

extern char** environ;

// A command's standard output, run by the shell; its exit status in `status`.
inline std::string shell_output(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline std::string fixture_schema() { return std::string(VELQOR_SOURCE_DIR) + "/tests/register/fixtures/record.schema.json"; }

// A folder removed with all it holds when the test ends.
struct TempDir {
    std::string path;
    TempDir()
    {
        char name[] = "/tmp/velqor-register-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A running server; killed (SIGKILL, as a crash) or stopped when it goes.
struct RegisterServer {
    pid_t pid = -1;
    int port = 0;
    std::string data;

    bool start(const std::string& data_dir, std::vector<std::string> extra = {})
    {
        data = data_dir;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<std::string> args = {VELQOR_REGISTER_BINARY, "serve", "--listen", "127.0.0.1:0", "--data", data,
                                         "--schema", fixture_schema()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string line;
        char c;
        while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        size_t at = line.find("127.0.0.1:");
        if (rc != 0 || at == std::string::npos) {
            stop();
            return false;
        }
        port = std::atoi(line.c_str() + at + 10);
        return port > 0;
    }
    void kill_now()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    // SIGTERM; the exit status, or -1.
    int stop()
    {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~RegisterServer() { kill_now(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// A token made by `token add`: the last line it prints.
inline std::string add_token(const std::string& data, const std::string& site, bool read)
{
    int status = -1;
    std::string out = shell_output(std::string(VELQOR_REGISTER_BINARY) + " token add " + site + " --data '" + data +
                                   "'" + (read ? " --read" : ""), &status);
    if (status != 0 || out.empty()) return {};
    out.pop_back();
    return out.substr(out.rfind('\n') + 1);
}

// The files of a set, by name.
struct TestSet {
    std::string id;
    std::string stem;
    std::map<std::string, std::string> files;
    nlohmann::ordered_json record;

    std::string record_name() const { return stem + ".json"; }
    // The record written again from `record`, as its writer would.
    void seal() { files[record_name()] = record.dump(2) + "\n"; }
};

inline nlohmann::ordered_json disk_object(const std::string& serial)
{
    return {{"model", "WDC WD5000AAKX"}, {"serial", serial}, {"tail_bytes", 0}};
}

// A set of `kind` that the fixture schema takes. `n` makes the id and the
// bytes differ from one set to the next.
inline TestSet make_set(const std::string& kind, int n, const std::string& serial = "WD-WCC4E1234567")
{
    TestSet s;
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", n, n);
    s.id = id;
    s.stem = (kind == "machine" ? "MACHINE-" : "WIPE-") + std::to_string(n);
    std::string pdf = "%PDF-1.4 certificate " + std::to_string(n) + "\n";
    std::string rpt = "Velqor report " + std::to_string(n) + "\r\n";
    s.record = {{"schema", "velqor.evidence.v1"}, {"kind", kind}, {"id", s.id}, {"verdict", "ERASED"},
                {"start", "2026-12-20T10:00:00+01:00"}, {"end", "2026-12-20T11:00:00+01:00"}};
    if (kind == "mirror") {
        s.record["source"] = disk_object(serial);
        s.record["target"] = disk_object("TGT-" + serial);
    } else if (kind == "machine") {
        s.record["host"] = {{"serial", "HOST-1"}};
        s.record["disks"] = {{{"disk", disk_object(serial)}}, {{"disk", disk_object("SECOND-" + serial)}}};
    } else {
        s.record["disk"] = disk_object(serial);
    }
    if (kind != "machine") {
        s.files[s.stem + ".RPT"] = rpt;
        s.record["report"] = {{"file", s.stem + ".RPT"}, {"sha256", sha256_hex_of(rpt)}};
    }
    s.files[s.stem + ".pdf"] = pdf;
    s.record["certificate"] = {{"file", s.stem + ".pdf"}, {"sha256", sha256_hex_of(pdf)}};
    s.seal();
    return s;
}

// The set's .sig, signed with `private_pem`; `fingerprint` that of its public key.
inline void sign_set(TestSet& s, const std::string& private_pem, const std::string& fingerprint)
{
    Statement st;
    st.schema = "velqor.evidence.v1";
    st.kind = s.record["kind"];
    st.id = s.id;
    for (const auto& [name, bytes] : s.files)
        if (name != s.stem + ".sig") st.files.push_back({sha256_hex_of(bytes), name});
    for (const std::string& key : statement_fact_keys(st.kind)) st.facts.push_back({key, "x"});
    st.verdict = s.record["verdict"];
    st.end = s.record["end"];
    st.signed_at = "2026-12-20T11:00:05+01:00";
    std::string error;
    SignatureFile f;
    f.statement = statement_text(st, error);
    f.signature = sign_statement(private_pem, f.statement, error);
    f.fingerprint = fingerprint;
    s.files[s.stem + ".sig"] = signature_file_text(f);
}

inline httplib::MultipartFormDataItems parts_of(const TestSet& s)
{
    httplib::MultipartFormDataItems items;
    for (const auto& [name, bytes] : s.files) items.push_back({name, bytes, name, "application/octet-stream"});
    return items;
}

inline httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// An Ed25519 key pair made by openssl in `dir`: the private PEM, the
// public PEM's path.
struct TestKey {
    std::string private_pem, public_path, fingerprint;
};

inline TestKey make_key(const std::string& dir, const std::string& name)
{
    TestKey k;
    std::string priv = dir + "/" + name + ".pem";
    k.public_path = dir + "/" + name + ".pub";
    shell_output("openssl genpkey -algorithm ed25519 -out '" + priv + "' && openssl pkey -in '" + priv +
                 "' -pubout -out '" + k.public_path + "'");
    k.private_pem = read_file(priv);
    std::string error;
    k.fingerprint = public_key_fingerprint(read_file(k.public_path), error);
    return k;
}
