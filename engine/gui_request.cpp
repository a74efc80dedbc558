/*
 * Passes one request at a time between the engine and the window side through the single block
 * g_gui_request. Inside the engine, a post fills the block and yields, and the answer is read from
 * the block once the engine runs again. Under a window-side operation the window port serves the
 * request directly, within the posting call. Answers travel back in the same block, so they must
 * be read before another post overwrites them.
 */
#include "engine/gui_request.h"

#include <algorithm>

#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/line_editor.h"
#include "engine/messages.h"
#include "engine/ports.h"

namespace zl {

GuiRequestBlock g_gui_request;

void ResetGuiRequestState() { g_gui_request = GuiRequestBlock{}; }

namespace {

// A request posted by a window-side operation: served by the window port now. The lists of
// request 12 take their items from the engine, which cannot be resumed under an operation.
uint32_t ServeDuringOperation(uint16_t code, uint32_t p1, uint32_t p2, uint32_t p3) {
  GuiRequestBlock& r = g_gui_request;
  if (code == kReqHistoryList) {
    ReportError(kStatusNotTaken, kReportStatus);
    return 0;
  }
  // Only the code is put back after serving. The parameter words and the answer keep the nested
  // request's values, so an operation must read its own parameters before it posts.
  const uint16_t saved = r.CoreRequest;
  r.CoreRequest = code;
  r.p1 = p1;
  r.p2 = p2;
  r.p3 = p3;
  r.answer = 0;
  Window().ServeRequest(r);
  r.CoreRequest = saved;
  return r.answer;
}

}  // namespace

bool RequestsReachWindowSide() { return g_core.CoreActive || g_gui_request.operation_running; }

uint16_t OfferedModuleSelection(const GuiRequestBlock& r) { return static_cast<uint16_t>(r.p1 >> 16); }
// The low half, the module count, is kept: with p1 0x00020005 (5 modules, index 2 selected),
// answering 0xFFFF gives 0xFFFF0005.
void AnswerModuleChoice(GuiRequestBlock& r, uint16_t index) { r.p1 = (r.p1 & 0xFFFF) | (uint32_t{index} << 16); }

bool FindLineText(int32_t index, std::string* text) {
  bool got = false;
  // got starts false, so a fetch that ends before the assignment counts as no line.
  RunAbortable([&] { got = CodePane().ViewLineText(index, text) != kFindNoMoreLines; });
  return got;
}

void AnswerFind(FindRequest& f, uint32_t found, bool upwards, uint32_t line, uint32_t start, uint32_t end) {
  f.found = found;
  // Replaces the whole options word, so the other bits the request came with are gone after this.
  f.options = upwards ? uint32_t{kFindOptionUpwards} : 0u;
  f.hit_line = line;
  f.hit_column = start;
  f.hit_end = end;
}

uint32_t PostGuiRequest(uint16_t code, uint32_t p1, uint32_t p2, uint32_t p3) {
  if (!g_core.CoreActive) return g_gui_request.operation_running ? ServeDuringOperation(code, p1, p2, p3) : 0;
  if (g_gui_request.CoreRequest != kReqNone) YieldToGui();  // a request left without a wait
  g_gui_request.CoreRequest = code;
  g_gui_request.p1 = p1;
  g_gui_request.p2 = p2;
  g_gui_request.p3 = p3;
  // Cleared first, so that a request served without an answer returns 0 and not the previous
  // request's answer.
  g_gui_request.answer = 0;
  YieldToGui();
  return g_gui_request.answer;
}

void LeaveGuiRequest(uint16_t code, uint32_t p1) {
  if (!g_core.CoreActive && g_gui_request.operation_running) {
    ServeDuringOperation(code, p1, 0, 0);
    return;
  }
  if (g_gui_request.CoreRequest != kReqNone) {
    if (!g_core.CoreActive) return;
    YieldToGui();
  }
  // p2, p3 and answer are not touched here and still hold what an earlier request left.
  g_gui_request.CoreRequest = code;
  g_gui_request.p1 = p1;
}

void AnswerRequest(uint32_t answer) { g_gui_request.answer = answer; }
void DropRequest() { g_gui_request.CoreRequest = kReqNone; }

void AnswerList(const std::optional<std::string>& chosen) {
  char* buffer = g_gui_request.item_text;
  if (!buffer) return;
  if (!chosen) {
    // The null pointer is itself the answer for no choice; it also makes a further call return
    // early until the pointer is set again.
    g_gui_request.item_text = nullptr;
    return;
  }
  // The engine's item buffer holds a command line and its NUL.
  size_t n = std::min(chosen->size(), kCommandLineLimit);
  std::copy_n(chosen->data(), n, buffer);
  buffer[n] = '\0';
}

void SetOperationParameters(uint32_t p1, uint32_t p2, uint32_t p3) {
  g_gui_request.p1 = p1;
  g_gui_request.p2 = p2;
  g_gui_request.p3 = p3;
}

}  // namespace zl
