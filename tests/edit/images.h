// Disk images made by the tools that make real ones (sfdisk, mkfs.fat,
// mtools), so the decoders meet the layouts those tools write. A test
// whose tools are missing skips, naming them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Image {
    std::vector<uint8_t> bytes;
    std::string dump;           // what the command printed (sfdisk -d, ...)
    const uint8_t* sector(uint64_t lba) const { return bytes.data() + lba * 512; }
};

inline bool have_tools(std::string& missing)
{
    missing.clear();
    for (const char* tool : {"sfdisk", "mkfs.fat", "mcopy", "mdel", "truncate"}) {
        std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing.empty();
}

// Runs `script` in a shell with $IMG naming a fresh image of `mib` MiB; its
// standard output becomes the dump. Empty bytes when the script failed.
inline Image make_image(unsigned mib, const std::string& script)
{
    char dir[] = "/tmp/velqor-edit-image-XXXXXX";
    Image image;
    if (!mkdtemp(dir)) return image;
    std::string img = std::string(dir) + "/disk.img", out = std::string(dir) + "/out.txt";
    std::string command = "cd " + std::string(dir) + " && IMG=" + img + " && export IMG && truncate -s " +
                          std::to_string(mib) + "M $IMG && { " + script + "; } >" + out + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream dump(out);
    image.dump.assign(std::istreambuf_iterator<char>(dump), {});
    if (status == 0) {
        std::ifstream in(img, std::ios::binary);
        image.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::system(("rm -rf " + std::string(dir)).c_str());
    return image;
}

#define REQUIRE_IMAGE_TOOLS()                                                           \
    do {                                                                                \
        std::string missing_tools;                                                      \
        if (!have_tools(missing_tools)) GTEST_SKIP() << "needs " << missing_tools       \
                                                     << " (scripts/install-deps)";      \
    } while (0)
