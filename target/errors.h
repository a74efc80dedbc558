// Fatal messages: a message box the window side shows, and its answer. Inside the engine
// the box is a window request; outside it goes to the window side's box service.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

constexpr int kFatalProbeText = 0xFFFF;  // n for "the last probe error text"

// Buttons and icon of a box the window side shows.
enum class BoxKind : uint8_t {
  kError,     // OK, error icon
  kQuestion,  // OK and Cancel (Cancel the default), exclamation icon
  kYesNo,     // Yes and No, exclamation icon
};

constexpr const char* kErrorCaption = "ZELMARO ERROR";

// Shows message n (LoadText), or the probe's last error text for kFatalProbeText, or
// text when n is 0; the internal-error message when none gives a text. Inside the engine
// it posts the message-box request and returns the window side's answer. Outside it skips
// leading line feeds and blanks and shows the box itself: while QuitFlag bit 1 is set it
// asks whether to end the program (OK sets QuitFlag to 1, anything else clears it).
uint32_t ShowFatalMessage(int n, const char* text);

// The window side's box for a fatal message (the message-box request and the box outside
// the engine): the text with the end-the-program question appended while QuitFlag bit 1
// is set, and the box kind that goes with it.
std::string FatalBoxText(std::string text, BoxKind* kind);
// Takes the answer (1 OK) of that box into QuitFlag and CoreStatus.
void TakeFatalBoxAnswer(BoxKind kind, uint32_t answer);

// The window side's services for what the engine shows outside the engine; unset, a box
// goes to standard error with the answer 0 and the beep is silent.
struct FatalBoxService {
  // Returns 1 for OK or Yes, 0 otherwise.
  uint32_t (*show)(const char* caption, const std::string& cp932_text, BoxKind kind) = nullptr;
  void (*beep)() = nullptr;
};
extern FatalBoxService g_fatal_box;

// Shows a box through the service (or on standard error).
uint32_t ShowBox(const char* caption, const std::string& cp932_text, BoxKind kind);

// Installs ShowFatalMessage as the coroutine's fatal-message hook.
void InstallFatalMessageHook();

}  // namespace zl
