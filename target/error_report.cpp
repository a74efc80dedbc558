/*
 * Packs a report number and its class into the 16-bit PendingErrorWord, and unpacks such a word
 * into status bar text. Only one report is held, so a new one replaces the last. Texts travel in
 * the shared MessageText buffer, which must be filled before the word is set. Inside the engine,
 * the text classes yield to the window side until it clears the word.
 */
#include "target/error_report.h"

#include <algorithm>
#include <cstring>

#include "engine/coroutine.h"
#include "engine/keyboard.h"
#include "engine/strings.h"
#include "target/errors.h"
#include "target/probe_link.h"

namespace zl {

ErrorReportState g_errors;

namespace {

constexpr int kStatusStringBase = 720;  // classes 1 and 5: string 720 + n
constexpr int kString700Base = 700;     // a string-700 word holds string - 700
// The word is 0x8014 for n = 0; status 5 gives 0x8019, which StatusTextOf decodes as 25 + 700 =
// string 725.
constexpr uint16_t kStatusWord = kErrorWordString700 + (kStatusStringBase - kString700Base);
constexpr uint16_t kStatusTextWord = kErrorWordMessageText + (kStatusStringBase - kString700Base);
constexpr int kWaitedReportYields = 1000;
constexpr int kMessageBusError = 108;
constexpr int kStatusTargetRuns = 5;       // string 725
constexpr int kStatusNotAvailable = 7;     // string 727
constexpr int kStatusNotTaken = 8;         // string 728

// The size must be at least 1, as one byte is kept for the NUL.
void CopyBounded(char* out, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memmove(out, text.data(), n);  // the text may come from the buffer itself
  out[n] = '\0';
}

// The pointer returned is to the shared buffer, so the next SetMessageText changes what it shows.
const char* LoadString(int id) {
  SetMessageText(StringText(id));
  return g_errors.MessageText;
}

// Classes 0, 1, 4, 5 and the outside forms of 2 and 6 beep unless a probe error
// report asked for silence.
void BeepUnlessProbeError() {
  if (!g_errors.ProbeErrorFlag && g_fatal_box.beep) g_fatal_box.beep();
  // Cleared whether or not it beeped: the silence covers one report.
  g_errors.ProbeErrorFlag = 0;
}

// Without a hook the target counts as stopped, and both guards below let the command through.
bool TargetRuns() { return g_keyboard_hooks.target_running && g_keyboard_hooks.target_running(); }

}  // namespace

void ResetErrorReportForTests() { g_errors = ErrorReportState{}; }

void ReportError(int n, int report_class) {
  uint16_t& word = g_errors.PendingErrorWord;
  switch (static_cast<ReportClass>(report_class)) {
    case kReportMessage:
      // The 1 added keeps message 0 apart from the word 0, which means nothing is pending.
      word = static_cast<uint16_t>(n + 1);
      break;
    case kReportStatus:
      word = static_cast<uint16_t>(kStatusWord + n);
      break;
    case kReportText:
    case kReportTextIdle:
      if (!g_core.CoreActive) {
        word = static_cast<uint16_t>(kStatusWord + kStatusNotTaken);
        break;
      }
      // Inside the engine the report waits until the window side has taken it.
      word = kErrorWordMessageText;
      // Ends when the window side clears the word, or after 1000 yields, so an untaken report
      // cannot hold the engine forever.
      for (int i = 0; i < kWaitedReportYields && word; ++i) {
        g_core.CoreStatus = report_class == kReportText ? kCorePolling : kCoreWaiting;
        YieldToGui();
      }
      g_core.CoreStatus = kCoreRunning;
      // Withdraws a report that was never taken. This path returns without a beep and leaves
      // ProbeErrorFlag set.
      word = 0;
      return;
    case kReportNotice:
      word = static_cast<uint16_t>(kErrorWordSecondStyle + n + 1);
      return;
    case kReportWord:
      word = static_cast<uint16_t>(n);
      break;
    case kReportStatusText:
      LoadString(kStatusStringBase + n);
      word = static_cast<uint16_t>(kStatusTextWord + n);
      break;
    default:
      return;
  }
  BeepUnlessProbeError();
}

void SetMessageText(std::string_view text) { CopyBounded(g_errors.MessageText, sizeof g_errors.MessageText, text); }

// Outside the engine the text stays in the buffer, but the status bar gets string 728 instead.
void PostMessageText(int /*unused*/, std::string_view text) {
  SetMessageText(text);
  ReportError(0, kReportText);
}

const char* LoadText(int n) { return LoadString(n + 1); }

void ReportBusError() { ReportError(kMessageBusError, kReportMessage); }

int RefuseWhileRunning() {
  if (!TargetRuns()) return 0;
  ReportError(kStatusTargetRuns, kReportStatus);
  return 1;
}

// Returns the opposite sense of RefuseWhileRunning: here 1 means go on.
int RequireTargetStopped() {
  if (!TargetRuns()) return 1;
  ReportError(kStatusNotAvailable, kReportStatus);
  return 0;
}

StatusText StatusTextOf(uint16_t word) {
  StatusText out;
  out.style = (word & (kErrorWordSecondStyle | kErrorWordMessageText)) ? 2 : 1;
  if (word & kErrorWordString700) {
    out.text = std::string(StringText((word & 0x7FFF) + kString700Base));
    return out;
  }
  std::string_view text;
  // The buffer bit is tested first; the probe's text needs the exact word 0x1000. Otherwise the
  // low 12 bits are the string number, which drops the style bit of a notice.
  if (word & kErrorWordMessageText) text = g_errors.MessageText;
  else if (word == kErrorWordProbeText) text = g_probe.ProbeErrorText;
  else text = StringText(word & 0x0FFF);
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  out.text = std::string(text);
  return out;
}

}  // namespace zl
