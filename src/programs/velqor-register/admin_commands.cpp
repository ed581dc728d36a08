// token add, key add and check: the store's administration, run on the
// register's machine against its data folder.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "evidence/signature_file.h"
#include "programs/velqor-register/commands.h"
#include "register/check_store.h"
#include "register/store.h"
#include "register/tokens.h"

namespace {

// The positional arguments and --data; false (said) for anything else.
bool admin_args(const Args& args, const std::string& usage, Args& positional, std::string& data, bool* read_flag)
{
    // option_value moves i onto the folder, so the value of --data never lands among the
    // positional words. A null read_flag makes --read an unknown argument, which is how key and
    // check refuse it.
    for (size_t i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (option_value(args, i, "--data", data, missing)) {
            if (missing) break;
        } else if (read_flag && args[i] == "--read") *read_flag = true;
        else if (args[i].compare(0, 2, "--") == 0) {
            say_error("unknown argument " + args[i] + "; usage: " + usage);
            return false;
        } else positional.push_back(args[i]);
    }
    if (data.empty()) {
        say_error("usage: " + usage);
        return false;
    }
    return true;
}

// One to 64 bytes of plain ASCII. The ranges are spelt out, so the locale has no say: "north-2"
// passes, "north 2" fails at the space.
bool plain_site(const std::string& site)
{
    if (site.empty() || site.size() > 64) return false;
    for (char c : site)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// `add SITE ...` with `count` words in all and a plain site; false (said) otherwise.
bool add_of_site(const Args& pos, size_t count, const std::string& usage)
{
    // The count is tested first, which keeps pos[0] and pos[1] within the list.
    if (pos.size() != count || pos[0] != "add") {
        say_error("usage: " + usage);
        return false;
    }
    if (!plain_site(pos[1])) {
        say_error("a site is letters, digits, '.', '_' and '-': " + pos[1]);
        return false;
    }
    return true;
}

}

// Bad arguments end with 2 before the store is opened; later failures end with 1.
int token_command(const Args& args)
{
    const std::string usage = "velqor-register token add SITE [--read] --data DIR";
    Args pos;
    std::string data;
    bool read = false;
    if (!admin_args(args, usage, pos, data, &read)) return 2;
    if (!add_of_site(pos, 2, usage)) return 2;
    Store store;
    std::string error;
    if (!store_open(data, store, error)) {
        say_error(error);
        return 1;
    }
    std::string token = new_token();
    // Only the hash goes to the store. An empty token skips the store call and leaves `error`
    // empty, which the message below turns into "no randomness".
    bool added = !token.empty() && store_add_token(store, token_hash(token), {pos[1], read ? "read" : "upload"}, error);
    store_close(store);
    if (!added) {
        say_error("no token made: " + (error.empty() ? std::string("no randomness") : error));
        return 1;
    }
    // The token itself is shown only after the store has taken its hash. It stands alone on the
    // last line, so that a script can pick it up.
    std::printf("%s token for site %s; it is shown this once:\n%s\n", read ? "read" : "upload", pos[1].c_str(),
                token.c_str());
    return 0;
}

int key_command(const Args& args)
{
    const std::string usage = "velqor-register key add SITE FILE.pub --data DIR";
    Args pos;
    std::string data;
    if (!admin_args(args, usage, pos, data, nullptr)) return 2;
    if (!add_of_site(pos, 3, usage)) return 2;
    std::ifstream in(pos[2], std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    std::string error;
    // The key is read before the store is opened, so a missing or unusable file ends with 2 and
    // leaves the store alone.
    std::string fingerprint = in ? public_key_fingerprint(pem.str(), error) : "";
    if (fingerprint.empty()) {
        say_error(pos[2] + ": " + (in ? error : "cannot be read"));
        return 2;
    }
    Store store;
    if (!store_open(data, store, error) || !store_add_key(store, {pos[1], fingerprint, pem.str()}, error)) {
        say_error(error);
        store_close(store);
        return 1;
    }
    store_close(store);
    std::printf("key enrolled for site %s, fingerprint:\n%s\n", pos[1].c_str(), fingerprint.c_str());
    return 0;
}

int check_command(const Args& args)
{
    const std::string usage = "velqor-register check --data DIR";
    Args pos;
    std::string data;
    if (!admin_args(args, usage, pos, data, nullptr) || !pos.empty()) {
        if (!pos.empty()) say_error("usage: " + usage);
        return 2;
    }
    Store store;
    std::string error;
    if (!store_open(data, store, error)) {
        say_error(error);
        return 1;
    }
    std::vector<StoreProblem> problems;
    // A negative count means that the check itself could not be done, which is told apart from
    // files that do not match: those arrive in `problems`.
    long long sets = check_store(store, problems, error);
    store_close(store);
    if (sets < 0) {
        say_error(error);
        return 1;
    }
    for (const StoreProblem& p : problems) std::printf("%s %s %s\n", p.what.c_str(), p.id.c_str(), p.file.c_str());
    std::printf("%lld sets checked, %zu files do not match\n", sets, problems.size());
    // The status follows the problems alone, so zero sets checked without a problem also ends with
    // 0.
    return problems.empty() ? 0 : 1;
}
