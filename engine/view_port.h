// The view contract: what a list window shows comes from a view source (the one its kind's
// row names), which lives with its data (the registers and the breakpoints in target/, the
// trace history in symbolic/, ...). A window keeps only its line count, top line and cursor
// and asks its source for each painted line; lines are never stored. The sources are
// connected by their ViewId in one place (wiring/subsystems.cpp); an id without a provider
// shows the least answer, an empty view (engine/ports.cpp).
//
// A source has one of two forms. The indexed form numbers its lines from 0 and the window
// keeps its page (top line, cursor row). The paged form (PagedView) serves a long list whose
// lines are walked rather than indexed, fetched lazily as the page reaches them: the view
// keeps the page itself and the window moves it through the view.
//
// Sources are called from the window side while the engine waits, inside an abort point
// of their own (a failed target read ends the line, not the caller).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zl {

// The child windows' kinds. A kind's number is the sender of the window side's input events
// and names a window in the engine's requests; every other number and name of a kind (its
// project-file key, title, menu, window-bar command, default place, view source) lives in
// its row (windows/window_rows.cpp), so a kind's number indexes no table but the window
// side's own state (its window and its layout record).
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
};
// Kinds are numbers below this.
constexpr int kWindowKindLimit = 32;

// The view sources, by what they show: a window kind's row names the one its window shows,
// and the sources are connected by these in one place (wiring/subsystems.cpp).
enum ViewId : uint16_t {
  kNoView = 0,  // the least answer: an empty view
  kWatchView,
  kRegisterView,
  kStackView,
  kLocalView,
  kBacktraceView,
  kBreakView,
  kHistoryView,
  kViewIds,
};

// Line attributes.
enum : uint8_t {
  kLineNormal = 7,     // the text colour
  kLineCursor = 0x70,  // the cursor row: inverted while the window has the focus
  kLineSecond = 3,     // the line-number colour (the History window's source lines)
};

// Where a window stands in an indexed view: its top line and its cursor's row.
struct ViewPosition {
  uint32_t top_line = 0;
  int cursor_row = 0;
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
  kViewSwitchForm = 0x200,     // the other display form of every line (the trace: dump or disassembly)
  kViewSwitchTimeTag = 0x400,  // the other time-tag display (the trace: absolute or relative times)
  kViewRange = 0x800,          // choose the elements shown (an inspected array or pointer)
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
// BacktraceViewFlags:
enum : uint16_t {
  kBacktraceViewSource = 0x0001,   // the source column (a line's first 20 characters)
  kBacktraceViewAddress = 0x0002,  // the frame's address word
};
// LocalViewFlags:
enum : uint16_t {
  kLocalViewLocations = 0x0001,  // each local's line starts with its location
};

class PagedView;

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
  // changed the data), before the line count is asked. position is where the window stands;
  // a view that keeps positions of its own (the Local view, one for each function it
  // showed) puts the one to restore there.
  virtual void OnRefresh(ViewPosition& position);
  // The paged form of this source; none: the indexed form.
  virtual PagedView* Paged();
};

// How a paged view's page moves: by a page, by the cursor (the lines scroll at the page's
// edge) or by one line under a cursor that stays on its row.
enum class PageMove : int { kPageDown, kPageUp, kCursorDown, kCursorUp, kLineDown, kLineUp };

// The paged form: Line(row) is row `row` of the page (the heading rows first), LineCount an
// estimate that grows as the page nears the end of the lines known so far. The window tells
// the view its rows before it refreshes or scrolls, and repaints after a move.
class PagedView : public ViewSource {
 public:
  PagedView* Paged() override { return this; }

  // Its window was made (true) or ended: the view keeps what it walks for the window's life.
  virtual void OpenPage(bool open) = 0;
  // The heading rows at the page's top, out of the cursor's reach.
  virtual int HeadingRows() = 0;
  // The window's rows, heading included; at most MaxPageRows of them are served.
  virtual void SetPageRows(int rows) = 0;
  virtual int MaxPageRows() = 0;
  // The cursor's row on the page, and where the page stands (a value that changes whenever
  // the page's first line does).
  virtual int CursorRow() = 0;
  virtual uint64_t PageTop() = 0;
  // True when the page or its cursor moved.
  virtual bool Move(PageMove move) = 0;
  // A row asked for found the end of the lines and moved the page: the window paints the
  // whole page again, after this paint. Taken once.
  virtual bool TakeRepaint() = 0;
  // The 0..1000 scroll bar: shown while the lines do not fit on one page; its thumb; the
  // page placed at a thumb position.
  virtual bool ScrollBarShown() = 0;
  virtual int ScrollPosition() = 0;
  virtual void ScrollTo(int position) = 0;
  // The page from a place as the lines name them (the trace: a frame number).
  virtual void JumpTo(int32_t place) = 0;
  // The search walks the lines one at a time from the cursor's: it begins (false: the lines
  // cannot be searched now), asks for the line delta lines away (false past either end), and
  // the line it stopped at becomes the cursor's line.
  virtual bool BeginSearch() = 0;
  virtual bool SearchLine(int64_t delta, std::string* text) = 0;
  virtual bool GoToSearchHit() = 0;
};

// An Inspect window's view: one inspected expression, its head line (line 0) and a line per
// element or member, each built in the scope the expression was inspected in. Made by the
// inspect code from its snapshot of an inspection (request 1's, or a line of another Inspect
// window's). Actions: kViewChange while the line's value can be changed, kViewRange for an
// array or a pointer.
class InspectViewSource : public ViewSource {
 public:
  // The radix of the lines, 10 or 16 (anything else: the engine's input radix).
  virtual void SetRadix(int16_t radix) = 0;
  // What a window's title adds: where the value lives ("(@801006a0)" in memory, "(R16)" a
  // general register by its name, "(FR2)" a floating-point register), or nothing.
  virtual std::string PlaceLabel() = 0;
  // The expression of line index (0: the inspected expression).
  virtual std::string Expression(uint32_t index) = 0;
  // The view of line index's expression, inspected in this view's scope; none when it cannot
  // be inspected.
  virtual std::unique_ptr<InspectViewSource> InspectLine(uint32_t index) = 0;
  // The first element shown, and the elements chosen by a range text ("first,last" or one
  // index, which the range grows to take in with the window's rows): false when refused
  // (the status bar says why); *top is the line the window shows first.
  virtual int32_t FirstElement() = 0;
  virtual bool SetRange(std::string_view text, int rows, uint32_t* top) = 0;
  // A value assigned to line index's expression: false when refused (the status bar says
  // why).
  virtual bool Assign(uint32_t index, std::string_view value) = 0;
};

}  // namespace zl
