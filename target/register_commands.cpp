/*
 * Parses the arguments of the register, CP0, TLB and FPU commands at the shared cursor
 * g_parse.ParseCursor, then lists, shows or changes what they name. R and CP0 share one parser
 * that ends in a listing, one assignment or an interactive walk. Values typed there and those of
 * "_name=value" lines all pass through SetRegisterFromText, which parses, stores and commits them
 * in that order. The last two functions look general registers up by name and keep an unknown name
 * apart from an unknown value.
 */
#include "target/register_commands.h"

#include <cctype>
#include <string>

#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/format_text.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "target/option_table.h"
#include "target/registers.h"

namespace zl {

namespace {


bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Control characters count as blanks too; the unsigned cast keeps bytes from 0x80 up from
// comparing as negative and being stripped.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// A new value for a row: in the 64-bit view up to 16 hex digits for a register with a
// high word (the low 8 to the low word); otherwise an expression in the input radix, its
// sign extended into the high word (a MIPS32 core has none of its own).
bool ParseRegisterValue(int row, std::string_view text, uint32_t* low, uint32_t* high) {
  text = Trim(text);
  if (text.empty()) return false;
  const RegisterDescriptor& d = RegisterRow(row);
  if (d.HasHigh() && Is64BitView()) return ReadHexPair(text, low, high);
  // The evaluator walks a NUL-terminated string, which a string_view does not promise, hence the
  // copy.
  std::string expression(text);
  const char* cursor = expression.c_str();
  // Cleared before, so that an older error cannot reject this value, and again after, because the
  // caller reports the failure with its own message.
  ClearCommandError();
  const uint32_t v = Symbols().EvaluateNumber(&cursor);
  const bool ok = !g_parse.CommandErrorFlag && *cursor == '\0';
  ClearCommandError();
  // Both outputs stay untouched on failure. On success 80000000 gives the high word FFFFFFFF,
  // while 7FFFFFFF gives 0.
  if (!ok) return false;
  *low = v;
  *high = (v & 0x80000000) ? 0xFFFFFFFF : 0;
  return true;
}

bool Changeable(int row) {
  const uint16_t flags = RegisterRow(row).flags;
  return flags != kRegReadOnly && flags != kRegConfig1;
}

// Sets the row from the text, writes it and reads it back; the code pane follows the PC.
bool SetRegisterFromText(int row, std::string_view text) {
  uint32_t low = 0, high = 0;
  // The row is tested first, so the text for a row that cannot be changed is never evaluated.
  if (!Changeable(row) || !ParseRegisterValue(row, text, &low, &high)) {
    ReportCommandError(kMsgBadData);
    return false;
  }
  SetRegisterValue(row, low, high);
  CommitRegister(row);
  // The data windows show the new value (the PC's code display refreshes them itself).
  if (row == kRowPc) CodePane().ShowCodeAtPc();
  else if (g_exec.MacroNesting == 0) RequestRefresh();
  return true;
}

void ShowWalkValue(int row) {
  const RegisterDescriptor& d = RegisterRow(row);
  const uint32_t low = RegisterWord(d.value);
  const bool wide = Is64BitView() && d.HasHigh();
  const uint32_t high = wide ? RegisterWord(d.high) : 0;
  if (IsCp0Row(row)) {
    if (wide) PrintMessage("\n%-8s= %08lX%08lX    ", {d.name, high, low});
    else PrintMessage("\n%-8s= %08lX    ", {d.name, low});
  } else if (wide) {
    // The high word is widened before the shift, and the joined value is read as signed: FFFFFFFF
    // and FFFFFFFE show as -2.
    const auto v = static_cast<int64_t>(uint64_t{high} << 32 | low);
    PrintMessage("\n%-4s=(dec)%s   (hex)%08lX%08lX    ", {d.name, std::to_string(v), high, low});
  } else {
    PrintMessage("\n%-4s=(dec)%11ld   (hex)%08lX   ", {d.name, low, low});
  }
}

// From the row on: show it, take a line (none, or one beginning with ".", ends; an empty
// one keeps the value), then the next row up to LO; a CP0 row is the only one.
void WalkRegisters(int row) {
  for (;;) {
    // Tested again for each row, so a walk that steps onto an unchangeable row ends there with the
    // error.
    if (!Changeable(row)) {
      ReportCommandError(kMsgBadFormat);
      return;
    }
    ShowWalkValue(row);
    if (!ReadCommandLine()) return;
    // This view points into CurrentLine and has to be used up before the next ReadCommandLine.
    std::string_view line = Trim(g_exec.CurrentLine);
    if (!line.empty() && line[0] == '.') return;
    if (!line.empty() && !SetRegisterFromText(row, line)) return;
    if (IsCp0Row(row) || row >= kRowLo) return;
    ++row;
  }
}

void ListCp0Registers() {
  for (int row = kFirstCp0Row; row < kRegisterRows; ++row) {
    OutChar('\n');
    PrintRegisterLine(row, LineForm::kEngine);
  }
}

// The flag only selects which listing appears when no row is found; names are looked up the same
// way for both commands.
void RegisterCommandOf(bool cp0) {
  char* p = SkipBlanks();
  char* end = p;
  while (IsNameChar(*end)) ++end;
  const std::string_view name(p, static_cast<size_t>(end - p));
  // The cursor has to pass the name before SkipBlanks is called again, or next would be the name's
  // own first character.
  g_parse.ParseCursor = end;
  const char next = *SkipBlanks();
  const int row = name.empty() ? -1 : FindRegisterRow(name);
  if (row < 0) {
    if (name.empty() && next != '\0') {
      ReportCommandError(kMsgBadData);
      return;
    }
    if (cp0) ListCp0Registers();
    else ListGeneralRegisters();
    return;
  }
  if (next == '=') {
    // SkipBlanks has left the cursor on the "=", so the value starts one character further on.
    SetRegisterFromText(row, g_parse.ParseCursor + 1);
    return;
  }
  if (next != '\0' && next != '.') {
    ReportCommandError(kMsgBadData);
    return;
  }
  WalkRegisters(row);
}

// The terminating NUL is below the blank and so ends a word as well.
bool EndsWord(char c) { return static_cast<uint8_t>(c) <= ' ' || c == '=' || c == ','; }

}  // namespace

void ListGeneralRegisters() {
  if (Is64BitView()) {
    for (int row = 0; row < 32; row += 2) {
      OutChar('\n');
      PrintRegisterLine(row, LineForm::kEngine);
      PrintRegisterLine(row + 1, LineForm::kEngine);
    }
    OutString("\n PC      = " + RegisterWordText(kWordPc));
    // LO and HI are printed as two words run together, high word first; PC is a single word.
    OutString("\n LO      = " + RegisterWordText(74) + RegisterWordText(kWordLo) + "   HI      = " +
              RegisterWordText(73) + RegisterWordText(kWordHi));
    return;
  }
  OutString("\n       R0 / R8  R1 / R9  R2 /R10  R3 /R11  R4 /R12  R5 /R13  R6 /R14  R7 /R15");
  OutString("\n       R16/R24  R17/R25  R18/R26  R19/R27  R20/R28  R21/R29  R22/R30  R23/R31");
  // Four lines of eight registers: k = 1 prints the label for 8 to 15 and then words 8 to 15.
  for (uint32_t k = 0; k < 4; ++k) {
    PrintMessage("\nR%2d-%2d:", {8 * k, 8 * k + 7});
    for (uint32_t i = 0; i < 8; ++i) OutString(RegisterWordText(static_cast<uint16_t>(8 * k + i)) + " ");
  }
  OutString("\n    PC:" + RegisterWordText(kWordPc));
  OutString("\n    LO:" + RegisterWordText(kWordLo) + "       HI:" + RegisterWordText(kWordHi));
}

void RegisterCommand() { RegisterCommandOf(false); }
void Cp0Command() { RegisterCommandOf(true); }

void TlbCommand() {
  constexpr uint32_t kLast = kTlbEntries - 1;
  char* p = SkipBlanks();
  uint32_t first = 0, last = kLast;
  if (*p != '\0') {
    // Entry numbers as the listing shows them: decimal, whatever the input radix.
    first = ArgDecimal();
    p = SkipBlanks();
    if (*p == '=') {
      // Editing refuses an entry number beyond the last, whereas the listing below clamps it.
      if (g_parse.CommandErrorFlag || first > kLast) {
        ClearCommandError();
        ReportCommandError(kMsgBadData);
        return;
      }
      EditTlbEntry(first);
      return;
    }
    if (*p == ',') {
      g_parse.ParseCursor = p + 1;
      last = ArgDecimal();
    } else {
      last = first;
    }
    // One test covers a bad first number, a bad second number and any text left after them.
    if (g_parse.CommandErrorFlag || *SkipBlanks() != '\0') {
      ClearCommandError();
      ReportCommandError(kMsgBadData);
      return;
    }
  }
  // A number that is too large lists the last entry. A reversed range such as 5,2 prints nothing,
  // since the loop never starts.
  first = std::min(first, kLast);
  last = std::min(last, kLast);
  for (uint32_t i = first; i <= last; ++i) {
    if (ReadTlbEntry(i) != kPrbOk) return;
    PrintTlbLine(i, LineForm::kEngine);
  }
}

void FpuCommand() {
  if (!(g_registers.RegisterViewFlags & kViewFpu)) {
    CommandError();
    return;
  }
  if (!TargetHasFpu()) {
    OutChar('\n');
    OutString(NoFpuNote());
  }
  // The view's precision is only the default; a D or S word overrides it for this command alone.
  bool dual = FpuDoubleView();
  char* p = SkipBlanks();
  if ((Upper(*p) == 'D' || Upper(*p) == 'S') && EndsWord(p[1])) {
    dual = Upper(*p) == 'D';
    g_parse.ParseCursor = p + 1;
    p = SkipBlanks();
  }
  int fpu = -1;  // the register named: 0-31, 32 FCR31
  // Tested before the F branch, because FCR31 starts with F too. With more letters attached, as in
  // FCR31X, it drops into that branch and is refused for having no digit after the F.
  if (MatchKeyword("FCR31") == 0 && EndsWord(*g_parse.ParseCursor)) {
    fpu = 32;
  } else if (Upper(*p) == 'F') {
    // F and a decimal register number (an even one in double precision).
    char* q = p + 1;
    // The limit in the loop keeps a long number from overflowing: F12345 stops at n = 123, which
    // the range test then rejects.
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*q)) && n < 100) n = n * 10 + (*q++ - '0');
    if (q == p + 1 || n > 31 || (dual && n % 2) || !EndsWord(*q)) {
      ReportCommandError(kMsgBadData);
      return;
    }
    g_parse.ParseCursor = q;
    fpu = n;
  }
  p = SkipBlanks();
  // An "=" with no register named before it is not taken here and ends as bad data below.
  if (*p == '=' && fpu >= 0) {
    g_parse.ParseCursor = p + 1;
    if (fpu == 32) {
      const uint32_t v = ArgValue();
      if (!g_parse.CommandErrorFlag) RegisterWord(kWordFcr31) = v;
    } else {
      double d = 0;
      ParseFloatArgument(&d);
      if (!g_parse.CommandErrorFlag) SetFpuValue(fpu, d, dual);
    }
    if (g_parse.CommandErrorFlag || *SkipBlanks() != '\0') {
      ClearCommandError();
      ReportCommandError(kMsgBadData);
    }
    return;
  }
  if (*p != '\0') {
    ReportCommandError(kMsgBadData);
    return;
  }
  // The bound is inclusive, so PrintFpuLine is also called with the index equal to the register
  // count.
  for (int k = 0; k <= FpuRegisterCount(dual); ++k) {
    OutChar('\n');
    PrintFpuLine(k, dual, LineForm::kEngine);
  }
}

