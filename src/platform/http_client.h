// An HTTP client, as a set's sender needs one: one multipart POST with a
// bearer token, https always verified.
#pragma once
#include <string>
#include <vector>

struct HttpUpload {
    std::string url;
    std::string bearer;
    std::string ca_file;                // empty: the system's store
    struct Part {
        std::string name;
        std::string bytes;
    };
    std::vector<Part> parts;
    long timeout_seconds = 120;
};

struct HttpReply {
    int status = 0;                     // 0: no answer (network error); -1: the peer's certificate not trusted
    std::string body;
    long retry_after = -1;              // seconds, when the answer says
    std::string network_error;
};

HttpReply http_post_parts(const HttpUpload& upload);

// A secret read from a file kept for its owner alone: refused when the path
// is a symlink, not a regular file, or open to group or others. The first
// line, without its line end; false with `error` otherwise.
bool read_secret_file(const std::string& path, std::string& secret, std::string& error);
