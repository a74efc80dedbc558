/*
 * Carries error reports from the engine to the window side and puts up fatal messages. ReportError
 * packs a report into the single word PendingErrorWord, so a newer report replaces one not yet
 * read; TakeErrorWord fetches it and StatusTextOf turns it into text. Composed texts lie in the
 * shared message_text buffer, and the word then only says to look there, so the buffer must keep
 * its text until it is read. ShowFatalMessage goes another way: a request to the window side from
 * inside the engine, a direct box outside it, with the answer settling QuitFlag.
 */
#include "engine/errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/messages.h"
#include "engine/ports.h"
#include "engine/strings.h"
#include "engine/wait.h"

namespace zl {

ErrorReportState g_errors;

namespace {

// The low bits still tell which status string was loaded, but StatusTextOf sees the 0x4000 bit and
// reads the buffer instead.
constexpr uint16_t kStatusTextWord = kErrorWordMessageText + (kStringStatusBase - kStringLegendBase);
constexpr int kWaitedReportYields = 1000;
constexpr uint16_t kQuitNow = 1, kQuitOffered = 2;

// The result points into the shared buffer, so the next SetMessageText changes what it shows.
const char* LoadString(int id) {
  SetMessageText(StringText(id));
  return g_errors.message_text;
}

// The beep of a report, unless a probe error report asked for silence.
void BeepUnlessProbeError() {
  if (!g_errors.ProbeErrorFlag) Window().Beep();
  g_errors.ProbeErrorFlag = false;
}

}  // namespace

void ResetErrorReportState() { g_errors = ErrorReportState{}; }

// Clearing the word on reading also ends the wait of a class 2 or 6 report in ReportError.
uint16_t TakeErrorWord() { return std::exchange(g_errors.PendingErrorWord, uint16_t{0}); }
void ShowStatusReport(int n) { g_errors.PendingErrorWord = StatusReportWord(n); }

void ReportError(int n, int report_class) {
  // A reference, because the waiting loop below must see the word being cleared between its
  // yields.
  uint16_t& word = g_errors.PendingErrorWord;
  switch (static_cast<ReportClass>(report_class)) {
    case kReportMessage:
      // The string number is n + 1, which keeps 0 free for "no report": message 108 becomes word
      // 109.
      word = static_cast<uint16_t>(n + 1);
      break;
    case kReportStatus:
      word = StatusReportWord(n);
      break;
    case kReportText:
    case kReportTextIdle:
      if (!g_core.CoreActive) {
        // Outside the engine there is nothing to yield from, so a fixed status string is reported
        // in place of the buffer's text.
        word = StatusReportWord(kStatusNotTaken);
        break;
      }
      // Inside the engine the report waits until the window side has taken it.
      word = kErrorWordMessageText;
      // Ends once the word is taken, or after 1000 yields, so an untaken report cannot hold the
      // engine for ever. CoreStatus must be set before the yield that hands control over.
      for (int i = 0; i < kWaitedReportYields && word; ++i) {
        g_core.CoreStatus = report_class == kReportText ? kCorePolling : kCoreWaiting;
        g_wait.report_wait = true;
        YieldToGui();
      }
      g_wait.report_wait = false;
      g_core.CoreStatus = kCoreRunning;
      // A report still untaken is dropped here. Returning at once skips the beep and leaves
      // ProbeErrorFlag as it was.
      word = 0;
      return;
    case kReportNotice:
      word = static_cast<uint16_t>(kErrorWordSecondStyle + n + 1);
      return;
    case kReportTextNotice:
      word = kErrorWordMessageText | kErrorWordSecondStyle;
      return;
    case kReportWord:
      word = static_cast<uint16_t>(n);
      break;
    case kReportStatusText:
      LoadString(kStringStatusBase + n);
      word = static_cast<uint16_t>(kStatusTextWord + n);
      break;
    default:
      return;
  }
  BeepUnlessProbeError();
}

void SetMessageText(std::string_view text) {
  const size_t n = std::min(text.size(), sizeof g_errors.message_text - 1);
  std::memmove(g_errors.message_text, text.data(), n);  // the text may come from the buffer itself
  g_errors.message_text[n] = '\0';
}

void PostMessageText(int /*unused*/, std::string_view text) {
  SetMessageText(text);
  ReportError(0, kReportText);
}

const char* LoadText(int n) { return LoadString(n + 1); }

void ReportBusError() { ReportError(kMsgBusError, kReportMessage); }

int RefuseWhileRunning() {
  if (!Target().IsRunning()) return 0;
  ReportError(kStatusTargetRunning, kReportStatus);
  return 1;
}

int RequireTargetStopped() {
  if (!Target().IsRunning()) return 1;
  ReportError(kStatusNotAvailable, kReportStatus);
  return 0;
}

StatusText StatusTextOf(uint16_t word) {
  StatusText out;
  out.style = (word & (kErrorWordSecondStyle | kErrorWordMessageText)) ? 2 : 1;
  if (word & kErrorWordString700) {
    // Status report 5 travels as 0x8000 + 20 + 5 = 0x8019; without the top bit that is 25, and 25
    // + 700 gives string 725.
    out.text = std::string(StringText((word & 0x7FFF) + kStringLegendBase));
    return out;
  }
  std::string_view text;
  if (word & kErrorWordMessageText) text = g_errors.message_text;
  else if (word == kErrorWordProbeText) text = Target().ProbeErrorText();
  else text = StringText(word & 0x0FFF);
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  out.text = std::string(text);
  return out;
}

std::string FatalBoxText(std::string text, BoxKind* kind) {
  *kind = BoxKind::kError;
  if (g_core.QuitFlag & kQuitOffered) {
    text += '\n';
    text += StringText(kStringQuitQuestion);
    *kind = BoxKind::kQuestion;
  }
  return text;
}

void TakeFatalBoxAnswer(BoxKind kind, uint32_t answer) {
  // Any answer but OK clears both quit bits. OK to a plain error box changes nothing, while OK to
  // the question leaves only bit 0 set.
  if (answer != 1) {
    g_core.QuitFlag = 0;
  } else if (kind == BoxKind::kQuestion) {
    g_core.QuitFlag = kQuitNow;
    g_core.CoreStatus = kCoreWaiting;
  }
}

uint32_t ShowFatalMessage(int n, const char* text) {
  // Composed in the message text buffer, which bounds it.
  if (n == kFatalProbeText) SetMessageText(Target().ProbeErrorText());
  else if (n == 0) SetMessageText(text ? text : "");
  else LoadText(n);
  if (g_errors.message_text[0] == '\0') LoadText(kMsgInternalError);
  // A copy, because the shared buffer may be refilled while the engine is suspended in the
  // request. It lives in this frame, so the pointer in the request stays good until it is reset
  // below.
  std::string message = g_errors.message_text;
  if (g_core.CoreActive) {
    g_gui_request.text = message.c_str();
    uint32_t answer = PostGuiRequest(kReqMessageBox);
    g_gui_request.text = nullptr;
    return answer;
  }
  // A text of nothing but line feeds and blanks gives npos here and is erased whole.
  message.erase(0, message.find_first_not_of("\n "));
  BoxKind kind;
  message = FatalBoxText(std::move(message), &kind);
  uint32_t answer = Window().ShowMessageBox(kErrorCaption, message, kind);
  TakeFatalBoxAnswer(kind, answer);
  return answer;
}

void QuietNextReport(bool on) { g_errors.ProbeErrorFlag = on; }

}  // namespace zl
