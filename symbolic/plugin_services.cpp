/*
 * Builds the table of functions that a debugging plug-in calls, and carries out the actions they
 * ask for. Services that only need an answer take it at once from target memory, the register
 * table or the symbol store. Those that move a window, run the target or change breakpoints post a
 * request, whose code, number and text reach CarryOutPluginRequest later. A service first tests
 * whether it may run now, directly or through the status that posting returns, and answers with a
 * QEX status code.
 */
#include "symbolic/plugin_services.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "symbolic/code_pane.h"
#include "target/breakpoints.h"
#include "target/memory_layer.h"
#include "target/memory_router.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/register_table.h"
#include "target/registers.h"
#include "target/run_commands.h"
#include "target/run_control.h"

namespace zl {

namespace {

constexpr uint32_t kCp0Registers = 32;

// A target access made from the window side: inside a try-block, skipped while a message
// waits to be shown; any error it reports (an abort, a command error, a message left for the
// window side) fails it.
template <class F>
bool TargetAccess(F&& access) {
  if (g_output.pending_message) return false;
  SavedCommandError saved;
  bool done = false;
  const bool completed = RunAbortable([&] { done = access(); });
  return completed && done && g_parse.CommandErrorFlag == 0 && g_output.pending_message == 0;
}

// Copies text into a caller's buffer of size bytes, cut to fit and always terminated.
void CopyOut(std::string_view text, char* out, uint32_t size) {
  // A size of 0 must stop here, since size - 1 below would wrap round to 0xFFFFFFFF and the copy
  // would run past the buffer. With a size of 8, at most 7 bytes are copied and the terminator
  // takes the eighth.
  if (!out || size == 0) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The register-table row of service register numbers 0 to 34 (LO before HI), else -1.
int GeneralRow(uint32_t reg) {
  // Numbers 0 to 31 and the PC's number serve as rows unchanged, so QEX_REG_PC has to equal
  // kRowPc, which WriteRegisterService compares the row with.
  if (reg < 32 || reg == QEX_REG_PC) return static_cast<int>(reg);
  if (reg == QEX_REG_LO) return kRowLo;
  if (reg == QEX_REG_HI) return kRowHi;
  return -1;
}

// Passing this test guarantees that reg - QEX_REG_CP0 lies in 0 to 31.
bool IsCp0Number(uint32_t reg) {
  return reg >= QEX_REG_CP0 && reg < QEX_REG_CP0 + kCp0Registers;
}

// The register-table row that holds CP0 register r (select 0), or -1.
int Cp0Row(uint32_t r) {
  // A CP0 register without a row is no error: on -1 the register services go to the probe
  // directly.
  for (int row = kFirstCp0Row; row < kRegisterRows; ++row)
    if (RegisterRow(row).value == kWordCp0 + r) return row;
  return -1;
}

// The upper half that sign-extends a 32-bit value to a 64-bit register: 0x80001000 gives
// 0xFFFFFFFF, 0x7FFFFFFF gives 0.
uint32_t SignHigh(uint32_t low) {
  return (low & 0x80000000u) ? 0xFFFFFFFFu : 0;
}

// ---- the services ----

uint32_t Zero() {
  return QEX_STATUS_OK;
}
uint32_t Unsupported() {
  return QEX_STATUS_NOT_SUPPORTED;
}

uint32_t QueryFlag(uint32_t, uint32_t, uint32_t* flag) {
  if (flag) *flag = 1;
  return QEX_STATUS_OK;
}

uint32_t QueryZero(uint16_t* flag) {
  if (flag) *flag = 0;
  return QEX_STATUS_OK;
}

// The target runs as the services see it: inside the stop notice it has stopped.
bool TargetRunsForPlugin() {
  return !InStopNotice() && TargetRunning();
}

// The count is cleared first, so a refused or failed read reports 0 bytes. It is all or nothing:
// only a wholly successful read sets the count, to the full number asked for.
uint32_t ReadMemory(uint32_t address, uint16_t count, uint16_t* count_out, uint8_t* buffer) {
  if (count_out) *count_out = 0;
  if (PluginReadsRefused()) return QEX_STATUS_BUSY;
  // Inside a notice a running target is not held: that would run run control again.
  if (g_plugin.notice_given != 0 && TargetRunsForPlugin()) return QEX_STATUS_BUSY;
  if (!buffer || !count_out) return QEX_STATUS_READ_FAILED;
  // In the stop notice the block comes straight from the memory router, elsewhere through
  // ReadTargetBlock. Both return 0 on success.
  const bool stopped = InStopNotice();
  if (!TargetAccess([&] {
        return (stopped ? MemoryRouterReadBlock(buffer, address, count) : ReadTargetBlock(buffer, address, count)) == 0;
      }))
    return QEX_STATUS_READ_FAILED;
  *count_out = count;
  return QEX_STATUS_OK;
}

// Tests for refused requests, not refused reads, because a successful write ends by posting a
// refresh. The final status is that of the posting, and by then the bytes are written and the
// count is set.
uint32_t WriteMemory(uint32_t address, uint16_t count, const uint8_t* buffer, uint16_t* count_out) {
  if (count_out) *count_out = 0;
  if (PluginRequestsRefused()) return QEX_STATUS_BUSY;
  if (!buffer || !count_out) return QEX_STATUS_WRITE_FAILED;
  if (!TargetAccess([&] { return WriteTargetBlock(buffer, address, count) == 0; }))
    return QEX_STATUS_WRITE_FAILED;
  *count_out = count;
  return PostPluginRequest(kPluginRefreshData);
}

uint32_t ReadRegisterService(uint32_t reg, uint32_t* value) {
  // A running target's registers are known only at its stop.
  if (PluginReadsRefused() || TargetRunsForPlugin()) return QEX_STATUS_BUSY;
  if (!value) return QEX_STATUS_REG_READ_FAILED;
  // These registers come from the table's copy with no target access, so TargetAccess is needed
  // for CP0 registers only.
  if (const int row = GeneralRow(reg); row >= 0) {
    *value = RegisterWord(RegisterRow(row).value);
    return QEX_STATUS_OK;
  }
  if (!IsCp0Number(reg)) return QEX_STATUS_NO_REGISTER;
  const uint32_t r = reg - QEX_REG_CP0;
  // Both ways of reading fill 64 bits and the caller gets the low half: 0xFFFFFFFF80000000 is
  // returned as 0x80000000.
  uint64_t read = 0;
  const bool ok = TargetAccess([&] {
    if (const int row = Cp0Row(r); row >= 0) {
      // The row is brought up to date first, since RegisterWord only looks at the copy.
      if (ReadRegister(row) != 0) return false;
      read = RegisterWord(RegisterRow(row).value);
      return true;
    }
    return CheckProbeResult(CallPrbGetReg64(g_probe.ProbeHandle, PrbRegCp0(r), &read)) == 0;
  });
  if (!ok) return QEX_STATUS_REG_READ_FAILED;
  *value = static_cast<uint32_t>(read);
  return QEX_STATUS_OK;
}

uint32_t WriteRegisterService(uint32_t reg, uint32_t value) {
  if (const int row = GeneralRow(reg); row >= 0) {
    // The copy is what the target takes at its next start; a running target's copy is
    // read again at its stop, which would lose the value.
    if (PluginRequestsRefused() || TargetRunning()) return QEX_STATUS_BUSY;
    if (row == 0) return QEX_STATUS_REG_WRITE_FAILED;  // R0 is always zero
    SetRegisterValue(row, value, SignHigh(value));
    // A new PC moves the place the code window shows, so it asks for a redraw of the code, which
    // refreshes the data as well. Other registers need the data refresh alone.
    return PostPluginRequest(row == kRowPc ? kPluginRedrawCode : kPluginRefreshData);
  }
  if (!IsCp0Number(reg)) return QEX_STATUS_NO_REGISTER;
  // CP0 registers are written at once and post no request, so the narrower busy test is enough. As
  // above, TargetRunning is asked directly: being in the stop notice does not lift this refusal as
  // it does for reads.
  if (PluginServicesBusy() || TargetRunning()) return QEX_STATUS_BUSY;
  const uint32_t r = reg - QEX_REG_CP0;
  const bool ok = TargetAccess([&] {
    if (const int row = Cp0Row(r); row >= 0) {
      // The table must hold the new value before the commit, because CommitRegister is given only
      // the row.
      SetRegisterValue(row, value, SignHigh(value));
      return CommitRegister(row) == 0;
    }
    return CheckProbeResult(
               CallPrbSetReg64(g_probe.ProbeHandle, PrbRegCp0(r), value, SignHigh(value))) == 0;
  });
  return ok ? QEX_STATUS_OK : QEX_STATUS_REG_WRITE_FAILED;
}

uint32_t SymbolValueService(const char* name, uint32_t* value) {
  if (PluginReadsRefused()) return QEX_STATUS_BUSY;
  if (!name || !value) return QEX_STATUS_NO_SYMBOL;
  // The search may move the store's current state, which a command in progress may rely on; the
  // guard puts it back on return.
  StoreCurrentGuard keep;
  return FindSymbolValue(name, value) ? QEX_STATUS_OK : QEX_STATUS_NO_SYMBOL;
}

// The global symbol at or below the address (null when none).
const SymbolRecord* SymbolAtOrBelow(uint32_t address) {
  // The index comes back plus one, so that 0 can mean none.
  const uint32_t found = FindLabelSymbolIndex(address);
  return found ? &SortedSymbolAt(found - 1) : nullptr;
}

uint32_t SymbolAtService(uint32_t address, char* name, uint32_t name_size, uint32_t* offset) {
  if (PluginReadsRefused()) return QEX_STATUS_BUSY;
  StoreCurrentGuard keep;
  const SymbolRecord* r = SymbolAtOrBelow(address);
  if (!r) return QEX_STATUS_NO_SYMBOL;
  CopyOut(SymbolName(*r), name, name_size);
  // The distance into the symbol: for a symbol at 0x80001000, address 0x80001024 gives 0x24.
  if (offset) *offset = address - r->value;
  return QEX_STATUS_OK;
}

// Answers for writes and posted requests. Reads and look-ups go by PluginReadsRefused, so a 1 here
// does not settle whether they would be refused.
uint32_t IsBusy(uint16_t* busy) {
  if (busy) *busy = PluginRequestsRefused() ? 1 : 0;
  return QEX_STATUS_OK;
}

uint32_t ShowSourceAt(uint32_t address) {
  if (PluginRequestsRefused()) return QEX_STATUS_BUSY;
  std::optional<SourcePosition> at;
  {
    // The inner block ends the guard before the request is posted, so the store's state is already
    // back by then.
    StoreCurrentGuard keep;
    at = AddressToSourceLine(address);
  }
  if (!at) return QEX_STATUS_NO_LINE;
  return PostPluginRequest(kPluginShowSourceLine, static_cast<int32_t>(at->line), at->file);
}

uint32_t ShowCodeAt(uint32_t address) {
  // The address travels as a signed number and is cast back in CarryOutPluginRequest without loss:
  // 0x80001000 becomes -2147479552 and then 0x80001000 again.
  return PostPluginRequest(kPluginShowCode, static_cast<int32_t>(address));
}
uint32_t ShowMemoryAt(uint32_t address) {
  return PostPluginRequest(kPluginShowMemory, static_cast<int32_t>(address));
}

uint32_t LineAtService(uint32_t address, char* file, uint32_t file_size, char* function,
                       uint32_t function_size, uint16_t* line) {
  if (PluginReadsRefused()) return QEX_STATUS_BUSY;
  StoreCurrentGuard keep;
  const std::optional<SourcePosition> at = AddressToLine(address);
  if (!at) return QEX_STATUS_NO_SYMBOL;
  CopyOut(at->file, file, file_size);
  if (line) *line = static_cast<uint16_t>(at->line);
  std::string_view name;
  if (const SymbolRecord* r = SymbolAtOrBelow(address)) name = SymbolName(*r);
  // Drops one leading underscore, so _main is reported as main and __start as _start.
  // SymbolAtService gives the name unchanged. With no symbol the name stays empty and the buffer
  // gets just a terminator.
  if (!name.empty() && name.front() == '_') name.remove_prefix(1);
  CopyOut(name, function, function_size);
  return QEX_STATUS_OK;
}

uint32_t Go() {
  return PostPluginRequest(kPluginGo);
}
uint32_t Trace() {
  return PostPluginRequest(kPluginTrace);
}

// Runs also while an engine command polls: the notice is given at its next wait.
uint32_t StatusReport() {
  if (PluginServicesBusy() || !EngineSeeded() || g_core.CoreStatus == kCoreParked)
    return QEX_STATUS_BUSY;
  // Put in place and run here rather than through PostPluginRequest; RequestDropped is asked
  // afterwards because the run itself gives no result here.
  g_plugin.request = PluginRequest{kPluginStatusReport, 0, 0, {}};
  RunPluginRequest();
  return RequestDropped() ? QEX_STATUS_BUSY : QEX_STATUS_OK;
}

uint32_t SetBreakpointService(uint32_t address) {
  return PostPluginRequest(kPluginSetBreak, static_cast<int32_t>(address));
}
uint32_t DeleteBreakpointService(uint32_t address) {
  return PostPluginRequest(kPluginDeleteBreak, static_cast<int32_t>(address));
}

QexServiceTable MakeTable() {
  QexServiceTable t{};
  t.Reserved0 = Zero;
  t.Reserved1 = Zero;
  t.QueryFlag = QueryFlag;
  t.ReadMemory = ReadMemory;
  t.WriteMemory = WriteMemory;
  t.ReadRegister = ReadRegisterService;
  t.WriteRegister = WriteRegisterService;
  t.SymbolValue = SymbolValueService;
  t.SymbolAt = SymbolAtService;
  t.IsBusy = IsBusy;
  t.ShowSourceAt = ShowSourceAt;
  t.ShowCodeAt = ShowCodeAt;
  t.ShowMemoryAt = ShowMemoryAt;
  t.LineAt = LineAtService;
  t.Go = Go;
  t.Trace = Trace;
  t.StatusReport = StatusReport;
  t.Unsupported17 = Unsupported;
  t.QueryZero = QueryZero;
  t.SetBreakpoint = SetBreakpointService;
  t.DeleteBreakpoint = DeleteBreakpointService;
  t.Reserved21 = Zero;
  // Fills the unnamed slots too, so a plug-in calling one gets a status back instead of jumping
  // through a null pointer.
  for (QexUnsupportedService& s : t.Unsupported) s = Unsupported;
  return t;
}

const QexServiceTable kServiceTable = MakeTable();

}  // namespace

// The pointer stays good for the whole run of the program. Static initialisers in other files
// should not use it, as the table may not be filled yet.
const QexServiceTable* PluginServiceTable() {
  return &kServiceTable;
}

// What arg means depends on the code: a line number for kPluginShowSourceLine, with the file in
// text, and an address for the other show and breakpoint requests. The rest ignore it.
void CarryOutPluginRequest(int32_t code, int32_t arg, const std::string& text) {
  const auto address = static_cast<uint32_t>(arg);
  switch (code) {
    case kPluginShowSourceLine:
      PostGuiRequest(kReqShowWindowKind, kCodeWindow);
      ShowSourceLineCentred(text, static_cast<uint32_t>(arg));
      AnnounceCodePane();
      break;
    case kPluginShowCode:
      PostGuiRequest(kReqShowWindowKind, kCodeWindow);
      ShowAddressInDisassembly(address);
      AnnounceCodePane();
      break;
    case kPluginShowMemory:
      PostGuiRequest(kReqShowWindowKind, kMemoryWindow, address);
      break;
    case kPluginGo:
      RunKeyAction(0);
      break;
    case kPluginTrace:
      // The pane leaves the source view before the step is made; in other views it stays as it is.
      if (CodePane().CodeViewMode() == kCodeViewSource)
        CodePane().CodeAction(CodeKey::kSwitchView, 0);
      StepCommand(1, kStepInto, 0);
      break;
    case kPluginStatusReport:
      // The state is looked up when the request is carried out, so the notice tells how the target
      // stands then, not when the plug-in asked.
      NotifyPlugin(TargetRunning() ? kPluginTargetStarted : kPluginTargetStopped);
      break;
    case kPluginSetBreak:
      AddBreakpoint(address, 1, nullptr);
      PostGuiRequest(kReqRefreshBreak);
      break;
    case kPluginDeleteBreak:
      DeleteBreakpointAt(address);
      PostGuiRequest(kReqRefreshBreak);
      break;
    case kPluginRefreshData:
      PostGuiRequest(kReqRefreshData);
      break;
    case kPluginRedrawCode:
      CodePane().ShowCodeAtPc();
      AnnounceCodePane();
      PostGuiRequest(kReqRefreshData);
      break;
    default:
      break;
  }
}

}  // namespace zl
