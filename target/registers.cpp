#include "target/registers.h"

#include <bit>
#include <cstring>
#include <string>

#include "engine/coroutine.h"
#include "engine/format_text.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/view_port.h"
#include "target/float_text.h"
#include "target/config_file.h"
#include "target/memory_layer.h"
#include "target/option_dialog.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/run_control.h"

namespace zl {

RegisterState g_registers;

void ResetRegisterState() { g_registers = RegisterState{}; }

namespace {

constexpr uint16_t kRegisterDialog = 131;  // resource of the change dialog (a number of our own)
constexpr uint16_t kTlbDialog = 132;       // resource of the TLB entry editor (likewise ours)
constexpr uint16_t kRegisterHelp = 0;      // no help context of their own
constexpr uint16_t kValueControl = 101;
constexpr uint16_t kTlbControls[4] = {101, 102, 103, 104};  // M, HI, L0, L1
constexpr uint32_t kTlbLineAsidMask = 0xFF;

uint32_t SignExtension(uint32_t low) { return (low & 0x80000000) ? 0xFFFFFFFF : 0; }

// The edit a change dialog or TLB editor works on; its OK row commits it.
struct RegisterEdit {
  int row = -1;       // register row, or -1
  int fpu = -1;       // FPU register (32: FCR31), or -1
  uint32_t low = 0, high = 0;
  uint32_t tlb_index = 0;
  TlbEntry entry;
};
RegisterEdit g_edit;

}  // namespace

// ---- transfers ----

bool RegisterChanged(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  const DumpSlot& slot = g_registers.dump[d.DumpSlot()];
  if (RegisterWord(d.value) != slot.low) return true;
  return d.HasHigh() && RegisterWord(d.high) != slot.high;
}

void SetRegisterValue(int row, uint32_t low, uint32_t high) {
  const RegisterDescriptor& d = RegisterRow(row);
  RegisterWord(d.value) = low;
  if (d.HasHigh()) RegisterWord(d.high) = high;
}

int32_t ReadRegister(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  uint64_t value = 0;
  const int32_t code = CheckProbeResult(CallPrbGetReg64(g_probe.ProbeHandle, d.probe, &value));
  if (code != kPrbOk) return code;
  if (row == kRowPc) g_registers.unknown &= static_cast<uint8_t>(~kUnknownPc);
  DumpSlot& slot = g_registers.dump[d.DumpSlot()];
  slot.low = RegisterWord(d.value) = static_cast<uint32_t>(value);
  if (d.HasHigh()) slot.high = RegisterWord(d.high) = static_cast<uint32_t>(value >> 32);
  return code;
}

int32_t ReadAllRegisters() {
  uint8_t buffer[kPrbRegDumpSize] = {};
  const int32_t code = CheckProbeResult(CallPrbReadAllReg64(g_probe.ProbeHandle, buffer));
  if (code != kPrbOk) return code;
  g_registers.unknown = 0;
  for (size_t k = 0; k < kPrbRegSlots; ++k)
    g_registers.dump[k] = {PrbGetU32(buffer, 8 * k), PrbGetU32(buffer, 8 * k + 4)};
  for (const RegisterDescriptor& d : RegisterTable()) {
    const DumpSlot& slot = g_registers.dump[d.DumpSlot()];
    RegisterWord(d.value) = slot.low;
    if (d.HasHigh()) RegisterWord(d.high) = slot.high;
  }
  return code;
}

int32_t WriteRegister(int row) {
  if (!RegisterChanged(row)) return kPrbOk;
  const RegisterDescriptor& d = RegisterRow(row);
  const uint32_t low = RegisterWord(d.value);
  const uint32_t high = Is64BitView() && d.HasHigh() ? RegisterWord(d.high) : SignExtension(low);
  int32_t code = CheckProbeResult(CallPrbSetReg64(g_probe.ProbeHandle, d.probe, low, high));
  // Under the probe's warning (116) the register counts as written when it reads back so.
  if (code == kPrbWarning) {
    uint64_t now = 0;
    if (CheckProbeResult(CallPrbGetReg64(g_probe.ProbeHandle, d.probe, &now)) == kPrbOk &&
        static_cast<uint32_t>(now) == low)
      code = kPrbOk;
  }
  if (code != kPrbOk) return code;
  g_registers.dump[d.DumpSlot()] = {low, high};
  if (d.HasHigh()) RegisterWord(d.high) = high;
  return code;
}

int32_t WriteChangedRegisters() {
  for (int row = 0; row < kRegisterRows; ++row)
    if (const int32_t code = WriteRegister(row); code != kPrbOk) return code;
  return kPrbOk;
}

int32_t CommitRegister(int row) {
  if (const int32_t code = WriteRegister(row); code != kPrbOk) return code;
  return ReadRegister(row);
}

// ---- register lines ----

std::string FormatBitFields(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  std::string out;
  for (const BitField& f : d.fields) {
    const uint32_t word = f.kind == kFieldHighBits && d.HasHigh() ? RegisterWord(d.high) : RegisterWord(d.value);
    if (f.kind == kFieldNamedValue) {
      const uint32_t v = f.mask ? (word & f.mask) >> std::countr_zero(f.mask) : 0;
      const char* name = f.mask && v < f.value_names.size() ? f.value_names[v] : "----";
      out += FormatToString(" %s:%d(%s)", {f.name, v, name});
      continue;
    }
    out += FormatToString(" %s:", {f.name});
    for (int bit = 31; bit >= 0; --bit)
      if (f.mask >> bit & 1) out += (word >> bit & 1) ? '1' : '0';
  }
  return out;
}

std::string RegisterWordText(uint16_t word) {
  const bool known = word == kWordPc ? PcKnown() : RegistersKnown();
  return known ? FormatToString("%08lX", {RegisterWord(word)}) : std::string("????????");
}

void PrintRegisterLine(int row, LineForm form) {
  const RegisterDescriptor& d = RegisterRow(row);
  const bool named = *d.name != '\0';
  std::string name = d.name;
  if (named && *d.alias) name += FormatToString("(%s)", {d.alias});
  const char* format = form == LineForm::kWindow ? " %-16s" : IsCp0Row(row) ? "%-16s= " : " %-8s= ";
  std::string column = FormatToString(format, {name});
  if (!named) column.assign(column.size(), ' ');
  OutString(column);
  const bool wide = Is64BitView();
  std::string value;
  if (wide && d.HasHigh()) value = RegisterWordText(d.high) + RegisterWordText(d.value) + "  ";
  else if (wide) value = "        " + RegisterWordText(d.value) + "  ";
  else value = RegisterWordText(d.value) + "  ";
  if (!named) value.assign(value.size(), ' ');
  OutString(value);
  // Bit fields of a value that is not known would be made up.
  if (row == kRowPc ? PcKnown() : RegistersKnown()) OutString(FormatBitFields(row));
}

// ---- TLB ----

namespace {

// A TLB record's head: the index (twice), 1, and 1 to read or 0 to write.
PrbTlbRecord TlbRecordHead(uint32_t index, bool read) {
  PrbTlbRecord r;
  r.index = r.index2 = static_cast<uint16_t>(index);
  r.read = read ? 1 : 0;
  return r;
}

}  // namespace

int32_t ReadTlbEntry(uint32_t index) {
  uint8_t record[kPrbTlbRecordSize] = {};
  PrbEncode(TlbRecordHead(index, true), record);
  // The library reads the whole 38-byte record.
  const int32_t code = CheckProbeResult(CallPrbGetData(g_probe.ProbeHandle, record, sizeof record));
  if (code != kPrbOk || index >= kTlbEntries) return code;
  const PrbTlbRecord r = PrbDecode<PrbTlbRecord>(record);
  g_registers.tlb[index] = {static_cast<uint16_t>(index), r.page_mask, r.entry_hi, r.entry_lo0, r.entry_lo1};
  return code;
}

int32_t WriteTlbEntry(uint32_t index) {
  if (index >= kTlbEntries) return kPrbErrTlbIndex;
  const TlbEntry& e = g_registers.tlb[index];
  uint8_t record[kPrbTlbRecordSize] = {};
  PrbTlbRecord r = TlbRecordHead(index, false);
  r.page_mask = e.page_mask;
  r.entry_hi = e.entry_hi;
  r.entry_lo0 = e.entry_lo0;
  r.entry_lo1 = e.entry_lo1;
  PrbEncode(r, record);
  return CheckProbeResult(CallPrbSetData(g_probe.ProbeHandle, record, sizeof record));
}

void PrintTlbLine(uint32_t index, LineForm form) {
  const TlbEntry& e = g_registers.tlb[index < kTlbEntries ? index : 0];
  PrintMessage(form == LineForm::kWindow ? " TLB%2d" : "\n %2d", {index});
  PrintMessage(" M:%08lX HI:%08lX(ASID:%02X) L0:%08lX(%06lX000) L1:%08lX(%06lX000)",
               {e.page_mask, e.entry_hi, e.entry_hi & kTlbLineAsidMask, e.entry_lo0, e.entry_lo0 >> 6, e.entry_lo1,
                e.entry_lo1 >> 6});
}

// ---- FPU (host copy) ----

bool FpuDoubleView() { return (g_registers.RegisterViewFlags & kViewFpuDouble) != 0; }

namespace {

std::string Fcr31Text() {
  const uint32_t v = RegisterWord(kWordFcr31);
  // Cause, enable and flag groups: V Z O U I from the group's top bit down.
  auto group = [v](int lsb) {
    static const char kLetters[] = "IUOZV";
    std::string g;
    for (int i = 4; i >= 0; --i) g += (v >> (lsb + i) & 1) ? kLetters[i] : '_';
    return g + " ";
  };
  std::string out = FormatToString(" %08lX  FS:%d C:%d %c", {v, v >> 24 & 1, v >> 23 & 1, (v >> 17 & 1) ? 'E' : '_'});
  out += group(12) + group(7) + group(2);
  out += FormatToString("RM=%d%d", {v >> 1 & 1, v & 1});
  return out;
}

}  // namespace

int FpuRegisterCount(bool dual) { return dual ? 16 : 32; }

double FpuValue(int n, bool dual) {
  if (dual) {
    const uint64_t bits = uint64_t{RegisterWord(static_cast<uint16_t>(kWordFpu + n + 1))} << 32 |
                          RegisterWord(static_cast<uint16_t>(kWordFpu + n));
    return std::bit_cast<double>(bits);
  }
  return FloatToDouble(RegisterWord(static_cast<uint16_t>(kWordFpu + n)));
}

std::string FpuValueText(int n, bool dual) {
  return FormatFloatText(FpuValue(n, dual), dual ? kDoublePrecisionDigits : kSinglePrecisionDigits);
}

void PrintFpuLine(int k, bool dual, LineForm form) {
  const int count = FpuRegisterCount(dual);
  if (k >= count) {
    OutString(form == LineForm::kWindow ? " FCR31" : " FCR31=");
    OutString(Fcr31Text());
    return;
  }
  const int n = dual ? 2 * k : k;
  PrintMessage(form == LineForm::kWindow ? " F%-2d %s" : " F%-2d= %s", {n, FpuValueText(n, dual)});
}

void SetFpuValue(int n, double value, bool dual) {
  if (dual) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    RegisterWord(static_cast<uint16_t>(kWordFpu + n)) = static_cast<uint32_t>(bits);
    RegisterWord(static_cast<uint16_t>(kWordFpu + n + 1)) = static_cast<uint32_t>(bits >> 32);
  } else {
    RegisterWord(static_cast<uint16_t>(kWordFpu + n)) = DoubleToFloat(value);
  }
}

