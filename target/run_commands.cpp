#include "target/run_commands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/format_text.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/source_files.h"
#include "engine/wait.h"
#include "target/breakpoints.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/register_commands.h"
#include "target/register_table.h"
#include "target/registers.h"
#include "target/run_control.h"
#include "target/system_calls.h"

namespace zl {

RunCommandState g_run_commands;

namespace {

constexpr uint64_t kAsyncPollMs = 30;   // a plain G polls this long before the prompt returns
constexpr int16_t kHintRunStop = 0x1000;
constexpr uint32_t kOpcodeJal = 3;
constexpr uint32_t kPcAlign = ~3u;
constexpr int kRowSp = 29;
// What a step runs over instead of stepping into.
enum : int { kOverNone = 0, kOverJal = 1, kOverAnyCall = 2 };

RunCommandState& C() { return g_run_commands; }

bool StopRequested() {
  const int16_t s = g_parse.InterpreterState;
  return s == kInterpStopRequested || s == kInterpStopAtEnd;
}

// Removes a trailing option (",/W") from the text; true when it was there.
bool TakeTrailingOption(char* text, char letter) {
  size_t n = std::strlen(text);
  while (n && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  if (n < 3 || text[n - 3] != ',' || text[n - 2] != '/' || std::toupper(static_cast<unsigned char>(text[n - 1])) != letter)
    return false;
  text[n - 3] = '\0';
  return true;
}

// The count of T and P: a 16-bit expression, 1 without one; false after its error report.
bool StepCount(uint32_t* count) {
  if (RefusedWhileRunning()) return false;
  *count = 1;
  if (*SkipBlanks() == '\0') return true;
  *count = ArgExpression() & 0xFFFF;
  if (g_parse.CommandErrorFlag) {
    ClearCommandError();
    ReportCommandError(kMsgBadData);
    return false;
  }
  return true;
}

// Polls a target that runs on its own for a short while; a stop for good in that time is
// reported by the command loop.
void PollBeforePrompt() {
  const uint64_t start = GetTickCountMs();
  while (TargetRunning() && GetTickCountMs() - start < kAsyncPollMs)
    if (PollTarget(1)) AbortCommand();
}

int RunOnce() {
  RunControlState& r = g_run;
  if (r.RunKind) {
    GoAndWait(kGoRun);
    r.RunKind = 0;
    return 0;
  }
  GoAndWait(kGoRun);
  if (g_run.start_failed) return 0;
  if (g_memory.AccessErrorWord) {
    g_memory.AccessErrorWord = 0;
    ReportError(kMsgBusError, kReportMessage);
    return 0;
  }
  return CheckBreakpointHit();
}

// The stack pointer: after a stop read from the target (a line step reads only the PC at
// its stops); before a start the copy, which holds what the start writes back, except
// during a line step's later instructions, whose starts write nothing back.
uint32_t StackPointer(bool after_stop) {
  if (after_stop || g_run.StepPhase == 2) ReadRegister(kRowSp);
  return RegisterWord(kRowSp);
}

}  // namespace

void ResetRunCommandState() { g_run_commands = RunCommandState{}; }

int TraceStepKind() { return CodePane().SourceLevelMode() == 2 ? kLineStepInto : kStepInto; }

void RunUntilStop() {
  g_run.SavedRunKind = g_run.RunKind;
  g_keyboard.keyboard_stop_request = 0;
  while (RunOnce()) {
    if (CheckBreakKey() || g_keyboard.keyboard_stop_request || StopRequested()) break;
  }
}

void GoToAddress(uint32_t address) {
  if (!AddTemporaryBreak(address)) return;
  RunUntilStop();
  RemoveTemporaryBreak();
}

namespace {

// A call: JAL, JALR (a link register), and the branch-and-link forms (BAL among them).
bool IsCall(uint32_t word) {
  const uint32_t op = word >> 26;
  if (op == kOpcodeJal) return true;
  if (op == 0) return (word & 0x3F) == 9 && ((word >> 11) & 31) != 0;
  if (op == 1) return (((word >> 16) & 31) & 0x1C) == 0x10;  // bltzal, bgezal and their likely forms
  return false;
}

// Runs until the return point of a call, in the frame whose SP is `frame` (a recursive call
// meets the return point in deeper frames first, where the stack pointer is below it).
// 1 when stepping must stop (the break cannot be set).
int RunToReturnPoint(uint32_t return_point, uint32_t frame) {
  if (EnabledBreakpointAt(return_point)) {
    GoAndWait(kGoRun);
    return 0;
  }
  ClearCommandError();
  InsertTargetBreak(return_point);
  if (g_parse.CommandErrorFlag) {
    ReportError(kStatusNoStepBreak, kReportStatus);
    return 1;
  }
  do {
    GoAndWait(kGoRun);
  } while (!g_run.start_failed && !StopRequested() && !g_run.StopCauseTextFlag && GetTargetPc() == return_point &&
           StackPointer(true) < frame);
  SavedCommandError keep;
  if (!ReleaseTargetBreak(return_point)) ReportKeptBreak(return_point);
  return 0;
}

// A hardware break channel stopped the step or the run over a call: stepping stops there,
// as at a breakpoint (a data channel stops before the access, so the step made no progress).
bool ChannelStop() { return g_run.stop_cause == kCauseDataBreak || g_run.stop_cause == kCauseInstructionBreak; }

int StepOrRun(int over) {
  const uint32_t pc = GetTargetPc();
  // Only a step over calls reads the instruction: a plain step runs what the target holds.
  const uint32_t word = over == kOverNone ? 0 : ReadTargetWord(pc);
  const bool over_call = over == kOverAnyCall ? IsCall(word) : over && word >> 26 == kOpcodeJal;
  if (over_call) {
    if (RunToReturnPoint(pc + 8, StackPointer(false))) return 1;  // behind the delay slot
  } else {
    GoAndWait(kGoStep);
  }
  if (g_run.start_failed) return 1;
  if (StopRequested()) return 1;
  const int hit = CheckStepBreakpoint(GetTargetPc());
  return hit || ChannelStop() ? 1 : 0;
}

}  // namespace

int InstructionStep(int over) { return StepOrRun(over ? kOverJal : kOverNone); }

// Steps as a source-level debugger does: through the line-table row holding the PC, and on
// to the next row that starts a statement of another line (or a function). A row entered in
// its middle (a jump into a line's code, the return into a caller) makes its line the one
// stepped; a row of another line that is no statement is passed without changing the line,
// or, entered in another function (the return into a caller), leaves no line stepped, so
// that the next statement row stops the step. P steps over every call; T steps into a call
// whose function has lines and over one that has none.
int SourceStep(int over) {
  RunCommandState& c = C();
  RunControlState& r = g_run;
  int result = 0;
  uint16_t module = 0;
  uint32_t line = 0;
  if (c.main_run_mark > 0) {
    const int32_t mark = c.main_run_mark;
    c.main_run_mark = -1;
    r.start_failed = false;
    GoToAddress(c.main_address);
    if (r.start_failed) {
      c.main_run_mark = mark;  // the program did not run: the next line step tries again
      return 1;
    }
    if (Symbols().LineAtAddress(GetTargetPc(), &module, &line)) {
      if (!RefreshRegisters()) NoteUnknownRegisters(true);
      return 0;
    }
  }
  CodePlace stepped;
  Symbols().CodePlaceAt(GetTargetPc(), &stepped);
  if (!stepped.in_line) over = 0;
  const bool started_in_line = stepped.in_line;
  uint32_t stepped_function = stepped.function;
  uint32_t range_start = stepped.row_start, range_end = stepped.in_line ? stepped.row_end : 0;
  // P steps over inlined code as over a call: the copies the step starts in. After a P that
  // stopped at the start of a copy, the step is in its caller, on the line of its call.
  std::vector<uint32_t> copies = stepped.inlined;
  if (over && stepped.starting && c.copy_start_stop == GetTargetPc()) {
    copies.resize(copies.size() - stepped.starting);
    stepped.line = stepped.call_line;
  }
  c.copy_start_stop = 0;
  r.StepPhase = 1;
  for (;;) {
    const uint32_t from = GetTargetPc();
    const uint32_t frame = over ? 0 : StackPointer(false);
    int stop = StepOrRun(over ? kOverAnyCall : kOverNone);
    if (r.StepPhase == 16) break;
    uint32_t pc = GetTargetPc();
    CodePlace at;
    Symbols().CodePlaceAt(pc, &at);
    if (!over && !stop && !at.in_line && IsCall(ReadTargetWord(from))) {
      // T into a function without lines: on to the call's return.
      stop = RunToReturnPoint(from + 8, frame);
      if (!stop && !g_run.start_failed && !StopRequested()) stop = CheckStepBreakpoint(GetTargetPc()) || ChannelStop();
      if (r.StepPhase == 16 || g_run.start_failed) break;
      pc = GetTargetPc();
      Symbols().CodePlaceAt(pc, &at);
    }
    bool in_range = range_end != 0 && pc >= range_start && pc < range_end;
    // The copies the code is in, without those that start here.
    const size_t depth = at.inlined.size() - at.starting;
    const bool same_copies = depth == copies.size() && std::equal(copies.begin(), copies.end(), at.inlined.begin());
    if (over && !in_range && at.in_line) {
      if (depth > copies.size() && std::equal(copies.begin(), copies.end(), at.inlined.begin())) {
        in_range = true;  // inside a copy inlined into the code stepped
      } else if (at.starting && same_copies) {
        // A copy inlined into the code stepped starts here: a stop on its call's line,
        // unless that is the line stepped (then its code is stepped over).
        if (!stepped.in_line || at.call_line != stepped.line) {
          c.copy_start_stop = pc;
          break;
        }
        in_range = true;
      }
    }
    if (!in_range) {
      if (!at.in_line) {
        // Code without lines: a step that began in a line stops there (a return into
        // start-up code); one that began without lines goes on until it reaches a line.
        if (started_in_line) break;
      } else if (at.record_start && pc == at.function) {
        break;  // a function's entry
      } else if (at.record_start && (!stepped.in_line || at.module != stepped.module || at.line != stepped.line)) {
        if (at.line_start) break;
        // A row that is no statement: passed; the line stays, or in another function is none.
        if (at.function != stepped_function || (over && !same_copies)) {
          stepped.in_line = false;
          stepped_function = at.function;
          copies.assign(at.inlined.begin(), at.inlined.begin() + static_cast<ptrdiff_t>(depth));
        }
        range_start = at.row_start;
        range_end = at.row_end;
      } else {
        stepped = at;
        copies.assign(at.inlined.begin(), at.inlined.begin() + static_cast<ptrdiff_t>(depth));
        stepped_function = at.function;
        range_start = at.row_start;
        range_end = at.row_end;
      }
    }
    if (CheckBreakKey() || stop || g_keyboard.keyboard_stop_request) {
      result = 1;
      break;
    }
    r.StepPhase = 2;
  }
  if (!RefreshRegisters()) NoteUnknownRegisters(true);
  r.StepPhase = 0;
  return result;
}

void StepCommand(uint32_t count, int kind, int quiet) {
  if (count == 0) return;
  g_memory.AccessErrorWord = 0;
  if (kind >= kLineStepInto && !Symbols().HasSourceModules()) kind -= kLineStepInto;
  g_keyboard.keyboard_stop_request = 0;
  const int show = quiet ? kGoQuiet : 0;
  for (uint32_t i = 0; i < count; ++i) {
    C().ShowCodeHint = 0;
    int stop;
    if (kind >= kLineStepInto) {
      stop = SourceStep(kind & 1);
      if (g_run.start_failed) return;  // refused: no stop to show
      CodePlace at;
      if (PcKnown()) Symbols().CodePlaceAt(GetTargetPc(), &at);
      if (PcKnown() && at.line_start) {
        CodePane().ShowCodeAtStop();
        // The stop's source line as file:line, beside the code pane's rows.
        if (!quiet) {
          OutChar('\n');
          OutString(at.text);
        }
      } else {
        ShowStop(show);
        break;
      }
    } else {
      stop = InstructionStep(kind);
      if (g_run.start_failed) return;
      ShowStop(show + 1);
    }
    if (CheckBreakKey() || stop || g_run.StopCauseTextFlag || g_keyboard.keyboard_stop_request ||
        g_breaks.HitNumber)
      break;
  }
  ReportStop(quiet);
}

void GoCommand(int flags) {
  if (RefusedWhileRunning()) return;
  g_memory.AccessErrorWord = 0;
  bool quiet = (flags & kGoQuiet) != 0;
  if (!quiet) OutChar('\n');
  char* text = g_parse.ParseCursor;
  TakeTrailingOption(text, 'C');
  const bool wait = TakeTrailingOption(text, 'W');
  bool named_start = false;
  char* p = SkipBlanks();
  if (*p == '=') {
    g_parse.ParseCursor = p + 1;
    const uint32_t start = ArgAddress();
    if (g_parse.CommandErrorFlag) {
      ClearCommandError();
      ReportCommandError(kMsgBadAddress);
      return;
    }
    RegisterWord(kWordPc) = start;
    named_start = true;
    p = SkipBlanks();
    if (*p == ',') g_parse.ParseCursor = ++p;
  }
  enum { kNoBreak, kAddressBreak, kReturnBreak } break_kind = kNoBreak;
  uint32_t caller_sp = 0;
  p = SkipBlanks();
  if (*p != '\0' || flags == kGoReturnKey) {
    uint32_t address = 0;
    if (*p == '@' || flags == kGoReturnKey) {
      // The return address comes from the frame walker of a selected tool chain.
      if (!Symbols().ReturnAddress(&address, &caller_sp)) {
        if (flags == kGoReturnKey) ReportError(kStatusNoBreak, kReportStatus);
        else ReportCommandError(kMsgBadAddress);
        return;
      }
      if (*p == '@') g_parse.ParseCursor = p + 1;
      break_kind = kReturnBreak;
      quiet = true;
      flags |= kGoQuiet;
    } else {
      address = ArgAddress();
      if (g_parse.CommandErrorFlag) {
        ClearCommandError();
        ReportCommandError(kMsgBadAddress);
        return;
      }
      break_kind = kAddressBreak;
    }
    if (!AddTemporaryBreak(address)) return;  // the probe's error is shown
  }
  if (!quiet && *SkipBlanks() != '\0') {
    RemoveTemporaryBreak();
    ReportCommandError(kMsgBadFormat);
    return;
  }
  CloseSourceFiles();
  if (named_start) g_run.program_incomplete = false;  // the user's start runs whatever a load left
  const bool plain = break_kind == kNoBreak && !wait;
  if (plain) {
    MarkTraceOnStart();
    SetInterpreterState(kInterpRunStarting);
    if (g_syscall.SyscallEntry == 0) {
      g_run.RunKind = kRunKindAsync;
      RunUntilStop();
      if (g_run.start_failed) return;
      if (TargetRunning()) {
        PollBeforePrompt();
        return;
      }
      ReportStop(0);
      return;
    }
  }
  RunUntilStop();
  // A recursive function meets its return address in deeper calls first, below the
  // caller's stack pointer: the run goes on to the caller's own return.
  while (break_kind == kReturnBreak && !g_run.start_failed && HitWasTemporary() && !StopRequested() &&
         !g_run.StopCauseTextFlag && !g_keyboard.keyboard_stop_request && RegisterWord(kRowSp) < caller_sp)
    RunUntilStop();
  if (g_run.start_failed) {
    RemoveTemporaryBreak();
    return;
  }
  if (plain && GetTargetPc() != g_syscall.SyscallEntry) {
    // The stop goes the way of an asynchronous run's: the command loop reports it.
    ChangeRunState(kRunStopped);
    g_run.HitCheckedFlag = 1;
    AbortCommand();
  }
  RemoveTemporaryBreak();
  ShowStop(flags);
  ReportStop(flags & kGoQuiet);
}

void ShowStop(int flags) {
  C().ShowCodeHint = (flags & 1) ? 0 : kHintRunStop;
  // Where the target stopped is not known: the code pane stays, no function or
  // instruction is named.
  if (PcKnown()) CodePane().ShowCodeAtStop();
  if (flags & kGoQuiet) return;
  ListGeneralRegisters();
  if (!PcKnown()) {
    OutString("\n????????");
    return;
  }
  if (Symbols().ShowStopFunctionLine()) return;
  const std::string line = Symbols().CodeLineAt(GetTargetPc() & kPcAlign);
  if (!line.empty()) {
    OutChar('\n');
    OutString(line);
  }
}

void ReportStop(int clear) {
  BreakpointState& b = g_breaks;
  const bool hit = b.HitNumber >= 1 && b.HitNumber <= b.count;
  std::string report;
  if (hit && g_screen.CurrentPane == kCommandPane) {
    static const std::string kHit = Utf8ToCp932("ﾌﾞﾚｰｸ No.= ");
    report = kHit + std::to_string(b.HitNumber);
  }
  if (g_run.StopCauseTextFlag) report = g_probe.ProbeErrorText;
  if (!report.empty()) {
    PostMessageText(0, report);
    g_run.RunningNoticeState = 1;
  }
  if (hit && !clear) g_exec.break_command_pending = b.HitNumber;
  if (clear) b.HitNumber = 0;
}

void RunKeyAction(int kind) {
  SetParseText("");
  switch (kind) {
    case 0:
      GoCommand(kGoQuiet);
      break;
    case 1:
      GoCommand(kGoReturnKey);
      break;
    case 3:
      StepCommand(1, TraceStepKind(), 0);
      break;
    case 4:
      StepCommand(1, TraceStepKind() + 1, 0);
      break;
    default:
      break;
  }
}

void GoCommandWord() { GoCommand(0); }

void TraceCommand() {
  uint32_t count;
  if (StepCount(&count)) StepCommand(count, TraceStepKind(), 0);
}

void StepOverCommand() {
  uint32_t count;
  if (StepCount(&count)) StepCommand(count, TraceStepKind() + 1, 0);
}

}  // namespace zl
