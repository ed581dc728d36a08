// send: sets from files, stems and folders to the register, one line each.
#include <algorithm>
#include <cstdio>

#include "platform/http_client.h"
#include "programs/velqor-register/commands.h"
#include "register/send/send_set.h"

int send_command(const Args& args)
{
    Args names;
    std::string url, token_file, ca;
    bool plain_http = false;
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        // The chain stops at the first match, which matters because i has then moved on to the
        // value: a further call would test that value as an option name.
        if (option_value(args, i, "--to", url, missing) || option_value(args, i, "--token-file", token_file, missing) ||
            option_value(args, i, "--ca", ca, missing)) {
            if (missing) {
                say_error(args[i] + " needs a value");
                return 2;
            }
        } else if (args[i] == "--plain-http") plain_http = true;
        else if (args[i].compare(0, 2, "--") == 0) {
            say_error("send: unknown argument " + args[i]);
            return 2;
        } else names.push_back(args[i]);
    }
    if (names.empty() || url.empty() || token_file.empty()) {
        say_error("usage: velqor-register send ARG... --to URL --token-file FILE [--ca FILE] [--plain-http]");
        return 2;
    }
    // The URL, the sets and the token are all checked before the first set is sent, so a fault in
    // them ends with 2 and nothing sent.
    std::string refusal = url_refusal(url, plain_http);
    if (!refusal.empty()) {
        say_error(refusal);
        return 2;
    }
    std::vector<OutgoingSet> sets;
    std::string error;
    if (!gather_sets(names, sets, error)) {
        say_error(error);
        return 2;
    }
    SendTarget to;
    to.url = url;
    to.ca_file = ca;
    if (!read_secret_file(token_file, to.token, error)) {
        say_error("token file " + error);
        return 2;
    }
    int status = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
        SendOutcome out = send_set(to, sets[i]);
        std::string id = out.id.empty() ? "" : " (" + out.id + ")";
        std::printf("%s: %s%s\n", sets[i].stem.c_str(), out.text.c_str(), id.c_str());
        // Flushed line by line, so that progress shows at once when stdout is a pipe.
        std::fflush(stdout);
        // One set that was not kept fixes the status at 1, but the rest are still tried. Only
        // `stop` ends the loop early, and the sets after it are listed as not sent: with five sets
        // and a stop at the second, three such lines follow.
        if (out.meaning != AnswerMeaning::kept) status = 1;
        if (out.meaning == AnswerMeaning::stop) {
            for (size_t j = i + 1; j < sets.size(); ++j) std::printf("%s: not sent\n", sets[j].stem.c_str());
            break;
        }
    }
    std::fill(to.token.begin(), to.token.end(), '\0');
    return status;
}
