#include "target/breakpoints.h"

#include <vector>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/format_text.h"
#include "engine/gui_request.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/registers.h"
#include "target/run_control.h"
#include "target/system_calls.h"

namespace zl {

BreakpointState g_breaks;

namespace {

// The saved text of the whole table: the bound of its host buffer. Fifteen lines with
// command lines of the longest length fit; a text that would not is refused whole.
constexpr size_t kSavedTextLimit = kUserBreakpoints * (kExecuteBufferBytes + 64);

BreakpointState& B() { return g_breaks; }
BreakpointEntry& Entry(int i) { return g_breaks.table[static_cast<size_t>(i)]; }

// The Break window and the code pane's breakpoint marks follow a change of the table.
void RefreshBreakWindow(uint32_t parameter) {
  if (!RequestsReachWindowSide()) return;
  PostGuiRequest(kReqRefreshBreak, parameter);
  CodePane().RedrawBreakMarks();
}

void RemoveEntry(int i) {
  BreakpointState& b = B();
  for (int k = i; k + 1 < b.count; ++k) Entry(k) = std::move(Entry(k + 1));
  --b.count;
  Entry(b.count) = BreakpointEntry{};
  if (b.temporary > i) --b.temporary;
  else if (b.temporary == i) b.temporary = -1;
}

// Messages through the reporter; the command goes on (BL's lines each report their own).
void Refuse(int message) { ReportCommandError(message); }

// What the probe did not do to a breakpoint, in the Command pane beside the status bar's
// text: the status string, the address and the probe's reason.
void ReportBreakRefusal(int status, uint32_t address) {
  std::string text = " " + std::string(StringText(kStringStatusBase + status)) + FormatToString(" (%08lX)", {address});
  if (g_probe.ProbeErrorText[0]) text += std::string(": ") + g_probe.ProbeErrorText;
  SetDetailText(text);
  Refuse(kMsgDetailText);
}

void ReportRefusedBreak(uint32_t address) { ReportBreakRefusal(kStatusNoBreak, address); }

bool Contains(const std::vector<uint32_t>& addresses, uint32_t address) {
  for (uint32_t a : addresses)
    if (a == address) return true;
  return false;
}

}  // namespace

void ResetBreakpointState() { g_breaks = BreakpointState{}; }

// ---- probe breakpoints ----

int32_t InsertTargetBreak(uint32_t address) { return ProbeSetBreakpoint(address); }
int32_t RemoveTargetBreak(uint32_t address) { return ProbeRemoveBreakpoint(address); }

void InsertAllTargetBreaks() {
  for (int i = 0; i < B().count; ++i) {
    BreakpointEntry& e = Entry(i);
    if (!e.flags || InsertTargetBreak(e.address) == kPrbOk) continue;
    e.flags = 0;  // not planted: the table says so
    ReportRefusedBreak(e.address);
  }
}

std::vector<uint32_t> RemoveAllTargetBreaks() {
  std::vector<uint32_t> kept;
  for (int i = 0; i < B().count; ++i)
    if (Entry(i).flags && !ReleaseTargetBreak(Entry(i).address)) kept.push_back(Entry(i).address);
  return kept;
}

bool ReleaseTargetBreak(uint32_t address) {
  const bool removed = RemoveTargetBreak(address) == kPrbOk;
  // The system-call entry keeps its own probe breakpoint.
  if (address == g_syscall.SyscallEntry && address != 0) SetEntryBreakpoint(address);
  return removed;
}

void ReportKeptBreak(uint32_t address) { ReportBreakRefusal(kStatusBreakKept, address); }

// ---- the table ----

bool EnabledBreakpointAt(uint32_t address) {
  for (int i = 0; i < B().count; ++i)
    if ((Entry(i).flags & kBreakEnabled) && Entry(i).address == address) return true;
  return false;
}

bool BreakpointEntryAt(uint32_t address) {
  for (int i = 0; i < B().count; ++i)
    if (i != B().temporary && Entry(i).address == address) return true;
  return false;
}

int DeleteBreakpointAt(uint32_t address) {
  BreakpointState& b = B();
  for (int i = 0; i < b.count; ++i) {
    if (Entry(i).address != address) continue;
    if ((Entry(i).flags & kBreakEnabled) && !ReleaseTargetBreak(address)) {
      ReportKeptBreak(address);  // still planted: the entry stays
      return kBreakKept;
    }
    RemoveEntry(i);
    return kBreakDeleted;
  }
  return kBreakNone;
}

void AddBreakpoint(uint32_t address, uint16_t pass, const char* command) {
  BreakpointState& b = B();
  if (DeleteBreakpointAt(address) == kBreakKept) {
    // The breakpoint there stays planted: its entry takes the new count and command.
    for (int i = 0; i < b.count; ++i) {
      if (Entry(i).address != address || i == b.temporary) continue;
      Entry(i).pass = pass;
      Entry(i).command = command ? command : "";
    }
    return;
  }
  const int user_entries = b.count - (b.temporary >= 0 ? 1 : 0);
  if (user_entries >= kUserBreakpoints) {
    Refuse(kMsgTableFull);
    return;
  }
  // A temporary break stays the last entry.
  int i = b.count;
  if (b.temporary >= 0) {
    i = b.temporary;
    Entry(b.count) = std::move(Entry(i));
    b.temporary = b.count;
  }
  ++b.count;
  BreakpointEntry& e = Entry(i);
  e = BreakpointEntry{};
  e.address = address;
  if (command) e.command = command;
  e.flags = kBreakEnabled;
  ClearCommandError();
  InsertTargetBreak(address);
  if (g_parse.CommandErrorFlag) {
    RemoveEntry(i);
    ReportRefusedBreak(address);
    return;
  }
  // The module and line wait for the line tables of the loader.
  e.module = kNoModule;
  e.line = 0;
  e.pass = pass;
}

void AddBreakpoints(const std::vector<uint32_t>& addresses, uint16_t pass, const char* command, uint16_t module,
                    uint32_t line, bool quiet) {
  BreakpointState& b = B();
  b.last_set.clear();
  int adding = 0;
  for (uint32_t a : addresses) adding += BreakpointEntryAt(a) ? 0 : 1;
  const int user_entries = b.count - (b.temporary >= 0 ? 1 : 0);
  if (user_entries + adding > kUserBreakpoints) {
    Refuse(kMsgTableFull);
    return;
  }
  // A copy the probe refuses is reported and not kept; the others are set.
  int16_t refused = 0;
  for (uint32_t a : addresses) {
    ClearCommandError();
    AddBreakpoint(a, pass, command);
    if (g_parse.CommandErrorFlag) refused = g_parse.CommandErrorFlag;
    if (!BreakpointEntryAt(a)) continue;
    b.last_set.push_back(a);
    // The line asked for, of those that start at the address, is the one its entry marks.
    for (int i = 0; i < b.count; ++i) {
      if (i == b.temporary || Entry(i).address != a || module == kNoModule) continue;
      Entry(i).module = module;
      Entry(i).line = static_cast<uint16_t>(line);
    }
  }
  if (refused) SetCommandError(refused);
  if (b.last_set.size() > 1 && !b.replaying && !quiet)
    PrintMessage(MessageText(kMsgBreakpointsSet), {static_cast<uint32_t>(b.last_set.size())});
}

bool AddTemporaryBreak(uint32_t address) {
  BreakpointState& b = B();
  if (b.temporary >= 0 || b.count >= kBreakpointSlots) return false;
  const bool planted_already = EnabledBreakpointAt(address);
  if (!planted_already) {
    ClearCommandError();
    InsertTargetBreak(address);
    if (g_parse.CommandErrorFlag) return false;
  }
  BreakpointEntry& e = Entry(b.count);
  e = BreakpointEntry{};
  e.address = address;
  // An address an enabled user breakpoint holds keeps that breakpoint planted: the
  // temporary entry does not plant or remove anything there.
  e.flags = planted_already ? 0 : kBreakEnabled;
  b.temporary = b.count++;
  return true;
}

void RemoveTemporaryBreak() {
  BreakpointState& b = B();
  if (b.temporary < 0) return;
  const BreakpointEntry& e = Entry(b.temporary);
  if (e.flags & kBreakEnabled) {
    const uint32_t address = e.address;
    SavedCommandError keep;
    if (!ReleaseTargetBreak(address)) ReportKeptBreak(address);
  }
  if (b.HitNumber == b.temporary + 1) b.HitNumber = 0;
  RemoveEntry(b.temporary);
}

bool HitWasTemporary() { return B().temporary >= 0 && B().HitNumber == B().temporary + 1; }

// ---- the hit rule ----

namespace {

// A branch or jump: the word behind it is its delay slot.
bool HasDelaySlot(uint32_t word) {
  const uint32_t op = word >> 26;
  switch (op) {
    case 0: return (word & 0x3E) == 8;  // jr, jalr
    case 1: return (((word >> 16) & 31) & 0x0C) == 0;  // bltz, bgez, the linking and likely forms
    case 2: case 3: case 4: case 5: case 6: case 7: case 0x14: case 0x15: case 0x16: case 0x17: return true;
    case 0x11: case 0x12: return ((word >> 21) & 31) == 8;  // coprocessor condition branches
    default: return false;
  }
}

// The address a break stop at the PC was for. The CPU stops a breakpoint or an instruction
// channel in a branch's delay slot before the branch, which runs again: when no enabled
// entry sits at the branch itself, the stop is its slot's.
uint32_t BreakStopAddress(uint32_t pc) {
  const int32_t cause = g_run.stop_cause;
  if (cause != kCauseSoftwareBreak && cause != kCauseInstructionBreak) return pc;
  if (EnabledBreakpointAt(pc)) return pc;
  uint32_t word = 0;
  return PeekTargetWord(pc, &word) && HasDelaySlot(word) ? pc + 4 : pc;
}

}  // namespace

int CheckBreakpointHit() {
  BreakpointState& b = B();
  if (g_memory.AccessErrorWord) {
    g_memory.AccessErrorWord = 0;
    ReportError(kMsgBusError, kReportMessage);
  }
  // A stop whose PC could not be read hit no breakpoint that is known.
  if (!PcKnown()) {
    b.HitNumber = 0;
    return 0;
  }
  const uint32_t mask = g_run.BreakHitMask;
  const uint32_t pc = BreakStopAddress(GetTargetPc()) & mask;
  bool matched = false, stay = false;
  for (int i = b.count - 1; i >= 0; --i) {
    BreakpointEntry& e = Entry(i);
    if (!e.flags || (e.address & mask) != pc) continue;
    matched = true;
    if (e.pass >= 2) {
      --e.pass;
      if (CheckEscapeKey()) {
        b.HitNumber = 0;
        stay = true;
      }
    } else {
      b.HitNumber = static_cast<uint16_t>(i + 1);
      stay = true;
    }
  }
  return matched && !stay ? 1 : 0;
}

int CheckStepBreakpoint(uint32_t pc) {
  BreakpointState& b = B();
  if (!PcKnown()) {
    b.HitNumber = 0;
    return 0;
  }
  pc = BreakStopAddress(pc);
  for (int i = 0; i < b.count; ++i) {
    BreakpointEntry& e = Entry(i);
    if (!(e.flags & kBreakEnabled) || e.address != pc) continue;
    if (e.pass >= 2) {
      --e.pass;
      if (CheckEscapeKey()) {
        b.HitNumber = 0;
        return 1;
      }
      continue;
    }
    b.HitNumber = static_cast<uint16_t>(i + 1);
    return 1;
  }
  return 0;
}

const char* BreakpointCommandText(uint16_t n) {
  if (n < 1 || n > B().count) return nullptr;
  const std::string& text = Entry(n - 1).command;
  return text.empty() ? nullptr : text.c_str();
}

// ---- address texts ----

// The name of the function or symbol that starts at exactly the address, if any, without
// the display's marker bytes (0xFF, 0xFE: never part of CP932 text), so that the evaluator
// reads it back.
bool SymbolStartingAt(uint32_t address, std::string* name) {
  SymbolLabel label;
  if (!Symbols().AddressLabel(address, true, &label)) return false;
  name->clear();
  for (char c : label.text)
    if (static_cast<uint8_t>(c) != 0xFF && static_cast<uint8_t>(c) != 0xFE) *name += c;
  return true;
}

namespace {

// A name kept in the saved text: one that gives the address back outside every function
// (a static's name that two compile units hold may give the other one).
bool SavedNameAt(uint32_t address, std::string* name) {
  uint32_t value = 0;
  return SymbolStartingAt(address, name) && Symbols().SymbolValue(*name, 0, &value) && value == address;
}

// A place text that BP reads back as this address alone (not as several copies of a line
// or several functions of the name).
bool NamesAlone(const std::string& text, uint32_t address) {
  const char* cursor = text.c_str();
  BreakpointPlaceSet places;
  return !Symbols().BreakpointPlaces(&cursor, &places) ||
         (places.addresses.size() == 1 && places.addresses[0] == address);
}

}  // namespace

std::string FormatSymbolicAddress(uint32_t address, int mode) {
  std::string name;
  if (mode == 0) {
    // The symbol that starts at the address, else the source line that starts there, cut
    // or padded to the column.
    if (!SymbolStartingAt(address, &name)) name = Symbols().SourcePlaceAt(address);
    name.resize(kBreakSymbolColumn, ' ');
    return name;
  }
  std::string out;
  SymbolLabel label;
  uint16_t module = 0, start_module = 0;
  uint32_t line = 0, start_line = 0;
  // Each form reads back as this address alone: a line or a name that BP takes at several
  // copies is saved as the symbol and offset instead.
  if (SavedNameAt(address, &name)) {
    out = NamesAlone(name, address) ? name : FormatToString("%s+0x0", {FormatValue(name.c_str())});
  } else if (Symbols().AddressLabel(address, false, &label) && SavedNameAt(address - label.offset, &name)) {
    // A line start inside a function: the line counted from the function's first line when
    // that starts the function too, else the file and line; either follows the source
    // when the program is built again.
    const uint32_t start = address - label.offset;
    if (Symbols().LineAtAddress(address, &module, &line)) {
      if (Symbols().LineAtAddress(start, &start_module, &start_line) && start_module == module && line >= start_line)
        out = FormatToString(".%s+%d", {FormatValue(name.c_str()), line - start_line});
      else
        out = "." + Symbols().SourcePlaceAt(address);
      if (!NamesAlone(out, address)) out.clear();
    }
    if (out.empty()) out = FormatToString("%s+0x%lx", {FormatValue(name.c_str()), label.offset});
  } else {
    out = FormatToString("0x%lx", {address});
  }
  if (mode == 2) out += FormatToString(" (%lx)", {address});
  return out;
}

// ---- saved text ----

void SaveBreakpoints(bool quiet) {
  BreakpointState& b = B();
  const int user_entries = b.count - (b.temporary >= 0 ? 1 : 0);
  if (user_entries == 0) {
    if (!quiet) Refuse(kMsgCommandError);
    return;
  }
  if (!quiet) OutString("\nSave Break Point");
  std::string text;
  for (int i = 0; i < b.count; ++i) {
    if (i == b.temporary) continue;
    const BreakpointEntry& e = Entry(i);
    text += (e.flags & kBreakEnabled) ? 'E' : 'D';
    text += ' ';
    text += FormatSymbolicAddress(e.address, 1);
    text += FormatToString(",%u", {e.pass});
    if (!e.command.empty()) text += "," + e.command;
    text += "\r\n";
  }
  if (text.size() + 1 > kSavedTextLimit) {
    if (!quiet) Refuse(kMsgStoreFull);
    return;
  }
  b.saved_text = std::move(text);
  b.has_saved_text = true;
}

void LoadBreakpoints() {
  BreakpointState& b = B();
  if (!b.has_saved_text) {
    Refuse(kMsgCommandError);
    return;
  }
  const std::string text = b.saved_text;
  b.replaying = true;
  struct Replay {
    ~Replay() { g_breaks.replaying = false; }
  } replay;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\r', pos);
    if (end == std::string::npos) end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (line.empty()) continue;
    const char letter = line[0];
    ClearCommandError();
    SetParseText(line.c_str() + 1);
    BreakpointCommand();
    if (letter != 'D' || g_parse.CommandErrorFlag) continue;
    // The entries the line set (each copy of its place) are disabled.
    for (uint32_t address : b.last_set) {
      for (int i = 0; i < b.count; ++i) {
        BreakpointEntry& e = Entry(i);
        if (i == b.temporary || e.address != address || !(e.flags & kBreakEnabled)) continue;
        if (ReleaseTargetBreak(address)) e.flags = 0;
        else ReportKeptBreak(address);
      }
    }
  }
  ClearCommandError();
  RefreshBreakWindow(1);
  SetParseText("");
  BreakpointCommand();
}

