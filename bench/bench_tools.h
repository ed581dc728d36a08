// What the benchmark needs around the passes: other programs run without a
// shell, a number out of fio's JSON, and the files and devices it made
// taken away however the run ends.
#pragma once
#include <string>
#include <vector>

double now();

// The middle of a set of figures and how far they spread: the median and
// the lowest and highest. All zero for an empty set.
struct Spread {
    double median, low, high;
};
Spread spread_of(std::vector<double> figures);

// Runs args[0] found on PATH, its standard error dropped, its standard
// output kept in `output` when given. True when it exited with status 0.
// The child is stopped with the benchmark when a signal ends it.
bool run_program(const std::vector<std::string>& args, std::string* output = nullptr);
// True when `name` is found on PATH as an executable.
bool on_path(const std::string& name);

// The number under `key` directly inside the first object named `object`
// (`"object" : { ... "key" : 12.5 ... }`), or a negative value when there
// is none. Enough for fio's JSON; strings and nesting are skipped over.
double json_number(const std::string& text, const std::string& object, const std::string& key);

// Taken away when the benchmark ends on SIGINT, SIGTERM or SIGHUP: the
// file is unlinked; the loop device is left to clear itself at its last
// close. Setting an empty path or -1 forgets it.
void cleanup_on_signal();
void remove_on_signal(const std::string& path);
void clear_loop_on_signal(int loop_fd);
