// Flash areas of the simulated board: the area table the engine sends (item
// 22) with the sector layouts of item 27, and the write, erase, status and
// abort items (23-26) that program them. Layouts and rules: prb_layout.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "probe/prb_layout.h"
#include "probe/sim_cpu.h"

namespace zl::sim {

class FlashUnit {
 public:
  explicit FlashUnit(uint32_t busy_polls) : busy_polls_(busy_polls) {}

  void GetTable(uint8_t* out) const { std::copy(table_.begin(), table_.end(), out); }
  // Answers 0 or kPrbErrFlashArea (then no area is left); error: why.
  int32_t SetTable(Cpu& cpu, const uint8_t* in, std::string& error);
  // Item 27: one area's sector layout.
  int32_t GetSectors(uint8_t* out, uint32_t length) const;
  int32_t SetSectors(const uint8_t* in, uint32_t length, std::string& error);
  int32_t Write(const uint8_t* in, uint32_t length);
  int32_t Erase(const uint8_t* in, uint32_t length);
  uint32_t Status();  // one poll: busy, done or failed
  int32_t Abort(const uint8_t* in, uint32_t length);
  void Cancel() { op_ = Op{}; }  // PrbInit: a running erase is dropped

  void FailNextErase() { fail_next_ = true; }  // test control

 private:
  struct Group {
    uint32_t size;   // bytes per chip
    uint32_t count;  // the last group goes on to the end of the area
  };
  struct Area {
    uint32_t start;  // as the engine addresses it
    uint32_t size;
    uint32_t ratio;  // chips side by side: a sector takes size x ratio bytes
    uint8_t* host;
    std::vector<Group> groups;  // none: 64 KB per chip
  };
  // Reads up to n groups at p for area a, the area's place in the table
  // (a size of 0 ends them when ended_by_zero, else it is refused). Answers
  // false with error set when one does not fit.
  static bool ReadGroups(const Area& a, size_t place, const uint8_t* p, size_t n,
                         bool ended_by_zero, std::vector<Group>& out, std::string& error);
  struct Op {
    bool running = false;
    uint32_t polls_left = 0;
    uint8_t* host = nullptr;
    uint32_t size = 0;
    bool fail = false;
  };
  // The area holding [address, address + n) whole, or nullptr.
  Area* Find(uint32_t address, uint32_t n);
  // Offset and size of the sector of area a holding offset off.
  static void SectorOf(const Area& a, uint32_t off, uint32_t& start, uint32_t& size);

  uint32_t busy_polls_;
  std::array<uint8_t, kPrbFlashTableSize> table_{};
  std::vector<Area> areas_;
  Op op_;
  bool fail_next_ = false;
};

}  // namespace zl::sim
