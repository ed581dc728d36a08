// The register served for real on 127.0.0.1: every answer of its
// interface, what a kill leaves, and what it gives back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <thread>

#include <gtest/gtest.h>

#include "register/register_fixture.h"
#include "support/programs.h"

using nlohmann::json;

namespace {

// Talks to a running register over HTTP, and over raw sockets where a client library would not
// send what is needed, and checks both the answer and what is stored afterwards. SetUp goes
// through start(), which makes an upload and a read token for one site and launches the server.
// post() sends a set with a chosen token, while list() and listed_ids() read back with the read
// token, so a test can show that a refused upload left nothing. A test may stop or kill the server
// and call start() again: the data folder and the tokens stay, but the port changes, which is why
// client() is built afresh for each request.
struct RegisterTest : ::testing::Test {
    TempDir dir;
    RegisterServer server;
    std::string upload, reader;

    void SetUp() override { start(); }

    void start(std::vector<std::string> extra = {})
    {
        std::string data = dir.path + "/data";
        // Tokens are made on the first start only. On a restart the old ones must still work,
        // because they live in the data folder and the test may already have used them.
        if (upload.empty()) {
            upload = add_token(data, "north", false);
            reader = add_token(data, "north", true);
        }
        // ASSERT leaves only this helper when it fails, and a test that called start() itself goes
        // on to its next line.
        ASSERT_TRUE(server.start(data, extra));
    }

    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", server.port);
        // The limit turns a server that hangs into a failed request after 20 seconds instead of a
        // test that never ends.
        c.set_read_timeout(20, 0);
        return c;
    }

    httplib::Result post(const TestSet& s, const std::string& token)
    {
        return client().Post("/api/v1/sets", bearer(token), parts_of(s));
    }

    json list(const std::string& query = "")
    {
        auto r = client().Get(("/api/v1/sets" + query).c_str(), bearer(reader));
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        return json::parse(r->body);
    }

    std::vector<std::string> listed_ids(const std::string& query = "")
    {
        std::vector<std::string> ids;
        for (const json& s : list(query)) ids.push_back(s["id"]);
        return ids;
    }
};

// A socket that has sent a POST's headers and part of its body, and waits.
struct HalfUpload {
    int fd = -1;
    HalfUpload(int port, const TestSet& s, const std::string& token)
    {
        std::string boundary = "velqorhalfupload";
        std::string body;
        for (const auto& [name, bytes] : s.files)
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name +
                    "\"\r\n\r\n" + bytes + "\r\n";
        // The body is built whole so that its true length can be given in the header, but only
        // half is sent. The server then knows that more is due and keeps the upload open.
        body += "--" + boundary + "--\r\n";
        std::string head = "POST /api/v1/sets HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        std::string sent = head + body.substr(0, body.size() / 2);
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) send(fd, sent.data(), sent.size(), 0);
    }
    // The connection must live as long as the object, since closing it would end the upload that
    // the test wants left hanging.
    ~HalfUpload() { close(fd); }
};

TEST_F(RegisterTest, KeepsASetAndAnswersAResendByteForByte)
{
    TestSet s = make_set("wipe", 1);
    auto first = post(s, upload);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 201) << first->body;
    json body = json::parse(first->body);
    EXPECT_EQ(body["id"], s.id);
    for (const auto& [name, bytes] : s.files) EXPECT_EQ(body["files"][name], sha256_hex_of(bytes)) << name;

    // A resend is told apart from a first upload by the status alone, 200 against 201. The body
    // must be identical, so a sender that missed the first answer gets the same one.
    auto again = post(s, upload);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, first->body);

    TestSet other = make_set("wipe", 2);
    // The second set takes over the first one's id but keeps its own stem and bytes. It is sealed
    // again so that its record is right in itself, and the id already in use is the only ground
    // for the 409.
    other.id = s.id;
    other.record["id"] = s.id;
    other.seal();
    auto clash = post(other, upload);
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->status, 409);

    json kept = list();
    ASSERT_EQ(kept.size(), 1u);
    // The hash is still that of the first record, so the clash did not replace what was kept.
    EXPECT_EQ(kept[0]["files"][s.record_name()], sha256_hex_of(s.files[s.record_name()]));
    EXPECT_EQ(kept[0]["signature"], "UNSIGNED");
    EXPECT_EQ(kept[0]["site"], "north");
    EXPECT_FALSE(kept[0]["received"].get<std::string>().empty());
}

