// The real velqor in tmux, a register named in VELQOR.CFG: the line under
// the panels after a saved wipe, and the lines on leaving.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/session_driver.h"
#include "support/tmux_harness.h"
#include "register/register_fixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the real program through a terminal session and compares what its screen says with what
// the register holds. SetUp makes the tokens, starts the server and writes the configuration, in
// that order, since the address in it is known only once the server has its port. wipe_and_save
// then works through the screens and returns the path stem of the saved set, from which the tests
// build the file names they look for. One test leaves the server running and asks it for the set,
// the other stops it first and looks for the set in the queue.
struct ScreenSendTest : ::testing::Test {
    TmuxRun run;
    FastScratch images;
    TempDir store;
    RegisterServer server;
    std::string program, reader;

    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so a machine without tmux
        // reports the tests as skipped and not as failed.
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
        std::string data = store.path + "/data";
        // Both tokens are written into the data folder before a server runs on it. The upload
        // token goes to the program, and the read token is kept for the test's own questions,
        // because the register answers 403 to a list asked for with an upload token.
        std::string token = add_token(data, "north", false);
        reader = add_token(data, "office", true);
        write_file(run.dir + "/register.token", token + "\n");
        chmod((run.dir + "/register.token").c_str(), 0600);
        // The record schema itself: these are the program's own records.
        ASSERT_TRUE(server.start(data, {"--schema", std::string(VELQOR_SOURCE_DIR) + "/schema/velqor.evidence.v1.json"}));
        // The token file is named without a folder, and it lies beside the configuration in
        // run.dir.
        write_file(run.dir + "/VELQOR.CFG", "register = " + server.url() + "\nregister_token_file = register.token\n");
    }

    // The program on one image, a DoD session on it, its report saved: the
    // stem of its set.
    std::string wipe_and_save()
    {
        std::string disk = images.path + "/disk.img";
        // These steps use EXPECT because ASSERT can't be used in a function that returns a value.
        // A failed step therefore doesn't end the run, and the callers check for an empty stem
        // before they go on.
        EXPECT_TRUE(make_image(disk, 32768, false));
        EXPECT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk}));
        EXPECT_TRUE(send_when(run, "Esc Sale", {"Enter"}, 10000));
        EXPECT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
        EXPECT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
        EXPECT_TRUE(send_when(run, "Borrar Disco 80h.", {"Enter"})) << tmux_capture(run);
        EXPECT_TRUE(tmux_wait_for(run, "Terminado", 30000)) << tmux_capture(run);
        EXPECT_TRUE(save_report(run)) << tmux_capture(run);
        EXPECT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
        // The result is the full path without its extension: run.dir + "/WIPE-1.json" gives
        // run.dir + "/WIPE-1". The first match is taken in whatever order the folder is read,
        // which is enough while one wipe is saved in each run.
        for (const auto& e : fs::directory_iterator(run.dir))
            if (e.path().extension() == ".json" && e.path().filename().string().rfind("WIPE-", 0) == 0)
                return (e.path().parent_path() / e.path().stem()).string();
        return {};
    }
};

TEST_F(ScreenSendTest, TheSavedWipeIsSentAndTheScreenSaysWhatTheRegisterAnswered)
{
    std::string stem = wipe_and_save();
    ASSERT_FALSE(stem.empty()) << tmux_capture(run);
    std::string name = fs::path(stem).filename().string();
    // Said on the row under the panels, the main screen still there.
    ASSERT_TRUE(tmux_wait_for(run, "Enviado al registro: " + name, 10000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Seleccione el disco a borrar"), std::string::npos);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 10000), 0);
    // A set the register has taken must not stay queued, or it would still count as waiting after
    // the program has ended.
    EXPECT_FALSE(fs::exists(run.dir + "/QUEUE/" + name + ".q"));

    httplib::Client client("127.0.0.1", server.port);
    // The id comes from the record on disk, so the search is for exactly the set this run saved.
    std::string id = nlohmann::json::parse(read_file(stem + ".json"))["id"];
    auto answer = client.Get("/api/v1/sets?id=" + id, bearer(reader));
    ASSERT_TRUE(answer && answer->status == 200);
    nlohmann::json list = nlohmann::json::parse(answer->body);
    ASSERT_EQ(list.size(), 1u) << answer->body;
    // The hashes the register lists are compared with those of the local files. A name absent from
    // the list gives a null here, which equals no hash, so a lost file fails the check too.
    for (const char* extension : {".RPT", ".pdf", ".json"})
        EXPECT_EQ(list[0]["files"][name + extension], sha256_hex_of(read_file(stem + extension))) << extension;
}

TEST_F(ScreenSendTest, WithTheRegisterStoppedTheScreenSaysNotSentAndTheQueueNamesIt)
{
    // Stopping leaves the port number in VELQOR.CFG as it was, so the program calls an address
    // where the server no longer answers.
    server.stop();
    std::string stem = wipe_and_save();
    ASSERT_FALSE(stem.empty()) << tmux_capture(run);
    std::string name = fs::path(stem).filename().string();
    ASSERT_TRUE(tmux_wait_for(run, "No enviado al registro: " + name + ": no answer", 10000)) << tmux_capture(run);
    EXPECT_TRUE(fs::exists(run.dir + "/QUEUE/" + name + ".q"));
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 40000), 0);
    std::string leaving = tmux_capture(run, false, true);
    EXPECT_NE(leaving.find("No enviado al registro (queued in QUEUE): " + name), std::string::npos) << leaving;
    // Leaving the program must report the unsent set without dropping it from the queue.
    EXPECT_TRUE(fs::exists(run.dir + "/QUEUE/" + name + ".q"));
}

}
