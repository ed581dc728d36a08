// The HTTP server over cpp-httplib (with OpenSSL for TLS): requests turned
// into plain records for the register's handlers, uploads counted so that
// past the limit a client hears 503 at once instead of waiting.
#include "platform/http_server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

HttpRequest request_of(const httplib::Request& r)
{
    HttpRequest out;
    out.method = r.method;
    out.path = r.path;
    for (const auto& [k, v] : r.params) out.query.emplace(k, v);
    std::string auth = r.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    if (auth.compare(0, scheme.size(), scheme) == 0) out.bearer = auth.substr(scheme.size());
    return out;
}

void give(const HttpAnswer& a, httplib::Response& res)
{
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    res.set_content(a.body, a.content_type);
}

HttpAnswer plain(int status, const std::string& reason)
{
    HttpAnswer a;
    a.status = status;
    a.content_type = "text/plain; charset=utf-8";
    a.body = reason + "\n";
    return a;
}

// The uploads in flight, counted down however the handler leaves.
struct InFlight {
    std::atomic<int>& count;
    explicit InFlight(std::atomic<int>& c) : count(c) { ++count; }
    ~InFlight() { --count; }
};

void serve_routes(httplib::Server& server, const HttpServerOptions& options, const HttpHandlers& handlers,
                  std::atomic<int>& uploads)
{
    server.set_payload_max_length(options.max_body);
    int threads = options.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);

    server.Get(".*", [&handlers](const httplib::Request& r, httplib::Response& res) {
        give(handlers.answer(request_of(r)), res);
    });
    server.Post(".*", [&handlers, &uploads, &options](const httplib::Request& r, httplib::Response& res,
                                                      const httplib::ContentReader& read) {
        HttpRequest req = request_of(r);
        HttpAnswer first = handlers.admit(req);
        if (first.status) return give(first, res);
        InFlight held(uploads);
        if (uploads.load() > options.max_uploads) {
            HttpAnswer busy = plain(503, "too many uploads at once; try again shortly");
            busy.headers.push_back({"Retry-After", "2"});
            return give(busy, res);
        }
        // Counted here too: a chunked body carries no length to refuse it by.
        size_t received = 0;
        bool over = false;
        auto take = [&](const char* data, size_t n, std::string* into) {
            received += n;
            if (received > options.max_body) {
                over = true;
                return false;
            }
            if (into) into->append(data, n);
            return true;
        };
        bool read_all;
        if (r.is_multipart_form_data()) {
            req.multipart = true;
            read_all = read(
                [&req](const httplib::MultipartFormData& part) {
                    std::string name = part.filename.empty() ? part.name : part.filename;
                    req.parts.push_back({name, {}});
                    return true;
                },
                [&req, &take](const char* data, size_t n) {
                    return !req.parts.empty() && take(data, n, &req.parts.back().bytes);
                });
        } else {
            read_all = read([&take](const char* data, size_t n) { return take(data, n, nullptr); });
        }
        if (!read_all) {
            bool too_large = over || res.status == 413 ||
                             std::strtoull(r.get_header_value("Content-Length").c_str(), nullptr, 10) > options.max_body;
            return give(too_large ? plain(413, "the set is larger than the register takes")
                                  : plain(400, "the upload was cut off or malformed"),
                        res);
        }
        give(handlers.answer(req), res);
    });
    // Nothing kept is changed or deleted: no other method has a route.
    auto refuse = [](const httplib::Request&, httplib::Response& res) {
        HttpAnswer a = plain(405, "method not allowed");
        a.headers.push_back({"Allow", "GET, POST"});
        give(a, res);
    };
    server.Put(".*", refuse);
    server.Delete(".*", refuse);
    server.Patch(".*", refuse);
}

}

bool http_serve(const HttpServerOptions& options, const HttpHandlers& handlers, std::string& error)
{
    std::unique_ptr<httplib::Server> server;
    if (!options.tls_cert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
        if (!tls->is_valid()) {
            error = "the TLS certificate or key cannot be read: " + options.tls_cert + ", " + options.tls_key;
            return false;
        }
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // A client gone mid-answer is an error on its socket, not the end of the server.
    signal(SIGPIPE, SIG_IGN);
    std::atomic<int> uploads{0};
    serve_routes(*server, options, handlers, uploads);

    int port = options.port;
    if (port == 0) port = server->bind_to_any_port(options.host);
    else if (!server->bind_to_port(options.host, port)) port = -1;
    if (port <= 0) {
        error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return false;
    }

    // The signals wait in a thread of their own; every other thread has them
    // blocked, so a request is never cut off in a handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A signal before the server runs is not lost: stop is asked again until
    // it has stopped. Requests still open get a few seconds, then the process
    // ends (a set is kept whole or not at all either way).
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        for (int tries = 0; !done; ++tries) {
            if (tries == 100) std::_Exit(0);
            server->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    if (handlers.listening) handlers.listening(port);
    bool served = server->listen_after_bind();
    done = true;
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    if (!served) error = "the server stopped on an error";
    return served;
}
