// The programs sending what they save to a real register on 127.0.0.1,
// named in VELQOR.CFG beside them: the queue folder, what is said on
// leaving, and what the register then holds.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "register/register_fixture.h"
#include "register/send/outgoing_set.h"
#include "register/send/send_set.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Runs copies of the real verifier and copier against a register server started for each test, and
// looks at three things: what the program says on its error output, what is left in QUEUE, and
// what the register lists. The configuration, token, queue and saved sets all sit in one bin
// folder, which is how two programs come to share a queue. The server has to be started before
// configure writes its url, and configure is called again after each restart.
struct ProgramSendTest : ::testing::Test {
    TempDir dir;
    RegisterServer server;
    std::string data, bin, token, token_file, reader;

    void SetUp() override
    {
        data = dir.path + "/data";
        bin = dir.path + "/bin";
        fs::create_directories(bin);
        // The programs send with the first token; held() reads the register's list with the
        // second.
        token = add_token(data, "north", false);
        reader = add_token(data, "office", true);
        token_file = bin + "/register.token";
        write_file(token_file, token + "\n");
        // The program refuses a token file that group or others can open, so without this the
        // tests would stop at that refusal.
        chmod(token_file.c_str(), 0600);
        for (const char* program : {VELQOR_VERIFY_BINARY, VELQOR_COPY_BINARY})
            fs::copy_file(program, bin + "/" + fs::path(program).filename().string());
        make_image(dir.path + "/a.img", 2048, 0, true);
        ASSERT_TRUE(server.start(data));
        configure(server.url());
    }

    // The file is written anew each time, so no key from an earlier call stays behind. Lines
    // passed in `more` go at the end and need their own line feed.
    void configure(const std::string& url, const std::string& more = "")
    {
        write_file(bin + "/VELQOR.CFG", "register = " + url + "\nregister_token_file = register.token\n" + more);
    }

    // Without --report the run saves no set of its own, which leaves the queue and the
    // configuration as the things under test.
    ToolRun verify(bool report = true)
    {
        std::vector<std::string> args = {dir.path + "/a.img", "--expect", "zeros"};
        if (report) args.push_back("--report");
        return run_tool(bin + "/velqor-verify", args, dir.path);
    }

    // A set made to the tests' schema, left beside the program with its
    // file in the queue folder, as a run that could not send it leaves it.
    void leave_queued(const TestSet& s)
    {
        for (const auto& [name, bytes] : s.files) write_file(bin + "/" + name, bytes);
        fs::create_directories(bin + "/QUEUE");
        write_file(bin + "/QUEUE/" + s.stem + ".q", s.stem + "\n");
    }

    // Just the last part of the stem counts, so a full path from document_sets and a bare "WIPE-5"
    // both look for QUEUE/WIPE-5.q. The other extension in use is ".refused".
    bool queued(const std::string& stem, const char* extension = ".q")
    {
        return fs::exists(bin + "/QUEUE/" + fs::path(stem).filename().string() + extension);
    }

    // What the register lists for `id`: its files and their hashes.
    nlohmann::json held(const std::string& id)
    {
        httplib::Client client("127.0.0.1", server.port);
        auto answer = client.Get("/api/v1/sets?id=" + id, bearer(reader));
        // A failed request, and a list without exactly one set, both give a null value. Callers
        // therefore test is_object() before they look at the files.
        if (!answer || answer->status != 200) return nullptr;
        nlohmann::json list = nlohmann::json::parse(answer->body);
        return list.size() == 1 ? list[0]["files"] : nlohmann::json();
    }
};

// Gives name and hash in the shape of the register's own list, so that one comparison finds a
// missing, an extra and a changed file alike.
std::map<std::string, std::string> hashes_of(const TestSet& s)
{
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : s.files) out[name] = sha256_hex_of(bytes);
    return out;
}

