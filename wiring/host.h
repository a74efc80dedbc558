// The host interface: everything a host (the window program, zelmaro-cli) asks of the system,
// declared once and without a toolkit, grouped by the owner of the data (the coroutine,
// requests, input, the console screen, run state and the target, the program's start and
// end, the code pane, views, the dialogs' engine halves, the trace, operations, memory and
// breakpoints). Each function reads or changes its data through the owner's operation; the
// logic lives with the data (debuginfo/modules.h, target/memory_layer.h,
// target/breakpoints.h, engine/screen.h, engine/gui_request.h, engine/errors.h, ...), and
// where the owner's operation is the interface as it stands it is named here by a
// using-declaration. The Qt side adds only its text codec (shell/engine_port.h); zelmaro-cli
// (cli/) includes nothing else of the system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/frame_views.h"
#include "debuginfo/load_progress.h"
#include "engine/code_pane_port.h"
#include "engine/core_main.h"
#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/interpreter.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/state_file.h"
#include "engine/view_port.h"
#include "engine/window_port.h"
#include "symbolic/history_view.h"
#include "symbolic/variable_views.h"
#include "target/breakpoints.h"
#include "target/gui_operation.h"
#include "target/memory_dump.h"
#include "target/memory_layer.h"
#include "target/option_dialog.h"
#include "target/registers.h"
#include "target/trace.h"
#include "wiring/state_registry.h"
#include "wiring/subsystems.h"

