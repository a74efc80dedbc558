#include "target/target_service.h"

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "engine/ports.h"
#include "engine/output.h"
#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"
#include "target/probe_commands.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/trace.h"
#include "target/register_commands.h"
#include "target/register_table.h"
#include "target/registers.h"
#include "target/breakpoints.h"
#include "target/run_commands.h"
#include "target/run_control.h"
#include "target/system_calls.h"
#include "target/target_init.h"

namespace zl {

namespace {

constexpr uint32_t kAllChannels = 0xFFFF;
constexpr uint32_t kDisableArgument = 2;      // the disable a load asks for (a run's does nothing)

// Runs one access through the memory layer; false when it failed (the access error word
// the command had is kept).
template <typename Access>
bool AccessSucceeded(Access access) {
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  access();
  const bool valid = g_memory.AccessErrorWord == 0;
  g_memory.AccessErrorWord = kept;
  return valid;
}

template <typename Value, typename Read>
bool ReadUnitIfValid(Read read, uint32_t address, Value* value) {
  return AccessSucceeded([&] { *value = read(address); });
}

}  // namespace

void TargetService::InitializeTarget(int reinit) { zl::InitializeTarget(reinit); }
void TargetService::PrintProbeVersion() { zl::PrintProbeVersion(); }
std::string_view TargetService::ProbeErrorText() { return g_probe.ProbeErrorText; }
void TargetService::FlushFlash() { FlushFlashBuffer(0); }
void TargetService::DropFlashCopies() { DropFlashAreas(); }

void TargetService::EndCommand() {
  InvalidateReadCache();
  ClearLostConnection();
}

void TargetService::CheckTargetStopped() { zl::CheckTargetStopped(); }
void TargetService::FinishStop() { zl::FinishStop(); }
bool TargetService::StopReportPending() { return g_run.RunState == kRunStopped; }
void TargetService::PollRunningTarget() { zl::PollRunningTarget(); }
bool TargetService::IsRunning() { return TargetRunning(); }
uint32_t TargetService::RunState() { return g_run.RunState; }
bool TargetService::TakeHistoryRefresh() { return zl::TakeHistoryRefresh(); }
void TargetService::RunControl(int kind) { RunKeyAction(kind); }
void TargetService::SetEscapeWatch(int value) { g_run.EscPending = static_cast<int16_t>(value); }
void TargetService::ClearHangNotice() { g_run.HangNoticeFlag = 0; }

// The hit entry's command runs once: the hit number is cleared as it is handed over.
const char* TargetService::BreakCommandName(uint16_t n) {
  const char* text = BreakpointCommandText(n);
  g_breaks.HitNumber = 0;
  return text;
}
void TargetService::BreakWindowAction(uint16_t word) { zl::BreakWindowAction(word); }
void TargetService::ClearDumpContinuation() { zl::ClearDumpContinuation(); }
bool TargetService::ContinueDump() { return zl::ContinueDump(); }

// A byte of a target string: false where it cannot be read, which ends the string.
bool TargetService::ReadByte(uint32_t address, uint8_t* value) {
  return ReadUnitIfValid(ReadTargetByte, address, value);
}

// "*address" of an expression: a word that cannot be read ends the command with message
// 108; in a line of the configuration file it makes the line bad.
bool TargetService::ReadWord(uint32_t address, uint32_t* value) {
  const bool valid = ReadUnitIfValid(ReadTargetWord, address, value);
  if (!valid && !g_config.reading) {
    OutChar('\n');  // the message's text starts no line of its own
    AbortWithMessage(kMsgBusError);
  }
  return valid;
}

// A word of the store's function-entry breaks; false when it could not be written.
bool TargetService::WriteWord(uint32_t address, uint32_t value) {
  return AccessSucceeded([&] { WriteTargetWord(address, value); });
}

bool TargetService::BigEndian() { return g_memory.TargetByteOrder == 0; }

// A program's bytes, in pieces a block transfer takes; the first refused piece ends it.
bool TargetService::WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n) {
  constexpr uint32_t kPiece = 0x8000;
  for (uint32_t done = 0; done < n; done += kPiece) {
    const uint32_t size = n - done < kPiece ? n - done : kPiece;
    if (WriteTargetBlock(bytes + done, address + done, static_cast<uint16_t>(size)) != 0) return false;
  }
  return true;
}

uint32_t TargetService::RegisterWord(unsigned index) {
  return index < kRegisterWords ? zl::RegisterWord(static_cast<uint16_t>(index)) : 0;
}

// The high word of the 64-bit view is the sign extension, as a 32-bit program's PC reads.
void TargetService::SetPc(uint32_t pc) { SetRegisterValue(kRowPc, pc, (pc & 0x80000000u) ? ~0u : 0u); }

bool TargetService::RegisterValue(std::string_view name, uint32_t* value) { return RegisterValueByName(name, value); }

bool TargetService::SetRegisterForNextRun(unsigned index, uint32_t value) {
  if (index >= kRegisterWords) return false;
  zl::RegisterWord(static_cast<uint16_t>(index)) = value;
  if (index < 32) zl::RegisterWord(static_cast<uint16_t>(kWordHigh + index)) = (value & 0x80000000u) ? ~0u : 0u;
  return true;
}

// A running target is held while the register is assigned.
bool TargetService::AssignRegister(const char* line) {
  ScopedTargetHold hold;
  return AssignRegisterLine(line);
}

void TargetService::ProbeTextCommand(const char* text) { SendProbeTextCommand(text); }

// Before a load empties the store: the breakpoints are kept as text (BL sets them again).
void TargetService::SaveBreakpoints() { zl::SaveBreakpoints(true); }

// After every normal load, good or not: no breakpoint, no system-call entry and no
// hardware break channel of the old program stays.
void TargetService::ClearAfterLoad() {
  SavedCommandError keep;  // the load's own failure (a refused write) does not end these
  SetParseText("BC*");
  g_parse.ParseCursor = g_parse.ExecuteBuffer + 2;  // behind the command word
  BreakpointListCommand();
  SetParseText(" OFF");
  SyscallCommand();
  g_errors.PendingErrorWord = 0;
  const uint32_t active = g_core.CoreActive;
  g_core.CoreActive = 0;  // as the window side calls it
  HardwareBreakSettings(nullptr, kAllChannels, kActionDisable, kDisableArgument);
  g_core.CoreActive = active;
}

// The end of a good download: the flash buffer is programmed and the system-call entry
// follows the program's velda_syscall (a program without it keeps the entry it had).
void TargetService::DownloadDone() {
  FlushFlashBuffer(2);
  uint32_t address = 0;
  bool defined = false;
  {
    SavedCommandError keep;  // a flash device that failed keeps its error standing
    defined = Symbols().SymbolValue("velda_syscall", 0, &address);
  }
  if (!defined || address == g_syscall.SyscallEntry) return;
  MoveSyscallEntry(address);
  ReportError(kStatusSyscallRegistered, kReportStatusText);
}

void TargetService::ProgramWritten(bool complete) { zl::ProgramWritten(complete); }

void TargetService::SetMainRun(uint32_t symbol, uint32_t address) {
  g_run_commands.main_run_mark = static_cast<int32_t>(symbol);
  g_run_commands.main_address = address;
}

}  // namespace zl
