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
  return IsValidUtf8(bytes) ? std::string(bytes) : zl::Cp932ToUtf8(bytes);
}
std::string FileTextToCp932(std::string_view bytes) { return DecodeTextFile(bytes); }
std::string Cp932ToUtf8(std::string_view cp932) { return zl::Cp932ToUtf8(cp932); }

std::string_view StringBytes(int id) { return StringText(id); }

// ---- the coroutine ----

void StartEngine(const std::string& startup_text) {
  g_settings.StartupText = startup_text;  // read by the engine's start-up
  SeedEngine(CoreMain);
}

bool EngineStarted() { return EngineSeeded(); }
void Resume() { ResumeCore(); }
uint16_t CoreStatus() { return g_core.CoreStatus; }
bool Waiting() { return (g_core.CoreStatus & kCoreStatusWaitBit) != 0; }
bool WaitingForKey() { return g_core.CoreStatus == kCoreWaiting; }
bool Busy() { return (g_core.CoreStatus & kCoreStatusBusyBit) != 0; }
bool Parked() { return (g_core.CoreStatus & kCoreStatusParkedBit) != 0; }
void ReleaseEngine() {
  zl::DiscardEngine();
  zl::ReleaseEngine();
}
bool ResumeBlocked() { return g_core.resume_blocked != 0; }

ResumeBlock::ResumeBlock() : saved_(g_core.resume_blocked) { g_core.resume_blocked = 1; }
ResumeBlock::~ResumeBlock() { g_core.resume_blocked = saved_; }
ResumeUnblock::ResumeUnblock() : saved_(g_core.resume_blocked) { g_core.resume_blocked = 0; }
ResumeUnblock::~ResumeUnblock() { g_core.resume_blocked = saved_; }

// ---- requests ----

const GuiRequestBlock& Request() { return g_gui_request; }
void AnswerRequest(uint32_t answer) { g_gui_request.answer = answer; }
void DropRequest() { g_gui_request.CoreRequest = kReqNone; }
void AnswerFind(uint32_t found, bool upwards, uint32_t line, uint32_t start, uint32_t end) {
  zl::AnswerFind(g_gui_request.find, found, upwards, line, start, end);
}
bool ViewLineText(int32_t index, std::string* text) { return FindLineText(index, text); }
bool ServeRequest() { return ServeEngineRequest(); }

std::string_view RequestText() { return g_gui_request.text ? g_gui_request.text : ""; }

std::string_view ListItem() { return g_gui_request.item_text ? g_gui_request.item_text : ""; }

void AnswerList(const std::optional<std::string>& chosen) {
  char* buffer = g_gui_request.item_text;
  if (!buffer) return;
  if (!chosen) {
    g_gui_request.item_text = nullptr;
    return;
  }
  // The engine's item buffer holds a command line and its NUL.
  size_t n = std::min(chosen->size(), kCommandLineLimit);
  std::copy_n(chosen->data(), n, buffer);
  buffer[n] = '\0';
}

// ---- input ----

const InputEvent& Input() { return CoreInputEvent; }
void PostCharacter(uint8_t character) { CoreInputEvent.character = static_cast<int8_t>(character); }
void PostSpecialKey(uint16_t special) { CoreInputEvent.special = special; }
void SetKeyShift(int16_t shift) { CoreInputEvent.shift = shift; }
void SetInputValue(int16_t value) { CoreInputEvent.value = value; }
void SetInputSender(int kind) { CoreInputEvent.sender = static_cast<int16_t>(kind); }
// Asked: the engine sets bit 0 when the pane moved.
void AskScrollAnswer() { g_window_input.ScrollAnswer = kPseudoKeyBit; }
bool TakeScrollAnswer() {
  g_window_input.ScrollAnswer &= 1;
  return g_window_input.ScrollAnswer != 0;
}
void NoteWindowsCreated() { g_window_input.windows_exist = true; }
void TickInput() { ++g_window_input.tick; }
bool PendingInputActive() { return PendingInputString.active(); }
void SetPendingInput(std::string_view cp932) { PendingInputString.Set(cp932); }
void DropPendingInput() { PendingInputString.Drop(); }
void SetDetailInput(std::string_view cp932) { SetDetailText(cp932, true); }
void SetActionText(std::string_view cp932) { g_settings.StartupText.assign(cp932); }
int16_t PendingMessage() { return g_output.pending_message; }
void ClearPendingMessage() { g_output.pending_message = 0; }

