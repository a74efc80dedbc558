// The window port: what the engine asks of the window side. zelmaro-cli and the Qt
// shell each provide it; the engine reaches it through Window() (engine/ports.h).
//
// The window side's half of the contract is data: it writes its input into the
// CoreInputEvent and the PendingInputString (engine/input.h) and resumes the engine
// (engine/coroutine.h); after each resume it has a request the engine left in the
// GuiRequestBlock (engine/gui_request.h) served through ServeRequest, and it paints
// from the ScreenBuffer (engine/screen.h).
//
// Each method's body (engine/ports.cpp) is the least implementation: what the engine
// does while no window side is connected.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

struct GuiRequestBlock;
class OptionDialog;  // the settings dialogs' data flow (target/option_dialog.h)

// Buttons and icon of a box the window side shows.
enum class BoxKind : uint8_t {
  kError,     // OK, error icon
  kQuestion,  // OK and Cancel (Cancel the default), exclamation icon
  kYesNo,     // Yes and No, exclamation icon
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Carries out the request the engine left (its code is set; the caller clears it
  // afterwards). A list (request 12) takes its items by resuming the engine once per item.
  virtual void ServeRequest(GuiRequestBlock& request);
  // The screen tap: every byte the engine prints into the Command pane.
  virtual void CommandPaneByte(uint8_t c);
  // A run of plain characters (0x20 to 0x7E) printed into the Command pane in one piece:
  // what CommandPaneByte would be given byte by byte.
  virtual void CommandPaneText(std::string_view run);
  // The code pane was drawn at a stop or by a code command. Windows repaint it from the
  // dirty rectangles; a host without windows prints its rows.
  virtual void CodePaneShown();
  // The scroll-back moved (the Command window's scroll bar follows). Called inside the
  // engine: a window side with a scroll bar has UpdateConsoleScrollThumb (engine/screen.h)
  // post its position.
  virtual void ScrollbackMoved();
  // A box raised outside the engine (a fatal message, the probe's open failure): the
  // caption and the CP932 text, leading line feeds and blanks dropped; returns 1 for
  // OK or Yes, 0 otherwise.
  virtual uint32_t ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind kind);
  // Shows a settings dialog modally: the window side fills its controls from the dialog,
  // hands it the user's clicks and ends at OK or Cancel. Returns 1 when it ended with OK.
  virtual int ShowOptionDialog(OptionDialog& dialog);
  virtual void Beep();
  // Long listings pause after each screenful for a key; a host whose output scrolls on its
  // own (zelmaro-cli) answers false, and no key wait takes its input.
  virtual bool PausesListings();
  // One tick of the window side's timer, as its timer message runs it: the engine is
  // resumed when it may be and the request it leaves is served. A plug-in's request is
  // carried out so (engine/plugin_host.h).
  virtual void RunTimerTick();
  // The download progress dialog (a load started from the window side): opens it titled
  // with the CP932 file name; false when it cannot be created (the console form is used).
  virtual bool OpenProgressDialog(std::string_view cp932_title);
  // Shows the CP932 text and the bar at percentage, then dispatches the window side's
  // pending messages once (Esc in the dialog cancels the transfer).
  virtual void ShowProgressDialog(uint32_t percentage, std::string_view cp932_text);
  // Shows the end text, closes the dialog and dispatches its closing.
  virtual void CloseProgressDialog(std::string_view cp932_text);
  // The same for the flash writer's own display (a flash read outside a download): no load
  // reports after it, so the windows take their input again at once.
  virtual void CloseFlashProgressDialog(std::string_view cp932_text);
  // Monotonic milliseconds: the engine's waits and throttles are timed by it.
  virtual uint64_t Milliseconds();
  // The target program's get-character call, while a command runs the target: the oldest
  // key typed meanwhile that the window side keeps for the prompt after the stop, taken out
  // of the keep (Enter is CR), or 0 when none; never waits. ESC is not kept: a window side
  // that finds it sets run control's ESC watch and returns it.
  virtual uint8_t TakeTypedKey();
};

}  // namespace zl
