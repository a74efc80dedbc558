// The ports' registry and their least implementations: the bodies below are what the
// engine does while no provider serves a port.
#include "engine/ports.h"

#include <chrono>
#include <cstdio>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/screen.h"

namespace zl {

namespace {

// Plain instances of the port base classes, so the bodies defined below are what runs for a port
// nobody has connected. They live as long as the program, which lets the registry point at them at
// any moment.
TargetPort g_least_target;
SymbolPort g_least_symbols;
CodePanePort g_least_code_pane;
WindowPort g_least_window;

ViewSource g_least_view;

// The four port pointers are never null: they start at the least objects, and the Connect
// functions turn a null argument back into one. View slots do use null, and View() resolves it at
// each call. Nothing here is owned, so overwriting a pointer deletes no provider.
struct PortState {
  TargetPort* target = &g_least_target;
  SymbolPort* symbols = &g_least_symbols;
  CodePanePort* code_pane = &g_least_code_pane;
  WindowPort* window = &g_least_window;
  ViewSource* views[kViewIds] = {};  // null: the least answer
};
PortState g_ports;

}  // namespace

// Dereferenced without a check, which holds only while each writer of g_ports keeps the pointers
// non-null. A reference kept across a Connect or reset still names the earlier provider, so fetch
// it anew for each use.
TargetPort& Target() { return *g_ports.target; }
SymbolPort& Symbols() { return *g_ports.symbols; }
CodePanePort& CodePane() { return *g_ports.code_pane; }
WindowPort& Window() { return *g_ports.window; }

// Null disconnects the provider. Only the pointer is stored, so a provider has to be disconnected
// before it is destroyed.
void ConnectTarget(TargetPort* target) { g_ports.target = target ? target : &g_least_target; }
void ConnectSymbols(SymbolPort* symbols) { g_ports.symbols = symbols ? symbols : &g_least_symbols; }
void ConnectCodePane(CodePanePort* pane) { g_ports.code_pane = pane ? pane : &g_least_code_pane; }
void ConnectWindow(WindowPort* window) { g_ports.window = window ? window : &g_least_window; }
// Puts back all four least ports and empties each view slot in one assignment; the providers are
// not told.
void ResetPortsState() { g_ports = PortState{}; }

// An id outside 0 to kViewIds - 1 gets the same shared empty view as an unconnected one, so
// callers can use the result unchecked. HasViewProvider tells whether a real source stands behind
// it.
ViewSource& View(int id) {
  ViewSource* source = id >= 0 && id < kViewIds ? g_ports.views[id] : nullptr;
  return source ? *source : g_least_view;
}
// A null source disconnects the view; an id out of range is ignored without a report.
void ConnectView(int id, ViewSource* source) {
  if (id >= 0 && id < kViewIds) g_ports.views[id] = source;
}
bool HasViewProvider(int id) { return id >= 0 && id < kViewIds && g_ports.views[id]; }

// The request code is cleared only after ServeRequest returns, because the server reads it to know
// what is asked. The other fields are left alone, so the caller finds the answer in the block
// afterwards. A code stored in CoreRequest during the call would be overwritten here.
bool ServeEngineRequest() {
  if (g_gui_request.CoreRequest == kReqNone) return false;
  Window().ServeRequest(g_gui_request);
  g_gui_request.CoreRequest = kReqNone;
  return true;
}

// ---- without a target: nothing runs, nothing can be read or written, no register is known,
// the byte order is little-endian ----

void TargetPort::InitializeTarget(int) {}
void TargetPort::PrintProbeVersion() {}
std::string_view TargetPort::ProbeErrorText() { return {}; }
void TargetPort::FlushFlash() {}
void TargetPort::DropFlashCopies() {}
void TargetPort::CheckTargetStopped() {}
void TargetPort::FinishStop() {}
// With false here, ServicePluginRequest ends without aborting the command.
bool TargetPort::StopReportPending() { return false; }
void TargetPort::PollRunningTarget() {}
void TargetPort::EndCommand() {}
bool TargetPort::IsRunning() { return false; }
uint32_t TargetPort::RunState() { return 0; }
void TargetPort::RunControl(int) {}
void TargetPort::SetEscapeWatch(int) {}
void TargetPort::ClearHangNotice() {}
bool TargetPort::TakeHistoryRefresh() { return false; }
void TargetPort::ReportPendingBusError() {}
void TargetPort::ClearDumpContinuation() {}
bool TargetPort::ContinueDump() { return false; }
// The output argument is not written on failure, here and in ReadWord and RegisterValue, so
// callers must test the result before using the value.
bool TargetPort::ReadByte(uint32_t, uint8_t*) { return false; }
bool TargetPort::ReadWord(uint32_t, uint32_t*) { return false; }
bool TargetPort::WriteWord(uint32_t, uint32_t) { return false; }
bool TargetPort::WriteBlock(uint32_t, const uint8_t*, uint32_t) { return false; }
bool TargetPort::BigEndian() { return false; }
// This 0 cannot be told from a register that holds 0; RegisterValue reports the lack of a value
// through its result instead.
uint32_t TargetPort::RegisterWord(unsigned) { return 0; }
void TargetPort::SetPc(uint32_t) {}
bool TargetPort::RegisterValue(std::string_view, uint32_t*) { return false; }
bool TargetPort::AssignRegister(const char*) { return false; }
bool TargetPort::SetRegisterForNextRun(unsigned, uint32_t) { return false; }
void TargetPort::ProbeTextCommand(const char*) { CommandError(); }
const char* TargetPort::BreakCommandName(uint16_t) { return nullptr; }
void TargetPort::NoteFunctionBreakAtPc() {}
void TargetPort::BreakWindowAction(uint16_t) {}  // no breakpoints: nothing to change
void TargetPort::SaveBreakpoints() {}
// Not an empty body: the pending error word is reset even with no target connected.
void TargetPort::ClearAfterLoad() { g_errors.PendingErrorWord = 0; }  // no breakpoints to clear
void TargetPort::DownloadDone() {}
void TargetPort::SetMainRun(uint32_t, uint32_t) {}
void TargetPort::ProgramWritten(bool) {}

// ---- without the symbolic subsystem: no symbols, numbers only, no code pane ----

void SymbolPort::AllocateStore(int32_t) {}
void SymbolPort::ResetStoreKeepState() {}
void SymbolPort::EndCommand() {}
SourceLineIndex SymbolPort::ModuleLineIndex(std::string_view) { return {}; }
void SymbolPort::SetFunctionBreaks(bool) {}
void SymbolPort::LoadProgramOperation() { CommandError(); }  // no loader
int SymbolPort::ShowFlashWriterProgress(std::string_view, uint32_t, FlashStep) { return 0; }  // no display: notices

// Digits in the input radix, nothing else.
uint32_t SymbolPort::EvaluateNumber(const char** cursor) {
  // After an earlier error the cursor stays where it was, and the 0 returned is no parsed value.
  if (g_parse.CommandErrorFlag) return 0;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  // Any radix setting other than 10 is read as 16.
  uint32_t radix = g_parse.InputRadix == 10 ? 10 : 16, value = 0;
  const char* start = p;
  // The 99 exceeds both radices, so any other character, the closing NUL included, ends the
  // number. "1F" gives 1 * 16 + 15 = 31 in radix 16; in radix 10 it gives 1 and leaves the cursor
  // on the F. There is no prefix form: "0x10" gives 0 and stops at the x.
  for (;; ++p) {
    char c = *p;
    uint32_t d = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : 99;
    if (d >= radix) break;
    // Overflow wraps modulo 2^32 without an error: hexadecimal 123456789 becomes 0x23456789.
    value = value * radix + d;
  }
  // Without a single digit the error is noted and 0 returned, yet the cursor still moves past the
  // leading blanks.
  if (p == start) NoteCommandError();
  *cursor = p;
  return value;
}

bool SymbolPort::BreakpointPlaces(const char**, BreakpointPlaceSet*) { return false; }
bool SymbolPort::SymbolValue(std::string_view, uint32_t, uint32_t*) { return false; }
int SymbolPort::DefineSymbol(std::string_view, std::string_view, bool) { return kDefineRefused; }
bool SymbolPort::SymbolNameAt(uint32_t, std::string*) { return false; }
bool SymbolPort::GlobalLabel(uint32_t, SymbolLabel*) { return false; }
bool SymbolPort::AddressLabel(uint32_t, bool, SymbolLabel*) { return false; }
bool SymbolPort::StaticLabel(uint32_t, uint32_t, SymbolLabel*) { return false; }
bool SymbolPort::LocalLabel(uint32_t, uint32_t, SymbolLabel*) { return false; }
bool SymbolPort::RegisterVariable(uint32_t, unsigned, std::string*) { return false; }
bool SymbolPort::PanelShowsLocals() { return false; }
bool SymbolPort::LineAtAddress(uint32_t, uint16_t*, uint32_t*) { return false; }
bool SymbolPort::HasSourceModules() { return false; }
bool SymbolPort::CodePlaceAt(uint32_t, CodePlace*) { return false; }
bool SymbolPort::ReturnAddress(uint32_t*, uint32_t*) { return false; }
std::string SymbolPort::CodeLineAt(uint32_t) { return {}; }
bool SymbolPort::ShowStopFunctionLine() { return false; }
std::string SymbolPort::SourcePlaceAt(uint32_t) { return {}; }
void SymbolPort::DeleteWatches() {}
void SymbolPort::DeleteWatchesCommand() { CommandError(); }
bool SymbolPort::FrameArguments(uint32_t, uint32_t, std::string*) { return false; }
int SymbolPort::AddWatchText(const std::string&) { return 1; }
// ServicePluginRequest clears the request after this call, so a request that reaches this body
// counts as carried out although nothing happened.
void SymbolPort::CarryOutPluginRequest(int32_t, int32_t, const std::string&) {}

// ---- without a code pane: nothing is shown, the machine level, no cursor ----

void CodePanePort::ShowCodeAtPc() {}
void CodePanePort::ShowCodeAtStop() {}
void CodePanePort::ShowLoadedProgram(bool) {}
void CodePanePort::LeaveSourceLevel() {}
int CodePanePort::CodeViewMode() { return 0; }
int CodePanePort::SourceLevelMode() { return 0; }
int CodePanePort::CodeAction(CodeKey, int) { return 0; }
bool CodePanePort::CursorText(std::string*) { return false; }
bool CodePanePort::CodeCursorCell(int16_t*, int16_t*) { return false; }
void CodePanePort::RunToCursor() {}
void CodePanePort::RedrawBreakMarks() {}
void CodePanePort::ShowPlaceFromText() { NoteCommandError(); }
std::string CodePanePort::Title() { return {}; }
void CodePanePort::ExchangeDisplaySettings(CodeDisplaySettings*, bool) {}
bool CodePanePort::PcRange(bool, PcCodeRange*) { return false; }
void CodePanePort::JumpFromListText(std::string_view) {}
uint32_t CodePanePort::ViewLineText(int32_t index, std::string* text) {
  // Without a code pane only the Command pane's scroll-back is searched.
  return ScrollbackLineAt(index, text) ? 0 : 0xFFFF;
}
// The Command pane exists without a code pane, so it is still redrawn.
void CodePanePort::RefreshCodeAndCommand(int) { RedrawCommandPane(true); }

// ---- without a window side: requests are answered with 0, boxes go to stderr ----

void WindowPort::ServeRequest(GuiRequestBlock& request) {
  // A zero answer alone does not say "nothing chosen" for the two requests below, which also
  // report through other fields.
  request.answer = 0;
  if (request.CoreRequest == kReqHistoryList) request.item_text = nullptr;  // nothing chosen
  // Sets the upper 16 bits and keeps the lower ones: 0x00000012 becomes 0xFFFF0012.
  if (request.CoreRequest == kReqModuleDialog) request.p1 |= 0xFFFF0000u;   // no module chosen
}
void WindowPort::CommandPaneByte(uint8_t) {}
// A window side that overrides only CommandPaneByte still receives whole runs, with a double-byte
// character arriving as two calls.
void WindowPort::CommandPaneText(std::string_view run) {
  for (char c : run) CommandPaneByte(static_cast<uint8_t>(c));
}
void WindowPort::CodePaneShown() {}
void WindowPort::ScrollbackMoved() {}
uint32_t WindowPort::ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind) {
  // The precision bounds the caption because a string_view need not end in NUL. Only the text is
  // converted to UTF-8; the caption goes out as it is.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(caption.size()), caption.data(),
               Cp932ToUtf8(cp932_text).c_str());
  return 0;
}
int WindowPort::ShowOptionDialog(OptionDialog&) { return 0; }  // no window side: no dialog
void WindowPort::Beep() {}
bool WindowPort::PausesListings() { return true; }
// No tick resumes the engine here, so RunPluginRequest uses up its ticks, drops the posted
// request, and PostPluginRequest answers QEX_STATUS_BUSY.
void WindowPort::RunTimerTick() {}
bool WindowPort::OpenProgressDialog(std::string_view) { return false; }  // no dialog: the console form
void WindowPort::ShowProgressDialog(uint32_t, std::string_view) {}
void WindowPort::CloseProgressDialog(std::string_view) {}
void WindowPort::CloseFlashProgressDialog(std::string_view) {}
uint8_t WindowPort::TakeTypedKey() { return 0; }  // no window side: nothing typed
uint64_t WindowPort::Milliseconds() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set, but its starting point is
  // unspecified: only differences between two readings mean anything.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The least view: empty, offering nothing.
uint32_t ViewSource::LineCount() { return 0; }
// The line is reset before false is returned, so text from an earlier call cannot linger in a
// reused ViewLine.
bool ViewSource::Line(uint32_t, ViewLine* line) {
  *line = ViewLine{};
  return false;
}
uint32_t ViewSource::Actions(uint32_t) { return 0; }
int ViewSource::Act(uint32_t, ViewAction) { return 1; }
void ViewSource::OnStop() {}
void ViewSource::OnRefresh(ViewPosition&) {}
// Null means the view has no paged form; callers must test for it.
PagedView* ViewSource::Paged() { return nullptr; }

}  // namespace zl