const char* NoFpuNote() { return " No FPU on the target: these values are kept on the host only"; }

// ---- Register window ----

void SetRegisterViewFlags(uint16_t flags) {
  g_registers.RegisterViewFlags = flags;
  CountRegisterLines();
}

int CountRegisterLines() {
  RegisterState& s = g_registers;
  int n = kGeneralRows;
  s.cp0_line = s.tlb_line = s.fpu_line = -1;
  if (s.RegisterViewFlags & kViewCp0) {
    s.cp0_line = n;
    n += 1 + (kRegisterRows - kFirstCp0Row);
  }
  if (s.RegisterViewFlags & kViewTlb) {
    s.tlb_line = n;
    n += 1 + static_cast<int>(kTlbEntries);
  }
  if (s.RegisterViewFlags & kViewFpu) {
    s.fpu_line = n;
    n += 1 + (TargetHasFpu() ? 0 : 1) + FpuRegisterCount(FpuDoubleView()) + 1;
  }
  s.line_count = n;
  return n;
}

namespace {

// What a window line shows.
struct LineTarget {
  enum Kind { kNone, kRegister, kTlb, kFpu, kFpuNote } kind = kNone;
  int index = 0;  // row, TLB entry or FPU line
};

LineTarget LineOf(int line) {
  const RegisterState& s = g_registers;
  if (line < 0) return {};
  if (line < kGeneralRows) return {LineTarget::kRegister, line};
  if (s.cp0_line >= 0 && line > s.cp0_line && line <= s.cp0_line + kRegisterRows - kFirstCp0Row)
    return {LineTarget::kRegister, kFirstCp0Row + line - s.cp0_line - 1};
  if (s.tlb_line >= 0 && line > s.tlb_line && line <= s.tlb_line + static_cast<int>(kTlbEntries))
    return {LineTarget::kTlb, line - s.tlb_line - 1};
  if (s.fpu_line >= 0 && line > s.fpu_line && line < s.line_count) {
    int k = line - s.fpu_line - 1;
    if (!TargetHasFpu()) {
      if (k == 0) return {LineTarget::kFpuNote, 0};
      --k;
    }
    return {LineTarget::kFpu, k};
  }
  return {};  // a separator or past the end
}

void PrintGeneralColumns(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  const uint16_t flags = g_registers.RegisterViewFlags;
  const uint32_t value = RegisterWord(d.value);
  if (flags & kViewDecimal) {
    if (Is64BitView() && d.HasHigh()) {
      const auto wide = static_cast<int64_t>(uint64_t{RegisterWord(d.high)} << 32 | value);
      PrintMessage("(%s)", {std::to_string(wide)});
    } else {
      PrintMessage("(%11ld)", {value});
    }
  }
  if (flags & kViewPointer) {
    uint32_t word = 0;
    if (PeekTargetWord(value, &word)) {
      PrintMessage(" *[%08lx]", {word});
      if (flags & kViewDecimal) PrintMessage("(%11ld)", {word});
    } else {
      OutString(" *[????????]");
      if (flags & kViewDecimal) OutString("(       ????)");
    }
  }
  // The name of the value, with its offset (not while the target runs).
  SymbolLabel label;
  if ((flags & kViewSymbol) && !TargetRunning() && Symbols().AddressLabel(value, false, &label))
    PrintMessage(" %s", {label.text});
}

void PrintWindowLine(int line) {
  const LineTarget t = LineOf(line);
  switch (t.kind) {
    case LineTarget::kRegister:
      PrintRegisterLine(t.index, LineForm::kWindow);
      // The columns that derive from a value that is not known are left out.
      if (t.index < kGeneralRows && (t.index == kRowPc ? PcKnown() : RegistersKnown())) PrintGeneralColumns(t.index);
      break;
    case LineTarget::kTlb:
      if (!TargetRunning()) ReadTlbEntry(static_cast<uint32_t>(t.index));
      PrintTlbLine(static_cast<uint32_t>(t.index), LineForm::kWindow);
      break;
    case LineTarget::kFpu:
      PrintFpuLine(t.index, FpuDoubleView(), LineForm::kWindow);
      break;
    case LineTarget::kFpuNote:
      OutString(NoFpuNote());
      break;
    case LineTarget::kNone:
      break;
  }
}

uint32_t CommitEdit(OptionDialog*, uint32_t, int action, uint32_t) {
  if (action != kActionApply) return 1;
  if (g_edit.row >= 0) {
    SetRegisterValue(g_edit.row, g_edit.low, Is64BitView() ? g_edit.high : SignExtension(g_edit.low));
    return CommitRegister(g_edit.row) == kPrbOk ? 1 : 0;
  }
  return 0;
}

uint32_t CommitTlbEdit(OptionDialog*, uint32_t, int action, uint32_t) {
  if (action != kActionApply) return 1;
  g_registers.tlb[g_edit.tlb_index] = g_edit.entry;
  g_registers.tlb[g_edit.tlb_index].index = static_cast<uint16_t>(g_edit.tlb_index);
  if (WriteTlbEntry(g_edit.tlb_index) != kPrbOk) return 0;
  ReadTlbEntry(g_edit.tlb_index);
  if (g_core.CoreActive) PrintTlbLine(g_edit.tlb_index, LineForm::kEngine);
  return 1;
}

uint32_t CommitFpuEdit(OptionDialog*, uint32_t, int action, uint32_t) {
  if (action != kActionApply) return 1;
  if (g_edit.fpu >= 32) {
    RegisterWord(kWordFcr31) = g_edit.low;
    return 1;
  }
  SetFpuValue(g_edit.fpu, std::bit_cast<double>(uint64_t{g_edit.high} << 32 | g_edit.low), FpuDoubleView());
  return 1;
}

std::string DialogTitle(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  std::string title = d.name;
  if (*d.alias) title += FormatToString("(%s)", {d.alias});
  return title;
}

}  // namespace

