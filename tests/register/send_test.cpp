// velqor-register send against a real register: what it prints and how
// it exits, and the token file it refuses.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "register/register_fixture.h"
#include "support/programs.h"
#include "register/send/answers.h"
#include "register/send/send_set.h"
#include "support/tool_run.h"

namespace {

// Tests sending from both sides: the send command is run as a program against a live register, and
// the functions behind it are called directly where no server is needed. SetUp puts an upload
// token in the data folder, writes it to a file only its owner can read, and starts a server on
// that folder. Tests then write sets into one folder, run send on it and read the exit status
// together with the printed line for a set. The statuses they rely on are 0 when the sets are held
// by the register, 1 when a set was refused or not sent, and 2 when the command would not begin.
struct SendTest : ::testing::Test {
    TempDir dir;
    RegisterServer server;
    std::string sets, token_file;

    void SetUp() override
    {
        std::string data = dir.path + "/data";
        token_file = dir.path + "/token";
        write_file(token_file, add_token(data, "north", false) + "\n");
        chmod(token_file.c_str(), 0600);
        ASSERT_TRUE(server.start(data));
        sets = dir.path + "/sets";
        std::filesystem::create_directories(sets);
    }

    void write_set(const TestSet& s, const std::string& folder)
    {
        for (const auto& [name, bytes] : s.files) write_file(folder + "/" + name, bytes);
    }

