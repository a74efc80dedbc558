#include "shell/engine_port.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "engine/args.h"
#include "engine/codec.h"
#include "engine/core_main.h"
#include "engine/help_text.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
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
#include "debuginfo/frame_views.h"
#include "debuginfo/store.h"
#include "target/breakpoints.h"
#include "target/registers.h"
#include "target/flash_area.h"
#include "target/flash_program.h"
#include "target/gui_operation.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"
#include "target/probe_settings.h"
#include "target/probe_link.h"
#include "target/trace.h"
#include "shell/services.h"
#include "wiring/subsystems.h"

namespace zl::shell {

uint32_t EngineAdapter::ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind kind) {
  BoxStyle style{BoxButtons::kOk, BoxIcon::kStop, false};
  if (kind == BoxKind::kQuestion) style = {BoxButtons::kOkCancel, BoxIcon::kExclamation, true};
  if (kind == BoxKind::kYesNo) style = {BoxButtons::kYesNo, BoxIcon::kExclamation, false};
  BoxAnswer answer = Svc().MessageBox(nullptr, port::ToQString(cp932_text), port::ToQString(caption), style);
  return answer == BoxAnswer::kOk || answer == BoxAnswer::kYes ? 1 : 0;
}

void EngineAdapter::ScrollbackMoved() { UpdateConsoleScrollThumb(); }

void EngineAdapter::Beep() { Svc().Beep(); }

void ConnectWindowSide(EngineAdapter& window) { ConnectSubsystems(&window); }

}  // namespace zl::shell

namespace zl::port {

// ---- text ----

QString ToQString(std::string_view cp932) {
  std::u16string text = Cp932ToUtf16(cp932);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToCp932(const QString& text) {
  return Utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<size_t>(text.size())));
}

std::string FileTextToUtf8(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : zl::Cp932ToUtf8(bytes);
}
std::string FileTextToCp932(std::string_view bytes) { return DecodeTextFile(bytes); }
std::string Cp932ToUtf8(std::string_view cp932) { return zl::Cp932ToUtf8(cp932); }

QString String(int id) { return ToQString(StringText(id)); }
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
  FindRequest& f = g_gui_request.find;
  f.found = found;
  f.options = upwards ? uint32_t{kFindOptionUpwards} : 0u;
  f.hit_line = line;
  f.hit_column = start;
  f.hit_end = end;
}
bool ViewLineText(int32_t index, std::string* text) {
  bool got = false;
  RunAbortable([&] { got = CodePane().ViewLineText(index, text) != kFindNoMoreLines; });
  return got;
}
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
const WindowInputState& WindowInput() { return g_window_input; }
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
bool ScrollbackLine(int32_t index, std::string* text) {
  const ScrollbackRing& r = g_screen.ring;
  if (index < 0 || static_cast<uint32_t>(index) >= r.lines || r.buf.empty()) return false;
  *text = ScrollbackLineText(ScrollbackSeekLines(index, r.oldest));
  return true;
}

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
uint16_t TakeErrorWord() { return std::exchange(g_errors.PendingErrorWord, 0); }
void QuietNextReport(bool on) { g_errors.ProbeErrorFlag = on; }
void ReportStatusWord(uint16_t word) { g_errors.PendingErrorWord = word; }
void ReportNotAvailable() { g_errors.PendingErrorWord = StatusReportWord(kStatusNotAvailable); }
void ReportWatchRefused() { g_errors.PendingErrorWord = StatusReportWord(kStatusNoWatch); }
StatusLine StatusTextOf(uint16_t word) {
  zl::StatusText status = zl::StatusTextOf(word);
  return {ToQString(status.text), status.style == 2};
}
std::string FatalBoxText(std::string_view cp932_text, BoxKind* kind) {
  return zl::FatalBoxText(std::string(cp932_text), kind);
}
void TakeFatalBoxAnswer(BoxKind kind, uint32_t answer) { zl::TakeFatalBoxAnswer(kind, answer); }
void ClearHangNotice() { Target().ClearHangNotice(); }
SystemErrorResult ServeSystemError(const std::function<bool(const QString& text, bool question)>& show) {
  return zl::ServeSystemError([&](std::string_view text, bool question) { return show(ToQString(text), question); });
}

uint64_t TickMs() { return Window().Milliseconds(); }

// ---- the program's start and end ----

bool LoadProgramAtStart() { return g_settings.startup.LoadProgramAtStart != 0; }
std::string_view StartupProgramName() { return g_settings.startup.StartupProgramName; }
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
void SetInputRadix(int16_t radix) { g_parse.InputRadix = radix; }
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
bool CodePaneSourceLevel() { return CodePane().SourceLevelMode() == 2; }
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

