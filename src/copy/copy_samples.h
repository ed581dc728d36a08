// A few copied sectors of both disks, hashed into the map, so that a copy
// that goes on from it knows the disks are still the ones it copied.
#pragma once
#include <cstdint>
#include <string>

#include "copy/copy_map.h"

// Replaces map.samples with up to 8 sectors spread over what was copied,
// leaving out those that could not be read or written.
void take_samples(uint8_t source, uint8_t target, uint32_t sector_bytes, CopyMap& map);
// Whether both disks still hold what map.samples says; false with the
// first sector that does not, in `why`.
bool samples_hold(uint8_t source, uint8_t target, uint32_t sector_bytes, const CopyMap& map, std::string& why);
