// The Qt side's way into the engine: EngineAdapter, the Qt side's implementation of the
// engine's window port (engine/window_port.h), the only one: the engine reaches the windows
// through it; and the text codec between the engine's CP932 and Qt's UTF-16. Everything else
// the windows ask of the engine is the host interface (wiring/host.h), which zelmaro-cli
// calls as well. shell/ and windows/ include no other engine header.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "wiring/host.h"

namespace zl::shell {

// The window port of the Qt side. Requests go to the pump's request service (windows/pump.h);
// boxes and the beep to the desktop services (shell/services.h). Tests derive from it to
// freeze the clock.
class EngineAdapter : public WindowPort {
 public:
  void ScrollbackMoved() override;  // the scroll bar's position as request 22
  uint32_t ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind kind) override;
  void Beep() override;
};

// Connects the subsystems below with window as the window side; before the engine is seeded.
// The windows derive the program's adapter, which serves the engine's requests.
void ConnectWindowSide(EngineAdapter& window);

}  // namespace zl::shell

namespace zl::shell {

// ---- the text codec between the engine's CP932 and Qt's UTF-16 ----
QString ToQString(std::string_view cp932);
std::string ToCp932(const QString& text);
// The string table's text n (empty when the table has none).
QString String(int id);
// What the status bar shows for an error word: the text and whether in the second style.
struct StatusLine {
  QString text;
  bool second_style = false;
};
StatusLine StatusTextOf(uint16_t word);
// The "System Error" box of the engine's pending message: show(text, question) shows one box
// and returns true for Yes; the result says what the windows do next.
using ::zl::SystemErrorResult;
SystemErrorResult ServeSystemError(const std::function<bool(const QString& text, bool question)>& show);

}  // namespace zl::shell