const std::string* BreakpointListText(const std::string* text) {
  BreakpointState& b = B();
  if (text && !text->empty()) {
    b.saved_text = *text;
    b.has_saved_text = true;
    return &b.saved_text;
  }
  b.has_saved_text = false;
  SaveBreakpoints(true);
  return b.has_saved_text ? &b.saved_text : nullptr;
}

// ---- Break window ----

int CountBreakpointRows() { return B().count + 2 + HardwareBreakRowCount(); }

std::string FormatBreakpointRow(int row) {
  const int n = B().count;
  if (row == 0) return " NO E/D Address                   Pass  Command";
  if (row == n + 1) return HardwareBreakHeading();
  if (row > n + 1) return HardwareBreakRow(row - n - 2);
  if (row < 1) return " ";
  const BreakpointEntry& e = Entry(row - 1);
  std::string out = FormatToString(" %2d  %c  ", {static_cast<uint32_t>(row), (e.flags & kBreakEnabled) ? 'E' : 'D'});
  out += FormatToString("%08lX ", {e.address});
  out += FormatSymbolicAddress(e.address, 0);
  out += FormatToString(" %5u :", {e.pass});
  out += e.command;
  return out;
}

namespace {

// Flips entry i's enable flag and plants or removes it; a refused plant keeps the old flag.
void ToggleEntry(int i) {
  BreakpointEntry& e = Entry(i);
  if (e.flags & kBreakEnabled) {
    if (ReleaseTargetBreak(e.address)) e.flags = 0;
    else ReportKeptBreak(e.address);
    return;
  }
  ClearCommandError();
  InsertTargetBreak(e.address);
  if (!g_parse.CommandErrorFlag) e.flags = kBreakEnabled;
}

void DeleteEverything() {
  BreakpointState& b = B();
  for (int i = b.count - 1; i >= 0; --i) {
    if (i == b.temporary) continue;
    if ((Entry(i).flags & kBreakEnabled) && !ReleaseTargetBreak(Entry(i).address)) {
      ReportKeptBreak(Entry(i).address);
      continue;
    }
    RemoveEntry(i);
  }
  ClearHardwareBreaks();
}

}  // namespace

