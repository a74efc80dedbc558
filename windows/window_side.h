// The window side's child windows, their layout records and the globals the frame and the
// child windows share.
#pragma once

#include <QColor>
#include <QFont>

#include <array>
#include <cstdint>
#include <string>

#include "windows/layout_record.h"

class QMainWindow;
class QMdiArea;

namespace zl::shell {
class CommandRouter;
}

namespace zl::win {

class TZLWindow;
class TMainWindow;

constexpr int kChildMenuBase = 4096;

QColor ColourOf(uint32_t value);
uint32_t ColourValue(const QColor& colour);
// The 24-bit complement of a colour value.
constexpr uint32_t Complement(uint32_t value) { return ~value & 0xFFFFFF; }
// The record's font, fixed pitch forced.
QFont FontOf(const WindowLayoutRecord& record);
// Puts a font's face, height, weight and italic into a record (fixed pitch forced); the
// other font fields stay.
void StoreFont(const QFont& font, WindowLayoutRecord* record);

struct WindowSide {
  std::array<TZLWindow*, kWindowKindLimit> WindowTable{};  // child window of each kind (none: nullptr)
  std::array<WindowLayoutRecord, kLayoutRecords> LayoutRecords{};  // WindowLayoutRecord by kind: the defaults, then the project file
  TMainWindow* CommandWindow = nullptr;
  // The Code window that shows the code pane; none until the Code windows exist.
  TMainWindow* CurrentCodeWindow = nullptr;
  uint16_t ActiveWindowKind = kCommandWindow;  // kept by the activation handler
  QMainWindow* MainFrame = nullptr;
  QMdiArea* Client = nullptr;  // the frame's MDI client
  shell::CommandRouter* Commands = nullptr;  // the frame's command routing (menus are built on it)
  uint16_t WindowsCreated = 0;  // the child windows exist
  // While a program download runs every child window drops its messages; set by the
  // download progress once it exists.
  bool DownloadRunning = false;
  // The first Inspect window of their chain (none: nullptr); the Inspect windows come with
  // their own work.
  TZLWindow* InspectWindowChain = nullptr;
  uint16_t SetupOnExit = 0;  // start the set-up tool when the frame goes
  // Set at the program's entry.
  std::string ProgramDirectory;  // the program file's directory, with its trailing "/"
  std::string StartupDirectory;  // the current directory at entry
  std::string StartupText;       // the engine's start-up command string (CP932)
  // The start-up options of the command line and the response file (CP932): StartupText
  // before the project file's options go in front of it. Only these name a plug-in.
  std::string CommandLineOptions;
  std::string ProjectOptions;  // the project file's %OPT options in front of StartupText (CP932)
};
extern WindowSide g_windows;

// The built-in layout records, used until the project file gives its own.
void SetDefaultLayoutRecords();
// No window, the built-in layout records.
void ResetWindowTableState();

}  // namespace zl::win
