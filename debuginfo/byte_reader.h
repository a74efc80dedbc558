// The one reader of program-file bytes: a cursor over a buffer that never reads past its
// end and turns 16- and 32-bit values from the target's byte order into numbers. A read
// that would pass the end fails: the reader keeps its failure, every later read gives 0,
// and the caller checks ok() where it must stop. Offsets, counts, lengths and indexes
// taken from the file are used only through Seek, Skip, Bytes and Sub, which check them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace zl {

class ByteReader {
 public:
  ByteReader() = default;
  // base: the file or section offset of data[0], for messages.
  ByteReader(const uint8_t* data, size_t size, bool big_endian, uint32_t base = 0)
      : data_(data), size_(size), base_(base), big_endian_(big_endian) {}
  ByteReader(std::span<const uint8_t> bytes, bool big_endian, uint32_t base = 0)
      : ByteReader(bytes.data(), bytes.size(), big_endian, base) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ >= size_; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  // The offset of the next byte in the file or section (base + position).
  uint32_t offset() const { return base_ + static_cast<uint32_t>(pos_); }
  bool big_endian() const { return big_endian_; }
  const uint8_t* data() const { return data_; }

  // Marks the reader failed (a value read was out of its range); returns false.
  bool Fail() {
    ok_ = false;
    pos_ = size_;
    return false;
  }

  uint8_t U8() {
    if (!Has(1)) return 0;
    return data_[pos_++];
  }
  uint16_t U16() {
    if (!Has(2)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 2;
    return big_endian_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                       : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }
  [[gnu::always_inline]] uint32_t U32() {
    if (!Has(4)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    return big_endian_ ? Be32(p) : Le32(p);
  }
  uint64_t U64() {
    uint64_t first = U32(), second = U32();
    return big_endian_ ? first << 32 | second : second << 32 | first;
  }
  // LEB128 numbers; bits beyond 32 are dropped (the target is 32-bit).
  uint32_t Uleb() {
    uint32_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      if (!Has(1)) return 0;
      uint8_t b = data_[pos_++];
      if (shift < 32) value |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return value;
    }
  }
  int32_t Sleb() {
    uint32_t value = 0;
    unsigned shift = 0;
    uint8_t b = 0;
    do {
      if (!Has(1)) return 0;
      b = data_[pos_++];
      if (shift < 32) value |= static_cast<uint32_t>(b & 0x7F) << shift;
      shift += 7;
    } while (b & 0x80);
    if (shift < 32 && (b & 0x40)) value |= ~0u << shift;
    return static_cast<int32_t>(value);
  }
  // A NUL-terminated string (without its NUL); a missing NUL fails.
  std::string_view CString() {
    if (!ok_) return {};
    const void* nul = pos_ < size_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
    if (!nul) {
      Fail();
      return {};
    }
    const char* start = reinterpret_cast<const char*>(data_ + pos_);
    size_t n = static_cast<const uint8_t*>(nul) - (data_ + pos_);
    pos_ += n + 1;
    return {start, n};
  }
  // The next n bytes (consumed); empty and failed when fewer remain.
  std::span<const uint8_t> Bytes(size_t n) {
    if (!Has(n)) return {};
    std::span<const uint8_t> s(data_ + pos_, n);
    pos_ += n;
    return s;
  }
  bool Skip(size_t n) { return Has(n) ? (pos_ += n, true) : false; }
  // Moves to a position inside the buffer (the end included).
  bool Seek(size_t position) {
    if (!ok_ || position > size_) return Fail();
    pos_ = position;
    return true;
  }
  // A reader over the next n bytes, which this one steps over; a failed empty reader (and
  // this one failed) when fewer remain.
  ByteReader Sub(size_t n) {
    uint32_t at = offset();
    std::span<const uint8_t> s = Bytes(n);
    if (!ok_) {
      ByteReader failed;
      failed.Fail();
      return failed;
    }
    return ByteReader(s.data(), n, big_endian_, at);
  }

 private:
  bool Has(size_t n) {
    if (ok_ && n <= size_ - pos_) return true;
    Fail();
    return false;
  }
  static uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  static uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  uint32_t base_ = 0;
  bool big_endian_ = false;
  bool ok_ = true;
};

}  // namespace zl
