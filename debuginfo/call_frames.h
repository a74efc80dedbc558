// Call frame information: the rules of the program's ".debug_frame" section (DWARF's call
// frame entries: CIEs and FDEs), by code address. The frame walker asks them first: where
// the caller's frame is (the CFA, the SP at the function's entry) and where the function
// keeps the registers it saved, the return address among them. A function without an
// entry, or with rules the reader does not follow, is left to the walker's code scan.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zl {

constexpr unsigned kFrameRegisters = 32;  // the general registers; other columns are passed by

// Where a register of the caller is, as an entry's rules say.
enum class SavedRule : uint8_t {
  kSame,       // the register itself still holds it (no rule, same_value)
  kUndefined,  // it is lost
  kAt,         // in memory at CFA + offset
  kValueAt,    // it is CFA + offset
  kRegister,   // in register `offset`
};
struct RegisterRule {
  SavedRule kind = SavedRule::kSame;
  int32_t offset = 0;
};

// The rules at one code address.
struct FrameRule {
  uint32_t cfa_register = 29;  // CFA = that register + cfa_offset
  int32_t cfa_offset = 0;
  uint32_t return_column = 31;
  std::array<RegisterRule, kFrameRegisters> registers{};
  RegisterRule return_address;  // the return column's rule
};

// The section as read by the last load, with its FDEs by address.
struct CallFrameTable {
  std::vector<uint8_t> section;  // ".debug_frame" (empty: the program has none)
  bool big_endian = false;
  struct Fde {
    uint32_t start = 0;         // code range [start, start + length)
    uint32_t length = 0;
    uint32_t cie = 0;           // section offset of its CIE
    uint32_t instructions = 0;  // section offset and length of its instructions
    uint32_t instruction_bytes = 0;
  };
  std::vector<Fde> fdes;  // sorted by start
};
extern CallFrameTable g_call_frames;
void ResetCallFrameState();

// Takes a ".debug_frame" section (bytes in the program's byte order; `file_offset` names
// places in messages). An entry that cannot be read is reported (NoteRefused) and, when its
// length leaves no way to the next, ends the reading; the entries before it stay.
void ReadCallFrames(std::span<const uint8_t> section, bool big_endian);
// The rules at a code address: false when no FDE covers it, or when its entry uses what
// the reader does not follow (an expression, a CFA in no general register).
bool FrameRuleAt(uint32_t address, FrameRule* rule);

}  // namespace zl
