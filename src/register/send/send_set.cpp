/*
 * Posts one set's files to the register in a single request and turns the reply into an outcome.
 * The files are read and hashed once, before the first try, so each retry sends the same bytes.
 * The answer table decides whether a reply ends the send or leads to another try after a pause. A
 * reply that counts as kept is believed only after its hashes are compared with the local ones.
 */
#include "register/send/send_set.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "evidence/signature_file.h"
#include "platform/http_client.h"

namespace {

// Binary mode keeps the bytes exact for hashing. An empty file still succeeds: copying nothing
// marks the output stream as failed, not `in` as bad.
bool read_whole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return !in.bad();
}

std::string base_name(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string first_line(const std::string& body)
{
    std::string line = body.substr(0, body.find('\n'));
    return line.substr(0, 300);
}

// A 201 or 200 is kept only when the register names the very hashes the
// files have here.
bool same_hashes(const std::string& body, const std::map<std::string, std::string>& mine, std::string& id)
{
    // With exceptions off, text that is not JSON parses to a discarded value, which fails the
    // object test.
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("files") || !j["files"].is_object() || !j.contains("id") || !j["id"].is_string())
        return false;
    id = j["id"].get<std::string>();
    // Equal counts plus each local name found below means the register lists no extra file either.
    if (j["files"].size() != mine.size()) return false;
    for (const auto& [name, hash] : mine)
        if (!j["files"].contains(name) || j["files"][name] != hash) return false;
    return true;
}

}

std::string url_refusal(const std::string& url, bool plain_http)
{
    const std::string https = "https://", http = "http://";
    std::string rest;
    if (url.compare(0, https.size(), https) == 0) rest = url.substr(https.size());
    else if (url.compare(0, http.size(), http) == 0) rest = url.substr(http.size());
    else return "the register's URL must begin with https:// or http://";
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return "the register's URL names no host";
    if (authority.find('@') != std::string::npos) return "the register's URL must not hold a user or password";
    if (url.compare(0, https.size(), https) == 0 || plain_http) return {};
    // The port is cut off, but a bracketed IPv6 address has colons of its own, so it is cut after
    // the bracket: `[::1]:8080` gives `[::1]`. The comparison below is exact, so `localhost` is
    // refused too.
    std::string host = authority[0] == '[' ? authority.substr(0, authority.find(']') + 1)
                                           : authority.substr(0, authority.find(':'));
    if (host == "127.0.0.1" || host == "[::1]") return {};
    return "http:// is only for 127.0.0.1; use https:// (or --plain-http on a network you trust)";
}

std::string sets_endpoint(const std::string& url)
{
    std::string base = url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/api/v1/sets";
}

SendOutcome send_set(const SendTarget& to, const OutgoingSet& set)
{
    SendOutcome out;
    HttpUpload up;
    up.url = sets_endpoint(to.url);
    up.ca_file = to.ca_file;
    up.timeout_seconds = to.timeout_seconds;
    std::map<std::string, std::string> hashes;
    for (const std::string& path : set.files) {
        HttpUpload::Part p{base_name(path), {}};
        if (!read_whole(path, p.bytes)) {
            out.meaning = AnswerMeaning::refused;
            out.text = "refused: " + path + " cannot be read";
            return out;
        }
        hashes[p.name] = sha256_hex_of(p.bytes);
        up.parts.push_back(std::move(p));
    }
    // Set only after the files are read, so the early return above leaves no copy of the token to
    // wipe; returns from here on go through `done`.
    up.bearer = to.token;
    // The request's copy of the token is wiped whichever way the send ends.
    auto done = [&up](const SendOutcome& o) {
        std::fill(up.bearer.begin(), up.bearer.end(), '\0');
        return o;
    };
    // At least 1, since doubling zero would never back off.
    int wait = std::max(1, to.first_wait_seconds);
    // At least one try is made whatever `attempts` says. With the defaults and no Retry-After, the
    // pauses between five tries are 1, 2, 4 and 8 seconds.
    for (int attempt = 1;; ++attempt) {
        HttpReply reply = http_post_parts(up);
        out.status = reply.status;
        out.meaning = answer_meaning(reply.status);
        std::string why = reply.status == 0 ? reply.network_error : first_line(reply.body);
        out.text = answer_words(reply.status);
        if (out.meaning == AnswerMeaning::kept) {
            if (same_hashes(reply.body, hashes, out.id)) return done(out);
            out.meaning = AnswerMeaning::refused;
            out.text = "refused: the register's hashes are not the set's";
            return done(out);
        }
        // The words for 409 and 413 already give the reason, so the reply's line is not added to
        // them.
        if (out.meaning != AnswerMeaning::kept && !why.empty() && out.status != 409 && out.status != 413)
            out.text += ": " + why;
        if (out.meaning != AnswerMeaning::retry || attempt >= to.attempts) return done(out);
        // The register's own Retry-After is heeded, within the same bound.
        int pause = reply.retry_after > 0 ? static_cast<int>(std::min<long>(reply.retry_after, 60)) : wait;
        std::this_thread::sleep_for(std::chrono::seconds(pause));
        wait = std::min(wait * 2, 60);
    }
}