// ---- the console screen ----

const ScreenState& Screen() { return g_screen; }
uint8_t CellChar(int col, int row) { return GetCellChar(static_cast<int16_t>(col), static_cast<int16_t>(row)); }
uint8_t CellAttribute(int col, int row) {
  return GetCellAttribute(static_cast<int16_t>(col), static_cast<int16_t>(row));
}
const DirtyRectangle& Dirty(int index) { return g_screen.DirtyRect[static_cast<size_t>(index)]; }
void ClearDirty(int index) { g_screen.DirtyRect[static_cast<size_t>(index)].bottom = 0; }
const CaretState& Caret() { return g_screen.CaretCell; }
void ResetCaretColumn() { g_screen.CaretCell.col = 0; }
bool CodeCursorActive() { return g_keyboard.code_cursor; }
bool ScrollbackLine(int32_t index, std::string* text) { return ScrollbackLineAt(index, text); }

void ToggleCodeCursor() {
  RunAbortable([] { zl::ToggleCodeCursor(); });
}

void SetConsoleWindowSize(int kind, int rows, int columns) {
  constexpr int kCommandKind = 10;
  constexpr int kLastRow = kScreenRows - 1;
  ScreenState& s = g_screen;
  int split = s.SplitRow;
  int command_rows = s.CommandRows;
  if (kind == kCommandKind) {
    s.CommandWindowColumns = static_cast<int16_t>(columns);
    command_rows = rows;
  } else {
    s.CodeWindowColumns = static_cast<int16_t>(columns);
    split = rows + 2;
  }
  // The window that changed keeps its rows; the other one's share is cut.
  if (split + command_rows > kLastRow) {
    if (kind == kCommandKind)
      split = kLastRow - command_rows;
    else
      command_rows = kLastRow - split;
  }
  // The Command pane is refitted (its input row on its new last row), then the engine's
  // geometry refresh redraws the code pane and, once the Command window has asked for it,
  // the Command pane, and places the caret.
  RunAbortable([&] {
    RefitConsoleLayout(static_cast<int16_t>(split + command_rows), static_cast<int16_t>(split));
    // The input row moved: a shown caret moves with it.
    if (g_screen.CaretCell.col != -1) PlaceCaret();
  });
  g_window_input.layout_changed = true;
  const std::string saved_text = g_settings.StartupText;
  SetInputSender(kind);
  zl::RunGuiOperation("", kOpRedrawCode);
  g_settings.StartupText = saved_text;
}

// ---- run state and the target ----

int16_t InterpreterState() { return CurrentInterpreterState(); }
void AnswerQuestion(bool yes) { AnswerInterpreterQuestion(yes); }
void RequestStopWhileStarting() { zl::RequestStopWhileStarting(); }
void MarkExitQuestion(bool open) { zl::MarkExitQuestion(open); }
uint16_t QuitFlagWord() { return g_core.QuitFlag; }
bool ProgramEnding() { return (g_core.QuitFlag & 1) != 0; }
void EndProgram() { g_core.QuitFlag |= 1; }
void CancelProgramEnd() { g_core.QuitFlag = 0; }

bool TargetRunning() { return Target().IsRunning(); }
uint32_t TargetPc() { return Target().RegisterWord(kRegisterWordPc); }
uint16_t TakeErrorWord() { return zl::TakeErrorWord(); }
void QuietNextReport(bool on) { g_errors.ProbeErrorFlag = on; }
void ReportStatusWord(uint16_t word) { g_errors.PendingErrorWord = word; }
void ReportStatus(int n) { ReportError(n, kReportStatus); }
void ReportNotFound() { ShowStatusReport(kStatusNotFound); }
void ReportNotAvailable() { ShowStatusReport(kStatusNotAvailable); }
void ReportWatchRefused() { ShowStatusReport(kStatusNoWatch); }
std::string FatalBoxText(std::string_view cp932_text, BoxKind* kind) {
  return zl::FatalBoxText(std::string(cp932_text), kind);
}
void TakeFatalBoxAnswer(BoxKind kind, uint32_t answer) { zl::TakeFatalBoxAnswer(kind, answer); }
void ClearHangNotice() { Target().ClearHangNotice(); }

