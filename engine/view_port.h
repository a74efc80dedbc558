// The view contract: what a list window shows comes from a view source, one per window kind,
// which lives with its data (the registers and the breakpoints in target/, the trace
// history in symbolic/, ...). A window keeps only its line count, top line and cursor and
// asks its source for each painted line; lines are never stored. The sources are
// connected by kind in one place (wiring/subsystems.cpp); a kind without a provider shows
// the least answer, an empty view (engine/ports.cpp).
//
// Sources are called from the window side while the engine waits, inside an abort point
// of their own (a failed target read ends the line, not the caller).
#pragma once

#include <cstdint>
#include <string>

namespace zl {

// The child windows. The same number indexes the window table, the layout records, the
// window titles (string 950 + kind), the child menus (menu 4096 + kind) and the view
// sources, and is the sender of the window side's input events.
enum WindowKind : uint16_t {
  kWatchWindow = 0,
  kMemoryWindow = 1,
  kRegisterWindow = 2,
  kStackWindow = 3,
  kLocalWindow = 4,
  kBacktraceWindow = 5,
  kBreakWindow = 6,
  kMemoWindow = 7,
  kHistoryWindow = 8,
  kInspectWindow = 9,
  kCommandWindow = 10,
  kCodeWindow = 11,
  kCode1Window = 12,
  kWindowKinds = 13,
};

// Line attributes.
enum : uint8_t {
  kLineNormal = 7,     // the text colour
  kLineCursor = 0x70,  // the cursor row: inverted while the window has the focus
  kLineSecond = 3,     // the line-number colour (the History window's source lines)
};

// One line of a view: its text (CP932) and its attribute.
struct ViewLine {
  std::string text;
  uint8_t attribute = kLineNormal;
};

// What a line offers (a bit set): the windows enable their commands by it.
enum ViewAction : uint32_t {
  kViewChange = 0x01,     // change the value (the change dialog)
  kViewZero = 0x02,       // set it to zero
  kViewIncrement = 0x04,  // add one
  kViewDecrement = 0x08,  // take one away
  kViewInspect = 0x10,    // inspect the line's expression
  kViewWatch = 0x20,      // add it as a watch
  kViewDelete = 0x40,     // delete the line's entry
  kViewToggle = 0x80,     // enable or disable the line's entry
  kViewShowFrame = 0x100, // show the line's frame in the code pane
};

// The display words that the windows switch and the formatters read (the project file
// keeps them). RegisterViewFlags:
enum : uint16_t {
  kViewDecimal = 0x0001,
  kViewPointer = 0x0002,  // memory at the register's value
  kViewSymbol = 0x0004,
  kViewCp0 = 0x0100,
  kViewFpu = 0x0200,
  kViewTlb = 0x0400,
  kViewFpuDouble = 0x0800,
  kView64Bit = 0x1000,
};
// StackViewFlags:
enum : uint16_t {
  kStackViewSymbol = 0x0001,   // the symbol of each word
  kStackViewAddress = 0x0002,  // the word's address
};

class ViewSource {
 public:
  virtual ~ViewSource() = default;

  // The number of lines (asked at every refresh).
  virtual uint32_t LineCount();
  // Line index into line; false past the last line (line left empty).
  virtual bool Line(uint32_t index, ViewLine* line);
  // The actions line index offers.
  virtual uint32_t Actions(uint32_t index);
  // Carries out an action on line index: 0 done, 1 refused (the status bar says why).
  virtual int Act(uint32_t index, ViewAction action);
  // The target stopped (run control, when it records the stop): the source re-reads what
  // it shows.
  virtual void OnStop();
  // Its window is refreshed (the data-window refresh after a stop or a command that
  // changed the data), before the line count is asked.
  virtual void OnRefresh();
};

}  // namespace zl
