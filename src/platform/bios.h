// The BIOS and driver software interrupts the program uses. Each machine
// (Linux, simulated) implements them behind these calls.
#pragma once
#include "platform/registers.h"

// int 13h, fixed disks: functions 08h, 48h, 02h, 03h, 04h, 43h, 44h.
// AH holds the status on return; the carry flag mirrors it.
void bios_disk(Registers& r);

// int 16h, keyboard: 00h waits for and removes a key (AX = key code);
// 01h tells whether one is waiting (zero flag clear, AX = key) without
// removing it.
void bios_keyboard(Registers& r);

// int 10h, video: 00h set mode (AL = 03h: 80 x 25 colour text, clears the
// page), 01h cursor shape (CH bit 5 set hides it), 02h cursor position
// (DH row, DL column, 0-based).
void bios_video(Registers& r);

// int 33h, mouse driver: functions 00h reset (AX = FFFFh when installed),
// 01h show, 02h hide, 03h position and buttons (BX buttons, CX x, DX y),
// 04h move the pointer to CX, DX.
void mouse_call(Registers& r);
