/*
 * Holds the one probe connection in g_probe and turns library result codes into the program's
 * error state. OpenProbe chooses the interface, opens the handle and keeps the version reply;
 * InitProbe then reads the registers and break capability through that handle. Later operations
 * pass the same handle to the library and give its code to CheckProbeResult, which on failure
 * stores the text, sets the error flags and reports it. A zero handle means no connection, and
 * closing puts it back to zero.
 */
#include "target/probe_link.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/args.h"
#include "engine/errors.h"
#include "engine/host_files.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "probe/prb_api.h"
#include "target/probe_calls.h"
#include "target/probe_settings.h"
#include "target/registers.h"
#include "target/trace_cache.h"

namespace zl {

ProbeState g_probe;

namespace {

constexpr size_t kOpenErrorTextSize = 100;
constexpr const char* kOpenFailureTail = "\nExit ZELMARO";

bool LostConnectionCode(int32_t code) { return code == kPrbErrLost || code == kPrbErrTimeout; }

// The common part of the two result routines for a nonzero code.
void ReportNonzeroResult(int32_t code) {
  g_errors.ProbeErrorFlag = true;
  // Zeroed first so that a short text leaves no tail of the previous one.
  std::memset(g_probe.ProbeErrorText, 0, sizeof g_probe.ProbeErrorText);
  CallPrbGetErrorString(g_probe.ProbeHandle, code, g_probe.ProbeErrorText, sizeof g_probe.ProbeErrorText);
  g_probe.ProbeErrorText[sizeof g_probe.ProbeErrorText - 1] = '\0';
  if (LostConnectionCode(code)) g_probe.LostConnectionMark = 1;
}

PrbAccessSpec BreakSpec(uint32_t address) { return PrbMakeSpec(0, address); }

}  // namespace

void ResetProbeLinkState() {
  CloseProbeSession();  // a reset closes the connection that is open
  // This overwrites the handle as well, so the close has to come first or the open connection
  // could no longer be closed.
  g_probe = ProbeState{};
}

// Case is ignored and the last -PRB wins: "-a -prb2" skips the first option, matches the second
// and gives 2. Without digits the number is 0.
uint32_t ProbeInterfaceFromOptions(std::string_view options) {
  uint32_t number = 0;
  size_t i = 0;
  for (;;) {
    while (i < options.size() && options[i] == ' ') ++i;
    if (i >= options.size() || options[i] != '-') break;  // a word that is not an option ends the scan
    constexpr std::string_view kOption = "-PRB";
    bool prb = options.size() - i >= kOption.size();
    for (size_t k = 0; prb && k < kOption.size(); ++k)
      prb = std::toupper(static_cast<unsigned char>(options[i + k])) == kOption[k];
    ++i;
    if (prb) {
      i += kOption.size() - 1;
      uint32_t value = 0;
      // Once above the maximum the value stops growing, so a long run of digits cannot overflow:
      // 12 goes 1, 12, stays there and gives 0.
      for (; i < options.size() && options[i] >= '0' && options[i] <= '9'; ++i)
        value = value > kPrbInterfaceMax ? value : value * 10 + static_cast<uint32_t>(options[i] - '0');
      number = value > kPrbInterfaceMax ? 0 : value;
    }
    while (i < options.size() && options[i] != '-') ++i;  // the rest of the option
  }
  return number;
}

int OpenProbe(std::string_view startup_options) {
  uint8_t block[kPrbOpenBlockSize] = {};
  PrbPutU32(block, kPrbOpenVersionOff, 1);
  g_probe.interface_no = ProbeInterfaceFromOptions(startup_options);
  // The interface has to be chosen before PrbOpen uses it.
  PrbSetIFNo(g_probe.interface_no);
  g_probe.ProbeHandle = PrbOpen(block);
  if (g_probe.ProbeHandle == 0) {
    char text[kOpenErrorTextSize] = {};
    // There is no handle to ask by after a failed open, so the code comes from the open block.
    CallPrbGetErrorString(0, PrbGetU16(block, kPrbOpenErrorOff), text, sizeof text);
    text[sizeof text - 1] = '\0';
    std::memcpy(g_probe.ProbeErrorText, text, sizeof text);
    Window().ShowMessageBox(kErrorCaption, std::string(text) + kOpenFailureTail, BoxKind::kError);
    return 1;
  }
  uint8_t* buffer = g_probe.ProbeCommandBuffer;
  std::memset(buffer, 0, sizeof g_probe.ProbeCommandBuffer);
  buffer[0] = '\r';
  CallPrbCommand(g_probe.ProbeHandle, buffer, 1);
  // Counts the leading printable bytes, leaving room for the NUL: a reply of "V1.2" and a carriage
  // return gives n = 4.
  size_t n = 0;
  while (n < sizeof g_probe.ProbeVersionText - 1 && n < sizeof g_probe.ProbeCommandBuffer && buffer[n] >= 0x20 &&
         buffer[n] < 0x80)
    ++n;
  std::memcpy(g_probe.ProbeVersionText, buffer, n);
  g_probe.ProbeVersionText[n] = '\0';
  return 0;
}

int InitProbe(int reinit) {
  if (reinit) CheckProbeResult(CallPrbInit(g_probe.ProbeHandle));
  ReadAllRegisters();
  QueryBreakCapability();
  if (!reinit) AllocTraceCache();
  return 0;
}

int32_t ResetTarget() { return CheckProbeResult(CallPrbReset(g_probe.ProbeHandle)); }

void CloseProbe() {
  CallPrbClose(g_probe.ProbeHandle);
  g_probe.ProbeHandle = 0;
}

void CloseProbeSession() {
  // The test makes a second close, or one after a failed open, do nothing.
  if (g_probe.ProbeHandle) CloseProbe();
}

int32_t CheckProbeResult(int32_t code) {
  if (code == kPrbOk) {
    ClearLostConnection();
    return code;
  }
  ReportNonzeroResult(code);
  // A warning leaves the command error at 0 yet is returned as nonzero, so callers that compare
  // with kPrbOk still take it as a failure.
  SetCommandError(static_cast<int16_t>(code == kPrbWarning ? 0 : code));
  ReportError(kErrorWordProbeText, kReportWord);
  return code;
}

int32_t ReportProbeError(int32_t code) {
  if (code == kPrbOk) {
    ClearLostConnection();
    return code;
  }
  ReportNonzeroResult(code);
  ReportError(kErrorWordProbeText, kReportWord);
  return code;
}

void PrintProbeVersion() { PrintMessage("%s\n", {FormatValue(g_probe.ProbeVersionText)}); }

int32_t ProbeSetBreakpoint(uint32_t address) {
  const PrbAccessSpec spec = BreakSpec(address);
  const int32_t code = CheckProbeResult(CallPrbSetBreakpoint(g_probe.ProbeHandle, spec.data()));
  // Written again because CheckProbeResult turns a warning into 0; on success this also clears an
  // earlier error.
  SetCommandError(static_cast<int16_t>(code));
  return code;
}

int32_t ProbeRemoveBreakpoint(uint32_t address) {
  const PrbAccessSpec spec = BreakSpec(address);
  const int32_t code = CheckProbeResult(CallPrbRemoveBreakPoint(g_probe.ProbeHandle, spec.data()));
  SetCommandError(static_cast<int16_t>(code));
  return code;
}

int32_t SetEntryBreakpoint(uint32_t address) { return ProbeSetBreakpoint(address); }
int32_t RemoveEntryBreakpoint(uint32_t address) { return ProbeRemoveBreakpoint(address); }

int ProbeBreak(bool target_started) {
  if (!target_started) return 0;
  CheckProbeResult(CallPrbBreak(g_probe.ProbeHandle));
  return 1;
}

// The result is dropped, so a failure here shows no text and sets no flag.
void ProbeBreakAlways() { CallPrbBreak(g_probe.ProbeHandle); }

uint32_t ProbeGetBreakStatus() {
  uint32_t status = 0;
  CheckProbeResult(CallPrbGetBreakStatus(g_probe.ProbeHandle, &status));
  return status;
}

int32_t ProbeTraceSwitch(uint32_t on) { return CheckProbeResult(CallPrbTrace(g_probe.ProbeHandle, on)); }

}  // namespace zl
