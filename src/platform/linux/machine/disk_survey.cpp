// The start-up survey: each disk asked on a thread of its own who it is,
// what capacity lies beyond what it reports (identity/capacity_ask.cpp)
// and what erase its firmware offers (firmware/firmware_commands.cpp), so that
// a disk that does not answer is left behind instead of holding the start.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/firmware/firmware_commands.h"
#include "platform/linux/identity/identify.h"

namespace {

// The kernel may hold a block device's SG_IO longer than asked; start-up
// does not wait for it past this.
constexpr auto answer_deadline = std::chrono::milliseconds(500);

struct Survey {
    std::mutex lock;
    std::condition_variable finished;
    int pending = 0;
    std::atomic<bool> abandoned{false};     // set under the lock, read by the askers without it
    DiskIdentity result[8] = {};
};

// One disk, on a descriptor of its own so that a late answer never meets a
// descriptor the machine has reused.
void ask_and_report(std::shared_ptr<Survey> s, int fd, int index)
{
    DiskIdentity id{};
    identify_disk(fd, index, s->abandoned, id);
    {
        // The identity stands even when the capacity questions outlast the survey.
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->abandoned) s->result[index] = id;
    }
    DiskCapacity capacity{};
    if (!s->abandoned) ask_capacity(fd, id.ata, id.identify, capacity);
    FirmwareOffer firmware{};
    if (!s->abandoned) firmware = ask_firmware(fd, id.ata, id.identify, id.scsi);
    close(fd);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->abandoned) {
        s->result[index].capacity = capacity;
        s->result[index].firmware = firmware;
    }
    --s->pending;
    s->finished.notify_all();
}

}

void linux_identify_disks()
{
    disk_identity_count = std::min(linux_disk_count(), 8);
    for (DiskIdentity& id : disk_identity) id = DiskIdentity{};

    auto s = std::make_shared<Survey>();
    for (int i = 0; i < disk_identity_count; ++i) {
        const LinuxDisk& d = linux_disk(i);
        if (!d.block_device) continue;  // an image file has no identity
        int fd = dup(d.fd);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> g(s->lock);
            ++s->pending;
        }
        try {
            std::thread(ask_and_report, s, fd, i).detach();
        } catch (const std::system_error&) {
            close(fd);
            std::lock_guard<std::mutex> g(s->lock);
            --s->pending;
        }
    }

    std::unique_lock<std::mutex> g(s->lock);
    s->finished.wait_until(g, std::chrono::steady_clock::now() + answer_deadline, [&] { return s->pending == 0; });
    s->abandoned = true;
    std::copy(s->result, s->result + 8, disk_identity);
}
