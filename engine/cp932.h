// The byte rules of the engine's text: CP932 (Shift-JIS) bytes, one byte one screen
// cell, a double-byte character two. Code that only walks engine text includes this;
// the conversions to and from the outside (engine/codec.h) are for the edges.
#pragma once

#include <cstdint>

namespace zl {

// Shift-JIS lead bytes: the first byte of a double-byte character.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// The second byte of a double-byte character.
constexpr bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// Half-width katakana: one byte, one cell.
constexpr bool IsHalfWidthKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

}  // namespace zl
