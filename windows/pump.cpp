/*
 * Drives the engine from the window side's event loop. A CodeTimer tick runs the enablers, then
 * CodeWindowTimer serves a pending error box, gives the engine its turn, types kept keys and
 * updates the status bar. RunCoreSlice resumes the engine and serves its requests until it waits;
 * ServeWindowRequest turns a request into a window action with resuming blocked, so ticks fired
 * inside a nested dialog cannot re-enter the engine. g_timer carries the state from tick to tick,
 * and the order of the steps in CodeWindowTimer matters, because several of them can end the tick.
 */
#include "windows/pump.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <chrono>
#include <climits>
#include <utility>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/app.h"
#include "windows/code_window.h"
#include "windows/command_dialogs.h"
#include "windows/command_window.h"
#include "windows/inspect_window.h"
#include "windows/layout.h"
#include "windows/console_paint.h"
#include "windows/main_window.h"
#include "windows/memory_window.h"
#include "windows/variable_windows.h"
#include "windows/window_rows.h"

namespace zl::win {

TimerState g_timer;

void ResetTimerState() { g_timer = TimerState{}; }

namespace {

// The tick counts below are multiples of this interval: 50 error ticks last about 2.75 s, 20 hint
// ticks about 1.1 s.
constexpr int kTickMs = 55;
constexpr uint64_t kWaitStoppedMs = 10000;
constexpr int32_t kErrorTicks = 50;
constexpr int32_t kLegendTicks = 2;
constexpr int32_t kHintTicks = 20;
constexpr int32_t kReactivationTicks = 10;

// The timer Post, WaitCoreStopped and RunTimerTick work with; it is not owned here and is null
// until SetCodeTimer is called.
CodeTimer* g_code_timer = nullptr;

// Lists of window kinds ended by 0xFF.
constexpr uint8_t kBreakOnly[] = {kBreakWindow, 0xFF};
constexpr uint8_t kHistoryOnly[] = {kHistoryWindow, 0xFF};

// Skips one leading line feed and the blanks behind it.
std::string_view SkipLeadingLine(std::string_view text) {
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

QWidget* BoxOwner() { return g_windows.MainFrame; }

// The console that requests act on: the command window when it is active or when there is no code
// window, otherwise the current code window, even if a data window has the focus. The result may
// be null.
TMainWindow* ActiveConsole() {
  if (g_windows.ActiveWindowKind == kCommandWindow || !g_windows.CurrentCodeWindow) return g_windows.CommandWindow;
  return g_windows.CurrentCodeWindow;
}

// Request 11: the engine's message, a question when the engine waits for an answer.
void ShowEngineMessage() {
  std::string_view message = SkipLeadingLine(host::RequestText());
  // A waiting question takes its answer through AnswerQuestion, and the request itself is answered
  // as well; both happen before the early return.
  if (host::InterpreterState() == kInterpAsking) {
    shell::BoxStyle style{shell::BoxButtons::kYesNo, shell::BoxIcon::kInformation, false};
    bool yes = shell::Svc().MessageBox(BoxOwner(), shell::ToQString(message), QStringLiteral("ZELMARO"), style) ==
               shell::BoxAnswer::kYes;
    host::AnswerQuestion(yes);
    host::AnswerRequest(yes ? 1 : 0);
    return;
  }
  BoxKind kind = BoxKind::kError;
  QString text = shell::ToQString(host::FatalBoxText(message, &kind));
  shell::BoxStyle style{shell::BoxButtons::kOk, shell::BoxIcon::kExclamation, false};
  if (kind == BoxKind::kQuestion) style = {shell::BoxButtons::kOkCancel, shell::BoxIcon::kExclamation, true};
  bool ok = shell::Svc().MessageBox(BoxOwner(), text, QStringLiteral("ZELMARO ERROR"), style) == shell::BoxAnswer::kOk;
  // The request is answered before the box's outcome is taken over, and the check for an ending
  // program comes last because that outcome may decide it.
  host::AnswerRequest(ok ? 1 : 0);
  host::TakeFatalBoxAnswer(kind, ok ? 1 : 0);
  if (host::ProgramEnding()) RequestFrameClose();
}

// The System Error box of a lost or hung target; step 4 of the timer. Returns whether the
// tick ends with it.
bool ShowSystemError() {
  // Stays non-zero while the box is open. The box runs its own event loop, and ticks delivered
  // there return early in CodeWindowTimer instead of opening a second box; the caller clears it
  // afterwards.
  g_timer.ShowingSystemError = static_cast<uint16_t>(host::PendingMessage());
  SystemErrorResult result = shell::ServeSystemError([](const QString& text, bool question) {
    shell::BoxStyle style{question ? shell::BoxButtons::kYesNo : shell::BoxButtons::kOk, shell::BoxIcon::kExclamation,
                          false};
    return shell::Svc().MessageBox(BoxOwner(), text, QStringLiteral("System Error"), style) == shell::BoxAnswer::kYes;
  });
  switch (result) {
    case SystemErrorResult::kShownAlone:
      return true;
    case SystemErrorResult::kQuit:
      RequestFrameClose();
      return false;
    case SystemErrorResult::kReinitialised:
      // Refit: each console window takes its size again.
      for (TMainWindow* window : {g_windows.CommandWindow, g_windows.CurrentCodeWindow})
        if (window && !window->iconic()) window->EvSize(kSizeRefit, window->ClientRect().size());
      RefreshDataWindows();
      return false;
    case SystemErrorResult::kNone:
    case SystemErrorResult::kDeclined:
    case SystemErrorResult::kHangNoticed:
      return false;
  }
  return false;
}

// Step 9 of the timer: the status bar's error texts and legends.
void StepStatusText() {
  TimerState& t = g_timer;
  uint16_t word = host::TakeErrorWord();
  if (t.ShownStatusWord || word) {
    // The word on show is still current and no new one has come, so this tick just counts down. At
    // 0 the shown word is dropped, and the next tick goes on to the legends.
    if (t.ShownStatusWord == t.LegendShown && word == 0) {
      if (--t.StatusCountdown <= 0) t.ShownStatusWord = 0;
      return;
    }
    shell::StatusLine line = shell::StatusTextOf(word);
    if (!(word & 0x8000) && (word & 0x4000)) word = 0x2000;  // the message text is taken once
    shell::Svc().SetStatusText(line.text, line.second_style ? shell::kStatusDetail : shell::kStatusMessage);
    t.StatusCountdown = kErrorTicks;
    // Overwriting both legend fields makes the wanted legend look changed, so it is written again
    // once the error text has run out.
    t.ShownStatusWord = t.LegendCandidate = t.LegendShown = word;
    return;
  }
  if (t.StatusLegendRequest == t.LegendShown) {
    uint8_t both = zl::kShiftCtrl | zl::kShiftAlt;
    // The window chooser's legend holds while both shift keys are down; when either is released,
    // the active window's own legend is requested instead.
    if (t.StatusLegendRequest == kLegendWindowChooser && (GetShiftState() & both) != both)
      t.StatusLegendRequest = static_cast<uint16_t>(kLegendBase + WindowRowOf(g_windows.ActiveWindowKind).legend);
  } else if (t.StatusLegendRequest != t.LegendCandidate) {
    // A legend must stay requested before it is shown: the first tick notes it and sets the
    // countdown to 2, the second leaves 1, the third reaches 0 and writes it. A legend passed over
    // quickly therefore does not flicker.
    t.LegendCandidate = t.StatusLegendRequest;
    t.StatusCountdown = kLegendTicks;
  } else if (--t.StatusCountdown <= 0) {
    t.LegendShown = t.StatusLegendRequest;
    shell::Svc().SetStatusText(shell::String((t.LegendShown & 0x3FFF) + kStringLegendBase), shell::kStatusLegend);
  }
}

// Request 1: an Inspect window below the console's caret row.
void OpenInspectFromEngine(const GuiRequestBlock& r) {
  QPoint at;
  if (TMainWindow* console = ActiveConsole(); console && g_windows.Client) {
    // The column in the low half of p1 becomes a pixel offset, and the row is the console's last
    // line. mapTo then turns the point into the client area's coordinates; without a console or
    // client it stays at 0,0.
    at = QPoint(static_cast<int>(r.p1 & 0xFFFF) * console->char_width(), console->height() - console->line_height());
    at = console->mapTo(g_windows.Client->viewport(), at);
  }
  OpenInspectWindow(at, host::Inspection());
}

}  // namespace

// ---- the pump ----

void RefreshDataWindows() {
  if (!g_windows.WindowsCreated) return;
  for (const WindowRow& row : WindowRows()) {
    TZLWindow* window = (row.traits & kDataWindow) ? WindowOf(row.kind) : nullptr;
    if (window && !window->iconic()) window->Repaint();
  }
}

// Merges refresh requests: the first one starts a single shot, and later ones return early until
// FlushDataRefresh has cleared the flag. Without windows or a frame there is nothing to hang the
// shot on, so the call goes straight through.
void ScheduleDataRefresh() {
  if (g_timer.DataRefreshPending) return;
  if (!g_windows.WindowsCreated || !g_windows.MainFrame) {
    RefreshDataWindows();
    return;
  }
  g_timer.DataRefreshPending = true;
  // The frame is the context object, so Qt drops the shot if the frame is destroyed first.
  QTimer::singleShot(std::chrono::milliseconds(kDisplayFrameMs), g_windows.MainFrame, &FlushDataRefresh);
}

void FlushDataRefresh() {
  if (!g_timer.DataRefreshPending) return;
  // Inside a request's dialog the refresh waits for the next tick.
  if (host::ResumeBlocked()) return;
  // Cleared before the repaint, so a refresh requested during it is scheduled anew.
  g_timer.DataRefreshPending = false;
  RefreshDataWindows();
}

// Gives the engine one turn: it resumes and its request is served, over and over, until it waits
// or the program ends. window may be null and is used just for the caret.
void RunCoreSlice(TMainWindow* window) {
  if (host::PendingMessage()) return;  // a message waits for the timer's box
  // An unanswered request or a block means this call came from inside a request's own dialog;
  // resuming now would run the engine before its request is done.
  if (host::Request().CoreRequest == kReqNone && !host::ResumeBlocked()) {
    do {
      host::Resume();
      ServiceCoreRequest();
      if (host::ProgramEnding()) return;
    } while (!host::Waiting());
    if (host::Parked()) return;
    if (window) window->UpdateCaret();
  }
  FollowCodePaneTitle();
}

void ServiceCoreRequest() {
  // The consoles are painted before the request is served, so a dialog opens over current text;
  // kReqScrollConsole needs nothing beyond this.
  RepaintConsoleWindows();
  host::ServeRequest();
}

WindowSideAdapter& ProgramAdapter() {
  static WindowSideAdapter adapter;
  return adapter;
}

void ServeWindowRequest(GuiRequestBlock& r) {
  // Covers the whole switch, because many cases open dialogs whose event loops deliver timer
  // ticks.
  host::ResumeBlock block;
  switch (r.CoreRequest) {
    case kReqInspect:
      OpenInspectFromEngine(r);
      break;
    case kReqModuleDialog:
      ModuleDialog(g_windows.MainFrame);
      break;
    case kReqFind:
      if (TMainWindow* target = ActiveConsole()) FindInConsole(target);
      break;
    case kReqScrollConsole:
      break;  // the repaint above carried it out
    case kReqRefreshData:
      // Scheduled instead of painted at once, so a burst of requests costs one repaint.
      ScheduleDataRefresh();
      break;
    case kReqRefreshBreak:
      RefreshWindowList(kBreakOnly);
      break;
    case kReqSwitchCodeWindow:
      SwitchCodeWindow();
      break;
    case kReqAskOtherCodeWindow:
      host::AnswerRequest(AskOtherCodeWindow(r));
      break;
    case kReqShowWatch:
      if (auto* watch = dynamic_cast<TWatchWindow*>(WindowOf(kWatchWindow))) watch->ShowAdded();
      break;
    case kReqMessageBox:
      ShowEngineMessage();
      break;
    case kReqHistoryList:
      if (g_windows.CommandWindow) ShowHistSymExtDialog(g_windows.CommandWindow);
      break;
    case kReqStatusLegend:
      // The low half of p1 is an offset from the console legend, so it is ignored unless a console
      // window is active.
      if (WindowRowOf(g_windows.ActiveWindowKind).traits & kConsoleWindow)
        g_timer.StatusLegendRequest = static_cast<uint16_t>(kLegendBase + kConsoleLegend + (r.p1 & 0xFFFF));
      break;
    case kReqHelpTopic:
      ShowHelpTopic(static_cast<int>(r.p1 & 0xFFFF));
      break;
    case kReqPaste:
      if (auto* command = dynamic_cast<TCMDWindow*>(g_windows.CommandWindow)) command->PasteClipboardAsInput();
      break;
    case kReqPageCopy:
      if (TMainWindow* target = ActiveConsole()) CopyPage(target);
      break;
    case kReqCycleWindows:
      CycleChildWindow(static_cast<int>(r.p1 & 0xFFFF));
      break;
    case kReqOptionDialog:
      OptionDialog(g_windows.MainFrame);
      break;
    case kReqCopyText:
      shell::Svc().SetClipboardText(shell::ToQString(host::RequestText()));
      break;
    case kReqZoom:
      ToggleZoom();
      break;
    case kReqRepaintAfterLoad:
      ForgetCodeWindowLocks();
      break;
    case kReqCodeLineDialog:
      CodeLineRequest();
      break;
    case kReqCodePcPosition:
      CodePcRequest();
      break;
    case kReqScrollBar: {
      TMainWindow* target = r.p1 == 0 ? g_windows.CurrentCodeWindow : g_windows.CommandWindow;
      if (target) target->SetScrollPosition(static_cast<int>(r.p2));
      break;
    }
    case kReqReloadLayout:
      ReloadProjectSection(kApplyNow + kSectionSys);
      break;
    case kReqRefreshHistory:
      RefreshWindowList(kHistoryOnly);
      break;
    case kReqShowWindowKind:
      // An active window is left alone; the address below is set in either case.
      if (g_windows.ActiveWindowKind != (r.p1 & 0xFFFF)) ActivateChildWindow(static_cast<int>(r.p1 & 0xFFFF));
      if ((r.p1 & 0xFFFF) == kMemoryWindow)
        if (auto* memory = dynamic_cast<TMemoryWindow*>(WindowOf(kMemoryWindow))) memory->SetMemoryWindowAddress(r.p2, 0);
      break;
    case kReqClose:
      RequestFrameClose();
      break;
    default:
      break;
  }
}

void FindInConsole(TMainWindow* window) {
  const FindRequest& f = host::Request().find;
  uint32_t flags = f.options;
  if (f.mode & kFindAgain) flags |= kFindOptionNext;
  window->found_column = static_cast<uint16_t>(f.start_column);
  window->last_match_line = static_cast<int32_t>(f.continue_line);
  // Adds 1 when the search does not run upwards. The answer to the engine below tests that lowest
  // bit to report the direction.
  window->search_direction =
      static_cast<uint16_t>((flags & kFindOptionForwardOnly) + ((flags & kFindOptionUpwards) == 0 ? 1 : 0));
  int found = FindInWindow(window, flags & kFindOptionNext, static_cast<int32_t>(f.start_line), INT32_MAX);
  host::AnswerFind(static_cast<uint32_t>(found), (window->search_direction & 1) == 0,
                   static_cast<uint32_t>(window->found_line - 1), window->found_column,
                   static_cast<uint32_t>(window->found_column + window->match_length));
}

// Turns a tool command into the key that would have caused it and asks for a tick to handle it. An
// unknown code posts no key, but the tick still comes.
void PostDebugKey(uint16_t code) {
  host::SetKeyShift(0);
  if (code & kPseudoKeyBit) {
    host::PostSpecialKey(code);
  } else {
    switch (code) {
      case 1: host::PostSpecialKey(FunctionKey(10)); break;  // step
      case 2: host::PostSpecialKey(FunctionKey(8)); break;   // trace
      case 3: host::PostSpecialKey(FunctionKey(5)); break;   // go
      case 5: host::PostSpecialKey(FunctionKey(7)); break;   // come
      case 6:                                                 // return: Ctrl+F5
        host::PostSpecialKey(FunctionKey(5));
        // Set after the reset at the top of the function, which would otherwise wipe it out.
        host::SetKeyShift(kShiftCtrl);
        break;
      case 7: host::PostSpecialKey(FunctionKey(9)); break;  // breakpoint
      case 4:                                                // forced break: ESC
        host::PostSpecialKey(0);
        host::PostCharacter(kEsc);
        host::RequestStopWhileStarting();
        break;
      default: break;
    }
  }
  if (g_code_timer) g_code_timer->Post();
}

void WaitCoreStopped() {
  // The busy command gets its turns without a key: a focus change or an activation never
  // breaks a flash write, a load or a macro; after 10 s the caller goes on beside it.
  TMainWindow* window = g_windows.CurrentCodeWindow ? g_windows.CurrentCodeWindow
                        : g_code_timer                ? g_code_timer->owner()
                                                      : nullptr;
  uint64_t start = host::TickMs();
  while (host::Busy() && window) {
    // In these states RunCoreSlice would return without resuming the engine, and the loop would
    // spin idly until the time limit.
    if (host::PendingMessage() || host::Request().CoreRequest != kReqNone || host::ResumeBlocked()) break;
    RunCoreSlice(window);
    // The time is checked after a slice has come back, so one long slice can exceed the limit.
    if (host::TickMs() - start > kWaitStoppedMs) break;
  }
  host::ClearHangNotice();
}

void TypeKeptKeys() {
  // The stop of the run they waited for is reported first (the prompt it leaves).
  if (g_timer.KeptKeys.empty() || !host::WaitingForKey() || host::TargetRunning() || host::PendingInputActive())
    return;
  // The kept keys are emptied in the same step that hands them over, so the Run below cannot type
  // them a second time.
  host::SetPendingInput(std::exchange(g_timer.KeptKeys, std::string()));
  if (g_windows.CommandWindow) g_windows.CommandWindow->Run();
}

// Takes the oldest kept key; 0 means that none is left.
uint8_t WindowSideAdapter::TakeTypedKey() {
  if (g_timer.KeptKeys.empty()) return 0;
  const auto key = static_cast<uint8_t>(g_timer.KeptKeys.front());
  g_timer.KeptKeys.erase(0, 1);
  return key;
}

void RequestFrameClose() {
  // Queued, so the close is handled from the event loop after the current call has returned, not
  // in the middle of a request or a tick.
  if (g_windows.MainFrame) QMetaObject::invokeMethod(g_windows.MainFrame, "close", Qt::QueuedConnection);
}

// ---- the timer ----

void CodeWindowTimer(TMainWindow* window) {
  TimerState& t = g_timer;
  // A download pumps the window side's messages from inside its load: the timer waits
  // until the load (and its own report of the outcome) is over.
  if (t.TimerStopped || g_windows.DownloadRunning) return;
  // Counted before the early returns below, since the click deadlines are measured in these ticks.
  ++t.TimerTicks;
  host::TickInput();
  if (!t.EnablersCurrent || t.ShowingSystemError) return;
  if (host::PendingMessage()) {
    bool tick_ends = ShowSystemError();
    t.ShowingSystemError = 0;
    if (tick_ends) return;
  }
  uint16_t status = host::CoreStatus();
  // Reacts to a change of bit 3 alone: from 0 to 8 counts, from 8 to 9 does not. Status 13 is
  // passed over without being remembered, so the change is still noticed at the next other status.
  if (((status ^ t.LastCoreStatus) & 8) != 0 && status != 13) {
    t.LastCoreStatus = status;
    t.EnablersCurrent = 0;  // menus and bars are enabled again before the next box or run
  }
  if (TZLWindow* selecting = g_selection.SelectionWindow) StepMouseSelection(selecting);
  // The console that owns the caret runs its own turn; with the caret elsewhere the engine still
  // gets a slice. The null tests keep an empty CaretOwnerWindow from matching a window that does
  // not exist.
  if (g_windows.CommandWindow && t.CaretOwnerWindow == g_windows.CommandWindow)
    g_windows.CommandWindow->Run();
  else if (g_windows.CurrentCodeWindow && t.CaretOwnerWindow == g_windows.CurrentCodeWindow)
    g_windows.CurrentCodeWindow->Run();
  else
    RunCoreSlice(window);
  // Tested again because the turn above may have stopped the timer.
  if (t.TimerStopped) return;
  TypeKeptKeys();
  FlushDataRefresh();
  StepStatusText();
  bool running = host::TargetRunning();
  // The remembered state lets one more tick through after the target stops, which then records the
  // stop.
  if (running || t.TimerRunState) {
    if (shell::Svc().StatusHintShown()) {
      if (++t.HintClearTicks > kHintTicks) shell::Svc().ClearStatusHint();
    } else {
      t.HintClearTicks = 0;
    }
    t.TimerRunState = running ? 1 : 0;
  }
  uint32_t pc = host::TargetPc();
  if (pc != t.LastPcShown) {
    // Padded to eight hex digits: 0x1f80 is shown as 00001F80.
    shell::Svc().SetStatusValue(QStringLiteral("%1").arg(pc, 8, 16, QLatin1Char('0')).toUpper());
    t.LastPcShown = pc;
  }
  if (TZLWindow* active = ActiveWindow()) {
    // An activating click lapses when its deadline has passed or lies more than 10 ticks ahead: at
    // tick 100, deadlines from 100 to 110 keep the state. The upper bound catches a deadline that
    // no longer fits the counter.
    if (active->click_state() == kClickActivated &&
        (active->click_deadline() < t.TimerTicks || active->click_deadline() > t.TimerTicks + 10))
      active->set_click_state(kClickNone);
  }
  if (t.PasteBuffer && !host::PendingInputActive()) t.PasteBuffer = false;
  // Holds the window kind plus 1, so that 0 can mean none. From a countdown of 0 the first tick
  // sets it to 10 and the tenth after it activates the window, about 0.55 s later.
  if (t.PendingReactivation) {
    if (t.ReactivationCountdown <= 0) {
      t.ReactivationCountdown = kReactivationTicks;
    } else if (--t.ReactivationCountdown == 0) {
      int kind = t.PendingReactivation - 1;
      if (g_windows.ActiveWindowKind != kind) ActivateChildWindow(kind);
      t.PendingReactivation = 0;
    }
  }
}

CodeTimer::CodeTimer(std::function<void()> run_enablers, QObject* parent)
    : QObject(parent), run_enablers_(std::move(run_enablers)), timer_(new QTimer(this)) {
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &CodeTimer::Tick);
}

void CodeTimer::Start(TMainWindow* owner) {
  owner_ = owner;
  timer_->start();
}

void CodeTimer::Stop() { timer_->stop(); }

bool CodeTimer::running() const { return timer_->isActive(); }

void CodeTimer::Tick() {
  // Run first, because CodeWindowTimer ends the tick early while EnablersCurrent is 0.
  if (run_enablers_) run_enablers_();
  CodeWindowTimer(owner_);
}

// An extra tick outside the interval; being queued, it runs after the caller has returned to the
// event loop.
void CodeTimer::Post() { QMetaObject::invokeMethod(this, &CodeTimer::Tick, Qt::QueuedConnection); }

void SetCodeTimer(CodeTimer* timer) { g_code_timer = timer; }

void StopCodeTimerOf(TMainWindow* owner) {
  // The owner is compared so that one window going away does not stop a timer that now serves
  // another.
  if (g_code_timer && g_code_timer->owner() == owner) g_code_timer->Stop();
}

void WindowSideAdapter::RunTimerTick() {
  // Runs the tick directly on the caller's stack, unlike Post; without an owner nothing happens.
  if (g_code_timer && g_code_timer->owner()) g_code_timer->Tick();
}

}  // namespace zl::win
