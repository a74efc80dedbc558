#include "engine/errors.h"

#include <cstring>
#include <string>

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/messages.h"
#include "engine/ports.h"
#include "engine/strings.h"

namespace zl {

ErrorReportState g_errors;

namespace {
// The window side decodes the word: bit 15 string (word & 0x7FFF) + 700; 0x4000 the
// message text buffer; exactly 0x1000 the probe's error text; otherwise string
// word & 0xFFF; 0x2000 the second style.
constexpr uint16_t kString700 = 0x8000;
constexpr uint16_t kMessageTextWord = 0x4000;
constexpr uint16_t kSecondStyle = 0x2000;
constexpr int kMaxReportWaits = 1000;
}  // namespace

const char* LoadText(int n) {
  std::string_view text = MessageText(n);
  size_t len = std::min(text.size(), kMessageTextBytes - 1);
  if (len) std::memcpy(g_errors.message_text, text.data(), len);
  g_errors.message_text[len] = '\0';
  return g_errors.message_text;
}

void ReportError(int n, int cls) {
  ErrorReportState& e = g_errors;
  bool beep = true;
  switch (cls) {
    case 0: e.PendingErrorWord = static_cast<uint16_t>(n + 1); break;
    case 1: e.PendingErrorWord = static_cast<uint16_t>(kString700 + 20 + n); break;  // 720 + n
    case 2:
    case 6:
      if (!g_core.CoreActive) {
        e.PendingErrorWord = kString700 + 28;  // string 728
        break;
      }
      beep = false;
      e.PendingErrorWord = kMessageTextWord;
      // The window side takes the text before the engine goes on.
      for (int i = 0; i < kMaxReportWaits && e.PendingErrorWord; ++i) {
        g_core.CoreStatus = cls == 2 ? kCorePolling : kCoreWaiting;
        YieldToGui();
      }
      g_core.CoreStatus = kCoreRunning;
      e.PendingErrorWord = 0;
      break;
    case 3:
      beep = false;
      e.PendingErrorWord = static_cast<uint16_t>(kSecondStyle + 1 + n);
      break;
    case 4: e.PendingErrorWord = static_cast<uint16_t>(n); break;
    case 5:
      LoadText(720 + n - 1);  // string 720 + n
      e.PendingErrorWord = static_cast<uint16_t>(kMessageTextWord + 20 + n);
      break;
    default: return;
  }
  if (beep && !e.ProbeErrorFlag) Window().Beep();
  e.ProbeErrorFlag = false;
}

uint32_t ShowFatalMessage(int n, const char* text) {
  std::string message;
  if (n == kFatalProbeText) message.clear();  // the probe's text comes with the probe connection
  else if (n == 0 && text) message = text;
  else if (n != 0) message = std::string(MessageText(n));
  if (message.empty()) message = std::string(MessageText(kMsgInternalError));
  if (g_core.CoreActive) {
    g_gui_request.text = message.c_str();
    uint32_t answer = PostGuiRequest(kReqMessageBox);
    g_gui_request.text = nullptr;
    return answer;
  }
  size_t start = 0;
  while (start < message.size() && (message[start] == '\n' || message[start] == ' ')) ++start;
  return Window().ShowMessageBox(std::string_view(message).substr(start));
}

void ResetErrorReportState() { g_errors = ErrorReportState{}; }

}  // namespace zl