int ChangeRegisterDialog(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  if (d.flags == kRegReadOnly || d.flags == kRegConfig1) return 0;
  // The named row of a register with two lines is the one changed.
  while (!*RegisterRow(row).name && row > 0) --row;
  g_edit = RegisterEdit{};
  g_edit.row = row;
  g_edit.low = RegisterWord(RegisterRow(row).value);
  g_edit.high = RegisterRow(row).HasHigh() ? RegisterWord(RegisterRow(row).high) : 0;
  const bool wide = Is64BitView() && RegisterRow(row).HasHigh();
  OptionRecord rows[] = {
      {nullptr, kValueControl, nullptr, static_cast<uint16_t>(wide ? OptionKind::kHex64 : OptionKind::kHex32),
       &g_edit.low, nullptr, 0, &g_edit.high},
      {nullptr, kOkControl, nullptr, static_cast<uint16_t>(OptionKind::kButton), nullptr, CommitEdit, 0, nullptr},
  };
  return RunOptionDialog(kRegisterDialog, kRegisterHelp, rows, DialogTitle(row));
}

int EditTlbEntry(uint32_t index) {
  if (index >= kTlbEntries || ReadTlbEntry(index) != kPrbOk) return 0;
  g_edit = RegisterEdit{};
  g_edit.tlb_index = index;
  g_edit.entry = g_registers.tlb[index];
  constexpr uint16_t kHex32 = static_cast<uint16_t>(OptionKind::kHex32);
  OptionRecord rows[] = {
      {nullptr, kTlbControls[0], nullptr, kHex32, &g_edit.entry.page_mask, nullptr, 0, nullptr},
      {nullptr, kTlbControls[1], nullptr, kHex32, &g_edit.entry.entry_hi, nullptr, 0, nullptr},
      {nullptr, kTlbControls[2], nullptr, kHex32, &g_edit.entry.entry_lo0, nullptr, 0, nullptr},
      {nullptr, kTlbControls[3], nullptr, kHex32, &g_edit.entry.entry_lo1, nullptr, 0, nullptr},
      {nullptr, kOkControl, nullptr, static_cast<uint16_t>(OptionKind::kButton), nullptr, CommitTlbEdit, 0, nullptr},
  };
  return RunOptionDialog(kTlbDialog, kRegisterHelp, rows, FormatToString("TLB%d", {index}));
}

