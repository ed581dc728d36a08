// I/O ports: the ATA task files at 1F0h and 170h, CMOS at 70h/71h.
#pragma once
#include <cstdint>

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
uint16_t port_in16(uint16_t port);
void delay_ms(unsigned ms);
