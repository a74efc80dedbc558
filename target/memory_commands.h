// The block memory commands M (move), F (fill), S (search) and C (compare), and the
// argument and refusal helpers that every memory command shares.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl {

// Bytes of a unit by its size letter: W 2, D and S 4, L, T and Q 8, any other 1.
int UnitSizeOf(char letter);
// A value of size bytes (1, 2 or 4) taken as signed.
uint32_t SignExtend(uint32_t value, int size);
// A unit's bytes in address order as the target's number (byte-swapped for a big-endian
// target), up to 8 bytes; and back.
uint64_t LoadTargetNumber(const uint8_t* bytes, int size);
void StoreTargetNumber(uint8_t* bytes, int size, uint64_t value);

// Points ParseCursor behind the first n letters of the command word, where the size
// letter of the memory commands stands (the dispatcher leaves it behind the whole word).
void ParseBehindCommandLetters(size_t n);
// A new line and message 108.
void ReportOutsideMemory();
// A transfer's result (a block function's, a port access's): anything but 0 and the probe's
// warning (116, which is only shown) means it failed.
bool TransferFailed(int code);
// Both ends lie in the configured memory; otherwise message 108 and false.
bool RangeInMemory(uint32_t start, uint64_t end);

// M start,end,destination: bytes, overlapping ranges as memmove copies them.
void MoveCommand();
// F[size] start,end,value[,value ...]: the values repeated over the range.
void FillCommand();
// S[size] start,end,value[,value ...]: every position where the values stand.
void SearchCommand();
// C start,end,destination: every byte that differs.
void CompareCommand();

// Copies count bytes from source to destination in pieces of 256 bytes with the block
// functions, from the end backwards when the destination overlaps the source from above.
// False when a piece could not be read or written.
bool MoveTargetMemory(uint32_t source, uint32_t destination, uint64_t count);

}  // namespace zl
