#include "drive/transfer_buffer.h"

uint8_t* transfer_buffer = nullptr;