namespace zl::host {

// ---- text ----
// The CP932 byte rule of the cells.
using ::zl::IsLeadByte;
// The string table's text n as CP932 (empty when the table has none).
std::string_view StringBytes(int id);
// Bytes of a text file: as UTF-8 (valid UTF-8 as it is, anything else read as CP932), and
// as CP932 for the engine.
std::string FileTextToUtf8(std::string_view bytes);
std::string FileTextToCp932(std::string_view bytes);
std::string Cp932ToUtf8(std::string_view cp932);
// What the status bar shows for a report word (engine/errors.h).
using ::zl::StatusText;
using ::zl::StatusTextOf;

// ---- the coroutine ----
// Seeds the engine's main function with the start-up command string.
void StartEngine(const std::string& startup_text);
// The start-up command string (the engine reads it when it starts; a host may set it first
// and start another main function, as zelmaro-cli's tests do).
using ::zl::SetStartupText;
std::string_view StartupText();
using ::zl::EngineMainFn;
using ::zl::CoreMain;  // the engine's own main function
using ::zl::SeedEngine;
bool EngineStarted();
// Resumes the engine until it next yields.
void Resume();
uint16_t CoreStatus();
bool Waiting();  // bit 0: the engine waits for input (idle or polling)
bool WaitingForKey();  // idle: the engine waits for a key (not polling)
bool Busy();     // bit 3: an engine command is busy
bool Parked();   // bit 2: parked for good
bool Polling();  // a long operation (a command file, a macro, a wait) polls for keys
// The engine is running (inside a resume), not waiting.
bool EngineActive();
// The engine yields only to let time pass (a host without a timer of its own sleeps a
// little), or only until a report text is taken (it counts as idle but reads no line).
bool WaitsForTime();
bool WaitsForReport();
// Frees the engine (its stack unwound first when it was left where it waited).
void ReleaseEngine();
// A request is being served: the engine waits for its end.
bool ResumeBlocked();
// While a ResumeBlock lives the engine must not be resumed; a ResumeUnblock lifts it.
using ::zl::ResumeBlock;
using ::zl::ResumeUnblock;

// ---- requests ----
const GuiRequestBlock& Request();
// The answer word of the request being served; the request done with (no answer goes back).
using ::zl::AnswerRequest;
using ::zl::DropRequest;
// The answer to a search the engine asked for (request 4): found (0 or 1), whether it ran
// upwards, the line index found and the columns of the hit.
void AnswerFind(uint32_t found, bool upwards, uint32_t line, uint32_t start, uint32_t end);
// The lines a search runs over (request 4): line `index` of what the engine searches (the
// scroll-back's lines from the oldest, the source file's lines, the disassembly's rows);
// false at the end.
bool ViewLineText(int32_t index, std::string* text);
// After a resume: the request the engine left, served through the window port and cleared;
// false when there was none.
bool ServeRequest();
// Request 11: the message text; request 19: the text to copy.
std::string_view RequestText();
// Request 12: the item the engine left at the last resume; the choice (or none) goes back.
std::string_view ListItem();
using ::zl::AnswerList;

// ---- input ----
// The event the engine reads at its next key wait, set field by field, the scroll answer,
// the windows' existence, the timer tick, a click's cell and the pending input text
// (engine/input.h).
using ::zl::PostCharacter;
using ::zl::PostSpecialKey;
using ::zl::SetKeyShift;
using ::zl::SetInputValue;
using ::zl::SetInputSender;
using ::zl::AskScrollAnswer;
using ::zl::TakeScrollAnswer;
using ::zl::NoteWindowsCreated;
using ::zl::TickInput;
using ::zl::SetClickCell;
using ::zl::PendingInputActive;
using ::zl::SetPendingInput;
using ::zl::AppendPendingInput;
using ::zl::DropPendingInput;
// The engine's setter of a pending input text (at most 1,023 characters).
void SetDetailInput(std::string_view cp932);
// The action text of window pseudo-keys (a command to echo, a file and line to show).
using ::zl::SetActionText;
// The engine's own pending message for the window side (0 none; message number + 1).
int16_t PendingMessage();
using ::zl::ClearPendingMessage;
// The line the line editor holds (a recalled line), the longest command line, a command
// file or macro is running, the keys are replayed from a file, the line editor reads a line.
using ::zl::LineBeingEdited;
using ::zl::kCommandLineLimit;
using ::zl::ScriptRunning;
bool KeysReplaying();
bool LineEditorActive();

// ---- the console screen ----
const ScreenState& Screen();
uint8_t CellChar(int col, int row);
uint8_t CellAttribute(int col, int row);
// A row's characters as text, trailing blanks dropped.
using ::zl::RowText;
const DirtyRectangle& Dirty(int index);
using ::zl::ClearDirty;  // painted
const CaretState& Caret();
// After a pixel scroll the caret is placed again from column 0.
using ::zl::ResetCaretColumn;
// The engine's keyboard is in the code pane (code-cursor mode), and the cursor's cell there
// (false while the pane shows none).
bool CodeCursorActive();
bool CodeCursorCell(int16_t* col, int16_t* row);
// Moves the engine's keyboard to the other pane.
void ToggleCodeCursor();
// A console window of the given kind changed its size: the engine's geometry words follow and
// the engine redraws its panes.
void SetConsoleWindowSize(int kind, int rows, int columns);

// ---- run state and the target ----
// InterpreterState (engine/interpreter.h) and the window side's operations on it.
int16_t InterpreterState();
void AnswerQuestion(bool yes);     // the engine's question (a box while it asks)
using ::zl::RequestStopWhileStarting;  // a forced break while a run is being started
using ::zl::MarkExitQuestion;          // the exit question opens or is cancelled
// QuitFlag: bit 0 the program is to end, bit 1 the engine's message offers to end it; the
// process's exit status once it ends.
uint16_t QuitFlagWord();
bool ProgramEnding();  // bit 0
using ::zl::EndProgram;        // sets bit 0
using ::zl::CancelProgramEnd;  // clears the word
int ExitCode();
bool TargetRunning();
// ESC for a run or step that waits inside a command: run control stops the target.
void StopWaitedRun();
// The text of the probe's last error (a failed open).
std::string_view ProbeErrorText();
// The PC word of the target's register file.
uint32_t TargetPc();
// The status-bar word of the error reports (0 none); taking it clears it.
using ::zl::TakeErrorWord;
// The engine's next beeping report is silent (on), or every report beeps again (off).
using ::zl::QuietNextReport;
// Status report n (StatusMessage of engine/messages.h), with the beep.
void ReportStatus(int n);
// The status report "the search text was not found" (a window's own search).
void ReportNotFound();
// The status report "the command cannot be used now" (a window command refused).
void ReportNotAvailable();
// The status report "a watch cannot be added" (a line's watch the engine refused).
void ReportWatchRefused();
// The box of the engine's message (request 11): the text with the end-the-program question
// appended when the engine offers it, and the box kind; then the answer (1 OK) taken into the
// quit flag and the engine's status.
std::string FatalBoxText(std::string_view cp932_text, BoxKind* kind);
using ::zl::TakeFatalBoxAnswer;
// The engine's pending message as the System Error question, one policy for both hosts
// (target/gui_operation.h).
using ::zl::ServeSystemError;
using ::zl::SystemErrorResult;
// Clears the watchdog's already-reported word (run control).
void ClearHangNotice();

// Milliseconds of the engine's clock: the window port's (tests freeze it).
uint64_t TickMs();

// ---- the program's start and end ----
// What the engine's start-up options named: a program to load on the frame's first paint,
// the tool chain (-X), the English texts, the set-up tool after a failed start (-Q).
bool LoadProgramAtStart();
int ToolchainKind();
bool EnglishTexts();
// The user interface in English from now on (a first Code window titled "Code").
using ::zl::SetEnglishTexts;
bool SetupOnFailureOption();
// The program's version texts, shown by the banner and the about box.
using ::zl::SetVersionTexts;
// The subsystems connected with a host as the window side (wiring/subsystems.h); the probe
// opened besides (false: it cannot be, a box said why).
using ::zl::ConnectSubsystems;
using ::zl::OpenProgram;
// Opens the probe connection before the engine starts, on the interface -PRB names in the
// start-up text, with the window port connected now: 0 done; 1 the program must end (a box
// said why).
int OpenProbe(std::string_view startup_text);
// Closes the connection at the end of the program (once; later calls do nothing).
void CloseProbeSession();
// The flash buffer holds sectors not yet written to the target.
bool HasDirtyFlashSectors();
// The engine's last words before the windows go (drops the flash areas' host copies).
void CoreExit();
int16_t InputRadix();
using ::zl::SetInputRadix;  // 10 or 16, as N sets it (the data windows refreshed)
// Memo.ZL could be read or created at start-up.
bool MemoFileAvailable();
// The engine's state file and whether its last save (at the exit key) failed; the lock a
// session holds on it (another session of the folder then leaves it alone).
std::string_view StateFileName();
bool StateFileSaveFailed();
using ::zl::StateFileLock;
// The trace is available (the unavailable bit of the engine's trace settings word is clear);
// the frame sets the bit at its first paint, and TD, TG, TS and EV then refuse.
bool TraceAvailable();
using ::zl::SetTraceUnavailable;
// The code pane shows source (not disassembly); it shows anything at all (its find, which
// also searches the Command window, is there).
bool CodePaneSourceMode();
bool CodePaneShown();
// ---- the Code windows ----
// Saves the code pane's display settings into record, or gives them back and redraws the
// pane (restore).
using ::zl::CodeDisplaySettings;
void ExchangeCodeDisplay(CodeDisplaySettings* record, bool restore);
// The PC row's attributes back to its text's (the pane's rows are about to be saved).
void RestoreCodePcRow();
// The module (module true) or function holding the PC: its range and name (CP932).
using ::zl::PcCodeRange;
bool PcRange(bool module, PcCodeRange* out);
// The code pane's title (CP932).
std::string CodePaneTitle();
// Debugging information is loaded (the program brought source modules).
bool HasSourceModules();

// ---- views ----
// A view source by its id (engine/view_port.h; an empty view while the id has no provider).
ViewSource& View(int id);
// The display words of the Register and Stack windows (the formatters read them; the
// project file keeps them).
using ::zl::RegisterViewFlags;
using ::zl::SetRegisterViewFlags;
using ::zl::StackViewFlags;
using ::zl::SetStackViewFlags;

// ---- the Inspect windows ----
// The view of the inspection request 1 asks a window for (symbolic/inspect_view.h).
std::unique_ptr<InspectViewSource> Inspection();

// The display words of the Back-trace and Local windows, and the number of watches.
using ::zl::BacktraceViewFlags;
using ::zl::SetBacktraceViewFlags;
using ::zl::LocalViewFlags;
using ::zl::SetLocalViewFlags;
using ::zl::WatchCount;

// ---- the option dialog and the module dialog ----
// The case-sensitivity flag of symbol look-up (OPTION's).
bool CaseSensitiveNames();
using ::zl::SetCaseSensitiveNames;
// Request 2: the names of the modules offered, in their order (CP932), the one selected,
// and the answer (an index into the names; 0xFFFF none).
std::vector<std::string> OfferedModules();
uint16_t OfferedModuleSelection();
void AnswerModuleChoice(uint16_t index);

// ---- the History window (symbolic/history_view.h, the History view) ----
// The trace's display form (1 dump, 2 disassembly), its time tags absolute, trace data can
// be shown (the program is stopped or tracing has stopped).
using ::zl::HistoryDisplayMode;
bool TimeTagAbsolute();
bool TraceShown();

// ---- engine operations the windows run ----
// Runs an operation of the engine's operation runner on a text: 0 done, 1 failed (the
// error word says why).
using ::zl::kOpBreakpoint;
using ::zl::kOpCodeLine;
using ::zl::kOpEvalAddress;
using ::zl::kOpTraceSampling;
using ::zl::kOpLoad;
using ::zl::kOpRedrawCode;
using ::zl::kOpShowPc;
using ::zl::kOpWriteValues;
using ::zl::kOpRestoreBreaks;
using ::zl::kOpSaveBreaks;
using ::zl::RunGuiOperation;
// The settings dialogs (their option dialogs, shown through the window port's
// ShowOptionDialog): 0 after OK, 1 otherwise; the hardware-break dialog on the channel of
// the Break window's hardware row channel_row.
using ::zl::SettingsDialog;
using ::zl::RunSettingsDialog;
// The trace settings (the History window's and the tool bar's): nothing to set; false with
// the command error on the status bar while the trace is unavailable.
bool RunTraceSettings();
// The option dialog's engine half and the controls it works on (target/option_dialog.h).
using ::zl::OptionDialog;
using ::zl::OptionDialogView;
// The running transfer is cancelled (the progress dialog's Esc).
using ::zl::CancelProgress;
// The status-bar word of the error reports, left in place.
uint16_t ErrorWord();
// The flash device reported an error during the last download.
bool FlashDeviceError();
// A program file has been named (at start-up or by a load); its name for a reload.
bool ProgramFileNamed();
std::string_view LastProgramFile();
// The project file's breakpoint text: the breakpoint table's saved text at start-up, and the
// table's breakpoints (or that text while none are set) at the end; none: the section is
// written empty.
void LoadBreakpoints(std::string_view text);
using ::zl::BreakpointSaveText;
// The optional debugging plug-in: loaded once the frame is set up (before the engine
// starts) with the frame as its window, told status changes, unloaded at the frame's
// destruction before the engine is given its exit.
void NotifyPluginStatus(int code);
// The plug-in's start, with the frame (an opaque window handle) as its window
// (wiring/subsystems.h).
using ::zl::StartPlugin;
using ::zl::UnloadPlugin;
// The help text of an engine command by its help topic (code - 0x80; 0 general), as HELP
// gives it.
std::string HelpText(int topic);

// ---- the Memory and Break windows ----
using ::zl::MemoryViewSettings;
// Line line of the Memory window with the window's settings (which the formatter completes),
// scrolled sideways by offset units; empty while a message waits. Without text only the
// settings are completed.
void FormatMemoryLine(std::string* text, uint32_t line, MemoryViewSettings& settings, int offset);
// The configured memory range that holds the address; false when none does.
using ::zl::MemoryRangeOf;
// The first configured range (0 to 0xFFFFFFFF when none is configured).
void FirstMemoryRange(uint32_t* start, uint32_t* end);
// Reports engine message n to the status bar (with the beep).
void ReportMessage(int message);
// The parameter words an operation reads (the data write's address, radix and unit kind).
using ::zl::SetOperationParameters;
// Software breakpoints set (the user's, not the run commands' temporary one).
int SoftwareBreakpointCount();
// The entries of the breakpoint table (the Break window's lines 1..N).
int BreakpointEntryCount();
// A saved breakpoint text exists for the restore.
bool SavedBreakpointsExist();
// The Break window's hardware row (0 the first channel) is set, so it can be toggled or
// deleted; with -1 whether any is.
bool HardwareBreakRowSet(int row);

// Resets every state group of the engine, then the window side's groups, and connects the
// subsystems with window as the window side.
void ResetAllStates(WindowPort& window, std::span<const StateGroup> window_groups);

}  // namespace zl::host
