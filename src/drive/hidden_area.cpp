/*
 * Measures the capacity of each disk that lies outside its reported size and puts it into words.
 * find_hidden_areas fills the shared hidden_areas table, first from the ATA registers and then
 * from outside_capacity. It relies on ata_position_map and ata_identify_table, so the
 * identification has to run before it. The sector and text functions only do arithmetic on one
 * HiddenArea, where 0 stands for an answer that is not known.
 */
#include "drive/hidden_area.h"

#include <cstring>

#include "drive/identify.h"
#include "platform/capacity_layout.h"
#include "platform/outside_capacity.h"
#include "platform/ports.h"

HiddenArea hidden_areas[8];

namespace {

constexpr uint8_t status_busy = 0x80, status_ready = 0x40, status_fault = 0x20, status_drq = 0x08,
                  status_error = 0x01;
// The bits compared as a group, so one test demands ready and rules out busy, fault and error.
// Other bits, such as 10h, are ignored.
constexpr uint8_t status_checked = status_busy | status_ready | status_fault | status_drq | status_error;
constexpr uint8_t device_lba = 0x40;        // device register: the address is an LBA
constexpr uint8_t control_hob = 0x80;       // device control: read the high order bytes
constexpr int busy_polls = 41;

struct CapacityPort {
    uint16_t base;
    uint16_t control;
    uint8_t device_head;
};
// Indexed by the same position as ata_position_map and ata_identify_table, so the order must match
// theirs.
constexpr CapacityPort positions[4] = {
    {0x1F0, 0x3F6, 0xA0}, {0x1F0, 0x3F6, 0xB0}, {0x170, 0x376, 0xA0}, {0x170, 0x376, 0xB0}};

// Static, so the reference hidden_area_for returns for a bad index stays valid.
const HiddenArea no_hidden_area{};

// The status once BSY clears, or the last one read after 41 reads 1 ms apart.
uint8_t wait_not_busy(uint16_t base)
{
    for (int reads = 1;; ++reads) {
        uint8_t s = port_in8(uint16_t(base + 7));
        // A timeout returns with BSY still set; the callers' status_checked comparison then fails,
        // so it needs no separate result.
        if ((s & status_busy) == 0 || reads == busy_polls) return s;
        delay_ms(1);
    }
}

// READ NATIVE MAX ADDRESS (EXT): the disk's native sector count, or 0 when
// it did not answer or answered with an error.
uint64_t read_native_max(const CapacityPort& at, bool ext)
{
    // The device is selected first and given time to leave BSY, since the command goes to
    // whichever device is selected.
    port_out8(uint16_t(at.base + 6), uint8_t(at.device_head | device_lba));
    wait_not_busy(at.base);
    port_out8(uint16_t(at.base + 7), ext ? ata_read_native_max_ext : ata_read_native_max);
    // Anything but ready alone is a failure; a port that reads FFh masks to E9h and is refused as
    // well.
    if ((wait_not_busy(at.base) & status_checked) != status_ready) return 0;
    uint8_t lba[6] = {};
    for (int i = 0; i < 3; ++i) lba[i] = port_in8(uint16_t(at.base + 3 + i));
    uint8_t device = port_in8(uint16_t(at.base + 6));
    if (ext) {
        // The same three registers hold two bytes each after an EXT command. With HOB set they
        // show bits 24 to 47; it is cleared again so that later reads see the low bytes.
        port_out8(at.control, control_hob);
        for (int i = 0; i < 3; ++i) lba[3 + i] = port_in8(uint16_t(at.base + 3 + i));
        port_out8(at.control, 0);
    }
    return native_sectors(lba, device, ext);
}

// DEVICE CONFIGURATION IDENTIFY into block; false (block zero) when no data came.
bool read_overlay(const CapacityPort& at, uint16_t (&block)[dco_words])
{
    std::memset(block, 0, sizeof block);
    port_out8(uint16_t(at.base + 6), at.device_head);
    wait_not_busy(at.base);
    // The subcommand sits in the features register and must be there before the command write
    // starts the device.
    port_out8(uint16_t(at.base + 1), ata_configuration_identify);
    port_out8(uint16_t(at.base + 7), ata_configuration);
    // Here DRQ must be set too, because without it there is no data to read from the port.
    if ((wait_not_busy(at.base) & status_checked) != (status_ready | status_drq)) return false;
    for (uint16_t& w : block) w = port_in16(at.base);
    return true;
}

bool all_zero(const uint16_t* words, int n)
{
    for (int i = 0; i < n; ++i)
        if (words[i]) return false;
    return true;
}

// The lowest word comes first: {5678h, 1234h} gives 12345678h. Four words fill the result, so n
// must not exceed 4.
uint64_t words_value(const uint16_t* words, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 16 | words[i];
    return v;
}

// Compares against the room left above b, so the test itself cannot overflow.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}

uint64_t reported_sectors(const uint16_t* identify)
{
    if (ata_capacity_support(identify).lba48) {
        uint64_t total = words_value(identify + ata_total48_word, 4);
        // A 48-bit count that is zero or beyond the address range is not believed, and the 28-bit
        // count is used instead.
        if (total != 0 && total <= lba48_max + 1) return total;
    }
    return words_value(identify + ata_total28_word, 2);
}

uint64_t overlay_sectors(const uint16_t* block)
{
    uint16_t integrity = block[dco_integrity_word];
    // With the signature present, all bytes of the block, checksum included, must add up to 0
    // modulo 256. Without it there is no checksum to test and the block is taken as it is.
    if ((integrity & 0xFF) == dco_signature) {
        uint8_t sum = 0;
        for (int w = 0; w < dco_words; ++w) sum = uint8_t(sum + (block[w] & 0xFF) + (block[w] >> 8));
        if (sum != 0) return 0;
    }
    uint64_t max_lba = words_value(block + dco_max_lba_word, 4);
    // A zero maximum is an overlay that says nothing.
    if (max_lba == 0 || max_lba > lba48_max) return 0;
    return max_lba + 1;
}

// For the 28-bit command, registers FFh, FFh, FFh and device 4Fh give 0FFFFFFFh, so 268435456
// sectors; the device's high nibble is masked off.
uint64_t native_sectors(const uint8_t (&lba)[6], uint8_t device, bool ext)
{
    uint64_t v = uint64_t(lba[0]) | uint64_t(lba[1]) << 8 | uint64_t(lba[2]) << 16;
    if (ext)
        v |= uint64_t(lba[3]) << 24 | uint64_t(lba[4]) << 32 | uint64_t(lba[5]) << 40;
    else
        v |= uint64_t(device & 0x0F) << 24;
    return v + 1;
}

void find_hidden_areas(int disk_count)
{
    for (HiddenArea& h : hidden_areas) h = HiddenArea{};
    bool asked[8] = {};
    for (int p = 0; p < 4; ++p) {
        int index = ata_position_map[p];
        // Only the first position of a disk is its identification.
        if (index < 0 || index >= 8 || asked[index]) continue;
        // Set before the block is examined, so a later position with the same index is passed over
        // even if this one turns out empty.
        asked[index] = true;
        const uint16_t* block = ata_identify_table[p];
        // A disk the BIOS set up that did not identify itself is not asked more.
        if (all_zero(block, ata_identify_words)) continue;
        HiddenArea& h = hidden_areas[index];
        h.reported = reported_sectors(block);
        if (h.reported == 0) continue;
        AtaCapacitySupport support = ata_capacity_support(block);
        // A failed query stores 0, which hpa_sectors treats as nothing hidden.
        if (support.hpa) h.native = read_native_max(positions[p], support.lba48);
        uint16_t overlay[dco_words];
        if (support.dco && read_overlay(positions[p], overlay)) h.overlay = overlay_sectors(overlay);
    }
    // Touches only the NVMe fields, so the ATA answers stored above stay in place.
    for (int i = 0; i < disk_count && i < 8; ++i) {
        OutsideCapacity o = outside_capacity(uint8_t(0x80 + i));
        hidden_areas[i].other_namespaces = o.other_namespaces;
        hidden_areas[i].unallocated = o.unallocated;
        hidden_areas[i].nvme = o.nvme;
        hidden_areas[i].nvme_asked = o.answered;
    }
}

const HiddenArea& hidden_area_for(int index)
{
    if (index < 0 || index >= 8) return no_hidden_area;
    return hidden_areas[index];
}

uint64_t hpa_sectors(const HiddenArea& h)
{
    // A native maximum below what the disk reports hides nothing.
    return h.native > h.reported ? h.native - h.reported : 0;
}

// Counts only what lies above the protected area, so no sector is counted twice. With 1000
// reported, 1200 native and 1500 in the overlay, the HPA has 200 and the DCO 300; with native
// unknown the DCO gets all 500.
uint64_t dco_sectors(const HiddenArea& h)
{
    uint64_t below = h.native > h.reported ? h.native : h.reported;
    return h.overlay > below ? h.overlay - below : 0;
}

// The sum stops at the largest 64-bit value instead of wrapping to a small or zero total.
uint64_t hidden_sectors(const HiddenArea& h)
{
    uint64_t total = saturating_add(hpa_sectors(h), dco_sectors(h));
    return saturating_add(saturating_add(total, h.other_namespaces), h.unallocated);
}

std::string hidden_kind(const HiddenArea& h)
{
    std::string kind;
    auto add = [&](const char* part) {
        if (!kind.empty()) kind += ", ";
        kind += part;
    };
    if (hpa_sectors(h)) add("HPA");
    if (dco_sectors(h)) add("DCO");
    // The two NVMe causes are tested together first so that the prefix appears once.
    if (h.other_namespaces && h.unallocated) add("NVMe: other namespaces, unallocated");
    else if (h.other_namespaces) add("NVMe: other namespaces");
    else if (h.unallocated) add("NVMe: unallocated");
    return kind;
}

std::string hidden_area_text(const HiddenArea& h)
{
    uint64_t hidden = hidden_sectors(h);
    if (hidden == 0) return {};
    return std::to_string(hidden) + " sectors (" + hidden_kind(h) + "), not overwritten";
}