bool AssignRegisterLine(const char* line) {
  std::string_view text = Trim(line ? line : "");
  if (text.empty() || text[0] != '_') return false;  // a name without "_" is no register here
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  // The "_" at index 0 puts eq at 1 or more, so eq - 1 cannot wrap. For "_R4=10", eq is 3 and the
  // name is the two characters "R4".
  const int row = FindRegisterRow(Trim(text.substr(1, eq - 1)));
  if (row < 0) return false;
  // The result is dropped on purpose of the return value: true means a register was named, even if
  // its value was refused.
  SetRegisterFromText(row, text.substr(eq + 1));
  return true;
}

// Only general rows are searched, so a CP0 name answers false. PC has its own known state, apart
// from the other registers.
bool RegisterValueUnknown(std::string_view name) {
  const int row = FindRegisterRow(name, 0, kGeneralRows - 1);
  return row >= 0 && !(row == kRowPc ? PcKnown() : RegistersKnown());
}

// False covers both a name that is no general register and one whose value is unknown;
// RegisterValueUnknown tells them apart. Only the low word is delivered, in the 64-bit view too.
bool RegisterValueByName(std::string_view name, uint32_t* value) {
  const int row = FindRegisterRow(name, 0, kGeneralRows - 1);
  if (row < 0) return false;
  if (RegisterValueUnknown(name)) return false;
  *value = RegisterWord(RegisterRow(row).value);
  return true;
}

}  // namespace zl
