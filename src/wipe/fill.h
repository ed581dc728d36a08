// What an overwrite pass puts into the transfer buffer: the fill made once
// per call, and what is rebuilt for every transfer.
#pragma once
#include <cstdint>

#include "session/session.h"

// Measures the pattern, turns a leading "0" into a zero byte, and fills the
// whole buffer by the first rule that applies: the pattern repeated, ones,
// zeros, random bytes; with none of them the buffer keeps what it held.
void fill_transfer_buffer(WipeSession& ws);

// Per transfer, before the write: fresh random data when the pass writes
// random bytes, then each sector's own number when it stamps them.
// `first` is the first sector of the transfer; sectors are sector_factor
// 512-byte units long.
void prepare_transfer(const WipeSession& ws, uint64_t first, int16_t sector_factor);

// The same into `b`, a buffer of transfer_buffer_size bytes that holds
// what transfer_buffer would.
void prepare_group(const WipeSession& ws, uint8_t* b, uint64_t first, int16_t sector_factor);
