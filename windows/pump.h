// The engine pump: the only way the windows run the engine (RunCoreSlice), the service of
// the requests the engine leaves before it yields, the keys window commands hand to the
// engine, and the 55 ms timer that shows the engine's messages and status words and runs
// the pump.
//
// After every resume the pump repaints the console windows from the dirty rectangles (drawn
// into each window's canvas at once; shown at once only while the engine runs on without a
// turn for the desktop, at most once a display frame, else at the next paint), then serves
// the request (ServiceCoreRequest -> host::ServeRequest -> EngineAdapter::ServeRequest ->
// ServeWindowRequest); while a request is served a ResumeBlock keeps the engine from being
// resumed.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/engine_port.h"

class QTimer;

namespace zl {
struct GuiRequestBlock;
}

namespace zl::win {

class TMainWindow;

// The status bar's legend words: kLegendBase + n asks for legend string 700 + n; the window
// chooser's legend while Ctrl and Alt are held.
constexpr uint16_t kLegendBase = 0x4000;
constexpr uint16_t kLegendWindowChooser = 0x400D;
// The console windows' legend; the legends the engine asks for (request 16) follow it.
constexpr uint16_t kConsoleLegend = 10;

struct TimerState {
  uint32_t TimerTicks = 0;             // ticks counted by the timer routine (also click timing)
  uint16_t StatusLegendRequest = 0;    // 0x4000 + n asks for legend string 700 + n
  uint16_t LegendCandidate = 0;        // legend word waiting to be shown
  uint16_t LegendShown = 0;            // legend or error word last shown
  uint16_t ShownStatusWord = 0;        // error word now shown (0 none)
  int32_t StatusCountdown = 0;         // ticks before an error text clears (50) or a legend shows (2)
  uint16_t ShowingSystemError = 0;     // message number of the System Error box on screen (0 none)
  uint16_t EnablersCurrent = 0;        // set by every enabler pass; cleared when the busy bit changes
  uint16_t LastCoreStatus = 0;         // CoreStatus at the last change of its busy bit
  std::optional<uint32_t> LastPcShown; // PC value last shown (none yet)
  int32_t HintClearTicks = 0;          // ticks a menu hint has stood while the target runs
  uint16_t TimerRunState = 0;          // 1 while the target ran at the last tick
  uint16_t PendingReactivation = 0;    // WindowKind + 1 of the window to return to (a Back-trace frame shown)
  int32_t ReactivationCountdown = 0;   // ticks before PendingReactivation is carried out
  bool PasteBuffer = false;            // a pasted text is being typed into the engine
  TMainWindow* CaretOwnerWindow = nullptr;  // console window that holds the caret
  int32_t TimerStopped = 0;            // the child windows are being destroyed: the timer does nothing
  bool DataRefreshPending = false;     // request 6 came: the data windows refresh at the next display frame
  std::string KeptKeys;                // CP932 keys typed into the Command window while a command ran the
                                       // target: the program's get-character call takes them, oldest
                                       // first; the rest are typed at the engine's next key wait (TypeKeptKeys)
};
extern TimerState g_timer;
void ResetTimerState();

// Runs the engine until it waits (serving its requests), then places the caret of window.
void RunCoreSlice(TMainWindow* window);
// After each resume: the dirty cells first, then the request the engine left, served through
// the window port (ServeEngineRequest), which clears it.
void ServiceCoreRequest();
// The window port's service of a request: what the windows do for each request code. The
// engine is not resumed meanwhile.
void ServeWindowRequest(GuiRequestBlock& request);

// The program's window port: the engine adapter whose requests the windows serve.
class WindowSideAdapter : public shell::EngineAdapter {
 public:
  void ServeRequest(GuiRequestBlock& request) override { ServeWindowRequest(request); }
  // The first Code window's timer message (none before the windows exist).
  void RunTimerTick() override;
  // The download progress dialog (windows/progress_dialog.cpp).
  bool OpenProgressDialog(std::string_view cp932_title) override;
  void CloseFlashProgressDialog(std::string_view cp932_text) override;
  void ShowProgressDialog(uint32_t percentage, std::string_view cp932_text) override;
  void CloseProgressDialog(std::string_view cp932_text) override;
  // A settings dialog, modal over the frame (windows/option_dialog.cpp).
  int ShowOptionDialog(host::OptionDialog& dialog) override;
  // The program's get-character call takes the oldest of the kept keys (TimerState::KeptKeys).
  uint8_t TakeTypedKey() override;
};
// The program's adapter.
WindowSideAdapter& ProgramAdapter();
// Debug keys: 1 step, 2 trace, 3 go, 4 forced break, 5 come, 6 return, 7 breakpoint; a code
// with bit 15 is a pseudo-key. The engine runs at the timer's next message.
void PostDebugKey(uint16_t code);
// Gives a busy engine command its turns until it ends (at most 10 s): window handlers that
// must not run beside a busy command call it. The command is never interrupted.
void WaitCoreStopped();
// The timer routine, once per 55 ms tick.
void CodeWindowTimer(TMainWindow* window);
// The keys typed while a command ran the target, typed now when the engine waits for a key
// with the target stopped (the prompt after the stop), as a terminal holds them for
// zelmaro-cli.
void TypeKeptKeys();
// Request 4 on window.
void FindInConsole(TMainWindow* window);
// Asks the frame to close (after the current message).
void RequestFrameClose();
// Repaints the data windows (kinds 0 to 6) that are not minimised, once the windows exist.
void RefreshDataWindows();
// Request 6 (a stop, a load): the data windows are refreshed once at the next display frame,
// however many stops come before it; the last stop's values win.
void ScheduleDataRefresh();
// The refresh request 6 left pending, done now (the timer's tick, input to a data window);
// nothing when none is pending.
void FlushDataRefresh();

// The 55 ms timer: each tick runs the command enablers, then the timer routine.
class CodeTimer : public QObject {
 public:
  CodeTimer(std::function<void()> run_enablers, QObject* parent = nullptr);
  // Starts ticking for the window that owns the timer.
  void Start(TMainWindow* owner);
  void Stop();
  bool running() const;
  TMainWindow* owner() const { return owner_; }
  // One tick: what the timer does every 55 ms.
  void Tick();
  // A tick at the next message, before the next 55 ms (PostDebugKey).
  void Post();

 private:
  std::function<void()> run_enablers_;
  QTimer* timer_;
  TMainWindow* owner_ = nullptr;
};
// The timer of the first Code window (none before the windows exist).
void SetCodeTimer(CodeTimer* timer);
// The window that owns the timer goes: the timer stops.
void StopCodeTimerOf(TMainWindow* owner);

}  // namespace zl::win
