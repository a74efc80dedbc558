/*
 * Gives a host one flat set of functions over state that the engine, the target and the code pane
 * own, and keeps no data of its own. A host seeds the engine with StartEngine, then alternates
 * Resume with reading the status word, the request block and the screen, and hands its answers
 * back through the same shared state. Several results are references or views into that state, so
 * a later resume can change what they show. Where a function shares its name with one in zl, the
 * zl:: prefix is needed, because the bare name would find the host function first.
 */
#include "wiring/host.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "debuginfo/frame_views.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "engine/args.h"
#include "engine/codec.h"
#include "engine/core_main.h"
#include "engine/coroutine.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/help_text.h"
#include "engine/interpreter.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/startup_options.h"
#include "engine/state_file.h"
#include "engine/strings.h"
#include "engine/wait.h"
#include "symbolic/history_view.h"
#include "symbolic/inspect_view.h"
#include "symbolic/variable_views.h"
#include "target/breakpoints.h"
#include "target/flash_area.h"
#include "target/flash_program.h"
#include "target/gui_operation.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"
#include "target/probe_settings.h"
#include "target/registers.h"
#include "target/trace.h"
#include "wiring/subsystems.h"

namespace zl::host {

// ---- text ----

std::string FileTextToUtf8(std::string_view bytes) {
  // The UTF-8 test comes first, and plain ASCII passes it unchanged. The CP932 bytes 82 A0 fail
  // it, since 82 cannot begin a UTF-8 character, and are converted. CP932 bytes that happen to
  // form valid UTF-8 are kept as they are.
  return IsValidUtf8(bytes) ? std::string(bytes) : zl::Cp932ToUtf8(bytes);
}
std::string FileTextToCp932(std::string_view bytes) { return DecodeTextFile(bytes); }
std::string Cp932ToUtf8(std::string_view cp932) { return zl::Cp932ToUtf8(cp932); }

std::string_view StringBytes(int id) { return StringText(id); }

// ---- the coroutine ----

void StartEngine(const std::string& startup_text) {
  // Stored before the seeding, so the text is in place whenever the engine first runs.
  SetStartupText(startup_text);  // read by the engine's start-up
  SeedEngine(CoreMain);
}
std::string_view StartupText() { return g_settings.StartupText; }

bool EngineStarted() { return EngineSeeded(); }
void Resume() { ResumeCore(); }
uint16_t CoreStatus() { return g_core.CoreStatus; }
bool Waiting() { return (g_core.CoreStatus & kCoreStatusWaitBit) != 0; }
// Compares the whole word where Waiting tests one bit: with any further bit set this is false
// while Waiting can still be true. Polling compares the same way.
bool WaitingForKey() { return g_core.CoreStatus == kCoreWaiting; }
bool Busy() { return (g_core.CoreStatus & kCoreStatusBusyBit) != 0; }
bool Parked() { return (g_core.CoreStatus & kCoreStatusParkedBit) != 0; }
bool Polling() { return g_core.CoreStatus == kCorePolling; }
bool EngineActive() { return g_core.CoreActive != 0; }
bool WaitsForTime() { return g_wait.time_wait; }
bool WaitsForReport() { return g_wait.report_wait; }
void ReleaseEngine() {
  zl::DiscardEngine();
  zl::ReleaseEngine();
}
bool ResumeBlocked() { return g_core.resume_blocked != 0; }

// ---- requests ----

const GuiRequestBlock& Request() { return g_gui_request; }
// The answer goes into the find part of the shared request block, so it must be given while that
// request still stands.
void AnswerFind(uint32_t found, bool upwards, uint32_t line, uint32_t start, uint32_t end) {
  zl::AnswerFind(g_gui_request.find, found, upwards, line, start, end);
}
bool ViewLineText(int32_t index, std::string* text) { return FindLineText(index, text); }
bool ServeRequest() { return ServeEngineRequest(); }

// A string_view must not be built from a null pointer, so a request without text reads as empty.
// The view copies nothing and is good only as long as the request's text.
std::string_view RequestText() { return g_gui_request.text ? g_gui_request.text : ""; }

std::string_view ListItem() { return g_gui_request.item_text ? g_gui_request.item_text : ""; }


// ---- input ----

void SetDetailInput(std::string_view cp932) { SetDetailText(cp932, true); }
int16_t PendingMessage() { return g_output.pending_message; }
bool KeysReplaying() { return g_keyboard.replay != nullptr; }
bool LineEditorActive() { return g_keyboard.line_editor_active; }

// ---- the console screen ----

const ScreenState& Screen() { return g_screen; }
uint8_t CellChar(int col, int row) { return GetCellChar(static_cast<int16_t>(col), static_cast<int16_t>(row)); }
uint8_t CellAttribute(int col, int row) {
  return GetCellAttribute(static_cast<int16_t>(col), static_cast<int16_t>(row));
}
// The index is used as it comes, so the caller must pass one that exists in DirtyRect.
const DirtyRectangle& Dirty(int index) { return g_screen.DirtyRect[static_cast<size_t>(index)]; }
const CaretState& Caret() { return g_screen.CaretCell; }
bool CodeCursorActive() { return g_keyboard.code_cursor; }
bool CodeCursorCell(int16_t* col, int16_t* row) { return CodePane().CodeCursorCell(col, row); }

void ToggleCodeCursor() {
  RunAbortable([] { zl::ToggleCodeCursor(); });
}

void SetConsoleWindowSize(int kind, int rows, int columns) {
  // The engine's setter only asks whether this is the Command window; the kind itself is used
  // again below as the input sender.
  zl::SetConsoleWindowSize(kind == kCommandWindow, rows, columns);
  // The engine's geometry refresh redraws the code pane; the action text stays.
  const std::string saved_text = g_settings.StartupText;
  // Set before the redraw operation, so that the operation runs with the resized window as its
  // sender.
  SetInputSender(kind);
  zl::RunGuiOperation("", kOpRedrawCode);
  // The operation was given an empty text, so the copy taken before it is put back. The copy has
  // to be a std::string: a view would follow the change.
  SetActionText(saved_text);
}

// ---- run state and the target ----

int16_t InterpreterState() { return CurrentInterpreterState(); }
void AnswerQuestion(bool yes) { AnswerInterpreterQuestion(yes); }
uint16_t QuitFlagWord() { return g_core.QuitFlag; }
bool ProgramEnding() { return (g_core.QuitFlag & 1) != 0; }
int ExitCode() { return g_core.QuitExitCode; }

bool TargetRunning() { return Target().IsRunning(); }
void StopWaitedRun() { Target().SetEscapeWatch(2); }
std::string_view ProbeErrorText() { return Target().ProbeErrorText(); }
uint32_t TargetPc() { return Target().RegisterWord(kRegisterWordPc); }
void ReportStatus(int n) { ReportError(n, kReportStatus); }
void ReportNotFound() { ShowStatusReport(kStatusNotFound); }
void ReportNotAvailable() { ShowStatusReport(kStatusNotAvailable); }
void ReportWatchRefused() { ShowStatusReport(kStatusNoWatch); }
std::string FatalBoxText(std::string_view cp932_text, BoxKind* kind) {
  return zl::FatalBoxText(std::string(cp932_text), kind);
}
void ClearHangNotice() { Target().ClearHangNotice(); }

uint64_t TickMs() { return Window().Milliseconds(); }

// ---- the program's start and end ----

bool LoadProgramAtStart() { return g_settings.startup.LoadProgramAtStart != 0; }
int ToolchainKind() { return g_settings.startup.ToolchainKind; }
bool EnglishTexts() { return g_settings.startup.UiLanguage == 0; }
bool SetupOnFailureOption() { return g_settings.startup.SetupOnFailureOption != 0; }

// Turns success into 0 and failure into 1, the reverse of the bool that OpenProgram returns.
int OpenProbe(std::string_view startup_text) { return OpenProgram(&Window(), startup_text) ? 0 : 1; }
void CloseProbeSession() { CloseProgram(); }

bool HasDirtyFlashSectors() { return zl::HasDirtyFlashSectors() != 0; }
void CoreExit() { CoreExitHook(); }
int16_t InputRadix() { return g_parse.InputRadix; }
bool MemoFileAvailable() { return !g_state_file.memo_unavailable; }
std::string_view StateFileName() { return kStateFileName; }
bool StateFileSaveFailed() { return g_state_file.save_failed; }

// The unavailable bit of the trace settings word (target/trace.h).
bool TraceAvailable() { return TraceUsable(); }

bool CodePaneSourceMode() { return CodePane().CodeViewMode() == kCodeViewSource; }
// Differs from CodePaneSourceMode for a pane showing disassembly: that one gives false, this one
// true.
bool CodePaneShown() { return CodePane().CodeViewMode() != kCodeViewNone; }

// ---- the Code windows ----

void ExchangeCodeDisplay(CodeDisplaySettings* record, bool restore) {
  RunAbortable([&] { CodePane().ExchangeDisplaySettings(record, restore); });
}

void RestoreCodePcRow() {
  RunAbortable([] { CodePane().CodeAction(CodeKey::kRestorePcRow, 0); });
}

bool PcRange(bool module, PcCodeRange* out) {
  // Starts as false so that a run broken off before the assignment reports no range; out is then
  // not to be relied on.
  bool found = false;
  RunAbortable([&] { found = CodePane().PcRange(module, out); });
  return found;
}

std::string CodePaneTitle() { return CodePane().Title(); }
bool HasSourceModules() { return Symbols().HasSourceModules(); }

// ---- engine operations the windows run ----

bool RunTraceSettings() {
  // Success opens no dialog and changes nothing; it only tells the caller that the trace can be
  // used.
  if (TraceAvailable()) return true;
  ReportError(kMsgCommandError, kReportMessage);
  return false;
}
uint16_t ErrorWord() { return g_errors.PendingErrorWord; }
bool FlashDeviceError() { return g_flash.FlashOperationStatus == kFlashDeviceError; }
// The program named at start-up, and after each load the loaded one (the loader keeps it there).
bool ProgramFileNamed() { return !g_settings.startup.StartupProgramName.empty(); }
// Returns a view of the stored name, which a load replaces, so copy it before starting one.
std::string_view LastProgramFile() { return g_settings.startup.StartupProgramName; }

void LoadBreakpoints(std::string_view text) { LoadBreakpointText(text); }

// Only the low 8 bits reach the plug-in: code 256 would arrive as 0.
void NotifyPluginStatus(int code) { NotifyPlugin(static_cast<uint8_t>(code)); }

// Negative topics give the general text too. Without the test, -1 would become topic 4294967295 in
// the cast.
std::string HelpText(int topic) { return BuiltinHelpTopicText(topic > 0 ? static_cast<uint32_t>(topic) : 0u); }

void ResetAllStates(WindowPort& window, std::span<const StateGroup> window_groups) {
  ResetAllState(&window, window_groups);
}

// ---- the Inspect windows ----

std::unique_ptr<InspectViewSource> Inspection() { return LastInspectionView(); }

void FormatMemoryLine(std::string* text, uint32_t line, MemoryViewSettings& settings, int offset) {
  // Returns early because the assignment at the end needs a text; the null buffer of size 0 lets
  // the formatter work on the settings alone.
  if (!text) {
    zl::FormatMemoryLine(nullptr, 0, line, settings, offset);
    return;
  }
  // One screen row and its terminating zero. The buffer starts zeroed, so a formatter that writes
  // nothing yields an empty text, and assign stops at the first zero.
  std::array<char, kScreenCols + 1> buffer{};
  zl::FormatMemoryLine(buffer.data(), buffer.size(), line, settings, offset);
  text->assign(buffer.data());
}
void FirstMemoryRange(uint32_t* start, uint32_t* end) { FindAddressRange(0xFFFFFFFF, start, end); }
void ReportMessage(int message) { ReportError(message, kReportMessage); }
// The temporary breakpoint is counted in the table, and temporary is negative while there is none.
// With count 3 and temporary 0 the result is 2; with temporary -1 it is 3. Index 0 is a valid
// entry, hence >= 0.
int SoftwareBreakpointCount() { return g_breaks.count - (g_breaks.temporary >= 0 ? 1 : 0); }
int BreakpointEntryCount() { return g_breaks.count; }
bool SavedBreakpointsExist() { return g_breaks.has_saved_text; }
bool HardwareBreakRowSet(int row) {
  // Any negative row, not just -1, falls through to the search over all rows, which stops at the
  // first one set and gives false when there are no rows.
  if (row >= 0) return zl::HardwareBreakRowSet(row);
  for (int r = 0; r < HardwareBreakRowCount(); ++r)
    if (zl::HardwareBreakRowSet(r)) return true;
  return false;
}

ViewSource& View(int id) { return ::zl::View(id); }

// ---- the option dialog and the module dialog ----

bool CaseSensitiveNames() { return g_settings.CaseSensitiveNames != 0; }

std::vector<std::string> OfferedModules() { return OfferedModuleNames(g_gui_request); }
uint16_t OfferedModuleSelection() { return zl::OfferedModuleSelection(g_gui_request); }
// The index counts in the order OfferedModules returned, so names and answer must belong to the
// same request block.
void AnswerModuleChoice(uint16_t index) { zl::AnswerModuleChoice(g_gui_request, index); }

// ---- the History window ----

bool TimeTagAbsolute() { return g_trace.TimeTagWord != 0; }
bool TraceShown() { return HistoryTraceShown(); }

}  // namespace zl::host
