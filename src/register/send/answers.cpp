/*
 * Maps a status to what a sender should do next and to words for telling it. Both functions look
 * for an exact row first and then apply the same 5xx fallback, so a change to that fallback must
 * be made in both or the meaning and the words drift apart.
 */
#include "register/send/answers.h"

namespace {

struct AnswerRow {
    int status;
    AnswerMeaning meaning;
    const char* words;
};

const AnswerRow answer_table[] = {
    {201, AnswerMeaning::kept, "kept"},
    {200, AnswerMeaning::kept, "already there"},
    {400, AnswerMeaning::refused, "refused"},
    {409, AnswerMeaning::refused, "refused: the register holds this id with other bytes"},
    {413, AnswerMeaning::refused, "refused: larger than the register takes"},
    {401, AnswerMeaning::stop, "stopped: the register does not know the token"},
    {403, AnswerMeaning::stop, "stopped: the token may not send sets"},
    {-1, AnswerMeaning::stop, "stopped: the register's certificate is not trusted"},
    {503, AnswerMeaning::retry, "register busy"},
    {0, AnswerMeaning::retry, "no answer"},
};

}

AnswerMeaning answer_meaning(int status)
{
    for (const AnswerRow& row : answer_table)
        if (row.status == status) return row.meaning;
    // 502 has no row and lands here as a retry; 503 has a row only for its own wording.
    if (status >= 500 && status <= 599) return AnswerMeaning::retry;
    return AnswerMeaning::stop;
}

std::string answer_words(int status)
{
    for (const AnswerRow& row : answer_table)
        if (row.status == status) return row.words;
    if (status >= 500 && status <= 599) return "register error " + std::to_string(status);
    return "stopped: unexpected answer " + std::to_string(status);
}
