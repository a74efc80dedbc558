/*
 * Turns a message number or a text into a box and feeds the answer back into QuitFlag.
 * ShowFatalMessage composes the text in g_errors.MessageText, then takes one of two ways. While
 * CoreActive is set it posts a window request; otherwise it calls FatalBoxText, ShowBox and
 * TakeFatalBoxAnswer in that order, because the box kind chosen first decides what the answer
 * means.
 */
#include "target/errors.h"

#include <cstdio>
#include <string>

#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/strings.h"
#include "target/error_report.h"
#include "target/probe_link.h"

namespace zl {

FatalBoxService g_fatal_box;

namespace {
constexpr int kMessageInternalError = 114;
constexpr int kStringQuitQuestion = 803;
constexpr uint16_t kQuitNow = 1, kQuitOffered = 2;
}  // namespace

uint32_t ShowBox(const char* caption, const std::string& cp932_text, BoxKind kind) {
  if (g_fatal_box.show) return g_fatal_box.show(caption, cp932_text, kind);
  std::fprintf(stderr, "%s: %s\n", caption, Cp932ToUtf8(cp932_text).c_str());
  return 0;
}

std::string FatalBoxText(std::string text, BoxKind* kind) {
  *kind = BoxKind::kError;
  if (QuitFlag & kQuitOffered) {
    text += '\n';
    text += StringText(kStringQuitQuestion);
    *kind = BoxKind::kQuestion;
  }
  return text;
}

void TakeFatalBoxAnswer(BoxKind kind, uint32_t answer) {
  // OK on a plain error box changes nothing; only OK on the question box ends the program.
  if (answer != 1) {
    QuitFlag = 0;
  } else if (kind == BoxKind::kQuestion) {
    QuitFlag = kQuitNow;
    g_core.CoreStatus = kCoreWaiting;
  }
}

uint32_t ShowFatalMessage(int n, const char* text) {
  // Composed in the message text buffer, which bounds it.
  if (n == kFatalProbeText) SetMessageText(g_probe.ProbeErrorText);
  else if (n == 0) SetMessageText(text ? text : "");
  else LoadText(n);
  if (g_errors.MessageText[0] == '\0') LoadText(kMessageInternalError);
  std::string message = g_errors.MessageText;
  if (g_core.CoreActive) {
    // Points into the local message, so it is cleared again before message goes away.
    g_gui_request.text = message.c_str();
    uint32_t answer = PostGuiRequest(kReqMessageBox);
    g_gui_request.text = nullptr;
    return answer;
  }
  // A text of nothing but blanks gives npos here and is erased whole.
  message.erase(0, message.find_first_not_of("\n "));
  BoxKind kind;
  message = FatalBoxText(std::move(message), &kind);
  uint32_t answer = ShowBox(kErrorCaption, message, kind);
  TakeFatalBoxAnswer(kind, answer);
  return answer;
}

void InstallFatalMessageHook() {
  g_abort_hooks.fatal = [](const char* text) { ShowFatalMessage(0, text); };
}

}  // namespace zl
