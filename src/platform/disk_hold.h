// Disks opened for viewing: read by the program, written by none of its
// requests until it takes the exclusive hold that writing needs, refused
// as a disk for wiping is (mounted, held by another program, backing a loop
// device). A machine opened the ordinary way holds every disk already.
#pragma once
#include <cstdint>
#include <string>

// True while the disk of `drive` is open for viewing only.
bool disk_viewing_only(uint8_t drive);
// Why taking the hold would be refused, as seen when the disk was opened;
// empty when nothing stood in the way then. Plain ASCII.
std::string disk_hold_notice(uint8_t drive);
// Takes the exclusive hold: 0 once the disk is held (or already was);
// otherwise 03h (write protected), with the reason in `why`, plain ASCII.
uint8_t disk_take_hold(uint8_t drive, std::string& why);
