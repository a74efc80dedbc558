// The request the engine leaves for the window side before it yields, and the
// program-wide quit state.
#pragma once

#include <cstdint>

namespace zl {

// Request codes of the GuiRequestBlock.
enum GuiRequestCode : uint16_t {
  kReqNone = 0,
  kReqInspect = 1,
  kReqModuleDialog = 2,
  kReqFind = 4,
  kReqScrollConsole = 5,
  kReqRefreshData = 6,
  kReqRefreshBreak = 7,
  kReqSwitchCodeWindow = 8,
  kReqAskOtherCodeWindow = 9,
  kReqShowWatch = 10,
  kReqMessageBox = 11,
  kReqHistoryList = 12,
  kReqStatusLegend = 13,
  kReqHelpTopic = 14,
  kReqPaste = 15,
  kReqPageCopy = 16,
  kReqCycleWindows = 17,
  kReqOptionDialog = 18,
  kReqCopyText = 19,
  kReqZoom = 20,
  kReqRepaintAfterLoad = 21,
  kReqScrollBar = 22,
  kReqCodeLineDialog = 23,
  kReqReloadLayout = 24,
  kReqCodePcPosition = 26,
  kReqRefreshHistory = 27,
  kReqShowWindowKind = 28,
  kReqClose = 100,
};

// Request 5: a one-row scroll of a console pane, in window rows, posted before the engine
// moves the rows of its buffer.
struct ConsoleScroll {
  bool code_window = false;  // true: the current Code window; false: the Command window
  int16_t from_row = 0;      // window row whose contents move
  int16_t to_row = 0;        // window row they move to (one row up or down)
  int16_t last_row = 0;      // last window row of the pane; the scrolled area is rows 0 to last_row
};

// The request the engine leaves and its parameters. Numbers travel in the 32-bit words,
// texts and tables in fields of their own (never in a 32-bit word).
struct GuiRequestBlock {
  uint16_t CoreRequest = 0;  // request code; set by the engine, cleared by the window side
  uint32_t p1 = 0, p2 = 0, p3 = 0;
  uint32_t answer = 0;       // the window side's answer; request 4: the column of the last match
  ConsoleScroll scroll;      // request 5
  const char* text = nullptr;  // requests 11 and 19: the message text (CP932)
  char* item_text = nullptr;   // request 12: the engine's 1024-byte item buffer; the window side
                               // leaves the chosen text in it, or sets nullptr for none
  // Request 1: the inspected expression, for the new Inspect window.
  const char* inspect_head = nullptr;  // its type, text and value as printed
  const char* inspect_text = nullptr;  // the expression text
  // Request 2 (P1: count in the low half, the selection in the high half): the modules offered.
  const uint16_t* module_order = nullptr;  // count indices into module_ids
  const int16_t* module_ids = nullptr;
  // Request 4: the line of the last match, then the results: found, line, first and end column.
  uint32_t find_line = 0;
  uint32_t find_results[4] = {};
  // An operation of the window side's runner is running (on the window side's stack): a
  // request it posts is served at once, or refused with a message.
  bool operation_running = false;
};
extern GuiRequestBlock g_gui_request;
void ResetGuiRequestState();

// Requests posted now reach the window side: inside the engine, or under a window-side
// operation.
bool RequestsReachWindowSide();

// Engine side: posts a request and yields until the window side has served it; returns
// its answer. Inside a window-side operation the window port serves it at once (a list
// that needs the engine resumed is refused with a message); otherwise outside the engine
// it does nothing and answers 0. A request left in the block is served first.
uint32_t PostGuiRequest(uint16_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0);
// Leaves a request without waiting: the window side serves it at the engine's next wait
// (inside a window-side operation: at once, as PostGuiRequest). A request still in the
// block is never overwritten: inside the engine the window side serves it first; outside
// the engine the earlier one stays and this one is dropped.
void LeaveGuiRequest(uint16_t code, uint32_t p1 = 0);

}  // namespace zl