int ChangeFpuDialog(int k) {
  g_edit = RegisterEdit{};
  const bool dual = FpuDoubleView();
  const bool fcr = k >= FpuRegisterCount(dual);
  g_edit.fpu = fcr ? 32 : dual ? 2 * k : k;
  uint16_t kind;
  if (fcr) {
    g_edit.low = RegisterWord(kWordFcr31);
    kind = static_cast<uint16_t>(OptionKind::kHex32);
  } else {
    const uint64_t bits = std::bit_cast<uint64_t>(FpuValue(g_edit.fpu, dual));
    g_edit.low = static_cast<uint32_t>(bits);
    g_edit.high = static_cast<uint32_t>(bits >> 32);
    kind = static_cast<uint16_t>(OptionKind::kFloat);
  }
  OptionRecord rows[] = {
      {nullptr, kValueControl, nullptr, kind, &g_edit.low, nullptr, 0, &g_edit.high},
      {nullptr, kOkControl, nullptr, static_cast<uint16_t>(OptionKind::kButton), nullptr, CommitFpuEdit, 0, nullptr},
  };
  return RunOptionDialog(kRegisterDialog, kRegisterHelp, rows,
                         fcr ? std::string("FCR31") : FormatToString("F%d", {g_edit.fpu}));
}

int FormatRegisterLine(char* buffer, size_t size, int line) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  RunAbortable([&] {
    ArmCapture(buffer, size);
    PrintWindowLine(line);
  });
  if (g_output.capture == buffer) EndCapture();
  return static_cast<int>(std::strlen(buffer));
}

