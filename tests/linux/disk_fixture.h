// Image files in a scratch directory, and the Linux disks opened over them.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/transfer_buffer.h"
#include "platform/dos.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/memory.h"

// A directory of its own, removed with everything in it.
struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velqor-disk-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void write_file(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// `count` sectors of 512 bytes from `lba` on.
inline std::vector<uint8_t> read_sectors(const std::string& path, uint64_t lba, uint64_t count)
{
    std::vector<uint8_t> data(count * 512);
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(lba * 512));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    data.resize(size_t(in.gcount()));
    return data;
}

// An image of `bytes` bytes, every byte `fill`.
inline std::string make_image(const ScratchDir& dir, const std::string& name, uint64_t bytes, uint8_t fill = 0)
{
    std::string path = dir / name;
    write_file(path, std::vector<uint8_t>(bytes, fill));
    return path;
}

// Opens `list` as VELQOR_DISKS; the disks are closed at the end of the test.
struct LinuxDisks : ::testing::Test {
    ScratchDir dir;
    uint8_t* buffer = nullptr;

    void SetUp() override
    {
        // Never the machine's own disks: an open that a test forgot to
        // list fails on this name instead of scanning /sys/block.
        setenv("VELQOR_DISKS", "/nonexistent/velqor-test-disk", 1);
        unsetenv("VELQOR_DISK_LOG");
        far_reset();
        buffer = static_cast<uint8_t*>(dos_alloc(transfer_buffer_size));
        transfer_buffer = buffer;
        far_register(segment_transfer, buffer, transfer_buffer_size);
    }
    void TearDown() override
    {
        linux_disks_close();
        unsetenv("VELQOR_DISK_LOG");
        setenv("VELQOR_DISKS", "/nonexistent/velqor-test-disk", 1);
        far_reset();
        transfer_buffer = nullptr;
        dos_free(buffer);
    }

    int open_disks(const std::string& list, std::string& error)
    {
        setenv("VELQOR_DISKS", list.c_str(), 1);
        return linux_disks_open(error);
    }
    void open_disks(const std::string& list)
    {
        std::string error;
        ASSERT_EQ(open_disks(list, error), 0) << error;
    }
};
