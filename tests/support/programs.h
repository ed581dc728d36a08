// Other programs the tests run (losetup, fusermount3, tmux), and the loop
// devices they attach.
#pragma once
#include <string>
#include <vector>

// Runs a program without a shell to its end. Its exit status (-1 when it
// could not be started or was killed); its standard output in `out`.
int run_program(const std::vector<std::string>& args, std::string* out = nullptr);

// A loop device over a file, detached however the test ends.
struct LoopDevice {
    std::string path;                   // empty while none is attached

    LoopDevice() = default;
    // sector_size 0: the kernel's default.
    explicit LoopDevice(const std::string& file, unsigned sector_size = 0) { attach(file, sector_size); }
    ~LoopDevice() { detach(); }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attach(const std::string& file, unsigned sector_size = 0);
    // A device still open is only marked; it goes with its last user.
    bool detach();
};
