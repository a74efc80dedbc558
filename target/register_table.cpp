// The 61 register rows, in display order: the general registers R0-R31, PC, HI and LO,
// then the CP0 rows. STATUS, CONFIG and CONFIG1 take two lines: the second row has no
// name, repeats the register and carries the rest of its bit fields.
//
// Probe numbers: general register n is 2n, PC 0x40, HI 0x42, LO 0x44, CP0 register r
// 0x46 + 2r; CONFIG1 (16, select 1) is 0x86 and DATALO (28, select 1) 0x88.
#include "target/register_table.h"

#include <array>
#include <cctype>

namespace zl {

namespace {

// The register rows are built here at compile time as constant data, so there is nothing to set up
// and no order of calls to keep. Two small helpers work out a row's copy words and probe number
// from a register number, and rows that do not fit those formulas are written out in full. The
// bit-field lists are attached to rows as spans, which the line formatter walks with the
// register's current word. A row's position is its identity: callers pass it around as an index,
// and the name search returns it.
constexpr const char* kExceptionNames[32] = {
    "Int", "Mod",  "TLBL", "TLBS", "AdEL", "AdES", "IBE",   "DBE",    "Sys",  "Bp",   "RI",
    "CpU", "Ov",   "Tr",   "----", "----", "----", "----",  "----",   "----", "----", "----",
    "----", "WATCH", "MCheck", "----", "----", "----", "----", "----", "----", "----",
};

// Fields print in list order, each as the binary digits under its mask from the top bit down:
// 0x50000000 gives " C:0101". Bits that no mask covers are not shown.
constexpr BitField kStatus1[] = {
    {"C", kFieldLowBits, 0xF0000000}, {"RP", kFieldLowBits, 0x08000000}, {"RE", kFieldLowBits, 0x02000000},
    {"BEV", kFieldLowBits, 0x00400000}, {"TS", kFieldLowBits, 0x00200000}, {"NMI", kFieldLowBits, 0x00080000},
};
constexpr BitField kStatus2[] = {
    {"IM", kFieldLowBits, 0xFF00}, {"UM", kFieldLowBits, 0x10}, {"ERL", kFieldLowBits, 0x04},
    {"EXL", kFieldLowBits, 0x02},  {"IE", kFieldLowBits, 0x01},
};
// EXC is shifted down to index the name list: a CAUSE of 0x24 gives (0x24 & 0x7C) >> 2 = 9, shown
// as "EXC:9(Bp)".
constexpr BitField kCause[] = {
    {"BD", kFieldLowBits, 0x80000000}, {"CE", kFieldLowBits, 0x30000000}, {"IV", kFieldLowBits, 0x00800000},
    {"WP", kFieldLowBits, 0x00400000}, {"IP", kFieldLowBits, 0xFC00},     {"SW", kFieldLowBits, 0x0300},
    {"EXC", kFieldNamedValue, 0x7C, kExceptionNames},
};
constexpr BitField kConfig1st[] = {
    {"M", kFieldLowBits, 0x80000000},   {"K23", kFieldLowBits, 0x70000000}, {"KU", kFieldLowBits, 0x0E000000},
    {"MDU", kFieldLowBits, 0x00100000}, {"MM", kFieldLowBits, 0x00060000},  {"BM", kFieldLowBits, 0x00010000},
};
constexpr BitField kConfig2nd[] = {
    {"BE", kFieldLowBits, 0x8000}, {"AT", kFieldLowBits, 0x6000}, {"AR", kFieldLowBits, 0x1C00},
    {"MT", kFieldLowBits, 0x0380}, {"K0", kFieldLowBits, 0x0007},
};
constexpr BitField kConfig1a[] = {
    {"MMU", kFieldLowBits, 0x7E000000}, {"IS", kFieldLowBits, 0x01C00000}, {"IL", kFieldLowBits, 0x00380000},
    {"IA", kFieldLowBits, 0x00070000},  {"DS", kFieldLowBits, 0xE000},     {"DL", kFieldLowBits, 0x1C00},
    {"DA", kFieldLowBits, 0x0380},
};
// The FP bit is the one TargetHasFpu tests. Field names are not searched by FindRegisterRow, so PC
// here cannot be mistaken for the PC row.
constexpr BitField kConfig1b[] = {
    {"PC", kFieldLowBits, 0x10}, {"WR", kFieldLowBits, 0x08}, {"CA", kFieldLowBits, 0x04},
    {"EP", kFieldLowBits, 0x02}, {"FP", kFieldLowBits, 0x01},
};

// As an index this lies far past the register copy, so HasHigh must be tested before the high word
// is used.
constexpr uint16_t kNone = kNoHighWord;

// R29 gets word 29, high word 69 and probe number 58, hence dump slot 29.
constexpr RegisterDescriptor Gpr(const char* name, const char* alias, uint16_t n) {
  return {name, alias, n == 0 ? kRegReadOnly : kRegPlain, n, static_cast<uint16_t>(kWordHigh + n),
          static_cast<uint16_t>(2 * n), {}};
}

// A CP0 row of register r; high: it has a high half.
constexpr RegisterDescriptor Cp0(const char* name, const char* alias, uint16_t r, bool high,
                                 uint16_t flags = kRegPlain, std::span<const BitField> fields = {}) {
  // The casts are needed because the sums are int and braces refuse the narrowing. ENTRYHI (r =
  // 10) gets word 90, high word 130 and probe number 0x5A, hence dump slot 45.
  return {name, alias, flags, static_cast<uint16_t>(kWordCp0 + r),
          high ? static_cast<uint16_t>(kWordCp0High + r) : kNone, static_cast<uint16_t>(0x46 + 2 * r), fields};
}

// Order matters: kRowPc, kRowHi, kRowLo and kFirstCp0Row are positions in this array. An unnamed
// row must directly follow its named one, because ChangeRegisterDialog steps upwards to find the
// name. Both share one word and one dump slot, so once the first is written the second no longer
// counts as changed.
constexpr RegisterDescriptor kRows[] = {
    // name    alias   number
    Gpr("R0", "", 0),      Gpr("R1", "", 1),      Gpr("R2", "v0", 2),    Gpr("R3", "v1", 3),
    Gpr("R4", "a0", 4),    Gpr("R5", "a1", 5),    Gpr("R6", "a2", 6),    Gpr("R7", "a3", 7),
    Gpr("R8", "t0", 8),    Gpr("R9", "t1", 9),    Gpr("R10", "t2", 10),  Gpr("R11", "t3", 11),
    Gpr("R12", "t4", 12),  Gpr("R13", "t5", 13),  Gpr("R14", "t6", 14),  Gpr("R15", "t7", 15),
    Gpr("R16", "s0", 16),  Gpr("R17", "s1", 17),  Gpr("R18", "s2", 18),  Gpr("R19", "s3", 19),
    Gpr("R20", "s4", 20),  Gpr("R21", "s5", 21),  Gpr("R22", "s6", 22),  Gpr("R23", "s7", 23),
    Gpr("R24", "t8", 24),  Gpr("R25", "t9", 25),  Gpr("R26", "k0", 26),  Gpr("R27", "k1", 27),
    Gpr("R28", "gp", 28),  Gpr("R29", "sp", 29),  Gpr("R30", "fp", 30),  Gpr("R31", "ra", 31),
    // name  alias  flags      value    high      probe
    {"PC", "", kRegPlain, kWordPc, kNone, 0x40, {}},
    {"HI", "", kRegPlain, kWordHi, 73, 0x42, {}},
    {"LO", "", kRegPlain, kWordLo, 74, 0x44, {}},
    // name        alias  r   high
    Cp0("INDEX", "0", 0, false),
    Cp0("RANDOM", "1", 1, false),
    Cp0("ENTRYLO0", "2", 2, true),
    Cp0("ENTRYLO1", "3", 3, true),
    Cp0("CONTEX", "4", 4, true),
    Cp0("PAGEMASK", "5", 5, false),
    Cp0("WIRED", "6", 6, false),
    Cp0("BADVA", "8", 8, true),
    Cp0("COUNT", "9", 9, false),
    Cp0("ENTRYHI", "10", 10, true),
    Cp0("COMPARE", "11", 11, false),
    Cp0("STATUS", "12", 12, false, kRegBitFields, kStatus1),
    Cp0("", "", 12, false, kRegBitFields, kStatus2),
    Cp0("CAUSE", "13", 13, false, kRegBitFields, kCause),
    Cp0("EPC", "14", 14, true),
    Cp0("PRID", "15", 15, false),
    Cp0("CONFIG", "16", 16, false, kRegBitFields, kConfig1st),
    Cp0("", "", 16, false, kRegBitFields, kConfig2nd),
    {"CONFIG1", "16", kRegConfig1, kWordConfig1, kNone, 0x86, kConfig1a},
    {"", "", kRegConfig1, kWordConfig1, kNone, 0x86, kConfig1b},
    Cp0("LLADDR", "17", 17, false),
    Cp0("WATCHLO", "18", 18, false),
    Cp0("WATCHHI", "19", 19, false),
    Cp0("TAGLO", "28", 28, false),
    {"DATALO", "28", kRegReadOnly, kWordDataLo, kNone, 0x88, {}},
    Cp0("EEPC", "30", 30, true),
};
// This checks the count only; swapped rows would still compile.
static_assert(std::size(kRows) == kRegisterRows);

// Equal lengths are required first, which keeps b[i] in range and stops "R1" matching "R10". The
// unsigned char casts matter because toupper is undefined for negative values other than EOF.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::span<const RegisterDescriptor> RegisterTable() { return kRows; }

std::span<const char* const> ExceptionNames() { return kExceptionNames; }

int FindRegisterRow(std::string_view text, int first, int last) {
  // Without this, empty text would match the unnamed second rows.
  if (text.empty()) return -1;
  // Searching backwards decides shared aliases: "16" finds CONFIG1 (row 53) before CONFIG (row
  // 51). The bounds are not checked, so they must lie within 0-60; a first above last gives -1.
  for (int r = last; r >= first; --r) {
    const RegisterDescriptor& d = kRows[r];
    if (SameNoCase(text, d.name) || (*d.alias && SameNoCase(text, d.alias))) return r;
  }
  return -1;
}

}  // namespace zl
