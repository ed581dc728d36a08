// The HTTP client over libcurl: a multipart POST, the peer's certificate
// and name always verified over https, no redirect followed (a token goes
// only where it was sent).
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Sends the upload as one blocking request and gathers the answer into an HttpReply.
// http_post_parts builds the form and header list, then points libcurl's callbacks at strings that
// live until the transfer ends, and libcurl fills them piece by piece. Only a completed exchange
// has its headers searched for a wait time; a failed one yields an error text instead.
size_t keep_body(char* data, size_t size, size_t count, void* to)
{
    static_cast<std::string*>(to)->append(data, size * count);
    return size * count;
}

// Returning a count other than the bytes given would make libcurl abort the transfer.
size_t keep_header(char* data, size_t size, size_t count, void* to)
{
    static_cast<std::string*>(to)->append(data, size * count);
    return size * count;
}

// Retry-After in seconds (its date form is not used by the register).
long retry_after_of(const std::string& headers)
{
    const std::string key = "retry-after:";
    std::string lower;
    for (char c : headers) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Lowering keeps each byte's position, so this index also fits the untouched headers. The last
    // match is taken because the headers of an interim or proxy answer can come before the final
    // ones.
    size_t at = lower.rfind(key);
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    // "Retry-After: 2" gives 2; a value with no leading number leaves end where it began and gives
    // -1, the same as no header.
    long v = std::strtol(headers.c_str() + at + key.size(), &end, 10);
    return end == headers.c_str() + at + key.size() ? -1 : v;
}

std::once_flag curl_started;

}

HttpReply http_post_parts(const HttpUpload& upload)
{
    std::call_once(curl_started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.network_error = "libcurl cannot start";
        return reply;
    }
    curl_mime* form = curl_mime_init(curl);
    for (const HttpUpload::Part& p : upload.parts) {
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, p.name.c_str());
        // The register takes a part's filename before its name, so both carry the same text.
        curl_mime_filename(part, p.name.c_str());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_data(part, p.bytes.data(), p.bytes.size());
    }
    std::string auth = "Authorization: Bearer " + upload.bearer;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    // An empty Expect removes the "100-continue" libcurl may add, so the body goes out without
    // waiting for the server's consent.
    headers = curl_slist_append(headers, "Expect:");
    std::string head;
    char error[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, upload.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!upload.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, upload.ca_file.c_str());
    // A proxy from the environment never sees a loopback register's token.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, upload.timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keep_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);

    CURLcode rc = curl_easy_perform(curl);
    // CURLE_OK means an answer arrived, not that it was a success: a 503 also comes here, with its
    // status and Retry-After.
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
        reply.retry_after = retry_after_of(head);
    } else {
        reply.network_error = error[0] ? error : curl_easy_strerror(rc);
        // A status of -1 sets a certificate or CA file failure apart from other network errors.
        if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE) reply.status = -1;
    }
    curl_slist_free_all(headers);
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    // The header held the token: it goes with the request.
    std::fill(auth.begin(), auth.end(), '\0');
    return reply;
}