TEST_F(RegisterTest, TokensOpenOnlyTheirOwnSide)
{
    TestSet s = make_set("wipe", 1);
    ASSERT_EQ(post(s, upload)->status, 201);
    std::string file = "/api/v1/sets/" + s.id + "/" + s.stem + ".pdf";
    // A token that is missing or unknown gets 401, and a known token used for the other side gets
    // 403. The path of a real stored file is used, so that the answer depends on the token and not
    // on whether the file exists.
    struct Case {
        const char* what;
        std::string method, path, token;
        int status;
    } cases[] = {
        {"POST without a token", "POST", "/api/v1/sets", "", 401},
        {"POST with an unknown token", "POST", "/api/v1/sets", std::string(64, 'a'), 401},
        {"GET without a token", "GET", "/api/v1/sets", "", 401},
        {"GET a file with an unknown token", "GET", file, "nope", 401},
        {"POST with a read token", "POST", "/api/v1/sets", reader, 403},
        {"GET the list with an upload token", "GET", "/api/v1/sets", upload, 403},
        {"GET a file with an upload token", "GET", file, upload, 403},
        {"GET a file with a read token", "GET", file, reader, 200},
    };
    for (const Case& c : cases) {
        httplib::Headers h = c.token.empty() ? httplib::Headers{} : bearer(c.token);
        // The posted set is valid and has a new id, so the token is the only reason to turn it
        // away.
        auto r = c.method == "POST" ? client().Post(c.path.c_str(), h, parts_of(make_set("wipe", 9)))
                                    : client().Get(c.path.c_str(), h);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    }
    // Only the set uploaded at the start is listed, so none of the refused posts was stored.
    EXPECT_EQ(listed_ids(), std::vector<std::string>{s.id});
}

TEST_F(RegisterTest, RefusesAMalformedSetWithItsReasonAndKeepsNothing)
{
    // Each case starts from a valid set and spoils it, and `reason` is a part of the answer that
    // only the intended check should give. Where the record itself is edited, seal() writes it out
    // again, as the edit would otherwise never reach the uploaded bytes.
    struct Case {
        const char* what;
        std::function<void(TestSet&)> spoil;
        const char* reason;
    } cases[] = {
        {"the report changed after its record was written",
         [](TestSet& s) { s.files[s.stem + ".RPT"] += "forged line\r\n"; }, "does not match its hash in the record"},
        {"a file missing", [](TestSet& s) { s.files.erase(s.stem + ".RPT"); }, "missing file"},
        {"a file not of the set", [](TestSet& s) { s.files["OTHER.txt"] = "x"; }, "not part of the set"},
        {"a file name with a path", [](TestSet& s) { s.files["../up.pdf"] = "x"; }, "not a plain file name"},
        {"no record", [](TestSet& s) { s.files.erase(s.record_name()); }, "no record"},
        {"a record that is not JSON", [](TestSet& s) { s.files[s.record_name()] = "{not json"; }, "is not JSON"},
        {"a record without a required field",
         [](TestSet& s) {
             // The field is taken from the nested disk object, so the schema check has to go below
             // the top level of the record.
             s.record["disk"].erase("tail_bytes");
             s.seal();
         },
         "tail_bytes is required"},
        {"a record with a field the schema does not have",
         [](TestSet& s) {
             s.record["colour"] = "blue";
             s.seal();
         },
         "not allowed"},
        {"a record of an unknown kind",
         [](TestSet& s) {
             s.record["kind"] = "shred";
             s.seal();
         },
         "does not match the schema"},
        {"a record naming a report of another stem",
         [](TestSet& s) {
             // The report is still sent under the set's own stem, and only the name in the record
             // differs. The register must hold the record's file names to the stem of the set.
             s.record["report"]["file"] = "ELSE.RPT";
             s.seal();
         },
         "is not"},
        {"a machine set with a report",
         [](TestSet& s) {
             s.files = make_set("machine", 3).files;
             s.files[s.stem + ".RPT"] = "x";
         },
         "not part of the set"},
    };
    for (const Case& c : cases) {
        TestSet s = make_set("wipe", 3);
        c.spoil(s);
        auto r = post(s, upload);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 400) << c.what;
        EXPECT_NE(r->body.find(c.reason), std::string::npos) << c.what << ": " << r->body;
        // The first newline has to be the last character, so the reason is one line and ends with
        // a newline.
        EXPECT_EQ(r->body.find('\n'), r->body.size() - 1) << c.what << ": one line";
    }
    auto not_multipart = client().Post("/api/v1/sets", bearer(upload), "{}", "application/json");
    ASSERT_TRUE(not_multipart);
    EXPECT_EQ(not_multipart->status, 400);
    // One look at the end covers all the cases, because a set kept by mistake in any of them would
    // still be listed.
    EXPECT_TRUE(list().empty());
}

