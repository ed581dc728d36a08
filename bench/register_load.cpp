// The register under load: 64 clients upload new sets at once for 60 s
// (--clients=N, --seconds=S) to a register on 127.0.0.1, then every set it
// answered 201 for is looked for in its list and `check` reads the store
// through. Prints the answers counted and the sets kept per second; exit 1
// when an answer was one the interface does not give or a kept set is
// missing.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "register/register_fixture.h"

namespace {

// The first argument that matches wins: "--clients=8" gives 8 by reading on after the prefix. A
// value that does not start with a number gives 0, not the fallback.
int flag(int argc, char** argv, const char* name, int fallback)
{
    std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atoi(argv[i] + prefix.size());
    return fallback;
}

}

// Each client thread uploads one set after another until the deadline, and the ids answered with
// 201 are gathered in `kept`. After the join they are held against what the list returns, page by
// page, and the store is checked last, once the server has stopped.
int main(int argc, char** argv)
{
    const int clients = flag(argc, argv, "clients", 64);
    const int seconds = flag(argc, argv, "seconds", 60);
    TempDir dir;
    std::string data = dir.path + "/data";
    // One token is for uploading and one for reading the list; both are added before the server
    // starts on the same data directory.
    std::string upload = add_token(data, "bench", false), reader = add_token(data, "bench", true);
    RegisterServer server;
    if (upload.empty() || !server.start(data)) {
        std::fprintf(stderr, "register_load: the register did not start\n");
        return 1;
    }

    // Guards `answers`, `kept` and `errors` while the clients run; after the join they are read
    // without it.
    std::mutex lock;
    std::map<int, long> answers;
    std::set<std::string> kept, errors;
    // Shared by the clients, so no two sets get the same number.
    std::atomic<int> next{1};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.port);
            client.set_read_timeout(60, 0);
            // The deadline is looked at between sets, not during one. A set already begun is sent
            // until it gets an answer other than 503, so the run can last longer than `seconds`.
            while (std::chrono::steady_clock::now() < until) {
                TestSet s = make_set(c % 2 ? "wipe" : "mirror", next++, "LOAD-" + std::to_string(c));
                for (;;) {
                    auto r = client.Post("/api/v1/sets", bearer(upload), parts_of(s));
                    // 0 stands for no answer at all. It is counted like a status, and makes the
                    // run fail below.
                    int status = r ? r->status : 0;
                    {
                        std::lock_guard<std::mutex> held(lock);
                        ++answers[status];
                        if (status == 201) kept.insert(s.id);
                        if (!r) errors.insert(httplib::to_string(r.error()));
                    }
                    if (status != 503) break;
                    // A sender told to come back later does not spin.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
    for (std::thread& t : threads) t.join();
    // Taken after the join, so the rate covers the uploads that finished past the deadline too.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::set<std::string> listed;
    httplib::Client client("127.0.0.1", server.port);
    std::string cursor;
    for (;;) {
        auto r = client.Get(("/api/v1/sets?limit=1000" + cursor).c_str(), bearer(reader));
        // A page that fails ends the listing early; kept sets not seen by then count as missing.
        if (!r || r->status != 200) break;
        for (const auto& s : nlohmann::json::parse(r->body)) listed.insert(s["id"].get<std::string>());
        if (!r->has_header("Next-Cursor")) break;
        // The cursor from one page asks for the next, and a page without the header is the last.
        cursor = "&cursor=" + r->get_header_value("Next-Cursor");
    }
    server.stop();
    int check_status = -1;
    std::string check = shell_output(std::string(VELQOR_REGISTER_BINARY) + " check --data '" + data + "'", &check_status);

    bool sound = check_status == 0;
    std::printf("register_load: %d clients for %.1f s\n", clients, elapsed);
    for (const auto& [status, count] : answers) {
        std::printf("  answer %d: %ld\n", status, count);
        // 503 is an accepted answer under load, since the client sends the same set again.
        if (status != 201 && status != 503) sound = false;
    }
    for (const std::string& e : errors) std::printf("  no answer: %s\n", e.c_str());
    long missing = 0;
    // Looks one way: a kept set absent from the list is missing, while a listed set that was not
    // kept is no error.
    for (const std::string& id : kept) missing += listed.count(id) ? 0 : 1;
    sound = sound && missing == 0;
    std::printf("  kept %zu sets, listed %zu, missing %ld; check: %s", kept.size(), listed.size(), missing, check.c_str());
    std::printf("  %.1f sets per second\n", kept.size() / elapsed);
    return sound ? 0 : 1;
}
