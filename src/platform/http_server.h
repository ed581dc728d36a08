// An HTTP server, as the register needs one: a request in plain fields, an
// answer in plain fields, uploads as multipart form data kept in memory.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct HttpPart {
    std::string name;                   // the part's file name
    std::string bytes;
};

struct HttpRequest {
    std::string method;                 // "GET", "POST"
    std::string path;                   // decoded, without the query
    std::string bearer;                 // the Authorization: Bearer token, if any
    std::map<std::string, std::string> query;
    std::vector<HttpPart> parts;        // POST's files, once read
    bool multipart = false;
};

struct HttpAnswer {
    int status = 0;                     // 0: no answer yet, go on
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpServerOptions {
    std::string host;
    int port = 0;                       // 0: any free port
    std::string tls_cert, tls_key;      // both empty: plain HTTP
    size_t max_body = 0;                // larger requests get 413
    int max_uploads = 0;                // uploads in flight; past it 503
    int threads = 0;
};

// The handlers are cpp-httplib's: `admit` sees a POST before its body is
// read (an answer with a status ends it there), `answer` every whole request.
struct HttpHandlers {
    std::function<HttpAnswer(const HttpRequest&)> admit;
    std::function<HttpAnswer(const HttpRequest&)> answer;
    // Called once the port is bound, with the port.
    std::function<void(int)> listening;
};

// Serves until SIGINT or SIGTERM. False with `error` when it cannot start.
bool http_serve(const HttpServerOptions& options, const HttpHandlers& handlers, std::string& error);
