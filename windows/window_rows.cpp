/*
 * Keeps the table of window kinds and answers lookups by kind or by window-bar command. The
 * constant built-in rows are copied into one vector on first use, and the lookups walk that
 * vector, so a row added by a ScopedWindowRow is found like a built-in one. Pointers, references
 * and spans handed out here point into the vector and hold only until a row is added or removed. A
 * row's maker turns a kind into a window; its title is fetched as a string at that moment.
 */
#include "windows/window_rows.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "shell/engine_port.h"
#include "windows/break_window.h"
#include "windows/code_window.h"
#include "windows/variable_windows.h"
#include "windows/command_window.h"
#include "windows/history_window.h"
#include "windows/memory_window.h"
#include "windows/memo_window.h"
#include "windows/pump.h"
#include "windows/register_windows.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

// The title is dropped and an empty string goes to the constructor, which is why this kind cannot
// use the common maker below.
TZLWindow* MakeMemo(QMdiArea* client, const QString&) { return new TMemoWindow(client, QString()); }
template <class Window>
TZLWindow* Make(QMdiArea* client, const QString& title) {
  return new Window(client, title);
}

// A row's number is a fixed offset from each base, so Title(4) is kStringTitleBase + 4. The
// strings and menus must keep the same order as the rows.
constexpr int Key(int n) { return kStringKeyBase + n; }
constexpr int Title(int n) { return kStringTitleBase + n; }
constexpr int Menu(int n) { return kChildMenuBase + n; }
constexpr int ColourItem(int n) { return kStringColourTextItems + n; }

constexpr uint8_t kShown = kShowNormal, kIcon = kShowMinimized;

// Ordered by kind. The places are those of the sample project file's %SYS.
// clang-format off
constexpr WindowRow kBuiltInRows[] = {
//   kind               key      title     menu     window-bar command  sign  colour      legend  colour item    tile bar  default place                        traits                      view            maker
    {kWatchWindow,      Key(0),  Title(0),  Menu(0),  kCmdShowWatch,     "Wa", kSignTeal,  0,  ColourItem(0),  3,  2,   {600, 200, 996, 330, kShown, 1},  kDataWindow | kMainTile,     kWatchView,     &Make<TWatchWindow>},
    {kMemoryWindow,     Key(1),  Title(1),  Menu(1),  kCmdShowMemory,    "Me", kSignTeal,  1,  ColourItem(1),  4,  3,   {600, 430, 996, 596, kShown, 2},  kDataWindow | kMainTile,     kNoView,        &Make<TMemoryWindow>},
    {kRegisterWindow,   Key(2),  Title(2),  Menu(2),  kCmdShowRegister,  "Re", kSignTeal,  2,  ColourItem(2),  5,  4,   {600, 0, 996, 200, kShown, 3},    kDataWindow,                 kRegisterView,  &Make<TRegWindow>},
    {kStackWindow,      Key(3),  Title(3),  Menu(3),  kCmdShowStack,     "St", kSignTeal,  3,  ColourItem(3),  6,  5,   {600, 330, 996, 430, kIcon, 4},   kDataWindow,                 kStackView,     &Make<TStackWindow>},
    {kLocalWindow,      Key(4),  Title(4),  Menu(4),  kCmdShowLocal,     "Lo", kSignTeal,  4,  ColourItem(4),  7,  6,   {600, 330, 996, 430, kShown, 5},  kDataWindow,                 kLocalView,     &Make<TLocalWindow>},
    {kBacktraceWindow,  Key(5),  Title(5),  Menu(5),  kCmdShowBacktrace, "Bt", kSignTeal,  5,  ColourItem(5),  8,  7,   {600, 200, 996, 330, kIcon, 6},   kDataWindow,                 kBacktraceView, &Make<TBtraceWindow>},
    {kBreakWindow,      Key(6),  Title(6),  Menu(6),  kCmdShowBreak,     "Br", kSignTeal,  6,  ColourItem(6),  9,  8,   {600, 430, 996, 596, kIcon, 7},   kDataWindow,                 kBreakView,     &Make<TBreakWindow>},
    {kMemoWindow,       Key(7),  Title(7),  Menu(7),  kCmdShowMemo,      "Mo", kSignBrown, 7,  ColourItem(7),  10, 9,   {300, 200, 700, 500, kIcon, 8},   0,                           kNoView,        &MakeMemo},
    {kHistoryWindow,    Key(8),  Title(8),  Menu(8),  kCmdShowHistory,   "Hi", kSignTeal,  8,  ColourItem(8),  11, 10,  {0, 0, 600, 360, kIcon, 9},       kTraceWindow,                kHistoryView,   &Make<THistoryWindow>},
    {kInspectWindow,    Key(9),  Title(9),  Menu(9),  0,                 nullptr, 0,       9,  ColourItem(9),  -1, -1,  {0, 0, 300, 200, kShown, 0},      0,                           kNoView,        nullptr},
    {kCommandWindow,    Key(10), Title(10), Menu(10), kCmdShowCommand,   "Cm", kSignBlue,  kConsoleLegend, ColourItem(10), 2,  1,  {0, 360, 600, 596, kShown, 12}, kConsoleWindow | kMainTile, kNoView, &Make<TCMDWindow>},
    {kCodeWindow,       Key(11), Title(11), Menu(11), kCmdShowCode,      "C0", kSignBlue,  kConsoleLegend, ColourItem(11), 0,  0,  {0, 0, 600, 360, kShown, 11},   kConsoleWindow | kMainTile, kNoView, &Make<TCODEWindow>},
    // The second Code window shares the first one's colours: no item of its own.
    {kCode1Window,      Key(12), Title(12), Menu(12), kCmdShowCode1,     "C1", kSignBlue,  kConsoleLegend, 0,              1,  kBarSecondGroup, {0, 0, 600, 360, kIcon, 10}, kConsoleWindow | kMainTile, kNoView, &Make<TCODEWindow>},
};
// clang-format on

