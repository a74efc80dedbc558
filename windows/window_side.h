// The window side's kinds of child windows, their layout records and the globals the frame
// and the child windows share.
#pragma once

#include <QColor>
#include <QFont>

#include <array>
#include <cstdint>

class QMainWindow;

namespace zl::shell {
class CommandRouter;
}

namespace zl::win {

class TZLWindow;
class TMainWindow;

// The child windows; the same number indexes the window table, the layout records, the
// window titles (string 950 + kind) and the child menus (menu 4096 + kind).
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
  kFrameRecord = 13,
  kClientRecord = 14,
  kLayoutRecords = 15,
};

constexpr bool IsConsoleKind(int kind) { return kind >= kCommandWindow && kind <= kCode1Window; }
constexpr int kTitleStringBase = 950;
constexpr int kChildMenuBase = 4096;

// A window's place, state, colours and font as the project file keeps them. Colours are
// 0x00BBGGRR values.
struct WindowLayoutRecord {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // child windows in MDI-client coordinates
  uint8_t show_state = 0;      // 0 normal, 1 minimised, 2 maximised, 4 placed by the resize mode
  uint8_t creation_order = 0;  // 1 to 12: the order of creation at the next start; 0 unset
  uint8_t kept_size = 0;       // 0 follows the window; 1 set by the resize mode; 2 moved since
  std::array<uint32_t, 3> colour{};  // background, text, line-number colour
  int32_t font_height = 0, font_width = 0, font_weight = 0;
  uint8_t italic = 0, out_precision = 0, clip_precision = 0, quality = 0, pitch_family = 0, charset = 0;
  std::array<char, 32> face{};  // NUL-ended
};

QColor ColourOf(uint32_t value);
// The 24-bit complement of a colour value.
constexpr uint32_t Complement(uint32_t value) { return ~value & 0xFFFFFF; }
// The record's font, fixed pitch forced.
QFont FontOf(const WindowLayoutRecord& record);

struct WindowSide {
  std::array<TZLWindow*, kWindowKinds> WindowTable{};  // child window of each kind (none: nullptr)
  std::array<WindowLayoutRecord, kLayoutRecords> LayoutRecords{};  // WindowLayoutRecord by kind: the defaults, then the project file
  TMainWindow* CommandWindow = nullptr;
  // The Code window that shows the code pane; none until the Code windows exist.
  TMainWindow* CurrentCodeWindow = nullptr;
  uint16_t ActiveWindowKind = kCommandWindow;  // kept by the activation handler
  QMainWindow* MainFrame = nullptr;
  shell::CommandRouter* Commands = nullptr;  // the frame's command routing (menus are built on it)
  uint16_t WindowsCreated = 0;  // the child windows exist
  // While a program download runs every child window drops its messages; set by the
  // download progress once it exists.
  bool DownloadRunning = false;
};
extern WindowSide g_windows;

// The built-in layout records, used until the project file gives its own.
void SetDefaultLayoutRecords();

}  // namespace zl::win