// The status line of an upload sent in chunks, 9 MiB of one part, no length given.
std::string chunked_upload_status(int port, const std::string& token)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "";
    std::string head = "POST /api/v1/sets HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                       "\r\nContent-Type: multipart/form-data; boundary=b\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string part = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"WIPE-1.pdf\"\r\n\r\n";
    // Frames bytes as one HTTP chunk: the size in hexadecimal, a line end, the bytes and another
    // line end. A block of 65536 bytes is headed by 10000.
    auto chunk = [](const std::string& bytes) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
        return size + bytes + "\r\n";
    };
    std::string out = head + chunk(part);
    // The server may close the connection while data is still being sent. MSG_NOSIGNAL makes that
    // an error return, where the default signal would kill the whole test process.
    send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    std::string block = chunk(std::string(1 << 16, 'p'));
    // 144 blocks of 64 KiB make 9 MiB. No closing chunk of size zero follows, so the server must
    // answer on the amount received and not wait for the end of the body. A failed send ends the
    // loop, since the answer may already be there to read.
    for (int i = 0; i < 9 * 16; ++i)
        if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
    char answer[64] = {};
    // One byte is held back and the array starts as zeros, so the text is terminated whatever
    // arrives, and the status line fits in the rest.
    recv(fd, answer, sizeof answer - 1, 0);
    close(fd);
    std::string line = answer;
    return line.substr(0, line.find('\r'));
}

TEST_F(RegisterTest, RefusesASetOverEightMebibytes)
{
    TestSet s = make_set("wipe", 4);
    // 9 << 20 is 9437184 bytes, over the limit of 8388608. The hash is worked out again and the
    // record sealed, so that the size is the only thing wrong.
    s.files[s.stem + ".pdf"] = std::string(9u << 20, 'p');
    s.record["certificate"]["sha256"] = sha256_hex_of(s.files[s.stem + ".pdf"]);
    s.seal();
    auto r = post(s, upload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    // A chunked request declares no length, so here the limit can only be applied by counting the
    // bytes as they come in.
    EXPECT_EQ(chunked_upload_status(server.port, upload), "HTTP/1.1 413 Payload Too Large");
    EXPECT_TRUE(list().empty());
}

TEST_F(RegisterTest, AnswersBusyPastTheUploadsInFlight)
{
    server.stop();
    // With a single place for uploads, one held connection is enough to fill the server.
    start({"--max-uploads", "1"});
    // An upload whose body never ends; the server is busy with it once it
    // has read its headers (before that the held one may be the one turned away).
    std::unique_ptr<HalfUpload> held;
    for (int i = 0; i < 20; ++i) {
        held = std::make_unique<HalfUpload>(server.port, make_set("wipe", 5), upload);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char answer;
        // A negative result means that nothing has been sent back and the connection is still
        // open, so this upload holds the place. A byte received or a closed connection means that
        // it was turned away, and another is tried, up to 20 times.
        if (recv(held->fd, &answer, 1, MSG_DONTWAIT) < 0) break;
    }
    int status = 0;
    std::string retry_after;
    // The server may need a moment before it counts the held upload, and until then a post can
    // succeed. The same set is sent each time, so that at most one is stored while the loop waits
    // for the 503.
    for (int i = 0; i < 50 && status != 503; ++i) {
        auto r = post(make_set("wipe", 6), upload);
        ASSERT_TRUE(r);
        status = r->status;
        retry_after = r->get_header_value("Retry-After");
        if (status != 503) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, 503);
    EXPECT_EQ(retry_after, "2");

}

TEST_F(RegisterTest, AKillMidUploadKeepsNothingOfItAndARestartServesWhatWasKept)
{
    TestSet kept = make_set("wipe", 7);
    ASSERT_EQ(post(kept, upload)->status, 201);
    TestSet cut = make_set("wipe", 8);
    {
        HalfUpload half(server.port, cut, upload);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The kill comes inside the block, while the socket is still open. If the client closed
        // first, the server would see an ordinary broken upload and the crash would not be tested.
        // The pause before it gives the server time to read the first half.
        server.kill_now();
    }
    start();
    EXPECT_EQ(listed_ids(), std::vector<std::string>{kept.id});
    auto file = client().Get(("/api/v1/sets/" + kept.id + "/" + kept.stem + ".RPT").c_str(), bearer(reader));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, kept.files[kept.stem + ".RPT"]);
    // The cut set, sent whole now, is new to the register.
    EXPECT_EQ(post(cut, upload)->status, 201);
}

