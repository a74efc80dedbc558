// The project file as the windows use it: reading a section at start-up or for a user
// layout, writing a section back (never half-written), and moving the layout records to
// the windows and back (creation, user layouts, the resize mode, a font change).
#pragma once

#include <QRect>

#include <array>
#include <vector>

#include "windows/project_file.h"

class QFont;

namespace zl::win {

class TZLWindow;

// The argument's low byte is the section; kApplyNow (with %SYS) applies the layout to the
// windows at once. A start-up read (fatal) that cannot open the file ends the program; a
// later one says so and goes on.
constexpr int kApplyNow = 0x100;
void LoadProjectSection(int argument, bool fatal);
// A later read: request 24, Ctrl+0 to Ctrl+3 and the user-layout commands.
void ReloadProjectSection(int argument);
// Writes one section through a temporary file; false (after a box) when it could not.
bool SaveProjectSection(int section);

// The keys of the key lines, from the string table: a window line for each window row, the
// frame's and the client's, then the bar and option lines.
LayoutKeyTexts LayoutKeys();
// The layout used where the project file gives none: each window row's default place (a
// window that needs the trace keeps an empty record while it is unavailable), the frame's
// and the client's, both bars shown with the default tool bar, the status bar shown.
void DefaultLayout(bool trace_available, LayoutRecords& records, ProjectState& state);

enum LayoutMode : int {
  kLayoutConstruct = 0,  // at the window's construction: place and font
  kLayoutState = 1,      // show state and font
  kLayoutGeometry = 2,   // place
};
void ApplyWindowLayout(TZLWindow* window, int mode);
// The window's place and state into its record (its size and move handlers).
void StoreWindowGeometry(TZLWindow* window);
// The frame's record and the client's after a size change; in the resize mode the windows
// are scaled with the client.
void ApplyClientLayout();
// The font command: the font goes into the window and its record.
void SetWindowFont(TZLWindow* window, const QFont& font);

// The order in which the child windows are created: the kind in each slot (-1 none), one slot
// for each kind a layout creates (LayoutSlots, 12). Creation-order bytes of 0 are taken from
// the Watch window's record (not the second Code window's), those above the slots become the
// last slot; a record whose slot is taken moves to the first free one and keeps its number.
std::vector<int> PlanCreationOrder(LayoutRecords& records);

// The frame's rectangle from its record kept on a screen of the given size; g is twice the
// height of a caption button.
QRect ClampFrameGeometry(const QRect& rect, const QSize& screen, int g);

}  // namespace zl::win
