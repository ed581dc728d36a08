/*
 * Allocates the transfer buffer and registers it under its segment, or switches to text mode,
 * prints a message and waits for a key.
 */
#include "drive/transfer_buffer.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/memory.h"

uint8_t* transfer_buffer = nullptr;

uint8_t* allocate_transfer_buffer(uint16_t size)
{
    auto* block = static_cast<uint8_t*>(dos_alloc(size));
    if (block) {
        // Storing the pointer in transfer_buffer is left to the caller.
        far_register(segment_transfer, block, size);
        return block;
    }
    Registers r{};
    r.ax = 0x0003;
    bios_video(r);
    dos_print("Not enough memory to allocate buffer\n");
    r = Registers{};
    r.ax = 0x0000;
    bios_keyboard(r);
    return nullptr;
}
