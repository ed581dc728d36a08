// Real block devices: loop devices over image files of our own, and a
// small tmpfs for a full file system. Needs root; skipped otherwise.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "drive/bios_disk.h"
#include "linux/disk_fixture.h"
#include "platform/bios.h"
#include "platform/disk_span.h"
#include "platform/le.h"
#include "support/programs.h"

// The tests drive the program's disk layer on real block devices, then read the backing image file
// directly to see exactly which sectors changed. A test opens the disks, probes a drive record or
// calls the span functions by drive number, and closes the disks before it trusts the image. Most
// images start filled with E5h, so a write that spills into a neighbouring sector shows. The open
// disks are state of the whole process, so a second opener, or a process with fewer system calls,
// is made with fork.
extern char** environ;

namespace {

struct LoopDisks : LinuxDisks {
    void SetUp() override
    {
        // The skip returns from here, so the base fixture is not set up for other users.
        if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
        LinuxDisks::SetUp();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped, so the same test keeps the base from cleaning up
        // what it never set up.
        if (geteuid() == 0) LinuxDisks::TearDown();
    }

    // Status and error line of linux_disks_open in another process: another
    // copy of the program.
    int open_elsewhere(const std::string& list, std::string& error)
    {
        // The error text comes back through this pipe and the status through the exit code.
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            setenv("VELQOR_DISKS", list.c_str(), 1);
            std::string why;
            int status = linux_disks_open(why);
            // The result is tested only to use it. If the write fails, the parent sees an empty
            // text and still gets the status.
            if (write(fds[1], why.data(), why.size()) < 0) {}
            // _exit leaves out the exit handlers and buffered output the child inherited from the
            // test program.
            _exit(status);
        }
        // The parent's write end must go before the read: a successful open writes nothing, and
        // the read ends only once no writer is left.
        close(fds[1]);
        char text[512];
        // One read takes at most 512 bytes; a longer message is cut.
        ssize_t n = read(fds[0], text, sizeof text);
        close(fds[0]);
        error.assign(text, n > 0 ? size_t(n) : 0);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

constexpr uint64_t disk_sectors = 16384;    // 8 MiB

TEST_F(LoopDisks, ProbeAndTransfersReachExactlyTheSectorsAsked)
{
    std::string image = make_image(dir, "disk.img", disk_sectors * 512, 0xE5);
    LoopDevice loop(image, 512);
    ASSERT_FALSE(loop.path.empty()) << "losetup could not attach " << image;
    open_disks(loop.path);
    ASSERT_EQ(linux_disk_count(), 1);
    EXPECT_TRUE(linux_disk(0).block_device);
    EXPECT_TRUE(linux_disk(0).direct);
    EXPECT_EQ(linux_disk(0).size_bytes, disk_sectors * 512);

    DriveRecord record{};
    probe_drive(record, 0);
    EXPECT_EQ(record.access_mode, 1);
    EXPECT_EQ(record_total_sectors(record), disk_sectors);
    EXPECT_EQ(record.sector_factor, 1);

    // Each sector gets its own value: sector 0 holds 1, sector 3 holds 10, sector 63 holds 190.
    // None equals the E5h fill, so a misplaced sector is seen.
    for (int i = 0; i < transfer_buffer_size; ++i) buffer[i] = uint8_t(i / 512 * 3 + 1);
    // 16384 - 64 = 16320, so 64 sectors from here end on the last one, 16383. Starting one later
    // would need sector 16384, which does not exist.
    const uint64_t last = disk_sectors - 64;
    EXPECT_EQ(write_sectors(record, 0, 64, 0), disk_ok);
    // One sector from 1.5 KiB into the buffer: not aligned for O_DIRECT.
    EXPECT_EQ(write_sectors(record, 4000, 1, 3), disk_ok);
    EXPECT_EQ(write_sectors(record, last, 64, 0), disk_ok);
    EXPECT_NE(write_sectors(record, last + 1, 64, 0), disk_ok);
    EXPECT_EQ(verify_sectors(record, last, 64), disk_ok);
    EXPECT_NE(verify_sectors(record, disk_sectors, 1), disk_ok);
    EXPECT_TRUE(linux_disk(0).direct) << "every request went to the medium";
    linux_disks_flush();
    EXPECT_EQ(linux_disks_report(), "");
    linux_disks_close();

    std::vector<uint8_t> whole(buffer, buffer + transfer_buffer_size);
    EXPECT_EQ(read_sectors(image, 0, 64), whole);
    EXPECT_EQ(read_sectors(image, 4000, 1), std::vector<uint8_t>(buffer + 3 * 512, buffer + 4 * 512));
    // The refused request at last + 1 had the same buffer; had any of it been written, these
    // sectors would be shifted by one.
    EXPECT_EQ(read_sectors(image, last, 64), whole);
    std::vector<uint8_t> untouched(512, 0xE5);
    // The sectors just outside the three writes: after the first, on both sides of 4000, and
    // before the last.
    for (uint64_t lba : {uint64_t(64), uint64_t(3999), uint64_t(4001), last - 1})
        EXPECT_EQ(read_sectors(image, lba, 1), untouched) << lba;
}

TEST_F(LoopDisks, LargeLogicalSectors)
{
    std::string image = make_image(dir, "disk.img", disk_sectors * 512, 0xE5);
    LoopDevice loop(image, 4096);
    ASSERT_FALSE(loop.path.empty());
    open_disks(loop.path);
    EXPECT_EQ(linux_disk(0).sector_bytes, 4096u);

    DriveRecord record{};
    probe_drive(record, 0);
    // 16384 sectors of 512 bytes are 2048 of 4096, and the record counts the larger ones.
    EXPECT_EQ(record_total_sectors(record), disk_sectors / 8);
    EXPECT_EQ(get16(record.edd_params + edd_bytes_per_sector), 4096);
    EXPECT_EQ(record.sector_factor, 8);
    EXPECT_EQ(record.count_in_native_sectors, 1);
    std::memset(buffer, 0x3C, transfer_buffer_size);
    EXPECT_EQ(write_sectors(record, 10, 8, 0), disk_ok);    // 32 KiB
    EXPECT_EQ(verify_sectors(record, 10, 8), disk_ok);
    linux_disks_close();
    // Native sector 10 begins at 512-byte sector 10 * 8 = 80, and 8 native sectors cover 80 to
    // 143. That makes 79 and 144 the neighbours to check.
    EXPECT_EQ(read_sectors(image, 80, 64), std::vector<uint8_t>(32768, 0x3C));
    EXPECT_EQ(read_sectors(image, 79, 1), std::vector<uint8_t>(512, 0xE5));
    EXPECT_EQ(read_sectors(image, 144, 1), std::vector<uint8_t>(512, 0xE5));
}

// The kernel opens every block device with O_DIRECT, so the refusal comes
// at the transfer: here the table is told 512-byte sectors over a loop
// device of 4096-byte ones, and the kernel refuses the direct write of
// sector 1 (EINVAL) as a device with stricter direct I/O would.
TEST_F(LoopDisks, DeviceThatRefusesDirectIoIsWrittenBufferedAndNamed)
{
    std::string image = make_image(dir, "disk.img", disk_sectors * 512, 0xE5);
    LoopDevice loop(image, 4096);
    ASSERT_FALSE(loop.path.empty());
    std::string log = dir / "requests.log";
    setenv("VELQOR_DISK_LOG", log.c_str(), 1);
    open_disks(loop.path);
    ASSERT_TRUE(linux_disk(0).direct);
    // Changed after the open, which saw the real size, and before the probe. Sector 1 then means
    // byte 512, which is no multiple of the device's 4096.
    disk_table()[0].sector_bytes = 512;

    DriveRecord record{};
    probe_drive(record, 0);
    std::memset(buffer, 0x5A, transfer_buffer_size);
    EXPECT_EQ(write_sectors(record, 1, 1, 0), disk_ok);
    // The refusal turns direct I/O off for the disk, so the write of sector 3 goes through the
    // page cache at once and causes no second notice.
    EXPECT_FALSE(linux_disk(0).direct);
    EXPECT_EQ(write_sectors(record, 3, 1, 0), disk_ok);
    linux_disks_close();

    EXPECT_EQ(read_sectors(image, 1, 1), std::vector<uint8_t>(512, 0x5A));
    EXPECT_EQ(read_sectors(image, 3, 1), std::vector<uint8_t>(512, 0x5A));
    // Sectors 0 to 7 share one 4096-byte block of the device, so the buffered writes of 1 and 3
    // must carry sector 2 through unchanged.
    EXPECT_EQ(read_sectors(image, 2, 1), std::vector<uint8_t>(512, 0xE5));
    EXPECT_EQ(linux_disks_report(),
              "velqor: " + loop.path + ": direct I/O refused; written through the page cache\n");
    std::vector<uint8_t> text = read_file(log);
    std::string lines(text.begin(), text.end());
    std::string named = "drive 80h direct I/O refused; written through the page cache: " + loop.path + "\n";
    size_t at = lines.find(named);
    ASSERT_NE(at, std::string::npos) << lines;
    EXPECT_EQ(lines.find(named, at + 1), std::string::npos) << "named once";
    // Nothing else may follow the notice: the refused attempt gets no line of its own, and sector
    // 1 is logged once, with its final status.
    EXPECT_EQ(lines.substr(at + named.size()),
              "int13 43h drive 80h lba 1 count 1 status 00h errno 0\n"
              "int13 43h drive 80h lba 3 count 1 status 00h errno 0\n");
}

TEST_F(LoopDisks, SecondOpenerIsRefusedWhileTheFirstHoldsIt)
{
    std::string image = make_image(dir, "disk.img", disk_sectors * 512);
    LoopDevice loop(image, 512);
    ASSERT_FALSE(loop.path.empty());
    open_disks(loop.path);

    std::string error;
    EXPECT_EQ(open_elsewhere(loop.path, error), 2);
    EXPECT_NE(error.find(loop.path), std::string::npos) << error;
    EXPECT_NE(error.find("busy"), std::string::npos) << error;
    // On a block device O_EXCL without O_CREAT asks the kernel for an exclusive claim. EBUSY shows
    // that the first opener holds such a claim, which also stops programs other than this one.
    int other = open(loop.path.c_str(), O_RDWR | O_EXCL);
    EXPECT_LT(other, 0);
    EXPECT_EQ(errno, EBUSY);
    // A failed EXPECT does not end the test, and a descriptor left open here would make the last
    // open_elsewhere fail too.
    if (other >= 0) close(other);

    linux_disks_close();
    EXPECT_EQ(open_elsewhere(loop.path, error), 0) << error;
}

TEST_F(LoopDisks, FullFileSystemUnderAnImage)
{
    std::string mount_point = dir / "small";
    std::filesystem::create_directory(mount_point);
    ASSERT_EQ(mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // The destructor unmounts even if a later ASSERT leaves the test early. MNT_DETACH works while
    // the image is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount_point};
    // A 4 MiB image, sparse, on 1 MiB of room.
    std::string image = mount_point + "/disk.img";
    int fd = open(image.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length without taking room, so space runs out only as sectors are written.
    ASSERT_EQ(ftruncate(fd, 8192 * 512), 0);
    close(fd);
    open_disks(image);

    DriveRecord record{};
    probe_drive(record, 0);
    std::memset(buffer, 0x77, transfer_buffer_size);
    int16_t status = disk_ok;
    uint64_t lba = 0;
    // The step also runs after the failing write, so that request began at lba - 64. 1 MiB holds
    // at most 32 writes of 32 KiB, far short of the 128 in the image.
    for (; lba < 8192 && status == disk_ok; lba += 64) status = write_sectors(record, lba, 64, 0);
    EXPECT_EQ(status, 0xCC) << "at sector " << lba - 64;
    EXPECT_LT(lba, 8192u);
    // These sectors already have their room in the file system, so writing them again needs no
    // more.
    EXPECT_EQ(write_sectors(record, 0, 64, 0), disk_ok) << "what was written can be rewritten";
    linux_disks_close();
    EXPECT_EQ(read_sectors(image, 0, 64), std::vector<uint8_t>(32768, 0x77));
}

}

// A disk opened for direct I/O takes spans as long as 32 MiB, sent as 1 MiB
// requests at once; the bytes land where one request would have put them,
// a short last piece included, while a read goes on beside a span in flight.
TEST_F(LoopDisks, LongSpansInFlightLandExactly)
{
    constexpr uint64_t sectors = 81920;     // 40 MiB
    std::string image = make_image(dir, "ring.img", sectors * 512, 0xE5);
    LoopDevice loop(image, 512);
    ASSERT_FALSE(loop.path.empty()) << "losetup could not attach " << image;
    open_disks(loop.path);
    ASSERT_TRUE(linux_disk(0).direct);
    ASSERT_EQ(disk_span_limit(0x80, 512), 65536u) << "spans of 32 MiB";

    // 4103 sectors, which makes pieces of 2048, 2048 and 7.
    constexpr uint32_t count = 2 * 2048 + 7;    // two whole pieces and a short one
    constexpr size_t bytes = size_t(count) * 512;
    // Both buffers have the full span length because the span in flight sends 65536 sectors from
    // data, more than the pattern fills.
    auto* data = static_cast<uint8_t*>(dos_alloc(65536u * 512));
    auto* back = static_cast<uint8_t*>(dos_alloc(65536u * 512));
    // The value depends on the sector as well as the byte: sector 0 starts with 0, sector 1 with
    // 11.
    for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i / 512 * 11 + i);
    EXPECT_EQ(disk_span_write(0x80, 3, count, data), 0);
    // Covers sectors 10000 to 75535, clear of the writes at 3 to 4105 and at 77817 to 81919. data
    // must stay unchanged until disk_span_wait returns.
    ASSERT_EQ(disk_span_write_start(0x80, 10000, 65536, data), 0);
    EXPECT_EQ(disk_span_read(0x80, 3, count, back), 0) << "a read beside the span in flight";
    EXPECT_EQ(disk_span_wait(), 0);
    EXPECT_EQ(std::memcmp(back, data, bytes), 0);
    // Reaching the last sector makes the span durable before it is done.
    EXPECT_EQ(disk_span_write(0x80, sectors - count, count, data), 0);
    EXPECT_FALSE(linux_disk(0).written);
    // One sector further on, the span would end past the disk and is refused.
    EXPECT_EQ(disk_span_write(0x80, sectors - count + 1, count, data), 0x04);
    // Sectors 0 to 65536 all exist on this disk, so only the length can be the reason for the
    // refusal.
    EXPECT_EQ(disk_span_verify(0x80, 0, 65537, back), 0x01) << "longer than a span";
    linux_disks_close();

    const std::vector<uint8_t> written(data, data + bytes);
    EXPECT_EQ(read_sectors(image, 3, count), written);
    EXPECT_EQ(read_sectors(image, sectors - count, count), written);
    EXPECT_EQ(read_sectors(image, 10000, 65536), std::vector<uint8_t>(data, data + 65536u * 512));
    EXPECT_EQ(read_sectors(image, 2, 1), std::vector<uint8_t>(512, 0xE5));
    EXPECT_EQ(read_sectors(image, 3 + count, 1), std::vector<uint8_t>(512, 0xE5));
    dos_free(data);
    dos_free(back);
}

// Where io_uring is refused (here by a seccomp filter, as a sandbox may),
// spans go one request at a time, as long as they were before, the data
// lands all the same, and the program says so once on leaving.
TEST_F(LoopDisks, SpansWithoutIoUringGoOneRequestAtATime)
{
    std::string image = make_image(dir, "plain.img", disk_sectors * 512, 0xE5);
    LoopDevice loop(image, 512);
    ASSERT_FALSE(loop.path.empty()) << "losetup could not attach " << image;
    // A seccomp filter cannot be taken off again, so it goes on a child and the later tests keep
    // io_uring.
    pid_t pid = fork();
    if (pid == 0) {
        // Loads the system call number; io_uring_setup falls through to the ENOSYS answer, and any
        // other number jumps over it to be allowed.
        sock_filter refuse[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{uint16_t(sizeof refuse / sizeof refuse[0]), refuse};
        // Without CAP_SYS_ADMIN the kernel takes a filter only after no_new_privs is set, hence
        // the order.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(10);
        std::string why;
        setenv("VELQOR_DISKS", loop.path.c_str(), 1);
        // A failed EXPECT in the child would be lost to the parent, so each step leaves with its
        // own exit code.
        if (linux_disks_open(why) != 0) _exit(11);
        // 8192 sectors of 512 bytes are 4 MiB, against 65536 sectors with io_uring.
        if (disk_span_limit(0x80, 512) != 8192) _exit(12);
        auto* data = static_cast<uint8_t*>(dos_alloc(4u << 20));
        std::memset(data, 0x5A, 4u << 20);
        if (disk_span_write(0x80, 100, 8192, data) != 0) _exit(13);
        // This span ends on the disk's last sector, 16383. It overlaps the one before in 8192 to
        // 8291, where both write the same byte.
        if (disk_span_write_start(0x80, 8192, 8192, data) != 0 || disk_span_wait() != 0) _exit(14);
        std::string said = linux_disks_report();
        size_t at = said.find("io_uring refused");
        // The second search starts one past the first hit, so a repeated notice fails as a missing
        // one does.
        if (at == std::string::npos || said.find("io_uring refused", at + 1) != std::string::npos) _exit(15);
        linux_disks_close();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 filter, 11 open, 12 limit, 13 write, 14 span in flight, 15 notice";
    EXPECT_EQ(read_sectors(image, 100, 8192), std::vector<uint8_t>(8192 * 512, 0x5A));
    EXPECT_EQ(read_sectors(image, 99, 1), std::vector<uint8_t>(512, 0xE5));
}
