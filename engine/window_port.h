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

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Carries out the request the engine left (its code is set; the caller clears it
  // afterwards). A list (request 12) takes its items by resuming the engine once per item.
  virtual void ServeRequest(GuiRequestBlock& request);
  // The screen tap: every byte the engine prints into the Command pane.
  virtual void CommandPaneByte(uint8_t c);
  // A fatal message raised outside the engine (CP932, leading line feeds and blanks
  // dropped): shown in a box; returns the answer (non-zero for yes/OK).
  virtual uint32_t ShowMessageBox(std::string_view cp932_text);
  virtual void Beep();
  // Monotonic milliseconds: the engine's waits and throttles are timed by it.
  virtual uint64_t Milliseconds();
};

}  // namespace zl
