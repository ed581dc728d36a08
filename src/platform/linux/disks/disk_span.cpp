// Spans over the Linux disks. On a disk opened for direct I/O a span goes
// through the span ring, many requests in flight; elsewhere (an image
// file, or where io_uring is refused) it is one pwrite or pread, as the
// int 13h requests are, only longer, and one started ahead (written, or
// read) runs on the writer thread while the main thread prepares or looks
// at another.
#include "platform/disk_span.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/disks/disk_log.h"
#include "platform/linux/disks/span_ring.h"

namespace {

// One request at a time: through the page cache a longer one gains
// nothing, and would only make the stop checks rarer.
constexpr uint32_t single_span_bytes = 4u << 20;
// Through the ring: 1 MiB requests, 32 in flight, what a loop device, an
// NVMe disk or a controller needs to reach its speed.
constexpr uint32_t ring_span_bytes = ring_piece_bytes * ring_pieces;

bool on_ring(const LinuxDisk& d) { return d.direct && span_ring_ready(); }

// A block device keeps its long spans if it turns to buffered I/O midway.
uint32_t admitted_bytes(const LinuxDisk& d) { return d.block_device ? ring_span_bytes : single_span_bytes; }

uint32_t last_elapsed_us = 0;

uint64_t now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

uint32_t since(uint64_t began) { return uint32_t(std::min<uint64_t>(now_us() - began, UINT32_MAX)); }

// One span handed to the writer thread (a write, or a read that goes on
// while the main thread looks at the one before) and what came of it.
struct Job {
    bool write;
    LinuxDisk* disk;
    uint64_t lba;
    uint32_t count;
    void* data;
    DiskOutcome out;
    uint32_t elapsed_us;
};

// The flags order everything between the threads: the main thread fills
// the job (and has filled the buffer) before it sets `asked` (release); the
// writer thread reads them only after it sees `asked` (acquire), and sets
// the outcome, and has changed the LinuxDisk, before it sets `done`, which
// the main thread sees before it reads them. Neither touches the other's
// part between. The mutex and condition variables are only for sleeping.
struct Writer {
    std::mutex lock;
    std::condition_variable asked_cv, done_cv;
    std::atomic<bool> asked{false}, done{false};
    Job job{};
};

// Made at the first span written, never destroyed: the thread waits on it
// until the process ends, with no destructor at exit to race.
Writer* writer = nullptr;
bool no_thread = false;     // the thread could not be made: spans are written at start

// A wait sleeps at once. A spin before it would hold the CPU that, on a
// busy machine, the other side needs to finish: with the CPUs shared, a
// spin of half a millisecond cost the random pass a third of its rate. On
// an idle machine the wake-up costs some microseconds a span.
void await(Writer& w, std::atomic<bool>& flag, std::condition_variable& cv)
{
    if (!flag.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> hold(w.lock);
        cv.wait(hold, [&flag] { return flag.load(std::memory_order_acquire); });
    }
    flag.store(false, std::memory_order_relaxed);
}

// Set under the lock, so that a waiter about to sleep cannot miss it.
void raise(Writer& w, std::atomic<bool>& flag, std::condition_variable& cv)
{
    {
        std::lock_guard<std::mutex> hold(w.lock);
        flag.store(true, std::memory_order_release);
    }
    cv.notify_one();
}

void serve(Writer* w)
{
    for (;;) {
        await(*w, w->asked, w->asked_cv);
        Job& job = w->job;
        uint64_t began = now_us();
        job.out = linux_disk_io(*job.disk, job.write, job.lba, job.count, job.data);
        job.elapsed_us = since(began);
        raise(*w, w->done, w->done_cv);
    }
}

Writer* start_writer()
{
    if (writer || no_thread) return writer;
    auto* w = new Writer;
    // Signals stay with the main thread, whose handlers and EINTRs expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        std::thread(serve, w).detach();
        writer = w;
    } catch (const std::system_error&) {
        delete w;
        no_thread = true;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return writer;
}

// The span the main thread is waiting for, for the log line at its end.
struct InFlight {
    bool active;
    uint8_t function;       // 43h written, 42h read
    bool on_thread;     // false: done at start, `out` holds its outcome
    bool on_ring;       // in the span ring
    uint64_t began;
    uint8_t drive;
    uint64_t lba;
    uint32_t count;
    DiskOutcome out;
} in_flight{};

// The span's disk when it may go to the disk; otherwise its refusal in `out`.
LinuxDisk* admit(uint8_t drive, bool write, uint64_t lba, uint32_t count, DiskOutcome& out)
{
    out = {0x01};
    LinuxDisk* d = linux_disk_for(drive);
    if (!d || uint64_t(count) * d->sector_bytes > admitted_bytes(*d)) return nullptr;
    out = linux_disk_admit(*d, write, lba, count);
    return out.status ? nullptr : d;
}

uint8_t span_read(uint8_t function, uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    ++linux_disk_requests;
    uint64_t began = now_us();
    DiskOutcome out{};
    if (LinuxDisk* d = admit(drive, false, lba, count, out))
        out = on_ring(*d) && span_ring_start(*d, false, lba, count, data) ? span_ring_wait()
                                                                          : linux_disk_move(*d, false, lba, count, data);
    last_elapsed_us = since(began);
    disk_log_request(function, drive, lba, count, out.status, out.err, "span");
    return out.status;
}

}