void BreakWindowAction(uint16_t word) {
  if (word & kBreakWordRefresh) {
    PostGuiRequest(kReqRefreshBreak, word & ~kBreakWordRefresh);
    YieldToGui();
    return;
  }
  const int n = B().count;
  const int line = word & kBreakWordLine;
  const bool remove = (word & kBreakWordDelete) != 0;
  const bool all = (word & kBreakWordAll) != 0;
  if (!all && (line < 1 || line == n + 1 || line >= CountBreakpointRows())) return;
  // Errors of the target calls become the pending message, reported by the window side.
  const uint16_t active = g_core.CoreActive;
  g_core.CoreActive = 0;
  RunAbortable([&] {
    SavedCommandError keep;
    if (all) DeleteEverything();
    else if (line > n + 1) HardwareBreakRowAction(line - n - 2, remove);
    else if (remove) DeleteBreakpointAt(Entry(line - 1).address);
    else ToggleEntry(line - 1);
  });
  g_core.CoreActive = active;
  if (!all && !remove) CodePane().RedrawBreakMarks();
  PostGuiRequest(kReqRefreshBreak, 0);
  YieldToGui();
}

// ---- commands ----

namespace {

void ListBreakpoints() {
  BreakpointState& b = B();
  OutString("\nNO E/D Address\t      Pass\t\t    Command");
  for (int i = 0; i < b.count; ++i) {
    const BreakpointEntry& e = Entry(i);
    PrintMessage("\n%2d  %c  ", {static_cast<uint32_t>(i + 1), (e.flags & kBreakEnabled) ? 'E' : 'D'});
    PrintMessage("%08lx      ", {e.address});
    PrintMessage("%5u ", {e.pass});
    const std::string symbol = FormatSymbolicAddress(e.address, 0);
    PrintMessage("%-15s : %s", {FormatValue(symbol.c_str()), FormatValue(e.command.c_str())});
    if (NextOutputLine()) break;
  }
}

// The numbers of a BE/BD/BC list: all (empty vector and *all set), or each 1..count.
bool ParseEntryList(bool* all, std::vector<int>* numbers) {
  char* p = SkipBlanks();
  if (*p == ',') ++p;
  g_parse.ParseCursor = p;
  p = SkipBlanks();
  if (*p == '*') {
    *all = true;
    return true;
  }
  *all = false;
  for (;;) {
    // Read as the list shows them: decimal, whatever the input radix.
    const uint32_t n = ArgDecimal();
    if (g_parse.CommandErrorFlag || n < 1 || n > static_cast<uint32_t>(B().count)) return false;
    numbers->push_back(static_cast<int>(n));
    p = SkipBlanks();
    if (*p != ',') break;
    g_parse.ParseCursor = p + 1;
  }
  return *SkipBlanks() == '\0';
}

}  // namespace

