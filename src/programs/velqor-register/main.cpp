// velqor-register: the workshop's register of sets. It receives the sets
// every Velqor saves, checks them, keeps them unchanged and gives them back.
#include <cstdio>
#include <cstring>

#include "programs/velqor-register/commands.h"

namespace {

// Printed whole in two cases: to stderr with status 2 when no argument is given, to stdout with
// status 0 for --help. The defaults quoted here, the listen address and the 16 uploads, are set in
// ServeOptions and have to be changed in both places.
const char* help_text =
    "Usage: velqor-register serve --data DIR [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]\n"
    "                             [--plain-http] [--max-uploads N] [--require-signed] [--schema FILE]\n"
    "       velqor-register token add SITE [--read] --data DIR\n"
    "       velqor-register key add SITE FILE.pub --data DIR\n"
    "       velqor-register check --data DIR\n"
    "       velqor-register send ARG... --to URL --token-file FILE [--ca FILE] [--plain-http]\n"
    "       velqor-register --help | --version\n"
    "\n"
    "serve       answer the register's interface (docs/register.md) from the store in DIR\n"
    "            (SQLite, made on first use). --listen defaults to 127.0.0.1:8470; an\n"
    "            address other than loopback needs TLS, or --plain-http. Past --max-uploads\n"
    "            uploads at once (16) the register answers 503. --require-signed refuses\n"
    "            sets without a signature by a key enrolled for their site.\n"
    "token add   print a new upload token for SITE (a read token with --read) on the last line;\n"
    "            the store keeps only its hash\n"
    "key add     enrol SITE's public signing key (PEM) and print its fingerprint\n"
    "check       read every kept file against its hash and signature; list what does not match\n"
    "send        send sets: each ARG a file of a set, its stem or a folder of sets. Exit 0 when\n"
    "            every set was kept or already there, 1 when any was not, 2 for bad arguments.\n"
    "            The token file must be the owner's alone (mode 600), not a symbolic link;\n"
    "            https:// is verified against --ca or the system's store; http:// only to\n"
    "            127.0.0.1, or with --plain-http.\n";

}

int main(int argc, char** argv)
{
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(help_text, stderr);
        return 2;
    }
    const std::string command = args[0];
    // The command's name is taken off, so each command counts its own arguments from 0: for `token
    // add SITE`, token_command sees `add` first.
    Args rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h") {
        std::fputs(help_text, stdout);
        return 0;
    }
    if (command == "--version") {
        std::puts("velqor-register 1.0");
        return 0;
    }
    if (command == "serve") return serve_command(rest);
    if (command == "token") return token_command(rest);
    if (command == "key") return key_command(rest);
    if (command == "check") return check_command(rest);
    if (command == "send") return send_command(rest);
    // Reached only when no command matched; the comparison is exact, so `Serve` ends here too.
    say_error("unknown command: " + command + " (see --help)");
    return 2;
}

// Goes to stderr, which keeps stdout free for results such as a new token.
void say_error(const std::string& what) { std::fprintf(stderr, "velqor-register: %s\n", what.c_str()); }

// On a match i ends on the value, and the caller's ++i then steps over it: with `--to URL` at 0
// and 1, i becomes 1 and the loop goes on at 2. When the value is missing i stays on the option,
// so callers can name it in their message. A repeated option overwrites the earlier value.
bool option_value(const Args& args, size_t& i, const std::string& name, std::string& out, bool& missing)
{
    if (args[i] != name) return false;
    if (i + 1 >= args.size()) missing = true;
    else out = args[++i];
    return true;
}
