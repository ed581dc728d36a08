// The span ring: one io_uring for the process, one span in flight.
#include "platform/linux/disks/span_ring.h"

#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/disks/disk_list.h"

namespace {

struct Piece {
    uint8_t* data;
    uint64_t offset;
    uint32_t left;      // bytes not yet moved
};

struct Ring {
    bool tried;
    bool ready;
    io_uring ring;
    // The span in flight.
    bool active;
    LinuxDisk* disk;
    bool write;
    uint64_t lba;
    uint32_t count;
    void* data;
    uint32_t pieces, outstanding;
    Piece piece[ring_pieces];
} r{};

void queue(uint32_t k)
{
    Piece& p = r.piece[k];
    io_uring_sqe* sqe = io_uring_get_sqe(&r.ring);
    if (r.write)
        io_uring_prep_write(sqe, r.disk->fd, p.data, p.left, p.offset);
    else
        io_uring_prep_read(sqe, r.disk->fd, p.data, p.left, p.offset);
    io_uring_sqe_set_data64(sqe, k);
    ++r.outstanding;
}

// Sends what is queued. False when nothing at all went out.
bool submit()
{
    int sent;
    do sent = io_uring_submit(&r.ring);
    while (sent == -EINTR);
    return sent > 0;
}

// A piece sent again for what it has left; false when it could not be.
bool again(uint32_t k)
{
    queue(k);
    if (submit()) return true;
    --r.outstanding;
    return false;
}

}

bool span_ring_ready()
{
    if (r.tried) return r.ready;
    r.tried = true;
    int err = io_uring_queue_init(ring_pieces * 2, &r.ring, 0);
    r.ready = err == 0;
    if (!r.ready)
        linux_disks_note(std::string("io_uring refused (") + std::strerror(-err) +
                         "): spans go one request at a time");
    return r.ready;
}

bool span_ring_start(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data)
{
    if (r.active || !span_ring_ready()) return false;
    uint64_t bytes = uint64_t(count) * d.sector_bytes;
    if (bytes == 0 || bytes > uint64_t(ring_piece_bytes) * ring_pieces) return false;
    r.disk = &d;
    r.write = write;
    r.lba = lba;
    r.count = count;
    r.data = data;
    r.outstanding = 0;
    r.pieces = uint32_t((bytes + ring_piece_bytes - 1) / ring_piece_bytes);
    const uint64_t offset = lba * d.sector_bytes;
    for (uint32_t k = 0; k < r.pieces; ++k) {
        uint64_t at = uint64_t(k) * ring_piece_bytes;
        r.piece[k] = Piece{static_cast<uint8_t*>(data) + at, offset + at,
                           uint32_t(std::min<uint64_t>(ring_piece_bytes, bytes - at))};
        queue(k);
    }
    if (!submit()) {
        // Nothing went out; the entries are taken back unsent.
        io_uring_queue_exit(&r.ring);
        r.ready = io_uring_queue_init(ring_pieces * 2, &r.ring, 0) == 0;
        return false;
    }
    r.active = true;
    return true;
}

DiskOutcome span_ring_wait()
{
    if (!r.active) return {0x01};
    // The first failure by position decides, as one request would have.
    int err = 0;
    uint64_t err_at = UINT64_MAX;
    while (r.outstanding > 0) {
        io_uring_cqe* cqe = nullptr;
        int got = io_uring_wait_cqe(&r.ring, &cqe);
        if (got == -EINTR) continue;
        if (got < 0) {
            // The ring itself failed: what is still out cannot be told apart.
            err = -got;
            err_at = 0;
            break;
        }
        uint32_t k = uint32_t(io_uring_cqe_get_data64(cqe));
        int res = cqe->res;
        io_uring_cqe_seen(&r.ring, cqe);
        --r.outstanding;
        Piece& p = r.piece[k];
        int failed = 0;
        if ((res == -EINTR || res == -EAGAIN) && again(k)) continue;
        if (res < 0) {
            failed = -res;
        } else if (res == 0) {
            // Ended early: the end of the medium (a write: a full file system).
            failed = r.write ? ENOSPC : -1;
        } else if (uint32_t(res) < p.left) {
            p.data += res;
            p.offset += uint64_t(res);
            p.left -= uint32_t(res);
            if (again(k)) continue;
            failed = EIO;
        }
        if (failed && p.offset < err_at) {
            err = failed;
            err_at = p.offset;
        }
    }
    r.active = false;
    LinuxDisk& d = *r.disk;
    if (err == EINVAL && d.direct) {
        // The device refuses direct I/O: the one-request path turns it to
        // buffered and moves the span again.
        return linux_disk_io(d, r.write, r.lba, r.count, r.data);
    }
    if (err == -1) return {0x04};
    if (err) return {disk_status_for_errno(err, r.write), err};
    uint64_t total = d.size_bytes / d.sector_bytes;
    if (r.write && r.lba + r.count == total && linux_disk_flush(d) != 0)
        return {disk_status_for_errno(d.flush_error, true), d.flush_error};
    return {0};
}