TEST_F(RegisterTest, GivesAStoredFileAsAnAttachmentUnderItsOwnType)
{
    TestSet s = make_set("wipe", 10);
    ASSERT_EQ(post(s, upload)->status, 201);
    struct Case {
        std::string name;
        const char* type;
    } cases[] = {{s.stem + ".pdf", "application/pdf"},
                 {s.stem + ".RPT", "text/plain; charset=IBM437"},
                 {s.stem + ".json", "application/json"}};
    for (const Case& c : cases) {
        auto r = client().Get(("/api/v1/sets/" + s.id + "/" + c.name).c_str(), bearer(reader));
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, 200) << c.name;
        EXPECT_EQ(r->body, s.files[c.name]);
        // Each extension has a fixed type. The report is labelled with the code page IBM437, so a
        // client that honours the charset does not read it as UTF-8.
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(r->get_header_value("Content-Disposition"), "attachment; filename=\"" + c.name + "\"");
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    // The three paths are a name that the set doesn't have, a real name behind an escaped step up,
    // and a real name under an id that was never stored. All get the same 404.
    for (std::string wrong : {s.id + "/OTHER.pdf", s.id + "/..%2F" + s.stem + ".pdf", "00000000-0000-4000-8000-000000000000/" + s.stem + ".pdf"}) {
        auto r = client().Get(("/api/v1/sets/" + wrong).c_str(), bearer(reader));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << wrong;
    }
    auto del = client().Delete(("/api/v1/sets/" + s.id + "/" + s.stem + ".pdf").c_str(), bearer(reader));
    ASSERT_TRUE(del);
    // The path names a stored file, so 405 says that the method is not offered there, and not that
    // the file is missing.
    EXPECT_EQ(del->status, 405);
}

