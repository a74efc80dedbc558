// The register table: one RegisterDescriptor row per register line of the program, in the
// order the listings and the Register window show them. A row names the word of the host's
// register copy that holds the value (and the high half where the register has one), the
// probe's number for the register, and the bit fields the line lists.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zl {

// Words of the register copy (TargetRegisterFile).
enum : uint16_t {
  kWordPc = 32,
  kWordHi = 33,
  kWordLo = 34,
  kWordHigh = 40,      // 40 + n: high half of general register n; HI at 73, LO at 74
  kWordCp0 = 80,       // 80 + r: CP0 register r (select 0)
  kWordConfig1 = 112,
  kWordDataLo = 113,
  kWordCp0High = 120,  // 120 + r: high half of CP0 register r, where it has one
  kWordFpu = 152,      // F0 to F31: kept on the host only
  kWordFcr31 = 184,
  kRegisterWords = 185,
  kNoHighWord = 0xFFFF,
};

// Flags of a row (values, not bits).
enum : uint16_t {
  kRegPlain = 0,
  kRegReadOnly = 1,   // not changed by the user (R0, DATALO)
  kRegBitFields = 3,  // has a bit-field list (STATUS, CAUSE, CONFIG)
  kRegConfig1 = 4,    // CONFIG1: bit fields, not changeable
};

// Kinds of a bit field.
enum : uint16_t { kFieldLowBits = 0, kFieldHighBits = 1, kFieldNamedValue = 2 };

struct BitField {
  const char* name;
  uint16_t kind;
  uint32_t mask;
  std::span<const char* const> value_names = {};  // kFieldNamedValue: a name per value
};

struct RegisterDescriptor {
  const char* name;   // "" for the second line of a register with two lines of fields
  const char* alias;  // ABI name of a general register, CP0 register number; "" none
  uint16_t flags;
  uint16_t value;     // word of the low half
  uint16_t high;      // word of the high half, or kNoHighWord
  uint16_t probe;     // register number of PrbGetReg64 / PrbSetReg64
  std::span<const BitField> fields;

  bool HasHigh() const { return high != kNoHighWord; }
  uint16_t DumpSlot() const { return static_cast<uint16_t>(probe / 2); }
};

constexpr int kRegisterRows = 61;
constexpr int kGeneralRows = 35;   // R0-R31, PC, HI, LO
constexpr int kFirstCp0Row = 35;
constexpr int kRowPc = 32;
constexpr int kRowHi = 33;
constexpr int kRowLo = 34;

std::span<const RegisterDescriptor> RegisterTable();
inline const RegisterDescriptor& RegisterRow(int row) { return RegisterTable()[static_cast<size_t>(row)]; }
inline bool IsCp0Row(int row) { return row >= kFirstCp0Row; }

// The names of the exception codes 0-31 (CAUSE's EXC field).
std::span<const char* const> ExceptionNames();

// The last row (from first to last, inclusive) whose name or alias is the text, in any
// case; -1 when none.
int FindRegisterRow(std::string_view text, int first = 0, int last = kRegisterRows - 1);

}  // namespace zl