uint32_t disk_span_limit(uint8_t drive, uint32_t sector_bytes)
{
    LinuxDisk* d = linux_disk_for(drive);
    if (!d || sector_bytes == 0 || d->sector_bytes != sector_bytes) return 0;
    return (on_ring(*d) ? ring_span_bytes : single_span_bytes) / sector_bytes;
}

namespace {

uint8_t start_span(bool write, uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    // The counter and the log are the main thread's, kept here and at the wait.
    ++linux_disk_requests;
    uint8_t function = write ? 0x43 : 0x42;
    uint64_t began = now_us();
    DiskOutcome out{0x01};
    LinuxDisk* d = in_flight.active ? nullptr : admit(drive, write, lba, count, out);
    if (!d) {
        last_elapsed_us = since(began);
        disk_log_request(function, drive, lba, count, out.status, out.err, "span");
        return out.status;
    }
    if (write) linux_disk_note_write(*d);
    in_flight = InFlight{true, function, false, false, began, drive, lba, count, {0}};
    if (on_ring(*d) && span_ring_start(*d, write, lba, count, data)) {
        in_flight.on_ring = true;
        return 0;
    }
    Writer* w = start_writer();
    if (!w) {
        in_flight.out = linux_disk_io(*d, write, lba, count, data);
        last_elapsed_us = since(began);
        return 0;
    }
    in_flight.on_thread = true;
    w->job = Job{write, d, lba, count, data, {0}, 0};
    raise(*w, w->asked, w->asked_cv);
    return 0;
}

}

uint8_t disk_span_write_start(uint8_t drive, uint64_t lba, uint32_t count, const void* data)
{
    return start_span(true, drive, lba, count, const_cast<void*>(data));
}

uint8_t disk_span_read_start(uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    return start_span(false, drive, lba, count, data);
}

uint8_t disk_span_wait()
{
    if (!in_flight.active) return 0x01;
    if (in_flight.on_ring) {
        in_flight.out = span_ring_wait();
        last_elapsed_us = since(in_flight.began);
    } else if (in_flight.on_thread) {
        await(*writer, writer->done, writer->done_cv);
        in_flight.out = writer->job.out;
        last_elapsed_us = writer->job.elapsed_us;
    }
    in_flight.active = false;
    const InFlight& f = in_flight;
    disk_log_request(f.function, f.drive, f.lba, f.count, f.out.status, f.out.err, "span");
    return f.out.status;
}

// On the calling thread: with nothing to do meanwhile, handing the span to
// the writer thread would only add two wake-ups, each a wait for a CPU on
// a busy machine.
uint8_t disk_span_write(uint8_t drive, uint64_t lba, uint32_t count, const void* data)
{
    ++linux_disk_requests;
    uint64_t began = now_us();
    DiskOutcome out{0x01};
    LinuxDisk* d = in_flight.active ? nullptr : admit(drive, true, lba, count, out);
    if (d) {
        linux_disk_note_write(*d);
        void* bytes = const_cast<void*>(data);
        out = on_ring(*d) && span_ring_start(*d, true, lba, count, bytes) ? span_ring_wait()
                                                                         : linux_disk_io(*d, true, lba, count, bytes);
    }
    last_elapsed_us = since(began);
    disk_log_request(0x43, drive, lba, count, out.status, out.err, "span");
    return out.status;
}

// A verify reads the medium into `data` as a read does; only the log tells them apart.
uint8_t disk_span_verify(uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    return span_read(0x44, drive, lba, count, data);
}

uint8_t disk_span_read(uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    return span_read(0x42, drive, lba, count, data);
}

uint32_t disk_span_elapsed_us() { return last_elapsed_us; }