TEST_F(RegisterTest, FindsSetsBySerialPrefixAndTheOtherParameters)
{
    TestSet wipe = make_set("wipe", 11, "WD-WCC4E1234567");
    TestSet mirror = make_set("mirror", 12, "ST-9000");
    TestSet machine = make_set("machine", 13, "NV-77");
    TestSet verify = make_set("verification", 14, "WD-WCC4E9999999");
    verify.record["verdict"] = "VERIFIED";
    verify.record["end"] = "2026-12-22T09:00:00+01:00";
    // The verdict and the end time were changed after make_set wrote the record, and the searches
    // depend on them, so the record has to be sealed again before it is posted.
    verify.seal();
    for (const TestSet* s : {&wipe, &mirror, &machine, &verify}) ASSERT_EQ(post(*s, upload)->status, 201);
    using Ids = std::vector<std::string>;
    // Results come in the reverse of the posting order. A serial matches from its start and in
    // either case, so wd-wcc4e12 finds the wipe but not the verification ending in 9999999. A
    // mirror is found by its target disk and a machine by its second disk as well. Both date
    // limits include their own day: the 20th to the 20th finds a wipe that ended on the 20th.
    struct Case {
        std::string query;
        Ids ids;
    } cases[] = {
        {"", {verify.id, machine.id, mirror.id, wipe.id}},
        {"?serial=WD-WCC4E", {verify.id, wipe.id}},
        {"?serial=wd-wcc4e12", {wipe.id}},
        {"?serial=TGT-ST", {mirror.id}},
        {"?serial=SECOND-NV", {machine.id}},
        {"?serial=ZZ", {}},
        {"?verdict=VERIFIED", {verify.id}},
        {"?kind=mirror", {mirror.id}},
        {"?id=" + wipe.id, {wipe.id}},
        {"?from=2026-12-21", {verify.id}},
        {"?to=2026-12-21", {machine.id, mirror.id, wipe.id}},
        {"?from=2026-12-20&to=2026-12-20&serial=WD", {wipe.id}},
    };
    for (const Case& c : cases) EXPECT_EQ(listed_ids(c.query), c.ids) << c.query;

    Ids paged;
    std::string cursor;
    // Four sets at three to a page take two requests: three ids and a cursor, then one id and no
    // cursor. The limit of four rounds keeps a cursor that never runs out from looping for ever.
    for (int page = 0; page < 4; ++page) {
        auto r = client().Get(("/api/v1/sets?limit=3" + cursor).c_str(), bearer(reader));
        ASSERT_TRUE(r);
        for (const json& s : json::parse(r->body)) paged.push_back(s["id"]);
        if (!r->has_header("Next-Cursor")) break;
        cursor = "&cursor=" + r->get_header_value("Next-Cursor");
    }
    // The joined pages must equal the unpaged list, so nothing is lost, repeated or reordered
    // where one page meets the next.
    EXPECT_EQ(paged, cases[0].ids);

    // A parameter the register doesn't know is refused like a bad value. If it were ignored, a
    // mistyped filter would return the full list as though it had matched.
    for (const char* bad : {"?limit=0", "?limit=x", "?from=yesterday", "?cursor=-1", "?colour=red"}) {
        auto r = client().Get((std::string("/api/v1/sets") + bad).c_str(), bearer(reader));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
    }
}

