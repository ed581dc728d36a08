// serve: the store opened, the schema loaded, the interface answered.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/http_server.h"
#include "programs/velqor-register/commands.h"
#include "register/api.h"

namespace {

// These defaults hold where the command line is silent; the data folder has none and must be
// given.
struct ServeOptions {
    std::string listen = "127.0.0.1:8470";
    std::string data, tls_cert, tls_key, schema_file;
    bool plain_http = false;
    bool require_signed = false;
    int max_uploads = 16;
};

// Host and port of ADDR:PORT or [ADDR]:PORT; false when it is neither.
bool split_listen(const std::string& listen, std::string& host, int& port)
{
    // The last colon splits host from port, since an IPv6 address has colons of its own; its
    // brackets are then taken off. `localhost:8470` splits at index 9.
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = listen.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string digits = listen.substr(colon + 1);
    // At most five digits reach stoi, so it cannot overflow: 70000 gets through here and is
    // refused by the limit of 65535 below. Port 0 is accepted.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(digits);
    return port <= 65535 && !host.empty();
}

bool is_loopback(const std::string& host)
{
    return host == "::1" || host == "localhost" || host.compare(0, 4, "127.") == 0;
}

bool read_file(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return true;
}

}

int serve_command(const Args& args)
{
    ServeOptions o;
    std::string uploads;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        // As soon as one option matches the rest are skipped, since i then stands on its value.
        if (option_value(args, i, "--listen", o.listen, missing) || option_value(args, i, "--data", o.data, missing) ||
            option_value(args, i, "--tls-cert", o.tls_cert, missing) ||
            option_value(args, i, "--tls-key", o.tls_key, missing) ||
            option_value(args, i, "--schema", o.schema_file, missing) ||
            option_value(args, i, "--max-uploads", uploads, missing)) {
            if (missing) {
                say_error(args[i] + " needs a value");
                return 2;
            }
        } else if (args[i] == "--plain-http") o.plain_http = true;
        else if (args[i] == "--require-signed") o.require_signed = true;
        else {
            say_error("serve: unknown argument " + args[i]);
            return 2;
        }
    }
    if (!uploads.empty()) {
        // The length is tested before stoi, which keeps the number to 9999 at most; `0` and `0000`
        // fail the last test.
        if (uploads.size() > 4 || uploads.find_first_not_of("0123456789") != std::string::npos || std::stoi(uploads) < 1) {
            say_error("--max-uploads must be a number from 1 to 9999");
            return 2;
        }
        o.max_uploads = std::stoi(uploads);
    }
    std::string host;
    int port = 0;
    if (o.data.empty()) {
        say_error("serve needs --data DIR");
        return 2;
    }
    if (!split_listen(o.listen, host, port)) {
        say_error("--listen must be ADDR:PORT: " + o.listen);
        return 2;
    }
    // True when exactly one of the two was given.
    if (o.tls_cert.empty() != o.tls_key.empty()) {
        say_error("--tls-cert and --tls-key go together");
        return 2;
    }
    bool tls = !o.tls_cert.empty();
    // Decided from the arguments alone, before the schema is read or the store opened. TLS, a
    // loopback host or --plain-http is enough by itself.
    if (!tls && !is_loopback(host) && !o.plain_http) {
        say_error("refusing plain HTTP on " + host + ": tokens would cross the network in the clear; give "
                  "--tls-cert and --tls-key, or --plain-http");
        return 2;
    }

    Register reg;
    // The built-in schema is used only without --schema. A named file that cannot be read ends the
    // command instead of falling back to the built-in one.
    std::string schema_text = o.schema_file.empty() ? embedded_record_schema() : "";
    if (!o.schema_file.empty() && !read_file(o.schema_file, schema_text)) {
        say_error(o.schema_file + ": cannot be read");
        return 1;
    }
    std::string error;
    if (schema_text.empty()) {
        say_error("no record schema: this build has none; give --schema FILE");
        return 1;
    }
    // Loaded before the store is opened, so a schema that is refused does not touch the data
    // folder.
    if (!load_schema(schema_text, reg.schema, error)) {
        say_error(error);
        return 1;
    }
    Store store;
    if (!store_open(o.data, store, error)) {
        say_error(error);
        return 1;
    }
    // reg keeps a pointer to the local store and the handlers refer to reg, so both have to
    // outlive http_serve; the store is closed only after it returns.
    reg.store = &store;
    reg.require_signed = o.require_signed;

    HttpServerOptions http;
    http.host = host;
    http.port = port;
    http.tls_cert = o.tls_cert;
    http.tls_key = o.tls_key;
    // 8 MiB, or 8388608 bytes.
    http.max_body = 8u << 20;
    // With the default of 16 the server gets 24 threads.
    http.max_uploads = o.max_uploads;
    // Room past the limit, so a client beyond it hears 503 instead of queueing.
    http.threads = o.max_uploads + 8;
    HttpHandlers handlers;
    handlers.admit = [&reg](const HttpRequest& req) { return register_admit(reg, req); };
    handlers.answer = [&reg](const HttpRequest& req) { return register_answer(reg, req); };
    handlers.listening = [&](int bound) {
        if (!tls && !is_loopback(host))
            std::printf("velqor-register: plain HTTP on %s, as --plain-http asks: tokens cross the network in the clear\n",
                        host.c_str());
        // `bound` is the port the server reports, printed instead of the one asked for. A host
        // with a colon gets its brackets back, so that its colons are not mistaken for the one
        // before the port.
        std::printf("velqor-register: listening on %s://%s:%d, store %s%s\n", tls ? "https" : "http",
                    host.find(':') != std::string::npos ? ("[" + host + "]").c_str() : host.c_str(), bound,
                    o.data.c_str(), o.require_signed ? ", signed sets only" : "");
        std::fflush(stdout);
    };
    bool served = http_serve(http, handlers, error);
    store_close(store);
    if (!served) {
        say_error(error);
        return 1;
    }
    return 0;
}