uint32_t RegisterLineActions(int line) {
  const LineTarget t = LineOf(line);
  if (t.kind == LineTarget::kNone || t.kind == LineTarget::kFpuNote || line == 0) return 0;
  uint32_t actions = kViewChange;
  if (t.kind == LineTarget::kRegister && t.index < kGeneralRows) actions |= kViewZero | kViewIncrement | kViewDecrement;
  return actions;
}

int RegisterLineAction(int refuse, int action, int line) {
  if (refuse) return 0;
  const LineTarget t = LineOf(line);
  if (t.kind == LineTarget::kNone || line == 0) return 0;
  switch (action) {
    case 0:
      if (t.kind == LineTarget::kRegister) return ChangeRegisterDialog(t.index);
      if (t.kind == LineTarget::kTlb) return EditTlbEntry(static_cast<uint32_t>(t.index));
      if (t.kind == LineTarget::kFpu) return ChangeFpuDialog(t.index);
      return 0;
    case 3:
    case 4:
    case 5: {
      if (t.kind != LineTarget::kRegister || t.index >= kGeneralRows) return 0;
      const RegisterDescriptor& d = RegisterRow(t.index);
      const bool wide = Is64BitView() && d.HasHigh();
      uint64_t v = wide ? uint64_t{RegisterWord(d.high)} << 32 | RegisterWord(d.value) : RegisterWord(d.value);
      v = action == 3 ? 0 : action == 4 ? v + 1 : v - 1;
      const uint32_t low = static_cast<uint32_t>(v);
      SetRegisterValue(t.index, low, wide ? static_cast<uint32_t>(v >> 32) : SignExtension(low));
      return CommitRegister(t.index) == kPrbOk ? 1 : 0;
    }
    default:
      return 0;
  }
}

}  // namespace zl