TEST_F(RegisterTest, ChecksSignaturesAgainstTheSitesKeys)
{
    TestKey enrolled = make_key(dir.path, "north");
    TestKey stranger = make_key(dir.path, "stranger");
    std::string out;
    // Only the first key is enrolled for the site, while the server is running, and the uploads
    // below need it to be in force at once. The stranger's key is never added.
    ASSERT_EQ(run_program({VELQOR_REGISTER_BINARY, "key", "add", "north", enrolled.public_path, "--data", server.data}, &out), 0);
    EXPECT_NE(out.find(enrolled.fingerprint), std::string::npos) << out;

    TestSet valid = make_set("wipe", 20);
    // Signing comes after the record is sealed, because the statement takes the hashes of the
    // files as they stand at that moment.
    sign_set(valid, enrolled.private_pem, enrolled.fingerprint);
    TestSet unknown = make_set("mirror", 21);
    sign_set(unknown, stranger.private_pem, stranger.fingerprint);
    TestSet forged = make_set("wipe", 22);
    // The signature is made with the stranger's key but carries the fingerprint of the enrolled
    // one. The register finds a key it knows and the signature fails against it, which is a
    // refusal. The set before it names its own unknown key honestly and is kept.
    sign_set(forged, stranger.private_pem, enrolled.fingerprint);
    TestSet stale = make_set("wipe", 23);
    sign_set(stale, enrolled.private_pem, enrolled.fingerprint);
    // The certificate changes after signing, and the record is brought into line with it. The
    // files then agree with the record, and only the hashes inside the signature still tell of the
    // old bytes.
    stale.files[stale.stem + ".pdf"] += " ";
    stale.record["certificate"]["sha256"] = sha256_hex_of(stale.files[stale.stem + ".pdf"]);
    stale.seal();

    EXPECT_EQ(post(valid, upload)->status, 201);
    EXPECT_EQ(post(unknown, upload)->status, 201);
    auto f = post(forged, upload);
    EXPECT_EQ(f->status, 400);
    EXPECT_NE(f->body.find("does not verify"), std::string::npos) << f->body;
    auto s = post(stale, upload);
    EXPECT_EQ(s->status, 400);
    EXPECT_NE(s->body.find("hash in the signature"), std::string::npos) << s->body;

    std::map<std::string, std::string> shown;
    for (const json& j : list()) shown[j["id"]] = j["signature"];
    // The whole map is compared, so this also shows that the forged and the stale set were not
    // kept.
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{valid.id, "VALID"}, {unknown.id, "UNKNOWN KEY"}}));

    server.stop();
    // Under this option an unsigned set and one signed with an unknown key are refused, though
    // both kinds were accepted before the restart. The sets below have new ids, so none of them
    // can pass as a resend.
    start({"--require-signed"});
    TestSet unsigned_set = make_set("wipe", 24);
    TestSet unknown_again = make_set("wipe", 25);
    sign_set(unknown_again, stranger.private_pem, stranger.fingerprint);
    TestSet valid_again = make_set("wipe", 26);
    sign_set(valid_again, enrolled.private_pem, enrolled.fingerprint);
    EXPECT_EQ(post(unsigned_set, upload)->status, 400);
    EXPECT_EQ(post(unknown_again, upload)->status, 400);
    EXPECT_EQ(post(valid_again, upload)->status, 201);
}

TEST_F(RegisterTest, CheckFindsAStoredFileChangedBehindTheRegister)
{
    TestSet s = make_set("wipe", 30);
    ASSERT_EQ(post(s, upload)->status, 201);
    std::string out;
    // The check has to pass on untouched data first, or the failure expected later would prove
    // nothing.
    EXPECT_EQ(run_program({VELQOR_REGISTER_BINARY, "check", "--data", server.data}, &out), 0) << out;
    server.stop();

    // Only someone at the file itself can change a kept file, past its guard.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((server.data + "/register.sqlite3").c_str(), &db), SQLITE_OK);
    // A plain update must fail, because a trigger in the database guards the stored files. The
    // next statement drops that trigger by name and then changes only the report, so the check has
    // one altered file to find.
    EXPECT_NE(sqlite3_exec(db, "UPDATE files SET bytes = x'00'", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER files_kept; UPDATE files SET bytes = x'00' WHERE name LIKE '%.RPT'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The database is closed before the check runs, so that no open connection of the test stands
    // in its way.
    sqlite3_close(db);
    // The stored bytes no longer match their recorded hash. The command exits with 1 and names the
    // set's id and the file, so the damage can be traced to one document.
    EXPECT_EQ(run_program({VELQOR_REGISTER_BINARY, "check", "--data", server.data}, &out), 1);
    EXPECT_NE(out.find("ALTERED " + s.id + " " + s.stem + ".RPT"), std::string::npos) << out;
}

TEST(RegisterServe, RefusesPlainHttpBeyondLoopbackAndBadArguments)
{
    TempDir dir;
    using Args = std::vector<std::string>;
    // Each row adds one fault to arguments that are otherwise complete: listening on all
    // interfaces without TLS, an address without a host, a certificate without its key, room for
    // no uploads, and an unknown option. All must end with status 2.
    for (const Args& extra : {Args{"--listen", "0.0.0.0:0"}, Args{"--listen", "[::]:0"}, Args{"--listen", "8470"},
                              Args{"--tls-cert", "only.pem"}, Args{"--max-uploads", "0"}, Args{"--colour"}}) {
        Args args = {VELQOR_REGISTER_BINARY, "serve", "--data", dir.path, "--schema", fixture_schema()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run_program(args), 2) << extra[0];
    }
}

}