std::vector<WindowRow>& Rows() {
  // Built at the first call, so a lookup made during another file's static initialisation still
  // finds the rows.
  static std::vector<WindowRow> rows(std::begin(kBuiltInRows), std::end(kBuiltInRows));
  return rows;
}

}  // namespace

std::span<const WindowRow> WindowRows() { return Rows(); }

const WindowRow* FindWindowRow(int kind) {
  for (const WindowRow& row : Rows())
    if (row.kind == kind) return &row;
  return nullptr;
}

const WindowRow& WindowRowOf(int kind) {
  const WindowRow* row = FindWindowRow(kind);
  assert(row);
  // With asserts compiled out, an unknown kind gets the first row, the Watch window's, so the
  // reference is still valid.
  return row ? *row : Rows().front();
}

const WindowRow* WindowRowOfCommand(int id) {
  // 0 in a row means no command. Without this test id 0 would match the Inspect row.
  if (id == 0) return nullptr;
  for (const WindowRow& row : Rows())
    if (row.show_command == id) return &row;
  return nullptr;
}

TZLWindow* CreateWindowOfKind(QMdiArea* client, int kind) {
  const WindowRow* row = FindWindowRow(kind);
  // An unknown kind and a row without a maker, such as Inspect, both end in nullptr, so the caller
  // must test the result.
  return row && row->create ? row->create(client, shell::String(row->title)) : nullptr;
}

int LayoutSlots() {
  // Of the 13 built-in rows only Inspect has no maker, which gives 12: the highest creation order
  // in the default places, held by the Command window. An added row with a maker raises the count.
  return static_cast<int>(std::count_if(Rows().begin(), Rows().end(), [](const WindowRow& row) { return row.create; }));
}

ScopedWindowRow::ScopedWindowRow(const WindowRow& row) {
  // The kind must stay below the limit because it also indexes WindowTable; a duplicate would be
  // hidden behind the earlier row, since lookups take the first match.
  assert(row.kind < kWindowKindLimit && !FindWindowRow(row.kind));
  Rows().push_back(row);
}

// Takes off the last row whatever it is, so several of these objects must be destroyed in the
// reverse order of their construction.
ScopedWindowRow::~ScopedWindowRow() { Rows().pop_back(); }

}  // namespace zl::win
