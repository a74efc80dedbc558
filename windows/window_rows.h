// The child windows as rows: one row per window kind carries every number and name the kind
// has (its project-file key, title, own menu, window-bar command and sign, status-bar
// legend, colour-dialog item, tiling and bar places, default place, traits, view source and
// maker). Nothing else is indexed by a kind's number: the project file, the menus, the bars,
// the layout defaults, tiling and the refreshes walk these rows, so a new kind is one row
// here, its window class and its view source.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

#include "windows/layout_record.h"

class QMdiArea;

namespace zl::win {

class TZLWindow;

// The colours of the bars' signs (0x00BBGGRR).
constexpr uint32_t kSignBlue = 0x00A04010, kSignGreen = 0x00208020, kSignRed = 0x002020C0, kSignGrey = 0x00404040,
                   kSignTeal = 0x00808000, kSignBrown = 0x00205080;

// Where the default layout puts a window: its record's rectangle, show state and creation
// order (the project file's fields of the same names).
struct WindowPlace {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t show_state = kShowNormal;
  uint8_t creation_order = 0;
};

enum WindowTrait : uint8_t {
  kDataWindow = 0x01,     // refreshed after a stop and after a command that changed the data
  kConsoleWindow = 0x02,  // shows the engine's console screen (the Command and Code windows)
  kTraceWindow = 0x04,    // there only while the trace is available: its project-file line is
                          // not read, its window-bar button is disabled meanwhile
  kMainTile = 0x08,       // tiled into the wide first column
};

// A place on the window bar at or above this stands behind the separator.
constexpr int kBarSecondGroup = 100;

struct WindowRow {
  WindowKind kind;
  int key;             // string id of its project-file key ("Watch Window")
  int title;           // string id of its title (the Memo window's is its file's name when it has one)
  int menu;            // menu resource id of its own menu
  int show_command;    // the window-bar command that activates it (0: none)
  const char* sign;    // its window-bar button's and its icon's sign (UTF-8; nullptr: none)
  uint32_t sign_colour;
  int legend;          // the status-bar legend while it is active: string kStringLegendBase + legend
  int colour_item;     // string id of its text item in the colour dialog (0: not listed there)
  int tile_rank;       // its place in the tiling order (-1: never tiled)
  int bar_rank;        // its place on the window bar (-1: none)
  WindowPlace place;   // where the default layout puts it
  uint8_t traits;      // WindowTrait bits
  ViewId view;         // the view source it shows (kNoView: its lines are its own)
  // Makes the window in the MDI client with its title; nullptr: a layout that names the
  // kind creates nothing (Inspect windows are made by request 1 and by each other).
  TZLWindow* (*create)(QMdiArea* client, const QString& title);
};

// Every kind's row, the built-in ones in kind order, then any a test added.
std::span<const WindowRow> WindowRows();
// The row of a kind; nullptr for a number no row has.
const WindowRow* FindWindowRow(int kind);
const WindowRow& WindowRowOf(int kind);
// The row whose window-bar command is id; nullptr when none.
const WindowRow* WindowRowOfCommand(int id);
// The window of a row: created, not yet shown; nullptr when the row makes none.
TZLWindow* CreateWindowOfKind(QMdiArea* client, int kind);
// How many kinds a layout creates: the creation-order slots (the last one is the active
// window's).
int LayoutSlots();

// Adds a row behind the built-in ones while it lives (a test's kind of its own). The kind's
// number must be free and below kWindowKindLimit, its key new.
class ScopedWindowRow {
 public:
  explicit ScopedWindowRow(const WindowRow& row);
  ~ScopedWindowRow();
  ScopedWindowRow(const ScopedWindowRow&) = delete;
  ScopedWindowRow& operator=(const ScopedWindowRow&) = delete;
};

}  // namespace zl::win
