#include "engine/gui_request.h"

#include "engine/coroutine.h"

namespace zl {

GuiRequestBlock g_gui_request;

void ResetGuiRequestState() { g_gui_request = GuiRequestBlock{}; }

uint32_t PostGuiRequest(uint16_t code, uint32_t p1, uint32_t p2, uint32_t p3) {
  if (!g_core.CoreActive) return 0;
  if (g_gui_request.CoreRequest != kReqNone) YieldToGui();  // a request left without a wait
  g_gui_request.CoreRequest = code;
  g_gui_request.p1 = p1;
  g_gui_request.p2 = p2;
  g_gui_request.p3 = p3;
  g_gui_request.answer = 0;
  YieldToGui();
  return g_gui_request.answer;
}

void LeaveGuiRequest(uint16_t code, uint32_t p1) {
  if (g_gui_request.CoreRequest != kReqNone) {
    if (!g_core.CoreActive) return;
    YieldToGui();
  }
  g_gui_request.CoreRequest = code;
  g_gui_request.p1 = p1;
}

}  // namespace zl