void BreakpointCommand() {
  char* p = SkipBlanks();
  if (*p == '\0') {
    ListBreakpoints();
    return;
  }
  if (RefusedWhileRunning()) return;
  B().last_set.clear();
  // A line or a function: each of its copies; any other address expression: its value.
  BreakpointPlaceSet places;
  std::vector<uint32_t>& addresses = places.addresses;
  const char* place = p;
  if (Symbols().BreakpointPlaces(&place, &places)) {
    g_parse.ParseCursor = p + (place - p);
  } else {
    addresses.assign(1, ArgAddress());
    if (g_parse.CommandErrorFlag) {
      ClearCommandError();
      Refuse(kMsgBadAddress);
      return;
    }
  }
  uint32_t pass = 1;
  const char* command = nullptr;
  p = SkipBlanks();
  if (*p == ',') {
    g_parse.ParseCursor = ++p;
    if (*p != ',') {
      pass = ArgExpression();
      if (g_parse.CommandErrorFlag) {
        ClearCommandError();
        Refuse(kMsgBadData);
        return;
      }
      p = SkipBlanks();
    }
    if (*p == ',') {
      g_parse.ParseCursor = p + 1;
      command = SkipBlanks();
    }
  }
  if (pass > 0xFFFF) {
    Refuse(kMsgBadData);  // a count the entry cannot hold
    return;
  }
  if (pass == 0) {
    for (uint32_t a : addresses) DeleteBreakpointAt(a);
  } else {
    AddBreakpoints(addresses, static_cast<uint16_t>(pass), command, places.module, places.line);
  }
  if (!B().replaying) RefreshBreakWindow(1);
}