    // Puts the binary and the subcommand before the given arguments and returns the exit status.
    // `out` may be left null when the status is all a test needs.
    int send(std::vector<std::string> args, std::string* out = nullptr)
    {
        std::vector<std::string> all = {VELQOR_REGISTER_BINARY, "send"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(all, out);
    }
};

TEST_F(SendTest, SendsAFolderTwiceAndRefusesAForgedSet)
{
    write_set(make_set("wipe", 1), sets);
    write_set(make_set("machine", 2), sets);
    std::string out;
    EXPECT_EQ(send({sets, "--to", server.url(), "--token-file", token_file}, &out), 0) << out;
    EXPECT_NE(out.find("WIPE-1: kept"), std::string::npos) << out;
    EXPECT_NE(out.find("MACHINE-2: kept"), std::string::npos) << out;
    // A set can be named by one of its files or by its bare stem, not only through its folder.
    // Both sets are with the register already, and sending them again still counts as success.
    EXPECT_EQ(send({sets + "/WIPE-1.pdf", sets + "/MACHINE-2", "--to", server.url(), "--token-file", token_file}, &out), 0);
    EXPECT_NE(out.find("WIPE-1: already there"), std::string::npos) << out;

    TestSet forged = make_set("wipe", 3);
    // The report grows after make_set has written the record, and seal() is not called, so the
    // record keeps the hash of the shorter report.
    forged.files[forged.stem + ".RPT"] += "changed\r\n";
    write_set(forged, sets);
    // The folder still holds the two sets sent before. One refused set is enough to turn the exit
    // status into 1, even though the others are already kept.
    EXPECT_EQ(send({sets, "--to", server.url(), "--token-file", token_file}, &out), 1);
    EXPECT_NE(out.find("WIPE-3: refused: WIPE-3.RPT does not match its hash in the record"), std::string::npos) << out;
}

TEST_F(SendTest, ExitsTwoForBadArgumentsAndAnUnsafeTokenFile)
{
    write_set(make_set("wipe", 4), sets);
    std::string open_file = dir.path + "/open-token", link = dir.path + "/token-link";
    // This copy holds a working token, so its mode is the only thing that can be refused. The link
    // below points to the good file for the same reason.
    write_file(open_file, read_file(token_file));
    chmod(open_file.c_str(), 0644);
    symlink(token_file.c_str(), link.c_str());
    using Args = std::vector<std::string>;
    // Each row departs from a working command in one respect, such as a missing option, a path
    // with no set or a URL that is not allowed. The answer must be 2 and not 1, which is kept for
    // runs that began and had a set refused or unsent.
    struct Case {
        const char* what;
        Args args;
    } cases[] = {
        {"no set named", {"--to", server.url(), "--token-file", token_file}},
        {"a path that is nothing", {dir.path + "/none", "--to", server.url(), "--token-file", token_file}},
        {"a stem with no record", {sets + "/WIPE-9", "--to", server.url(), "--token-file", token_file}},
        {"no --to", {sets, "--token-file", token_file}},
        {"a token file open to others", {sets, "--to", server.url(), "--token-file", open_file}},
        {"a token file that is a symlink", {sets, "--to", server.url(), "--token-file", link}},
        {"plain http beyond loopback", {sets, "--to", "http://192.0.2.1:8470", "--token-file", token_file}},
        {"a URL with a password", {sets, "--to", "https://u:p@example.org", "--token-file", token_file}},
    };
    for (const Case& c : cases) EXPECT_EQ(send(c.args), 2) << c.what;
    std::string out;
    // The same set, server and token file succeed once the arguments are right, which shows that
    // the rows above did not fail for a reason they all share.
    EXPECT_EQ(send({sets, "--to", server.url(), "--token-file", token_file}, &out), 0) << out;
}

TEST_F(SendTest, StopsAtATokenTheRegisterRefuses)
{
    write_set(make_set("wipe", 5), sets);
    write_set(make_set("wipe", 6), sets);
    // Writing over an existing file keeps its mode, so the file still passes the check on who can
    // read it and the wrong token gets as far as the register.
    write_file(token_file, "not-a-token\n");
    std::string out;
    EXPECT_EQ(send({sets, "--to", server.url(), "--token-file", token_file}, &out), 1);
    EXPECT_NE(out.find("WIPE-5: stopped: the register does not know the token"), std::string::npos) << out;
    // A refused token would fail for the next set as well, so the run ends there and the remaining
    // set is reported without being tried.
    EXPECT_NE(out.find("WIPE-6: not sent"), std::string::npos) << out;
}

// The sets the real verifier and copier leave, sent twice and found. The
// register checks them against the record schema, so this waits for the
// programs' records to carry its fields.
TEST_F(SendTest, SendsTheSetsTheRealProgramsLeaveTwice)
{
    // SetUp started the server on the fixture schema, so it is stopped here and started again
    // further down on the same data folder, where the token is still known. start() always passes
    // the fixture's --schema first, so that later start gives the option twice and needs the
    // second one to count.
    server.stop();
    std::string data = server.data;
    // The programs run from inside the folder that is sent afterwards, so their documents end up
    // where send looks. The binaries and the disk images lie there too, and send has to pass over
    // them.
    for (const char* program : {VELQOR_VERIFY_BINARY, VELQOR_COPY_BINARY})
        std::filesystem::copy_file(program, sets + "/" + std::filesystem::path(program).filename().string());
    make_image(sets + "/a.img", 2048, 0, true);
    ASSERT_EQ(run_tool(sets + "/velqor-verify", {sets + "/a.img", "--expect", "zeros", "--report"}, sets).status, 0);
    ASSERT_EQ(run_tool(sets + "/velqor-copy", {sets + "/a.img", sets + "/b.img", "--yes", "--report"}, sets).status, 0);
    std::vector<std::string> records = document_sets(sets, "VERIFY");
    ASSERT_EQ(records.size(), 1u);
    // This is decided before the server is started again, so a skipped run leaves no server behind
    // it.
    if (!nlohmann::json::parse(slurp(records[0] + ".json")).contains("schema"))
        GTEST_SKIP() << "the programs' records do not carry the record schema's fields yet";

    // The record schema itself, not the tests' own.
    ASSERT_TRUE(server.start(data, {"--schema", std::string(VELQOR_SOURCE_DIR) + "/schema/velqor.evidence.v1.json"}));
    std::string out;
    EXPECT_EQ(send({sets, "--to", server.url(), "--token-file", token_file}, &out), 0) << out;
    EXPECT_NE(out.find("VERIFY-"), std::string::npos) << out;
    EXPECT_NE(out.find("MIRROR-"), std::string::npos) << out;
    EXPECT_EQ(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(send({sets, "--to", server.url(), "--token-file", token_file}, &out), 0) << out;
    // Two sets give two lines. More would mean that the binaries or images in the folder had been
    // taken for sets.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("already there"), std::string::npos) << out;
    // An image has no serial: the sets are looked for by their kind.
    std::string reader = add_token(data, "office", true);
    httplib::Client client("127.0.0.1", server.port);
    for (const char* kind : {"verification", "mirror"}) {
        auto r = client.Get((std::string("/api/v1/sets?kind=") + kind).c_str(), bearer(reader));
        ASSERT_TRUE(r);
        EXPECT_EQ(nlohmann::json::parse(r->body).size(), 1u) << kind << ": " << r->body;
    }
}

// A CA and a certificate for 127.0.0.1 signed by it, made by openssl in `dir`.
bool make_ca_and_certificate(const std::string& dir, const std::string& name)
{
    int status = -1;
    // The first command makes a self-signed CA, the second a key and a request that names the
    // loopback IP, and the third signs that request. A client checks an IP address against the
    // certificate's alternative names, and the third command would leave that name out without
    // -copy_extensions. The commands are joined by &&, so the status is 0 only when all three
    // worked.
    shell_output("cd '" + dir + "' && openssl req -x509 -newkey ed25519 -nodes -days 2 -subj /CN=" + name +
                     "-CA -keyout " + name + "-ca.key -out " + name + "-ca.crt 2>/dev/null && "
                     "openssl req -newkey ed25519 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                     "-keyout " + name + ".key -out " + name + ".csr 2>/dev/null && "
                     "openssl x509 -req -in " + name + ".csr -CA " + name + "-ca.crt -CAkey " + name + "-ca.key "
                     "-CAcreateserial -days 2 -copy_extensions copy -out " + name + ".crt 2>/dev/null",
                 &status);
    return status == 0;
}

TEST_F(SendTest, SendsOverTlsOnlyToTheCertificateItsCaSigned)
{
    ASSERT_TRUE(make_ca_and_certificate(dir.path, "shop"));
    ASSERT_TRUE(make_ca_and_certificate(dir.path, "other"));
    // The restart keeps the data folder and with it the token, but the server listens on a free
    // port chosen at each start. The https address is therefore built only after it.
    server.stop();
    ASSERT_TRUE(server.start(server.data, {"--tls-cert", dir.path + "/shop.crt", "--tls-key", dir.path + "/shop.key"}));
    write_set(make_set("wipe", 8), sets);
    std::string https = "https://127.0.0.1:" + std::to_string(server.port), out;
    // The certificate is sound but was signed by the other CA. This stops the run, since a
    // different set would meet the same certificate.
    EXPECT_EQ(send({sets, "--to", https, "--token-file", token_file, "--ca", dir.path + "/other-ca.crt"}, &out), 1);
    EXPECT_NE(out.find("WIPE-8: stopped: the register's certificate is not trusted"), std::string::npos) << out;
    EXPECT_EQ(send({sets, "--to", https, "--token-file", token_file, "--ca", dir.path + "/shop-ca.crt"}, &out), 0) << out;
    // The answer is "kept" and not "already there", so the attempt that failed on the certificate
    // had stored nothing.
    EXPECT_NE(out.find("WIPE-8: kept"), std::string::npos) << out;
}

TEST(SendUnreachable, RetriesThenSaysNotSent)
{
    TempDir dir;
    for (const auto& [name, bytes] : make_set("wipe", 7).files) write_file(dir.path + "/" + name, bytes);
    SendTarget to;
    // A port nothing listens on: refused at once, each attempt.
    to.url = "http://127.0.0.1:1";
    to.token = "t";
    // With no server to answer, both attempts fail. The outcome after the last one is still retry,
    // which tells the caller that the set itself was not refused and can be sent later.
    to.attempts = 2;
    std::vector<OutgoingSet> sets;
    std::string error;
    // The set must have been gathered before its first element is read below, hence the ASSERT.
    ASSERT_TRUE(gather_sets({dir.path}, sets, error)) << error;
    SendOutcome out = send_set(to, sets[0]);
    EXPECT_EQ(out.meaning, AnswerMeaning::retry);
    EXPECT_NE(out.text.find("no answer"), std::string::npos) << out.text;
}

TEST(AnswerTable, SaysWhatEachAnswerMeans)
{
    // refused concerns the one set that was sent, stop ends the whole run, and retry leaves the
    // set for another attempt. So 413 is refused because another set may be smaller, while 401 is
    // stop. The values 0 and -1 are not HTTP statuses: 0 is treated as retry and -1 as stop.
    struct Case {
        int status;
        AnswerMeaning meaning;
    } cases[] = {{201, AnswerMeaning::kept},    {200, AnswerMeaning::kept},    {409, AnswerMeaning::refused},
                 {400, AnswerMeaning::refused}, {413, AnswerMeaning::refused}, {401, AnswerMeaning::stop},
                 {403, AnswerMeaning::stop},    {404, AnswerMeaning::stop},    {503, AnswerMeaning::retry},
                 {500, AnswerMeaning::retry},   {502, AnswerMeaning::retry},   {0, AnswerMeaning::retry},
                 {-1, AnswerMeaning::stop}};
    for (const Case& c : cases) EXPECT_EQ(answer_meaning(c.status), c.meaning) << c.status;
}

TEST(UrlRefusal, HttpOnlyToLoopbackUnlessPlainHttp)
{
    // The host has to be compared whole: a longer name that merely begins with the loopback
    // address is refused. The plain_http flag opens http to another host, as the two rows with the
    // same URL show, and a user name in the URL is refused even with https.
    struct Case {
        const char* url;
        bool plain_http;
        bool allowed;
    } cases[] = {{"https://register.example:8470", false, true}, {"http://127.0.0.1:8470", false, true},
                 {"http://[::1]:8470/", false, true},           {"http://127.0.0.1.example.org/", false, false},
                 {"http://10.0.0.5:8470", false, false},        {"http://10.0.0.5:8470", true, true},
                 {"ftp://127.0.0.1/", false, false},            {"https://user@register.example", false, false}};
    // url_refusal returns the reason as text, so an empty string means the URL may be used.
    for (const Case& c : cases) EXPECT_EQ(url_refusal(c.url, c.plain_http).empty(), c.allowed) << c.url;
}

}
