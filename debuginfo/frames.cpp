// The MIPS frame walker. From the function holding the walk PC it reads the prologue
// (the frame allocation addiu sp,sp,-n and the saves sw rX,n(sp) that follow it) to find
// the frame size and where the return address went, steps to the caller and repeats.
#include "debuginfo/frames.h"

#include "debuginfo/frame_code.h"
#include "debuginfo/labels.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_leaves.h"
#include "debuginfo/type_slots.h"
#include "engine/coroutine.h"
#include "engine/format_text.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "target/registers.h"
#include "engine/screen.h"
#include "engine/view_port.h"
#include "engine/string_helpers.h"
#include "engine/strings.h"

namespace zl {

FrameWalkState g_walk;
void ResetFrameWalkState() { g_walk = FrameWalkState{}; }

namespace {

constexpr unsigned kRegisterSp = 29;
constexpr unsigned kRegisterRa = 31;
constexpr unsigned kPrologueWords = 32;
constexpr unsigned kPlausibleWords = 32;
constexpr unsigned kCallerSteps = 100;
constexpr uint32_t kNoWord = 0xFFFFFFFC;
constexpr int kArgumentWords = 10;

bool IsFrameAllocation(uint32_t w) { return (w & 0xFFFF0000u) == 0x27BD0000u; }
bool IsReturnAddressSave(uint32_t w) { return (w & 0xFFFF0000u) == 0xAFBF0000u; }
bool IsRegisterSave(uint32_t w) { return (w & 0xFFE00000u) == 0xAFA00000u; }
int32_t Immediate(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }

// Tool chains whose DWARF frame offsets are relative to the SP of the frame's body.
bool SpRelativeFrames() {
  const int16_t kind = Toolchain();
  const bool dwarf = g_object.xref_rule == XrefRule::kDwarf1 || g_object.xref_rule == XrefRule::kDwarf2;
  return (kind == kToolchainG && dwarf) || kind == kToolchainCw || kind == 7;
}

bool ReadTargetWord(uint32_t address, uint32_t* word) { return ReadWalkWord(address, word); }

}  // namespace

// The first refused read makes the frame the last.
bool ReadWalkWord(uint32_t address, uint32_t* word) {
  if ((address & 3) || g_walk.read_failed) return false;
  uint8_t b[4];
  for (uint32_t i = 0; i < 4; ++i) {
    if (!Target().ReadByte(address + i, &b[i])) {
      g_walk.read_failed = true;
      return false;
    }
  }
  *word = Target().BigEndian() ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                               : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
  return true;
}

namespace {

struct Prologue {
  uint32_t allocation = 0;     // the frame allocation word (0 none)
  uint32_t allocation_at = 0;  // its address
  bool ra_saved = false;       // sw ra,n(sp) lies after it and before the limit
  int32_t ra_offset = 0;
  uint32_t ra_at = 0;          // the save's address
};

// A jump or branch ends a prologue (its delay slot still belongs to it).
bool IsBranch(uint32_t w) {
  const uint32_t op = w >> 26;
  if (op == 0) return (w & 0x3F) == 8 || (w & 0x3F) == 9;  // jr, jalr
  return op == 1 || (op >= 2 && op <= 7) || (op >= 20 && op <= 23);
}

// A conditional branch forward beyond the limit: the limit lies on the path that falls
// through it.
bool BranchesOver(uint32_t w, uint32_t at, uint32_t limit) {
  const uint32_t op = w >> 26;
  const bool conditional = (op == 1 && ((w >> 16) & 0x1C) == 0) || (op >= 4 && op <= 7) || (op >= 20 && op <= 23);
  const int32_t offset = static_cast<int16_t>(w & 0xFFFF);
  return conditional && offset > 0 && at + 4 + 4 * static_cast<uint32_t>(offset) > limit;
}

// The prologue words before `limit`, at most 32 from the function start and up to the
// first jump or branch: the frame allocation (optimised code schedules other work before
// it) and, behind it, the return-address save. The save counts only when it lies before
// the limit: until it has run the return address is still in ra. Before the allocation an
// early exit may branch over the code that has a frame (shrink-wrapping): when the limit
// lies on the path that falls through, the scan goes on along it.
Prologue ScanPrologue(uint32_t start, uint32_t limit) {
  Prologue p;
  uint32_t w = 0;
  bool last = false;
  for (unsigned i = 0; i < kPrologueWords && !last; ++i) {
    const uint32_t at = start + 4 * i;
    if (at >= limit || !ReadTargetWord(at, &w)) break;
    last = IsBranch(w) && !(p.allocation == 0 && BranchesOver(w, at, limit));
    if (!p.allocation) {
      if (IsFrameAllocation(w) && Immediate(w) < 0) {
        p.allocation = w;
        p.allocation_at = at;
      }
    } else if (IsReturnAddressSave(w)) {
      p.ra_saved = true;
      p.ra_offset = Immediate(w);
      p.ra_at = at;
      break;
    }
  }
  return p;
}

// "main" ignoring case, after the marker, a file-and-line prefix and one underscore.
bool IsMainFrame(uint32_t name_id) {
  std::string name = NameText(name_id);
  std::string_view n = name;
  if (!n.empty() && n.front() == '_') n.remove_prefix(1);
  if (n.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if ((n[i] | 0x20) != "main"[i]) return false;
  return true;
}

std::string ArgumentWords(uint32_t count) {
  std::string out;
  for (int i = 0; i < kArgumentWords && static_cast<uint32_t>(i) < count; ++i) {
    uint32_t w = 0;
    if (!ReadTargetWord(g_walk.sp + 4 * i, &w)) break;
    if (i) out += ',';
    out += FormatToString("%08lx", {w});
  }
  return out;
}

}  // namespace

void StartFrameWalk() {
  FrameWalkState& w = g_walk;
  for (unsigned i = 0; i < kWalkRegisters; ++i) {
    w.registers[i] = Target().RegisterWord(i);
    w.saved_at[i] = 0;
  }
  w.pc = w.registers[kRegisterWordPc];
  w.sp = w.start_sp = w.registers[kRegisterSp];
  w.frame_base = 0;
  w.outermost = false;
  w.read_failed = false;
  w.caller = false;
  w.left_known = false;
  w.end = WalkEnd::kNone;
}

uint32_t FindEnclosingFunction(uint32_t address) {
  FrameWalkState& w = g_walk;
  AddressName f;
  if (!NameForAddress(address, &f)) return 0;
  if (f.global) g_store.current.saved_word = f.global->saved_word;
  w.function_start = f.start;
  w.function_type = g_scopes.suppressed || f.type < 512 || f.type == kAllOnes ? 0 : f.type;
  return f.name;
}

uint32_t FunctionStartAt(uint32_t address) {
  FrameWalkState& w = g_walk;
  const uint32_t start = w.function_start, type = w.function_type, word = g_store.current.saved_word;
  const uint32_t found = FindEnclosingFunction(address) ? w.function_start : 0;
  w.function_start = start;
  w.function_type = type;
  g_store.current.saved_word = word;
  return found;
}

uint32_t ReadFunctionArgCount(uint32_t type, uint32_t* return_type) {
  *return_type = 0;
  std::string_view d = TypeDescriptor(type);
  if (d.size() < 2 || static_cast<uint8_t>(d[0]) != kDescFunction ||
      static_cast<uint8_t>(d[1]) != kLeafReturnType)
    return 0;
  size_t at = 2;
  if (at < d.size() && static_cast<uint8_t>(d[at]) == kLeafType) {
    if (at + 5 > d.size()) return 0;
    *return_type = LoadLe32(reinterpret_cast<const uint8_t*>(d.data() + at + 1));
    at += 5;
  } else if (at < d.size() && static_cast<uint8_t>(d[at]) == kLeafNoReturn) {
    ++at;
  }
  if (at + 2 > d.size() || static_cast<uint8_t>(d[at]) != kLeafArguments) return 0;
  return static_cast<uint8_t>(d[at + 1]);
}

void ReadSavedRegisters(uint32_t pc) {
  FrameWalkState& w = g_walk;
  if (w.left_known && w.left_pc == pc) {
    // The rules of the frame just left: each saved register's value in the caller's frame.
    const std::array<uint32_t, kWalkRegisters> before = w.registers;
    for (unsigned reg = 0; reg < kFrameRegisters; ++reg) {
      const RegisterRule& rule = w.left_saves[reg];
      uint32_t value = 0;
      switch (rule.kind) {
        case SavedRule::kAt: {
          const uint32_t slot = w.left_cfa + static_cast<uint32_t>(rule.offset);
          if (ReadTargetWord(slot, &value)) {
            w.saved_at[reg] = slot;
            w.registers[reg] = value;
          }
          break;
        }
        case SavedRule::kValueAt:
          w.registers[reg] = w.left_cfa + static_cast<uint32_t>(rule.offset);
          break;
        case SavedRule::kRegister:
          w.registers[reg] = before[static_cast<unsigned>(rule.offset) % kFrameRegisters];
          break;
        case SavedRule::kSame:
        case SavedRule::kUndefined:
          break;
      }
    }
    return;
  }
  const Prologue p = ScanPrologue(w.function_start, pc);
  if (!p.allocation) return;
  // The frame the prologue allocated: the caller's SP (the walk SP after the step) plus
  // the negative allocation. Saves of the callee-saved registers (s0-s7, gp, fp, ra) up
  // to the first jump (and in its delay slot) give their values in that frame.
  const uint32_t frame = w.sp + static_cast<uint32_t>(Immediate(p.allocation));
  uint32_t word = 0;
  bool delay_slot = false;
  for (uint32_t at = p.allocation_at + 4; at < pc && at < w.function_start + 4 * kPrologueWords; at += 4) {
    if (!ReadTargetWord(at, &word)) return;
    if (IsRegisterSave(word)) {
      const unsigned reg = (word >> 16) & 31;
      const bool callee_saved = (reg >= 16 && reg <= 23) || reg >= 28;
      const uint32_t slot = frame + static_cast<uint32_t>(Immediate(word));
      uint32_t value = 0;
      if (callee_saved && ReadTargetWord(slot, &value)) {
        w.saved_at[reg] = slot;
        w.registers[reg] = value;
      }
    }
    if (delay_slot) return;
    delay_slot = IsBranch(word);
  }
}

namespace {

// The end of the code of the function starting at `start` that holds `address` (0 not known).
uint32_t FunctionEnd(uint32_t start, uint32_t address) {
  FunctionPlace f;
  if (!FunctionAt(address, &f) || f.start != start || f.start == kAllOnes || f.length == 0) return 0;
  return f.start + f.length;
}

// One step inside a function's body by its call frame information or its code: the caller's
// PC and SP. False when neither says where the caller is (the old prologue scan then does).
// `ra_in_memory` tells that the return address came from the frame.
bool StepByFrame(uint32_t step_pc, bool caller, uint32_t code_pc, bool* ra_in_memory) {
  FrameWalkState& w = g_walk;
  CallerFrame f;
  if (!FindCallerFrameAt(w.function_start, FunctionEnd(w.function_start, code_pc), step_pc, caller, &f)) {
    w.outermost = true;  // the code cannot be read
    return true;
  }
  if (!f.known) return false;
  if (f.stack_set) {
    // Start-up code that loads the SP itself: no caller is on this stack.
    w.outermost = true;
    w.end = WalkEnd::kNoCaller;
    return true;
  }
  const uint32_t base = f.cfa_register == kRegisterSp ? w.sp : w.registers[f.cfa_register];
  const uint32_t cfa = base + static_cast<uint32_t>(f.cfa_offset);
  uint32_t ra = w.registers[kRegisterRa];
  *ra_in_memory = false;
  switch (f.return_address.kind) {
    case SavedRule::kAt:
      *ra_in_memory = true;
      if (!ReadTargetWord(cfa + static_cast<uint32_t>(f.return_address.offset), &ra)) {
        w.outermost = true;
        ra = w.pc;
      }
      break;
    case SavedRule::kValueAt:
      ra = cfa + static_cast<uint32_t>(f.return_address.offset);
      break;
    case SavedRule::kRegister:
      ra = w.registers[static_cast<unsigned>(f.return_address.offset) % kFrameRegisters];
      break;
    case SavedRule::kUndefined:
      w.outermost = true;
      w.end = WalkEnd::kNoCaller;
      ra = w.pc;
      break;
    case SavedRule::kSame:
      break;
  }
  w.left_known = true;
  w.left_pc = step_pc;
  w.left_cfa = cfa;
  w.left_saves = f.registers;
  w.pc = ra;
  w.sp = cfa;
  return true;
}

}  // namespace

uint32_t UnwindOneFrame(int mode) {
  FrameWalkState& w = g_walk;
  const int kind = mode & 15;
  const uint32_t step_pc = w.pc;
  const uint32_t step_sp = w.sp;
  // A caller's frame is where its call is (behind it may be the next function).
  const bool caller = w.caller;
  const uint32_t code_pc = FrameCodeAddress(step_pc, caller);
  const uint32_t name = FindEnclosingFunction(code_pc);
  if (name == 0) return 0;
  w.caller = true;
  const bool with_line = (mode & kUnwindWithLine) != 0;
  w.frame_text = FormatSymbolRef(name, static_cast<int32_t>(step_pc - w.function_start), with_line, step_pc, code_pc);
  w.argument_count = 0;
  w.frame_base = 0;
  w.left_known = false;
  uint32_t return_type = 0;
  if (w.function_type) w.argument_count = ReadFunctionArgCount(w.function_type, &return_type);
  int32_t adjust = 0;
  if (step_pc == w.function_start) {
    w.argument_mode = true;
    w.pc = w.registers[kRegisterRa];
    // The frame the prologue is about to allocate.
    const Prologue p = ScanPrologue(w.function_start, w.function_start + 4 * kPrologueWords);
    if (p.allocation) {
      if (SpRelativeFrames()) w.frame_base = w.sp + static_cast<uint32_t>(Immediate(p.allocation));
      else if (Toolchain() == kToolchainC && p.ra_saved && p.ra_at == p.allocation_at + 4)
        adjust = -4;
    }
  } else {
    w.argument_mode = false;
    if (kind == kUnwindTrace || kind == kUnwindStopLine) return 0;
    bool ra_in_memory = false;
    if (StepByFrame(step_pc, caller, code_pc, &ra_in_memory)) {
      if (ra_in_memory) adjust = -4;
    } else if (const Prologue p = ScanPrologue(w.function_start, step_pc); p.allocation) {
      const int32_t imm = Immediate(p.allocation);
      uint32_t ra = w.registers[kRegisterRa];
      if (p.ra_saved) {
        const uint32_t slot = w.sp + static_cast<uint32_t>(p.ra_offset);
        if (!ReadTargetWord(slot, &ra)) {
          w.outermost = true;
          ra = w.pc;
        }
        adjust = -4;
      }
      w.pc = ra;
      w.sp -= static_cast<uint32_t>(imm);
    } else {
      w.pc = w.registers[kRegisterRa];
    }
    // A frame's body sees its own SP: the walk SP at the start of this step.
    if (SpRelativeFrames()) w.frame_base = step_sp;
  }
  if (Toolchain() == kToolchainG && !SpRelativeFrames()) w.frame_base = w.sp;
  else if (Toolchain() == kToolchainC) w.frame_base = w.sp + static_cast<uint32_t>(adjust);
  // A caller that is the frame itself (same PC and SP) makes no progress: the walk would
  // list it again and again (a recursive call returns to the same PC from a higher SP).
  if (IsMainFrame(name)) {
    w.outermost = true;
    w.end = WalkEnd::kNone;
  } else if (!w.outermost && w.pc == step_pc && w.sp == step_sp) {
    w.outermost = true;
    w.end = WalkEnd::kRepeats;
  }
  const CodeRange& range = g_symbols.code_range;
  if (range.length != 0) {
    unsigned tries = 0;
    while (!w.outermost && !InAddressRange(w.pc, range.start, range.length)) {
      if (++tries > kPlausibleWords) {
        w.outermost = true;
        w.end = WalkEnd::kNoCaller;
        break;
      }
      uint32_t candidate = kNoWord;
      if ((w.sp & 3) == 0 && !ReadTargetWord(w.sp, &candidate)) {
        w.outermost = true;
        break;
      }
      w.pc = candidate;
      w.sp += 4;
    }
  }
  if (w.read_failed) w.outermost = true;
  if (kind == kUnwindSilent) return 1;
  if (kind == kUnwindReturn) return w.argument_count + 1;
  std::string text = w.frame_text;
  size_t name_at = 0;
  if (!text.empty() && static_cast<uint8_t>(text[0]) == kMarkOn) name_at = 1;
  if (with_line) {
    const size_t at = text.find(FormatToString(" : %08lX ", {step_pc}), name_at);
    if (at != std::string::npos) name_at = at + 12;
  }
  // One leading underscore of the name is the compiler's where the format stores names
  // with it (COFF); ELF names are shown as the program has them.
  if (!g_symbols.no_underscore && name_at < text.size() && text[name_at] == '_') text.erase(name_at, 1);
  text += '(';
  // The arguments by name when the function has a body in the scope records, else words.
  std::string arguments;
  bool named = false;
  // While the stop's registers are unknown, or a read of this walk failed, the names are
  // listed with unknown values.
  if (w.function_type && g_scopes.count) {
    const StoreCurrent keep = g_store.current;
    const uint32_t kept_sp = w.registers[kRegisterSp];
    const bool kept_selected = w.outer_frame_selected;
    const uint32_t kept_places = w.frame_places;
    w.outer_frame_selected = true;  // the variables read the walk's copies of the registers
    w.frame_places = FramePlaceAddress(step_pc, caller);
    if (FindBlockScope(code_pc) != 0) {
      const uint32_t body = g_store.current.outermost_block;
      g_store.current.frame_base = w.frame_base ? w.frame_base : step_sp;
      g_store.current.argument_mode = w.argument_mode;
      g_store.current.argument_count = w.argument_count;
      g_store.current.entry_sp = step_sp;
      w.registers[kRegisterSp] = step_sp;  // the frame's own SP, for SP-based variables
      named = Symbols().FrameArguments(body, w.argument_count, &arguments);
    }
    w.registers[kRegisterSp] = kept_sp;
    w.outer_frame_selected = kept_selected;
    w.frame_places = kept_places;
    g_store.current = keep;
  }
  if (named) text += arguments;
  else if (w.argument_count && RegistersKnown()) text += ArgumentWords(w.argument_count);
  text += ')';
  w.frame_text = text;
  if (kind == kUnwindTrace || kind == kUnwindStopLine) {
    if (kind == kUnwindStopLine) OutChar('\n');
    OutString(text);
    if (kind == kUnwindTrace) OutChar('\r');
  }
  return 1;
}

uint32_t FindCallerFrame(uint32_t address) {
  FrameWalkState& w = g_walk;
  StoreCurrent& cur = g_store.current;
  w.outer_frame_selected = false;
  w.frame_places = 0;
  if (Target().IsRunning()) return 0;
  // The walk's symbol look-ups leave the published saved word as the caller had it.
  struct KeepSavedWord {
    uint32_t word = g_store.current.saved_word;
    ~KeepSavedWord() { g_store.current.saved_word = word; }
  } keep;
  if (FindEnclosingFunction(address) == 0) return 0;
  const uint32_t wanted = w.function_start;
  StartFrameWalk();
  for (unsigned step = 0; step < kCallerSteps; ++step) {
    const uint32_t pc = w.pc;
    const uint32_t sp = w.sp;
    if (UnwindOneFrame(kUnwindSilent) == 0) return 0;
    if (w.function_start == wanted) {
      const uint32_t block = FindBlockScope(FrameCodeAddress(pc, step != 0));
      cur.frame_base = w.frame_base ? w.frame_base : sp;
      cur.argument_mode = w.argument_mode;
      cur.argument_count = w.argument_count;
      cur.entry_sp = sp;
      w.outer_frame_selected = step != 0;
      w.frame_places = FramePlaceAddress(pc, step != 0);
      // The selected frame's own SP and PC (variables may be based on the SP register).
      w.registers[kRegisterSp] = sp;
      w.registers[kRegisterWordPc] = pc;
      return block;
    }
    if (w.outermost) return 0;
    ReadSavedRegisters(pc);
    if (w.pc == pc && w.sp == sp) return 0;
  }
  return 0;
}

uint32_t SelectedFrameRegister(unsigned reg) {
  if (g_walk.outer_frame_selected) return g_walk.registers[reg & 31];
  return Target().RegisterWord(reg & 31);
}

uint32_t SelectedFramePlaceAddress() {
  return g_walk.frame_places ? g_walk.frame_places : Target().RegisterWord(kRegisterWordPc);
}

uint32_t SelectedFrameSaveSlot(unsigned reg) {
  return g_walk.outer_frame_selected ? g_walk.saved_at[reg & 31] : 0;
}

uint32_t BuildBackTrace() {
  FrameWalkState& w = g_walk;
  w.back_trace.clear();
  if (Target().IsRunning() || Toolchain() == 16) return 0;
  // An error (memory the target cannot read) ends the building; the lines built stay.
  w.back_trace_end = WalkEnd::kNone;
  RunAbortable([&] {
    // Registers the stop could not read give no frames: the PC's own at most, and callers
    // that are not known.
    if (!PcKnown()) {
      w.back_trace.emplace_back(" ????????");
      return;
    }
    StartFrameWalk();
    while (w.back_trace.size() < kBackTraceLimit) {
      const uint32_t pc = w.pc;
      if (UnwindOneFrame(kUnwindBackTrace | kUnwindWithLine) == 0) {
        // A return address that no function holds: the caller is not known.
        if (!w.back_trace.empty()) w.back_trace_end = WalkEnd::kNoCaller;
        break;
      }
      std::string line = " " + w.frame_text;
      if (line.size() > kBackTraceLineBytes - 1) line.resize(kBackTraceLineBytes - 1);
      w.back_trace.push_back(std::move(line));
      if (!RegistersKnown()) {
        w.back_trace.emplace_back(" ????????");  // its callers: not known
        break;
      }
      if (w.outermost || w.read_failed) {
        if (!w.read_failed) w.back_trace_end = w.end;
        break;
      }
      ReadSavedRegisters(pc);
    }
  });
  return static_cast<uint32_t>(w.back_trace.size());
}

std::string GetBackTraceLine(uint32_t n) {
  return n < g_walk.back_trace.size() ? g_walk.back_trace[n] : std::string();
}

std::string BackTraceEndText() {
  switch (g_walk.back_trace_end) {
    case WalkEnd::kRepeats:
      return " " + std::string(MessageText(kMsgWalkRepeats));
    case WalkEnd::kNoCaller:
      return " " + std::string(MessageText(kMsgWalkNoCaller));
    case WalkEnd::kNone:
      break;
  }
  return {};
}

void BackTraceCommand() {
  if (Toolchain() == 16 || g_symbols.count == 0) return;
  OutChar('\n');
  const uint32_t count = BuildBackTrace();
  if (g_output.LastOutChar != '\n') OutChar('\n');  // behind an error message of the target's
  const uint32_t rows = static_cast<uint32_t>(g_screen.ConsoleLastRow) + 1;
  const uint32_t shown = count < rows ? count : rows;
  for (uint32_t i = shown; i-- > 0;) {
    if (CheckBreakKey()) return;
    OutString(g_walk.back_trace[i]);
    OutChar('\n');
  }
  // Why the walk ended before main, on the last line.
  const std::string end = BackTraceEndText();
  if (!end.empty() && shown) {
    OutString(end);
    OutChar('\n');
  }
}

namespace {

std::string StackLineText(uint32_t n) {
  StartFrameWalk();
  std::string out = " SP";
  out += n == 0 ? std::string("    ") : FormatToString("+%3x", {4 * n});
  const uint32_t address = g_walk.sp + 4 * n;
  if (g_walk.stack_options & kStackViewAddress) out += FormatToString("[%08lX]", {address});
  out += " : ";
  uint32_t word = 0xFFFFFFFF;
  const bool running = Target().IsRunning();
  // A word the target cannot give ends the line quietly: no message is left behind.
  if (!running && !ReadTargetWord(address, &word)) return out;
  out += FormatToString("%08lX", {word});
  if ((g_walk.stack_options & kStackViewSymbol) && !running) {
    if (std::optional<std::string> s = AddressLabelText(word, true)) out += " " + *s;
  }
  return out;
}

}  // namespace

std::string FormatStackLine(uint32_t n) {
  std::string out;
  RunAbortable([&] { out = StackLineText(n); });
  return out;
}

uint32_t FindReturnAddress() {
  const uint32_t saved = g_store.current.saved_word;
  StartFrameWalk();
  const uint32_t result = UnwindOneFrame(kUnwindReturn);
  g_store.current.saved_word = saved;
  return result;
}

void ShowCurrentFunction() {
  StartFrameWalk();
  UnwindOneFrame(kUnwindTrace);
}

uint32_t ReadFrameWord(uint32_t n) {
  uint32_t w = 0;
  if (!ReadTargetWord(g_walk.sp + 4 * n, &w)) return 0;
  return w;
}

}  // namespace zl
