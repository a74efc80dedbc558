// The host's copy of the target's registers (TargetRegisterFile) beside the 64-bit dump the
// probe last gave, the transfers between them and the probe, the register lines of the
// listings and of the Register window, and the window's change actions.
//
// A register counts as changed while its value in the copy differs from its dump slot:
// after every read they are equal, and writing back sends only the changed ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/view_port.h"
#include "probe/prb_layout.h"
#include "target/register_table.h"

namespace zl {

struct DumpSlot {
  uint32_t low = 0;
  uint32_t high = 0;
};

struct TlbEntry {
  uint16_t index = 0;
  uint32_t page_mask = 0;
  uint32_t entry_hi = 0;
  uint32_t entry_lo0 = 0;
  uint32_t entry_lo1 = 0;
};

constexpr uint32_t kTlbEntries = kPrbTlbEntries;

// What the copy does not hold of the target's registers after a stop whose reads failed.
enum : uint8_t {
  kUnknownRegisters = 1,  // every register but the PC
  kUnknownPc = 2,
};

struct RegisterState {
  std::array<uint32_t, kRegisterWords> TargetRegisterFile{};  // the copy; read after every stop
  std::array<DumpSlot, kPrbRegSlots> dump{};  // slot k: probe number 2k as the probe last gave or took it
  uint16_t RegisterViewFlags = 0;             // kView...; set by the Register window and the project file
  std::array<TlbEntry, kTlbEntries> tlb{};    // entries as last read or written
  // kUnknown... bits: set by run control at a stop whose register reads failed (the copy
  // still holds the values of before the run); cleared by the reads that succeed.
  uint8_t unknown = 0;
  // Where the Register window's blocks begin (-1 when off); set by CountRegisterLines.
  int cp0_line = -1, tlb_line = -1, fpu_line = -1, line_count = kGeneralRows;
};
extern RegisterState g_registers;

void ResetRegisterState();

inline uint32_t& RegisterWord(uint16_t word) { return g_registers.TargetRegisterFile[word]; }
inline bool Is64BitView() { return (g_registers.RegisterViewFlags & kView64Bit) != 0; }

// The PC of the copy (the window side's timer shows it).
inline uint32_t GetTargetPc() { return RegisterWord(kWordPc); }

// Whether the copy holds the target's registers (all but the PC) / its PC: false after a
// stop whose reads failed, until a read succeeds. What derives from an unknown register
// (its listing, a variable in a register or a frame, a walk of the frames) shows as unknown.
inline bool RegistersKnown() { return !(g_registers.unknown & kUnknownRegisters); }
inline bool PcKnown() { return !(g_registers.unknown & kUnknownPc); }
// The copy's word as 8 hexadecimal digits, or "????????" while it is unknown.
std::string RegisterWordText(uint16_t word);

// Probe transfers; results are the probe's codes (reported through CheckProbeResult).
int32_t ReadRegister(int row);
// All registers into the dump, then every row's words from it; an error keeps the copy.
int32_t ReadAllRegisters();
// Only when the row differs from its dump slot: the high word sent is the copy's in 64-bit
// mode where the row has one, else the low word's sign extension. Under the probe's warning
// (116) the register is read back: 0 when it holds the value, else 116.
int32_t WriteRegister(int row);
// What runs before every start or step: rows 0-60 in order, the changed ones written,
// stopping at the first error.
int32_t WriteChangedRegisters();
bool RegisterChanged(int row);

// Sets a register's value in the copy (the high word where the row has one).
void SetRegisterValue(int row, uint32_t low, uint32_t high);
// Writes the row and reads it back (the walk, assignments and the change dialog).
int32_t CommitRegister(int row);

// A register line: name (with "(alias)"), value and bit fields. Inside the engine general
// rows use " %-8s= " and CP0 rows "%-16s= "; window lines " %-16s".
enum class LineForm { kEngine, kWindow };
void PrintRegisterLine(int row, LineForm form);

// The text of CAUSE-style fields: " EXC:9(Bp)" and the like.
std::string FormatBitFields(int row);

// TLB entries through the probe (the 38-byte record); 0 or the probe's code.
int32_t ReadTlbEntry(uint32_t index);
int32_t WriteTlbEntry(uint32_t index);
// "\n %2d" inside the engine, " TLB%2d" in the window, then the entry's fields.
void PrintTlbLine(uint32_t index, LineForm form);

// Register window lines.
int CountRegisterLines();
// The Register window's display word; the blocks' first lines follow it.
inline uint16_t RegisterViewFlags() { return g_registers.RegisterViewFlags; }
void SetRegisterViewFlags(uint16_t flags);
// The line's text into buffer (at most size - 1 characters, NUL-ended); a failed target
// read ends the line. Returns the characters written.
int FormatRegisterLine(char* buffer, size_t size, int line);
// Actions on a line: 0 change dialog, 3 zero, 4 increment, 5 decrement; 0 when refused.
int RegisterLineAction(int refuse, int action, int line);
// The ViewAction bits (engine/view_port.h) that RegisterLineAction serves on a line.
uint32_t RegisterLineActions(int line);

// Change dialogs (the option dialog over one value): a register row (not R0, DATALO or
// CONFIG1), a TLB entry, an FPU line (k: register line k of the FPU block, the last one
// FCR31). 1 when the dialog ended with OK.
int ChangeRegisterDialog(int row);
int EditTlbEntry(uint32_t index);
int ChangeFpuDialog(int k);

// The FPU registers are kept on the host only. The Config1 FP bit of the copy tells
// whether the target has a floating-point unit; without one the FPU views say so.
inline bool TargetHasFpu() { return (RegisterWord(kWordConfig1) & 1) != 0; }
const char* NoFpuNote();
// FPU register n: single precision, or (dual) F n and F n+1 as one double.
bool FpuDoubleView();
double FpuValue(int n, bool dual);
void SetFpuValue(int n, double value, bool dual);
// Lines of the FPU view: 32 single or 16 double registers (dual), then FCR31.
int FpuRegisterCount(bool dual);
std::string FpuValueText(int n, bool dual);
void PrintFpuLine(int k, bool dual, LineForm form);

}  // namespace zl
