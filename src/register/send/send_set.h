// One set sent to the register and the answer read by the answer table,
// retried with backoff where the table says so.
#pragma once
#include <string>

#include "register/send/answers.h"
#include "register/send/outgoing_set.h"

struct SendTarget {
    std::string url;                    // the register, https://host:port or http://127.0.0.1:port
    std::string token;
    std::string ca_file;
    int attempts = 5;                   // for answers to retry
    int first_wait_seconds = 1;         // doubled after each, at most 60
    long timeout_seconds = 120;         // for one try, from connecting to the last byte of the answer
};

struct SendOutcome {
    AnswerMeaning meaning = AnswerMeaning::retry;
    int status = 0;
    std::string id;
    std::string text;                   // what to tell: the answer's words and the register's reason
};

// Empty when the URL may be sent to: https:// always; http:// to 127.0.0.1
// (or [::1]) only, unless plain_http. Else why not.
std::string url_refusal(const std::string& url, bool plain_http);

// The endpoint sets are posted to, under the register's URL.
std::string sets_endpoint(const std::string& url);

SendOutcome send_set(const SendTarget& to, const OutgoingSet& set);
