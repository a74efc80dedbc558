// Port commands: PI and PO read and write device registers through the probe, exactly one
// access of the unit's size per unit, with no range check, read cache or flash routing.
#pragma once

#include <cstdint>

namespace zl {

// One probe access of size 1, 2, 4 or 8 bytes (access size = count = size): the value as
// the target's number (16- and 32-bit values byte-swapped for a big-endian target, 8-byte
// values reversed byte for byte). The result passes CheckProbeResult; returns its code.
int32_t ReadIo(uint32_t address, int size, uint64_t* value);
int32_t WriteIo(uint32_t address, int size, uint64_t value);

// PI[size] address [,end] [,/C] [,/S]: the units' values and bits; /C reads the one
// address again and again until a key is pressed (/S: each reading on a line of its own).
void PortInCommand();
// PO[size] address,value [,/C [,interval]]: writes the value (Q: up to 16 hex digits);
// /C writes it again every interval milliseconds until a key is pressed.
void PortOutCommand();

}  // namespace zl
