// Runs the real binary in a detached tmux session of 80 x 25 and reads the
// pane back, text and colours. Each run has its own tmux server (-L) and a
// temporary directory for images, the exit status and the terminal modes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TmuxRun {
    std::string socket;                 // tmux -L name, one server a run
    std::string dir;                    // temporary directory, removed at the end
    bool started = false;

    TmuxRun();
    ~TmuxRun();                         // kills the server, removes the directory
    TmuxRun(const TmuxRun&) = delete;
    TmuxRun& operator=(const TmuxRun&) = delete;
};

bool tmux_available();

// A copy of the program in the run's directory: its report (WIPE.RPT, beside
// the program file) then lands there, apart from every other run's.
std::string tmux_program_copy(TmuxRun& run);

// The exit status lands in dir/status, the terminal modes before and after
// (stty -g) in dir/stty_before and dir/stty_after. `env` entries are NAME=value.
bool tmux_start(TmuxRun& run, const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Keys by tmux name ("Escape", "Enter", "M-u", "C-c") or plain text.
void tmux_send_keys(TmuxRun& run, const std::vector<std::string>& keys);
// Bytes as they are, as a terminal would send them (mouse reports, UTF-8).
void tmux_send_bytes(TmuxRun& run, const std::string& bytes);

// Resizes the window, as an operator dragging the terminal would.
bool tmux_resize(TmuxRun& run, int columns, int rows);
// True once the program's terminal itself has that size, within
// `timeout_ms`. tmux shows the new size, with the lines it kept, a moment
// before it tells the terminal, and a key sent in between still meets the old size.
bool tmux_wait_pane_size(TmuxRun& run, int columns, int rows, int timeout_ms);

// The pane as text, one line a row; with `colours`, with SGR sequences;
// `joined`, lines the terminal wrapped joined again.
std::string tmux_capture(TmuxRun& run, bool colours = false, bool joined = false);
// True once `text` shows in the pane, within `timeout_ms`.
bool tmux_wait_for(TmuxRun& run, const std::string& text, int timeout_ms);
// The command's exit status, or -1 when it has not ended within `timeout_ms`.
int tmux_wait_exit(TmuxRun& run, int timeout_ms);
// A tmux format of the pane (#{alternate_on}, #{mouse_sgr_flag}...).
std::string tmux_format(TmuxRun& run, const std::string& format);
// The process id of the program the pane's shell runs, or -1.
int tmux_program_pid(TmuxRun& run);

std::string read_file(const std::string& path);

// One cell of a captured pane.
struct PaneCell {
    std::string text;                   // UTF-8 of the character
    uint8_t attribute;                  // as a PC attribute: colour indexes mapped back
};
// Parses a capture with colours into 25 rows of 80 cells.
std::vector<std::vector<PaneCell>> parse_pane(const std::string& capture);
// Text of a run of cells, 1-based column and row.
std::string pane_text(const std::vector<std::vector<PaneCell>>& pane, int column, int row, int length);

// Runs a program with standard input from /dev/null and output to files,
// no terminal anywhere; status -1 when it had to be killed after `timeout_ms`.
struct PlainRun {
    int status;
    std::string out, err;
};
PlainRun run_without_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms);