// The project file's breakpoint text is the breakpoint table's saved text (BL restores it).
void LoadBreakpoints(std::string_view text) {
  std::string saved(text);
  BreakpointListText(&saved);
}
std::optional<std::string> BreakpointSaveText() {
  // The table's breakpoints, saved quietly; with none set, the saved text stays for the next
  // start (breakpoints read from the project file that were never restored are not lost).
  std::optional<std::string> kept;
  if (g_breaks.has_saved_text) kept = g_breaks.saved_text;
  if (const std::string* text = BreakpointListText(nullptr)) return *text;
  return kept;
}

void StartPlugin(QWidget* frame, const std::string& startup_text, const std::string& project_options) {
  zl::StartPlugin(frame, startup_text, project_options);
}
void NotifyPluginStatus(int code) { NotifyPlugin(static_cast<uint8_t>(code)); }
void UnloadPlugin() { zl::UnloadPlugin(); }

std::string HelpText(int topic) { return BuiltinHelpTopicText(topic > 0 ? static_cast<uint32_t>(topic) : 0u); }

void ResetAllStates(shell::EngineAdapter& window, std::span<const StateGroup> window_groups) {
  ResetAllState(&window, window_groups);
}

// ---- the Inspect windows ----

namespace {

// Runs body in the snapshot's scope with radix as the engine's, inside an abort point; the
// store's current state, the scope and the radix are as before afterwards.
template <class F>
void InInspectScope(const InspectSnapshot& s, int16_t radix, F&& body) {
  StoreCurrentGuard keep;
  const uint32_t scope = g_inspect.InspectScope;
  const int16_t saved_radix = g_parse.InputRadix;
  const int16_t saved_error = g_parse.CommandErrorFlag;
  g_inspect.InspectScope = s.scope;
  if (radix == 10 || radix == 16) g_parse.InputRadix = radix;
  RunAbortable(std::forward<F>(body));
  g_parse.InputRadix = saved_radix;
  g_inspect.InspectScope = scope;
  SetCommandError(saved_error);
}

}  // namespace

void ReportNotInspectable() { ReportError(kStatusNotInspectable, kReportStatus); }

InspectSnapshot LastInspection() { return g_inspect.last; }

uint32_t InspectLineCount(const InspectSnapshot& snapshot) { return zl::InspectLineCount(snapshot); }

std::string InspectLine(const InspectSnapshot& snapshot, uint32_t n, int32_t first_element, int16_t radix) {
  std::string line;
  InInspectScope(snapshot, radix, [&] { BuildViewLine(snapshot, n, first_element, &line); });
  return line;
}

std::string InspectLineExpression(const InspectSnapshot& snapshot, uint32_t n, int32_t first_element) {
  std::string text;
  InInspectScope(snapshot, 0, [&] { text = ViewLineExpression(snapshot, n, first_element); });
  return text;
}

bool InspectText(const InspectSnapshot& scope_of, const std::string& text, int16_t radix, InspectSnapshot* out,
                 std::string* head) {
  bool ok = false;
  InInspectScope(scope_of, radix, [&] {
    const InspectSnapshot kept = g_inspect.last;
    ExprValue v;
    head->clear();
    ok = BuildInspectLine(0, v, head, text) == 0 && !head->empty();
    if (ok) *out = g_inspect.last;
    g_inspect.last = kept;
  });
  return ok;
}

int InspectReadOnly(const InspectSnapshot& scope_of, const std::string& text) {
  int read_only = 1;
  InInspectScope(scope_of, 0, [&] { read_only = IsReadOnlyExpression(text); });
  return read_only;
}

int InspectAssign(const InspectSnapshot& scope_of, const std::string& text) {
  int result = 1;
  InInspectScope(scope_of, 0, [&] { result = AssignExpressionText(text); });
  return result;
}

bool InspectRange(const InspectSnapshot& scope_of, const std::string& text, IndexRange* range) {
  int ok = 0;
  InInspectScope(scope_of, 0, [&] { ok = ParseIndexRange(text, range); });
  return ok != 0;
}

void FormatMemoryLine(std::string* text, uint32_t line, MemoryViewSettings& settings, int offset) {
  if (!text) {
    zl::FormatMemoryLine(nullptr, 0, line, settings, offset);
    return;
  }
  std::array<char, kScreenCols + 1> buffer{};
  zl::FormatMemoryLine(buffer.data(), buffer.size(), line, settings, offset);
  text->assign(buffer.data());
}
bool MemoryRangeOf(uint32_t address, uint32_t* start, uint32_t* end) {
  // The finder takes 0xFFFFFFFF for "the first range": that address is looked for as any other.
  if (address != 0xFFFFFFFF || g_memory.MemoryRangeCount == 0) return FindAddressRange(address, start, end);
  for (int pair = 0; 2 * pair + 1 < g_memory.MemoryRangeCount; ++pair)
    if (g_memory.MemoryRangeTable[2 * pair + 1] == 0xFFFFFFFF) {
      *start = g_memory.MemoryRangeTable[2 * pair];
      *end = 0xFFFFFFFF;
      return true;
    }
  return false;
}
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

