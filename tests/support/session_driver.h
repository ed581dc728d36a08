// Whole sessions of the real binary, driven through tmux as an operator
// would: each dialog's keys go only once its text shows (a dialog throws
// away a key already waiting when it opens), and the pass counter is
// watched while the passes run.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_harness.h"

// A directory for large images, on tmpfs when /dev/shm is there: a pass
// over half a gigabyte takes a second there instead of many on a disk.
struct FastScratch {
    std::string path;
    FastScratch()
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "velqor-images-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path = name.data();
    }
    ~FastScratch()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    FastScratch(const FastScratch&) = delete;
    FastScratch& operator=(const FastScratch&) = delete;
};

// What sector `lba` of a prepared image holds: a byte of its own and its
// number, so that every sector differs and none is all one value.
inline void known_sector(uint64_t lba, uint8_t* sector)
{
    for (int i = 0; i < 512; ++i) sector[i] = uint8_t(0xC3 ^ i);
    for (int i = 0; i < 8; ++i) sector[i] = uint8_t(lba >> (8 * i));
}

// An image of `sectors` sectors: sparse (all zero), or of known sectors.
inline bool make_image(const std::string& path, uint64_t sectors, bool known)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!known) {
        out.close();
        std::error_code error;
        std::filesystem::resize_file(path, sectors * 512, error);
        return !error;
    }
    std::vector<uint8_t> chunk(512 * 256);
    for (uint64_t lba = 0; lba < sectors;) {
        uint64_t n = std::min<uint64_t>(256, sectors - lba);
        for (uint64_t k = 0; k < n; ++k) known_sector(lba + k, chunk.data() + 512 * k);
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(512 * n));
        lba += n;
    }
    return bool(out.flush());
}

// Index of the first sector of `image` that still holds its known content,
// or -1 when none does (or the image has not `sectors` sectors).
inline int64_t first_known_sector(const std::string& image, uint64_t sectors)
{
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> expected(512), sector(512);
    for (uint64_t lba = 0; lba < sectors; ++lba) {
        if (!in.read(reinterpret_cast<char*>(sector.data()), 512)) return int64_t(lba);
        known_sector(lba, expected.data());
        if (sector == expected) return int64_t(lba);
    }
    return -1;
}

// True when the image is exactly the known sectors, byte for byte.
inline bool holds_known_sectors(const std::string& image, uint64_t sectors)
{
    std::string data = read_file(image);
    if (data.size() != sectors * 512) return false;
    std::vector<uint8_t> expected(512);
    for (uint64_t lba = 0; lba < sectors; ++lba) {
        known_sector(lba, expected.data());
        if (data.compare(lba * 512, 512, reinterpret_cast<const char*>(expected.data()), 512) != 0) return false;
    }
    return true;
}

// A sector of random data. 512 random bytes show about 220 different
// values, but the generator reseeded before every byte (the first transfer
// of every 32768 sectors) may settle into a cycle of 39 values; a fill, a
// short text or a sector-number stamp shows fewer than 16.
inline bool looks_random(const uint8_t* sector)
{
    bool seen[256] = {};
    int distinct = 0;
    for (int i = 0; i < 512; ++i)
        if (!seen[sector[i]]) {
            seen[sector[i]] = true;
            ++distinct;
        }
    return distinct >= 16;
}

// Index of the first sector of `image` that is not random-looking, or -1.
inline int64_t first_plain_sector(const std::string& image)
{
    std::ifstream in(image, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    int64_t lba = 0;
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        size_t got = size_t(in.gcount());
        for (size_t at = 0; at + 512 <= got; at += 512, ++lba)
            if (!looks_random(reinterpret_cast<const uint8_t*>(chunk.data() + at))) return lba;
    }
    return lba == 0 ? 0 : -1;
}

// Waits for `text`, then sends `keys`; false when the text never showed.
inline bool send_when(TmuxRun& run, const std::string& text, const std::vector<std::string>& keys,
                      int timeout_ms = 5000)
{
    if (!tmux_wait_for(run, text, timeout_ms)) return false;
    tmux_send_keys(run, keys);
    return true;
}

// True once `text` is no longer on the pane (a dialog has closed).
inline bool wait_gone(TmuxRun& run, const std::string& text, int timeout_ms = 5000)
{
    for (int waited = 0; waited <= timeout_ms; waited += 50) {
        if (tmux_capture(run).find(text) == std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The pass counters ("1 of 3") seen at column 65 of row 23 until `end`
// shows; `ended` false when it did not within `timeout_ms`. Polls as fast
// as tmux answers: on tmpfs a pass may last a fraction of a second.
struct PassWatch {
    std::set<std::string> counters;
    bool ended = false;
    std::string last_screen;
};

inline PassWatch watch_passes(TmuxRun& run, const std::string& end, int timeout_ms)
{
    PassWatch watch;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        watch.last_screen = tmux_capture(run);
        auto pane = parse_pane(watch.last_screen);
        std::string counter = pane_text(pane, 65, 23, 6);
        if (counter.find(" of ") != std::string::npos) watch.counters.insert(counter);
        if (watch.last_screen.find(end) != std::string::npos) {
            watch.ended = true;
            break;
        }
    }
    return watch;
}

// The report's lines, without their CR LF.
inline std::vector<std::string> report_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at));   // a last line without its end
    return lines;
}

// The whole report once it has been written (its last line ended), or
// what is there after `timeout_ms`.
inline std::string wait_for_report(const std::string& path, int timeout_ms)
{
    std::string text;
    for (int waited = 0; waited <= timeout_ms; waited += 50) {
        text = read_file(path);
        if (text.find("found") != std::string::npos && text.ends_with("\r\n")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
}

// Enter on the highlighted disk row, DoD, OK to "Borre"; then the passes
// are watched until "Terminado" (OK or with errors) shows.
inline PassWatch start_dod_session(TmuxRun& run, int timeout_ms)
{
    PassWatch failed;
    if (!send_when(run, "Esc Sale", {"Enter"}, 10000)) return failed;
    if (!send_when(run, "Opción de Destrucción", {"M-u"})) return failed;
    if (!send_when(run, "[X] Padrón US 5220.22-M", {"Enter"})) return failed;
    if (!send_when(run, "Está seguro?", {"Enter"})) return failed;
    return watch_passes(run, "Terminado", timeout_ms);
}

// After "Terminado": its OK, then OK to saving the report.
inline bool save_report(TmuxRun& run)
{
    return send_when(run, "Terminado", {"Enter"}) &&
           send_when(run, "Quiere guardar archivo de registro?", {"Enter"});
}

inline void expect_terminal_given_back(TmuxRun& run)
{
    EXPECT_EQ(read_file(run.dir + "/stty_before"), read_file(run.dir + "/stty_after")) << "terminal modes";
    EXPECT_EQ(tmux_format(run, "#{alternate_on}"), "0") << "alternate screen";
    EXPECT_EQ(tmux_format(run, "#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000") << "mouse reporting";
}
