// Saved sets sent to the register by a worker thread of their own. The
// program's thread only queues a set and copies what the screen shows: the
// lock is held for that copy and never while the network is used.
#include "platform/linux/register/register_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/http_client.h"
#include "platform/linux/process/boot_image.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"
#include "platform/register_send.h"
#include "register/send/outgoing_set.h"
#include "register/send/send_set.h"

namespace {

constexpr int tries_per_run = 5;
// One try's bound: a send still under way when the leaving wait ends would
// outlive the program's own end.
constexpr long try_seconds = 20;
constexpr size_t screen_width = 76;
constexpr const char queued_extension[] = ".q";
constexpr const char refused_extension[] = ".refused";

struct Queued {
    std::string stem;               // the set's path without extension
    bool in_memory = false;         // no file of its own in the queue folder
    int tries = 0;
    std::string last;               // what the last try met
};

struct Unsent {
    Queued set;
    std::string why;
};

struct Sender {
    std::string url, token_file, ca_file;
    std::string folder;             // empty: the queue is in memory alone

    std::mutex lock;
    std::condition_variable wake, settled;
    std::deque<Queued> queue;
    std::string current;            // the base name being sent, if any
    bool current_in_memory = false;
    std::vector<std::string> sent;
    std::vector<Unsent> held, refused;
    std::string stopped;            // why nothing more is sent in this run
    bool ending = false, done = false;
    std::chrono::steady_clock::time_point leave_by;     // once ending
    RegisterLine line;
};

// Never destroyed: a send under way may outlive the wait on leaving.
Sender* sender = nullptr;

std::string base_name(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A name from the queue folder is a set's name and nothing more: no path.
bool plain_name(const std::string& name)
{
    if (name.empty() || name[0] == '.') return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// The register's reasons and the network's errors are outside text: the
// screen gets printable ASCII of them, cut to the line.
std::string screen_text(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (out.size() < screen_width) out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

void tell(Sender& s, const std::string& text)
{
    s.line.text = screen_text(text);
    ++s.line.generation;
}

std::string beside(const std::string& program_dir, const std::string& path)
{
    return path.empty() || path[0] == '/' ? path : program_dir + "/" + path;
}

std::string queue_file(const Sender& s, const std::string& base, const char* extension)
{
    return s.folder + "/" + base + extension;
}

void sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The set's own file in the queue folder: its name is the set's, so two
// programs saving at once each make their own and lose nothing of the other.
bool write_queue_file(const Sender& s, const std::string& base, const char* extension, const std::string& text)
{
    std::string path = queue_file(s, base, extension);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) sync_folder(s.folder);
    return ok;
}

SendOutcome send_one(const Sender& s, const std::string& stem)
{
    SendOutcome out;
    std::string token, why;
    // Read for this send alone and wiped after it.
    if (!read_secret_file(s.token_file, token, why)) {
        out.meaning = AnswerMeaning::stop;
        out.text = "stopped: " + why;
        return out;
    }
    std::vector<OutgoingSet> sets;
    if (!gather_sets({stem + ".json"}, sets, why) || sets.size() != 1) {
        std::fill(token.begin(), token.end(), '\0');
        out.meaning = AnswerMeaning::refused;
        out.text = "refused: " + (why.empty() ? base_name(stem) + ".json cannot be read" : why);
        return out;
    }
    SendTarget to;
    to.url = s.url;
    to.token = token;
    to.ca_file = s.ca_file;
    to.attempts = 1;            // the worker backs off itself, and stops waiting on leaving
    to.timeout_seconds = try_seconds;
    std::fill(token.begin(), token.end(), '\0');
    out = send_set(to, sets[0]);
    std::fill(to.token.begin(), to.token.end(), '\0');
    return out;
}

void work(Sender& s)
{
    std::unique_lock<std::mutex> held(s.lock);
    for (;;) {
        s.wake.wait(held, [&] { return s.ending || !s.queue.empty(); });
        if (s.queue.empty()) break;
        Queued q = s.queue.front();
        s.queue.pop_front();
        std::string base = base_name(q.stem);
        // Once the token is refused nothing more goes; on leaving, a set
        // already tried is not tried again.
        bool no_time = s.ending && std::chrono::steady_clock::now() + std::chrono::seconds(try_seconds) > s.leave_by;
        if (!s.stopped.empty() || (s.ending && q.tries > 0) || no_time) {
            if (!s.stopped.empty()) tell(s, "No enviado al registro: " + base + ": " + s.stopped);
            s.held.push_back({q, !s.stopped.empty() ? s.stopped : !q.last.empty() ? q.last : "not tried"});
            continue;
        }
        s.current = base;
        s.current_in_memory = q.in_memory;
        tell(s, "Enviando al registro: " + base);
        held.unlock();
        SendOutcome o = send_one(s, q.stem);
        bool kept = o.meaning == AnswerMeaning::kept, refused = o.meaning == AnswerMeaning::refused;
        if (!q.in_memory && kept) unlink(queue_file(s, base, queued_extension).c_str());
        if (!q.in_memory && refused && write_queue_file(s, base, refused_extension, o.text + "\n"))
            unlink(queue_file(s, base, queued_extension).c_str());
        held.lock();
        s.current.clear();
        ++q.tries;
        if (kept) {
            s.sent.push_back(base);
            tell(s, "Enviado al registro: " + base);
        } else if (refused) {
            s.refused.push_back({q, o.text});
            // The line says refused already.
            std::string why = o.text.rfind("refused: ", 0) == 0 ? o.text.substr(9) : o.text;
            tell(s, "Rechazado por el registro: " + base + ": " + why);
        } else {
            tell(s, "No enviado al registro: " + base + ": " + o.text);
            if (o.meaning == AnswerMeaning::stop) s.stopped = o.text;
            if (o.meaning == AnswerMeaning::stop || q.tries >= tries_per_run) {
                s.held.push_back({q, o.text});
            } else {
                // 1 s, 2 s, 4 s ...: cut short when the program leaves.
                q.last = o.text;
                s.wake.wait_for(held, std::chrono::seconds(1 << (q.tries - 1)), [&] { return s.ending; });
                s.queue.push_front(q);
            }
        }
        if (s.queue.empty()) s.settled.notify_all();
    }
    s.done = true;
    s.settled.notify_all();
}

// The sets the queue folder holds, oldest name first.
std::vector<std::string> queued_names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        size_t n = std::strlen(queued_extension);
        if (name.size() <= n || name.compare(name.size() - n, n, queued_extension) != 0) continue;
        std::string base = name.substr(0, name.size() - n);
        if (plain_name(base)) names.push_back(base);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The queue folder beside the program, made when missing; empty when it
// cannot be had (and the queue is then in memory).
std::string queue_folder(const std::string& program_dir, std::string& why)
{
    std::string folder = program_dir + "/" + register_queue_folder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = printable(folder) + ": " + std::strerror(errno);
        return {};
    }
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = printable(folder) + ": not a folder";
        return {};
    }
    if (access(folder.c_str(), W_OK) != 0) {
        why = printable(folder) + ": " + std::strerror(errno);
        return {};
    }
    return folder;
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}


// Why the keys may not be sent by, or empty.
std::string key_refusal(const VelqorConfig& config, const std::string& dir, bool& plain_http, std::string& token_file,
                        std::string& ca_file)
{
    std::string plain = lower(config.register_plain_http);
    if (!plain.empty() && plain != "yes" && plain != "no")
        return "register_plain_http is \"" + printable(plain) + "\", not yes or no";
    plain_http = plain == "yes";
    if (std::string why = url_refusal(config.register_url, plain_http); !why.empty()) return "register: " + printable(why);
    if (config.register_token_file.empty()) return "register names no register_token_file";
    token_file = beside(dir, config.register_token_file);
    std::string token, why;
    bool token_ok = read_secret_file(token_file, token, why);
    std::fill(token.begin(), token.end(), '\0');
    if (!token_ok) return "register_token_file " + printable(why);
    ca_file = beside(dir, config.register_ca);
    struct stat st{};
    if (!ca_file.empty() && (stat(ca_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        return "register_ca " + printable(ca_file) + ": no such file";
    return {};
}

}

void register_begin(const std::string& program_path, const VelqorConfig& config, bool in_memory,
                    std::vector<std::string>& lines)
{
    if (config.register_url.empty() || sender) return;
    sender = new Sender;
    Sender& s = *sender;
    std::string dir = directory_of(program_path);
    bool plain_http = false;
    s.url = config.register_url;
    // Keys that would send unsafely send nothing; the sets are still queued,
    // for a run with the keys put right.
    if (std::string why = key_refusal(config, dir, plain_http, s.token_file, s.ca_file); !why.empty()) {
        s.stopped = "VELQOR.CFG: " + why;
        lines.push_back(program_message(s.stopped + image_words("; no set is sent to the register",
                                                                "; no se envía ningún juego al registro")));
    } else if (plain_http && config.register_url.compare(0, 7, "http://") == 0) {
        lines.push_back(program_message(
            image_words("the register ", "el registro ") + printable(config.register_url) +
            image_words(" is reached over plain http://: its token crosses the network unencrypted",
                        " se alcanza por http:// sin cifrar: su token cruza la red a la vista")));
    }
    std::string why;
    if (!in_memory) s.folder = queue_folder(dir, why);
    if (s.folder.empty())
        lines.push_back(program_message(
            (in_memory ? image_words("the stick cannot be written", "no se puede escribir en la memoria USB") : why) +
            image_words(": sets not yet sent to the register are kept in memory alone, and lost at power-off unless sent",
                        ": los juegos aún no enviados al registro quedan solo en memoria y se pierden al apagar si no "
                        "se envían")));
    // What earlier runs left unsent goes first.
    if (!s.folder.empty())
        for (const std::string& base : queued_names(s.folder)) s.queue.push_back({dir + "/" + base, false, 0, {}});
    std::thread(work, std::ref(s)).detach();
    s.wake.notify_one();
}

void register_set_saved(const std::string& stem)
{
    if (!sender) return;
    Sender& s = *sender;
    std::string base = base_name(stem);
    bool in_memory = s.folder.empty() || !write_queue_file(s, base, queued_extension, base + "\n");
    std::lock_guard<std::mutex> held(s.lock);
    s.queue.push_back({stem, in_memory, 0, {}});
    tell(s, "Enviando al registro: " + base);
    s.wake.notify_one();
}

RegisterLine register_line()
{
    if (!sender) return {};
    std::lock_guard<std::mutex> held(sender->lock);
    return sender->line;
}

RegisterLeaving register_end(int seconds)
{
    RegisterLeaving out;
    if (!sender) return out;
    Sender& s = *sender;
    std::unique_lock<std::mutex> held(s.lock);
    s.ending = true;
    s.leave_by = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    s.wake.notify_all();
    // A register that answers at once is not announced; one that does not
    // is, before the wait.
    auto until = s.leave_by;
    if (!s.settled.wait_for(held, std::chrono::seconds(1), [&] { return s.done; })) {
        std::fputs((program_message(image_words("waiting up to ", "esperando al registro hasta ") +
                                    std::to_string(seconds) + image_words(" s for the register", " s")) +
                    "\n")
                       .c_str(),
                   stderr);
        std::fflush(stderr);
        s.settled.wait_until(held, until, [&] { return s.done; });
    }
    for (const std::string& base : s.sent) out.sent += program_message("Enviado al registro: " + base) + "\n";
    std::vector<Unsent> unsent = s.held;
    if (!s.current.empty()) unsent.push_back({{s.current, s.current_in_memory, 0, {}}, "still being sent"});
    for (const Queued& q : s.queue) unsent.push_back({q, "not tried"});
    for (const Unsent& u : unsent) {
        std::string where = u.set.in_memory
                                ? image_words("lost at power-off unless sent", "se pierde al apagar si no se envía")
                                : image_words("queued in ", "queda en ") + std::string(register_queue_folder);
        out.unsent += program_message("No enviado al registro (" + where + "): " + base_name(u.set.stem) + ": " +
                                      printable(u.why)) +
                      "\n";
    }
    for (const Unsent& u : s.refused)
        out.unsent +=
            program_message("Rechazado por el registro: " + base_name(u.set.stem) + ": " + printable(u.why)) + "\n";
    return out;
}