TEST_F(ProgramSendTest, WhatAnEarlierRunLeftQueuedIsSentFirstAndLeavesTheQueue)
{
    TestSet s = make_set("wipe", 1);
    leave_queued(s);
    ToolRun run = verify(false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Enviado al registro: WIPE-1\n"), std::string::npos) << run.err;
    EXPECT_FALSE(queued(s.stem));
    nlohmann::json files = held(s.id);
    ASSERT_TRUE(files.is_object()) << files;
    using Hashes = std::map<std::string, std::string>;
    EXPECT_EQ(files.get<Hashes>(), hashes_of(s));
    // The token is never told.
    EXPECT_EQ(run.err.find(token), std::string::npos);
}

// The verifier and the copier saving beside the same program at once: each
// run's outputs, and the stem of the set each left.
struct TwoRuns {
    ToolRun verifier, copier;
    std::string verify_set, mirror_set;
};

// The verifier is started without waiting and the copier runs while it may still be working. Each
// has its own folder for its output, or the two would write over each other's out and err; the
// sets both land in bin.
TwoRuns verify_and_copy_at_once(const std::string& bin, const std::string& dir)
{
    TwoRuns two;
    fs::create_directories(dir + "/v");
    fs::create_directories(dir + "/c");
    pid_t verifier = start_tool(bin + "/velqor-verify", {dir + "/a.img", "--expect", "zeros", "--report"}, dir + "/v");
    two.copier = run_tool(bin + "/velqor-copy", {dir + "/a.img", dir + "/b.img", "--yes", "--report"}, dir + "/c");
    int status = 0;
    // The verifier's output is read after it has ended, as it could be incomplete before.
    waitpid(verifier, &status, 0);
    two.verifier = {WEXITSTATUS(status), slurp(dir + "/v/out"), slurp(dir + "/v/err")};
    std::vector<std::string> verify_sets = document_sets(bin, "VERIFY"), mirror_sets = document_sets(bin, "MIRROR");
    EXPECT_EQ(verify_sets.size(), 1u) << two.verifier.err;
    EXPECT_EQ(mirror_sets.size(), 1u) << two.copier.err;
    // The two stems are filled in together or not at all, so callers need to check just one of
    // them for being empty.
    if (verify_sets.size() == 1 && mirror_sets.size() == 1) {
        two.verify_set = verify_sets[0];
        two.mirror_set = mirror_sets[0];
    }
    return two;
}

// The sets from make_set follow the tests' own schema. Tests that let the programs send records
// they wrote themselves start the server with this one instead.
std::string record_schema() { return std::string(VELQOR_SOURCE_DIR) + "/schema/velqor.evidence.v1.json"; }

TEST_F(ProgramSendTest, TwoProgramsSavingAtOnceBothSendAndTheRegisterHoldsBoth)
{
    // The schema is given when the server starts, hence the restart. The data folder stays the
    // same, so the tokens added in SetUp still hold.
    server.stop();
    ASSERT_TRUE(server.start(data, {"--schema", record_schema()}));
    configure(server.url());
    TwoRuns two = verify_and_copy_at_once(bin, dir.path);
    ASSERT_FALSE(two.verify_set.empty());
    for (const auto& [run, stem] : {std::pair{two.verifier, two.verify_set}, std::pair{two.copier, two.mirror_set}}) {
        std::string name = fs::path(stem).filename().string();
        EXPECT_NE(run.err.find("Enviado al registro: " + name + "\n"), std::string::npos) << run.err;
        EXPECT_FALSE(queued(stem));
        // The id is taken from the record the program saved, as the program chose it and the test
        // cannot know it beforehand.
        std::string id = nlohmann::json::parse(slurp(stem + ".json"))["id"];
        EXPECT_TRUE(held(id).is_object()) << name;
    }
}

TEST_F(ProgramSendTest, TwoProgramsSavingWithTheRegisterStoppedBothQueueThenBothGo)
{
    // VELQOR.CFG still names the stopped server, so both programs try to send and get no answer.
    server.stop();
    TwoRuns two = verify_and_copy_at_once(bin, dir.path);
    ASSERT_FALSE(two.verify_set.empty());
    std::vector<std::string> verify_sets = {two.verify_set}, mirror_sets = {two.mirror_set};
    for (const auto& [run, stem] : {std::pair{two.verifier, two.verify_set}, std::pair{two.copier, two.mirror_set}}) {
        std::string name = fs::path(stem).filename().string();
        EXPECT_TRUE(queued(stem)) << name;
        EXPECT_NE(run.err.find("No enviado al registro (queued in QUEUE): " + name + ": no answer"), std::string::npos)
            << run.err;
    }

    // The record schema itself: these are the programs' own records.
    ASSERT_TRUE(server.start(data, {"--schema", record_schema()}));
    configure(server.url());
    // One run of the verifier has to send the copier's set as well: the queue belongs to the
    // folder, not to the program that filled it.
    ToolRun again = verify(false);
    for (const std::string& stem : {verify_sets[0], mirror_sets[0]}) {
        std::string name = fs::path(stem).filename().string();
        EXPECT_FALSE(queued(stem)) << again.err;
        EXPECT_NE(again.err.find("Enviado al registro: " + name), std::string::npos) << again.err;
        std::string id = nlohmann::json::parse(slurp(stem + ".json"))["id"];
        std::vector<OutgoingSet> sets;
        std::string error;
        // gather_sets lists the files that make up the set, and each is then hashed from disk and
        // compared with what the register holds under its name.
        ASSERT_TRUE(gather_sets({stem}, sets, error));
        nlohmann::json files = held(id);
        ASSERT_TRUE(files.is_object());
        for (const std::string& path : sets[0].files)
            EXPECT_EQ(files[fs::path(path).filename().string()], sha256_hex_of(slurp(path))) << path;
    }
}

TEST_F(ProgramSendTest, ASetTheRegisterHoldsWithOtherBytesIsNamedAndNotTriedAgain)
{
    TestSet first = make_set("wipe", 5);
    std::string token_copy = token;
    SendTarget to{server.url(), token_copy, "", 1, 1};
    for (const auto& [name, bytes] : first.files) write_file(dir.path + "/" + name, bytes);
    // This set goes straight to the register without a program or a queue, and 201 shows that it
    // was taken as new. The id is now held with these bytes.
    ASSERT_EQ(send_set(to, {dir.path + "/WIPE-5", {dir.path + "/WIPE-5.json", dir.path + "/WIPE-5.RPT",
                                                   dir.path + "/WIPE-5.pdf"}})
                  .status,
              201);
    TestSet other = first;
    other.files["WIPE-5.pdf"] = "%PDF-1.4 another certificate\n";
    // The record has to carry the new certificate's hash and be sealed again. Otherwise the set
    // would contradict itself and could be refused for that, not for clashing with the one already
    // held.
    other.record["certificate"]["sha256"] = sha256_hex_of(other.files["WIPE-5.pdf"]);
    other.seal();
    leave_queued(other);

    ToolRun run = verify(false);
    EXPECT_NE(run.err.find("Rechazado por el registro: WIPE-5: refused: the register holds this id with other bytes"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(queued("WIPE-5"));
    // The queue entry is kept under another extension, so the refusal leaves a trace while the
    // next run passes it over without a word.
    EXPECT_TRUE(queued("WIPE-5", ".refused"));
    run = verify(false);
    EXPECT_EQ(run.err.find("WIPE-5"), std::string::npos) << run.err;
}

TEST_F(ProgramSendTest, AnHttpsRegisterWhoseCertificateAnotherCaSignedIsNeverSentTo)
{
    int status = -1;
    // Makes two CAs, each with a server certificate for the loopback address. The address goes in
    // as a subjectAltName because the client connects by address and not by name, and
    // -copy_extensions carries it from the request into the certificate.
    for (const char* name : {"shop", "other"})
        shell_output("cd '" + dir.path + "' && openssl req -x509 -newkey ed25519 -nodes -days 2 -subj /CN=" + name +
                         "-CA -keyout " + name + "-ca.key -out " + name + "-ca.crt 2>/dev/null && "
                         "openssl req -newkey ed25519 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                         "-keyout " + name + ".key -out " + name + ".csr 2>/dev/null && "
                         "openssl x509 -req -in " + name + ".csr -CA " + name + "-ca.crt -CAkey " + name +
                         "-ca.key -CAcreateserial -days 2 -copy_extensions copy -out " + name + ".crt 2>/dev/null",
                     &status);
    ASSERT_EQ(status, 0);
    server.stop();
    ASSERT_TRUE(server.start(data, {"--tls-cert", dir.path + "/shop.crt", "--tls-key", dir.path + "/shop.key"}));
    // The address is right and the certificate names it, so the CA that signed it is the one thing
    // that does not match.
    configure("https://127.0.0.1:" + std::to_string(server.port), "register_ca = " + dir.path + "/other-ca.crt\n");
    TestSet s = make_set("wipe", 6);
    leave_queued(s);
    ToolRun run = verify(false);
    EXPECT_NE(run.err.find("No enviado al registro (queued in QUEUE): WIPE-6: stopped: the register's certificate is "
                           "not trusted"),
              std::string::npos)
        << run.err;
    // An untrusted certificate leaves the entry as .q, not .refused, so the set can still go once
    // the configuration is put right.
    EXPECT_TRUE(queued(s.stem));

    // With its own CA it goes, and the register held nothing of it before.
    configure("https://127.0.0.1:" + std::to_string(server.port), "register_ca = " + dir.path + "/shop-ca.crt\n");
    run = verify(false);
    EXPECT_NE(run.err.find("Enviado al registro: WIPE-6\n"), std::string::npos) << run.err;
    EXPECT_FALSE(queued(s.stem));
}

TEST_F(ProgramSendTest, KeysThatWouldSendUnsafelyAreRefusedAndSaid)
{
    std::string open_token = bin + "/open.token", link = bin + "/link.token";
    write_file(open_token, token + "\n");
    chmod(open_token.c_str(), 0644);
    // The link leads to the token file that is accepted under its own name, so the refusal can
    // come from nothing but the link.
    symlink(token_file.c_str(), link.c_str());
    struct Case {
        const char* what;
        std::string config;
        const char* said;
    } cases[] = {
        {"a token open to others", "register = " + server.url() + "\nregister_token_file = open.token\n",
         "open to group or others"},
        {"a token behind a link", "register = " + server.url() + "\nregister_token_file = link.token\n",
         "is a symbolic link"},
        {"no token file", "register = " + server.url() + "\n", "no register_token_file"},
        {"http beyond this machine", "register = http://192.0.2.1:8470\nregister_token_file = register.token\n",
         "http:// is only for 127.0.0.1"},
        {"a CA that is not there",
         "register = " + server.url() + "\nregister_token_file = register.token\nregister_ca = none.crt\n",
         "register_ca"},
    };
    // Each configuration replaces the one before. The verification itself must still end with
    // status 0, and the message must name the cause without showing the token.
    for (const Case& c : cases) {
        write_file(bin + "/VELQOR.CFG", c.config);
        ToolRun run = verify(false);
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find("no set is sent to the register"), std::string::npos) << c.what;
        EXPECT_EQ(run.err.find(token), std::string::npos) << c.what;
    }
    // A set saved meanwhile is kept queued for a run with the keys put right.
    write_file(bin + "/VELQOR.CFG", cases[0].config);
    ToolRun saved = verify();
    std::vector<std::string> sets = document_sets(bin, "VERIFY");
    // Exactly one set is expected, although the program has already run once for each case,
    // because those runs were made without --report.
    ASSERT_EQ(sets.size(), 1u) << saved.err;
    std::string name = fs::path(sets[0]).filename().string();
    EXPECT_TRUE(queued(name));
    EXPECT_NE(saved.err.find("No enviado al registro (queued in QUEUE): " + name + ": VELQOR.CFG: register_token_file"),
              std::string::npos)
        << saved.err;
    // Plain http to another machine goes only when asked for, and is said.
    configure("http://192.0.2.1:8470", "register_plain_http = yes\n");
    // Just the warning is checked here, not whether the queued set arrives.
    ToolRun run = verify(false);
    EXPECT_NE(run.err.find("is reached over plain http://"), std::string::npos) << run.err;
}

TEST_F(ProgramSendTest, WithoutAQueueFolderTheSetIsHeldInMemoryAndSaidLostAtPowerOff)
{
    server.stop();
    // A plain file that takes the folder's name keeps the program from creating the queue. With
    // the server stopped as well, the set can be neither sent nor queued.
    write_file(bin + "/QUEUE", "not a folder\n");
    ToolRun run = verify();
    // The set's documents are still saved beside the program; what lives in memory alone is the
    // note that they have yet to be sent.
    std::vector<std::string> sets = document_sets(bin, "VERIFY");
    ASSERT_EQ(sets.size(), 1u) << run.err;
    EXPECT_NE(run.err.find("not a folder: sets not yet sent to the register are kept in memory alone"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("No enviado al registro (lost at power-off unless sent): " +
                           fs::path(sets[0]).filename().string()),
              std::string::npos)
        << run.err;
}

}
