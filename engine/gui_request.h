// The request the engine leaves for the window side before it yields, and the
// program-wide quit state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/screen.h"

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

// Request 4: a search in the code pane or the Command pane's scroll-back. The window side
// asks for the text, fetches lines through the code pane's view-line provider (which also
// keeps the fetch position and the disassembly tables here) and answers in the last four
// fields.
enum FindRequestMode : uint32_t {
  kFindScrollback = 1,
  kFindSource = 2,
  kFindDisassembly = 4,
  kFindAgain = 0x1000,  // find next: the last text, no dialog
};
enum FindRequestOption : uint32_t {
  kFindOptionNext = 1,          // the search kind: find next
  kFindOptionUpwards = 2,       // a first search of the scroll-back runs from its end upwards
  kFindOptionForwardOnly = 0x8000,  // the disassembly: upwards is not offered
};
constexpr uint32_t kFindNoMoreLines = 0xFFFF;
struct FindRequest {
  uint32_t mode = 0;           // FindRequestMode
  uint32_t options = 0;        // FindRequestOption bits; on return kFindOptionUpwards when the search ran upwards
  uint32_t start_line = 0;     // line index the search starts at
  uint32_t start_column = 0;   // column of the last hit (the search goes on behind it) or the cursor
  uint32_t continue_line = 0;  // that line's index + 1 when the search goes on behind a hit, else 0
  uint32_t first_call = 0;     // 1 until the first line is fetched (scroll-back)
  uint32_t scrollback_position = 0;  // ring position of the last fetched line
  uint32_t fetched_index = 0;        // its index
  uint32_t row_count = 0;      // the code pane's end row (disassembly)
  uint32_t wrapped = 0;        // 0xFFFF once the disassembly ran past the end of the address space
  uint32_t table_row = 0;      // row of the next disassembly line to fetch
  uint32_t slides = 0;         // times the tables slid up past the pane's end
  uint32_t code_end = 0;       // disassembly: the end of the program's code when the search starts
                               // inside it (0: none); the search ends there
  uint32_t readable_page = 0;  // disassembly: the page last entered (the start's first); the
                               // search ends at the first page it enters that cannot be read
  std::array<uint32_t, kScreenRows + 1> addresses{};  // copy of the pane's row values
  std::array<uint8_t, kScreenRows + 1> kinds{};       // copy of the pane's row kinds
  // The answer.
  uint32_t found = 0;
  uint32_t hit_line = 0;
  uint32_t hit_column = 0;
  uint32_t hit_end = 0;
};

// The request the engine leaves and its parameters. Numbers travel in the 32-bit words,
// texts and tables in fields of their own (never in a 32-bit word).
struct GuiRequestBlock {
  uint16_t CoreRequest = 0;  // request code; set by the engine, cleared by the window side
  uint32_t p1 = 0, p2 = 0, p3 = 0;
  uint32_t answer = 0;       // the window side's answer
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
  FindRequest find;  // request 4
  // An operation of the window side's runner is running (on the window side's stack): a
  // request it posts is served at once, or refused with a message.
  bool operation_running = false;
};
extern GuiRequestBlock g_gui_request;
void ResetGuiRequestState();

// The window side's answers: the answer word of the request being served; the request done
// with (no answer goes back); request 12's choice (none: nullptr in the item buffer), at most
// a command line; the parameter words an operation reads (the data write's address, radix
// and unit kind).
void AnswerRequest(uint32_t answer);
void DropRequest();
void AnswerList(const std::optional<std::string>& chosen);
void SetOperationParameters(uint32_t p1, uint32_t p2, uint32_t p3);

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

// Request 2, as every host serves it: the module preselected, and the answer (an index into
// the modules offered; 0xFFFF none). The names offered come from the store (debuginfo/modules.h).
uint16_t OfferedModuleSelection(const GuiRequestBlock& r);
void AnswerModuleChoice(GuiRequestBlock& r, uint16_t index);
// Request 4: line index of what the engine searches (the scroll-back's lines from the oldest,
// the source file's lines, the disassembly's rows); false past the last line.
bool FindLineText(int32_t index, std::string* text);
// Request 4's answer: found (0 or 1), whether the search ran upwards, the line index found and
// the columns of the hit.
void AnswerFind(FindRequest& f, uint32_t found, bool upwards, uint32_t line, uint32_t start, uint32_t end);

}  // namespace zl