uint64_t TickMs() { return Window().Milliseconds(); }

// ---- the program's start and end ----

bool LoadProgramAtStart() { return g_settings.startup.LoadProgramAtStart != 0; }
int ToolchainKind() { return g_settings.startup.ToolchainKind; }
bool EnglishTexts() { return g_settings.startup.UiLanguage == 0; }
void SetEnglishTexts() { g_settings.startup.UiLanguage = 0; }
bool SetupOnFailureOption() { return g_settings.startup.SetupOnFailureOption != 0; }

void SetVersionTexts(std::string_view product, std::string_view version, std::string_view copyright) {
  g_settings.product_name = product;
  g_settings.file_version = version;
  g_settings.legal_copyright = copyright;
}

int OpenProbe(std::string_view startup_text) { return OpenProgram(&Window(), startup_text) ? 0 : 1; }
void CloseProbeSession() { CloseProgram(); }

bool HasDirtyFlashSectors() { return zl::HasDirtyFlashSectors() != 0; }
void CoreExit() { CoreExitHook(); }
int16_t InputRadix() { return g_parse.InputRadix; }
void SetInputRadix(int16_t radix) { zl::SetInputRadix(radix); }
bool MemoFileAvailable() { return !g_state_file.memo_unavailable; }
std::string_view StateFileName() { return kStateFileName; }
bool StateFileSaveFailed() { return g_state_file.save_failed; }

// The unavailable bit of the trace settings word (target/trace.h).
bool TraceAvailable() { return TraceUsable(); }
void SetTraceUnavailable() { g_trace.TraceSettingsWord |= kTraceUnavailable; }

bool CodePaneSourceMode() { return CodePane().CodeViewMode() == kCodeViewSource; }
bool CodePaneShown() { return CodePane().CodeViewMode() != kCodeViewNone; }

// ---- the Code windows ----

void SetClickCell(int col, int row) {
  g_window_input.click_col = static_cast<int16_t>(col);
  g_window_input.click_row = static_cast<int16_t>(row);
}

void ExchangeCodeDisplay(CodeDisplaySettings* record, bool restore) {
  RunAbortable([&] { CodePane().ExchangeDisplaySettings(record, restore); });
}

void RestoreCodePcRow() {
  RunAbortable([] { CodePane().CodeAction(CodeKey::kRestorePcRow, 0); });
}

bool PcRange(bool module, PcCodeRange* out) {
  bool found = false;
  RunAbortable([&] { found = CodePane().PcRange(module, out); });
  return found;
}

std::string CodePaneTitle() { return CodePane().Title(); }
bool HasSourceModules() { return Symbols().HasSourceModules(); }

// ---- engine operations the windows run ----

int RunGuiOperation(std::string_view text, int operation) {
  // A load's flash error is this download's: an earlier flash command's is forgotten.
  if (operation == kOpLoad) g_flash.FlashOperationStatus = kFlashOk;
  return zl::RunGuiOperation(text, operation);
}

int RunSettingsDialog(SettingsDialog which, uint32_t channel_row) { return zl::RunSettingsDialog(which, channel_row); }
bool RunTraceSettings() {
  if (TraceAvailable()) return true;
  ReportError(kMsgCommandError, kReportMessage);
  return false;
}
void CancelProgress() { zl::CancelProgress(); }
uint16_t ErrorWord() { return g_errors.PendingErrorWord; }
bool FlashDeviceError() { return g_flash.FlashOperationStatus == kFlashDeviceError; }
// The program named at start-up, and after each load the loaded one (the loader keeps it there).
bool ProgramFileNamed() { return !g_settings.startup.StartupProgramName.empty(); }
std::string_view LastProgramFile() { return g_settings.startup.StartupProgramName; }

