// ext4 mounted from a loop device over an image, for the tests that must
// not write under a mounted file system.
#pragma once
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/programs.h"

// A file system mounted for the test, unmounted however it ends.
struct Mounted {
    std::string point;
    Mounted() = default;
    ~Mounted()
    {
        if (!point.empty()) umount2(point.c_str(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
};

// ext4 on `loop` over `image`, mounted at `point`, a file "kept" written
// into it, then made read-only: mounted still, but no longer writing the
// image, so that the image can be compared byte for byte afterwards.
inline bool mount_ext4(const std::string& image, const std::string& point, LoopDevice& loop, Mounted& mounted)
{
    if (run_program({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image}) != 0)
        return false;
    if (!loop.attach(image)) return false;
    std::filesystem::create_directory(point);
    if (mount(loop.path.c_str(), point.c_str(), "ext4", 0, nullptr) != 0) return false;
    mounted.point = point;
    std::ofstream(point + "/kept") << "kept";
    return mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
