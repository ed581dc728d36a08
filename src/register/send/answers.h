// What each answer of the register means to whoever sends it a set: one
// table for the hand-run `send` and for the programs that send as they save.
#pragma once
#include <string>

enum class AnswerMeaning {
    kept,       // 201 kept now, 200 kept before with these very bytes
    refused,    // 400, 409, 413: the set as it is will never be kept; not retried
    stop,       // 401, 403, an untrusted certificate, or an answer the register does not give
    retry,      // 503, other 5xx, no answer: try again later, backing off
};

// `status` 0 is no answer at all (a network error), -1 a register whose
// certificate is not trusted: no token is sent to it, and trying again
// would not make it trusted.
AnswerMeaning answer_meaning(int status);
// A few words for the answer: "kept", "already there", "refused", ...
std::string answer_words(int status);
