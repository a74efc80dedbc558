#include "engine/errors.h"

#include <cstdio>
#include <string>

#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/strings.h"

namespace zl {

FatalBoxService g_fatal_box;

uint32_t ShowFatalMessage(int n, const char* text) {
  std::string message;
  if (n == kFatalProbeText) message.clear();  // the probe's error text joins with the probe connection
  else if (n == 0 && text) message = text;
  else if (n != 0) message = std::string(MessageText(n));
  if (message.empty()) message = std::string(MessageText(114));
  if (g_core.CoreActive) {
    g_gui_request.text = message.c_str();
    uint32_t answer = PostGuiRequest(kReqMessageBox);
    g_gui_request.text = nullptr;
    return answer;
  }
  size_t start = 0;
  while (start < message.size() && (message[start] == '\n' || message[start] == ' ')) ++start;
  message.erase(0, start);
  if (g_fatal_box.show) return g_fatal_box.show(message);
  std::fprintf(stderr, "ZELMARO ERROR: %s\n", Cp932ToUtf8(message).c_str());
  return 0;
}

void InstallFatalMessageHook() {
  g_abort_hooks.fatal = [](const char* text) { ShowFatalMessage(0, text); };
}

}  // namespace zl