uint32_t ViewLineCount(int kind) { return View(kind).LineCount(); }
bool ViewLineAt(int kind, uint32_t index, ViewLine* line) { return View(kind).Line(index, line); }
uint32_t ViewActions(int kind, uint32_t index) { return View(kind).Actions(index); }
int ViewAct(int kind, uint32_t index, ViewAction action) { return View(kind).Act(index, action); }
void ViewRefresh(int kind) { View(kind).OnRefresh(); }
uint16_t RegisterViewFlags() { return g_registers.RegisterViewFlags; }
void SetRegisterViewFlags(uint16_t flags) {
  g_registers.RegisterViewFlags = flags;
  CountRegisterLines();  // the blocks' first lines follow the flags
}
uint16_t StackViewFlags() { return zl::StackViewFlags(); }
void SetStackViewFlags(uint16_t flags) { zl::SetStackViewFlags(flags); }
uint32_t RefreshLocalLines(uint16_t* top_line, uint16_t* cursor_row) {
  return Symbols().RefreshLocalLines(top_line, cursor_row);
}
bool LocalOffsetsShown() { return Symbols().LocalOffsetsShown(); }
size_t WatchCount() { return Symbols().WatchCount(); }
void SetLocalOffsets(bool shown) { Symbols().SetLocalOffsets(shown); }

// ---- the option dialog and the module dialog ----

bool CaseSensitiveNames() { return g_settings.CaseSensitiveNames != 0; }
void SetCaseSensitiveNames(bool on) { g_settings.CaseSensitiveNames = on ? 1 : 0; }

std::vector<std::string> OfferedModules() {
  const GuiRequestBlock& r = g_gui_request;
  std::vector<std::string> names;
  if (r.CoreRequest != kReqModuleDialog || !r.module_order || !r.module_ids) return names;
  StoreCurrentGuard keep;
  const uint32_t count = r.p1 & 0xFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    const int16_t id = r.module_ids[r.module_order[i]];
    names.push_back(id >= 0 && static_cast<uint32_t>(id) < g_modules.count ? ModuleName(ModuleAt(static_cast<uint32_t>(id)))
                                                                           : std::string());
  }
  return names;
}
uint16_t OfferedModuleSelection() { return static_cast<uint16_t>(g_gui_request.p1 >> 16); }
void AnswerModuleChoice(uint16_t index) { g_gui_request.p1 = (g_gui_request.p1 & 0xFFFF) | (uint32_t{index} << 16); }

// ---- the History window ----

void OpenHistory() { OpenHistoryView(); }
void CloseHistory() { CloseHistoryView(); }
void SetHistoryRows(int rows) { ::zl::SetHistoryRows(rows); }
int HistoryRow(int row, std::string* text) { return HistoryRowText(row, text); }
bool TakeHistoryRepaint() { return std::exchange(g_history.repaint_wanted, false); }
void HistoryRefresh(int mode) {
  // Request 27 may reset a window that showed nothing.
  g_history.refresh_on_request = Request().CoreRequest == kReqRefreshHistory;
  RefreshHistory(mode);
  g_history.refresh_on_request = false;
}
bool HistoryMoveBy(HistoryMove how) { return MoveHistory(how); }
void HistoryJump(int32_t frame_number) { JumpToHistoryFrame(frame_number); }
void HistoryToggleDisplayMode() { ToggleHistoryDisplayMode(); }
void HistoryToggleTimeTag() { ToggleHistoryTimeTag(); }
void HistoryBeginSearch() { BeginHistorySearch(); }
bool HistorySearchLine(int64_t delta, std::string* text) { return ::zl::HistorySearchLine(delta, text); }
bool HistoryGoToSearchHit() { return GoToHistorySearchHit(); }
int HistoryScrollPosition() { return ::zl::HistoryScrollPosition(); }
void HistoryScrollTo(int position) { ScrollHistoryTo(position); }
HistoryStatus History() {
  HistoryStatus status;
  status.line_count = g_history.line_count;
  status.cursor_row = g_history.cursor_row;
  status.display_mode = HistoryDisplayMode();
  status.time_tag = g_trace.TimeTagWord != 0;
  status.time_tags_offered = HistoryTimeTagsOffered();
  status.trace_shown = HistoryTraceShown();
  status.scroll_bar = g_history.scroll_bar;
  status.top_frame = g_history.top_frame;
  status.top_line = g_history.top_line;
  return status;
}

}  // namespace zl::port