void BreakpointListCommand() {
  // The command word's last letter (just before the parse cursor) names the action.
  const char* cursor = g_parse.ParseCursor;
  const char action = cursor > g_parse.ExecuteBuffer ? static_cast<char>(cursor[-1] & ~0x20) : '\0';
  if (action == 'S') {
    SaveBreakpoints(false);
    return;
  }
  if (action == 'L') {
    LoadBreakpoints();
    return;
  }
  if (RefusedWhileRunning()) return;
  BreakpointState& b = B();
  std::vector<uint32_t> kept;  // breakpoints the probe did not let go
  {
    SavedCommandError keep;  // a removal's answer is not the list's error
    kept = RemoveAllTargetBreaks();
  }
  bool all = false;
  std::vector<int> numbers;
  if (!ParseEntryList(&all, &numbers)) {
    ClearCommandError();
    InsertAllTargetBreaks();
    Refuse(kMsgNoSuchEntry);
    return;
  }
  const uint8_t flags = action == 'E' ? kBreakEnabled : action == 'D' ? 0 : kBreakMarkedForDelete;
  if (all) {
    for (int i = 0; i < b.count; ++i)
      if (i != b.temporary) Entry(i).flags = flags;
  } else {
    for (int n : numbers) Entry(n - 1).flags = flags;
  }
  // An entry to be disabled or deleted whose breakpoint the probe kept stays enabled.
  for (int i = 0; i < b.count; ++i) {
    if (Entry(i).flags == kBreakEnabled || !Contains(kept, Entry(i).address)) continue;
    Entry(i).flags = kBreakEnabled;
    ReportKeptBreak(Entry(i).address);
  }
  for (int i = b.count - 1; i >= 0; --i)
    if (Entry(i).flags == kBreakMarkedForDelete) RemoveEntry(i);
  InsertAllTargetBreaks();
  RefreshBreakWindow(0);
}

void LoadBreakpointText(std::string_view text) {
  std::string saved(text);
  BreakpointListText(&saved);
}

std::optional<std::string> BreakpointSaveText() {
  std::optional<std::string> kept;
  if (g_breaks.has_saved_text) kept = g_breaks.saved_text;
  if (const std::string* text = BreakpointListText(nullptr)) return *text;
  return kept;
}

}  // namespace zl