void LoadBreakpoints(std::string_view text) { LoadBreakpointText(text); }
std::optional<std::string> BreakpointSaveText() { return zl::BreakpointSaveText(); }

void StartPlugin(void* frame, const std::string& startup_text, const std::string& project_options) {
  zl::StartPlugin(frame, startup_text, project_options);
}
void NotifyPluginStatus(int code) { NotifyPlugin(static_cast<uint8_t>(code)); }
void UnloadPlugin() { zl::UnloadPlugin(); }

std::string HelpText(int topic) { return BuiltinHelpTopicText(topic > 0 ? static_cast<uint32_t>(topic) : 0u); }

void ResetAllStates(WindowPort& window, std::span<const StateGroup> window_groups) {
  ResetAllState(&window, window_groups);
}

// ---- the Inspect windows ----

std::unique_ptr<InspectViewSource> Inspection() { return LastInspectionView(); }

void FormatMemoryLine(std::string* text, uint32_t line, MemoryViewSettings& settings, int offset) {
  if (!text) {
    zl::FormatMemoryLine(nullptr, 0, line, settings, offset);
    return;
  }
  std::array<char, kScreenCols + 1> buffer{};
  zl::FormatMemoryLine(buffer.data(), buffer.size(), line, settings, offset);
  text->assign(buffer.data());
}
bool MemoryRangeOf(uint32_t address, uint32_t* start, uint32_t* end) { return zl::MemoryRangeOf(address, start, end); }
void FirstMemoryRange(uint32_t* start, uint32_t* end) { FindAddressRange(0xFFFFFFFF, start, end); }
void ReportMessage(int message) { ReportError(message, kReportMessage); }
void SetOperationParameters(uint32_t p1, uint32_t p2, uint32_t p3) {
  g_gui_request.p1 = p1;
  g_gui_request.p2 = p2;
  g_gui_request.p3 = p3;
}
int SoftwareBreakpointCount() { return g_breaks.count - (g_breaks.temporary >= 0 ? 1 : 0); }
int BreakpointEntryCount() { return g_breaks.count; }
bool SavedBreakpointsExist() { return g_breaks.has_saved_text; }
bool HardwareBreakRowSet(int row) {
  if (row >= 0) return zl::HardwareBreakRowSet(row);
  for (int r = 0; r < HardwareBreakRowCount(); ++r)
    if (zl::HardwareBreakRowSet(r)) return true;
  return false;
}

ViewSource& View(int id) { return ::zl::View(id); }
uint16_t RegisterViewFlags() { return g_registers.RegisterViewFlags; }
void SetRegisterViewFlags(uint16_t flags) {
  g_registers.RegisterViewFlags = flags;
  CountRegisterLines();  // the blocks' first lines follow the flags
}
uint16_t StackViewFlags() { return zl::StackViewFlags(); }
void SetStackViewFlags(uint16_t flags) { zl::SetStackViewFlags(flags); }
uint16_t BacktraceViewFlags() { return zl::BacktraceViewFlags(); }
void SetBacktraceViewFlags(uint16_t flags) { zl::SetBacktraceViewFlags(flags); }
uint16_t LocalViewFlags() { return zl::LocalViewFlags(); }
void SetLocalViewFlags(uint16_t flags) { zl::SetLocalViewFlags(flags); }
size_t WatchCount() { return zl::WatchCount(); }

// ---- the option dialog and the module dialog ----

bool CaseSensitiveNames() { return g_settings.CaseSensitiveNames != 0; }
void SetCaseSensitiveNames(bool on) { g_settings.CaseSensitiveNames = on ? 1 : 0; }

std::vector<std::string> OfferedModules() { return OfferedModuleNames(g_gui_request); }
uint16_t OfferedModuleSelection() { return zl::OfferedModuleSelection(g_gui_request); }
void AnswerModuleChoice(uint16_t index) { zl::AnswerModuleChoice(g_gui_request, index); }

// ---- the History window ----

uint16_t HistoryDisplayMode() { return ::zl::HistoryDisplayMode(); }
bool TimeTagAbsolute() { return g_trace.TimeTagWord != 0; }
bool TraceShown() { return HistoryTraceShown(); }

}  // namespace zl::host
