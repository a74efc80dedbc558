// Fatal messages: a message box the window side shows, and its answer. This is the
// least the engine's output routines need; the full error reporting (report classes,
// the status-bar word, the message text buffer) builds on it.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

constexpr int kFatalProbeText = 0xFFFF;  // n for "the last probe error text"

// Shows message n, or text when n is 0, or the internal-error message when neither
// gives a text. Inside the engine it posts the message-box request and returns the
// window side's answer; outside it hands the text (leading line feeds and blanks
// skipped) to the window side's box service and returns its answer.
uint32_t ShowFatalMessage(int n, const char* text);

// The window side's box service for messages raised outside the engine; unset, the text
// goes to standard error.
struct FatalBoxService {
  uint32_t (*show)(const std::string& cp932_text) = nullptr;
};
extern FatalBoxService g_fatal_box;

// Installs ShowFatalMessage as the coroutine's fatal-message hook.
void InstallFatalMessageHook();

}  // namespace zl
