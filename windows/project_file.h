// The project file ZLXQM32X.ZPJ: named sections of text holding the window layout, the bars,
// the breakpoints, the engine's start-up options, the debug-file directory and a block kept
// for other tools. This part is the file's format: finding sections, reading the key lines
// into the layout records and the project state, and writing a section back. Reading and
// writing the file and applying the records to windows is windows/layout.h.
//
// A section begins at its header line ("%SYS" ... "%END" at the start of a line) and runs to
// the next header line. Lines end in CR LF (LF and CR are read too); the file ends with one
// 0x1A byte. Key lines are "key=value"; a window line is
//   key=[left,top,right,bottom],show,order,[colour1,colour2,colour3],kept,[9 font values],face
// Face names and the directory are decoded (UTF-8, else CP932); other bodies are kept as
// bytes and written back as read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "windows/layout_record.h"

namespace zl::win {

constexpr const char* kProjectFileName = "ZLXQM32X.ZPJ";
// A project file is a few kilobytes; anything beyond this is not one.
constexpr size_t kProjectFileLimit = 16u << 20;

enum ProjectSection : int {
  kSectionSys = 0,   // window lines, bars and options
  kSectionUsr1 = 1,  // user layouts 1 to 3: window lines
  kSectionUsr2 = 2,
  kSectionUsr3 = 3,
  kSectionBrk = 4,  // the breakpoints' text
  kSectionOpt = 5,  // the engine's start-up options
  kSectionDir = 6,  // the debug-file directory, or "@Current"
  kSectionPrj = 7,  // kept for other tools
  kSectionTrc = 8,  // key lines of other tools; never read or written here
  kSectionEnd = 9,  // the last header of the file
  kProjectSections = 10,
};

constexpr size_t kToolBarSlots = 63;    // command ids of the tool bar at most
constexpr int32_t kToolSeparator = -1;  // a tool-bar entry that is a separator
constexpr size_t kFaceCharacters = 31;  // of a face name
// What a window line may hold: coordinates within ±kCoordinateLimit pixels, a font's height
// and width within kFontSizeLimit pixels, its weight within kFontWeightLimit.
constexpr int32_t kCoordinateLimit = 1 << 20;
constexpr int32_t kFontSizeLimit = 200;
constexpr int32_t kFontWeightLimit = 1000;


// What %SYS holds besides the window lines, and the texts the other sections keep.
struct ProjectState {
  uint8_t BarFlags = 0;  // bit 0 tool bar shown, bit 1 at the left; bit 2 window bar shown, bit 3 at the left
  std::vector<int32_t> ToolBarDefinition;  // command ids (kToolSeparator), at most 63; empty until read
  int32_t StatusBarShown = 0;
  int32_t ResizeMode = 0;  // windows follow the frame's size
  int32_t HintFlag = 0;    // 1: tool-bar hints when a button is pressed, 0: when the pointer rests
  int32_t RegisterViewFlags = 0, BacktraceViewFlags = 0, StackViewFlags = 0, LocalViewFlags = 0;
  int32_t DecimalRadixFlag = 0;                 // the engine's input radix is 10
  std::optional<std::string> KeptOptionText;    // the %OPT body as read; written back unchanged
  std::optional<std::string> KeptProjectBlock;  // the %PRJ body as read; written back unchanged
  // The debug-file directory (UTF-8); the engine's source-file access takes it over once it
  // keeps one of its own.
  std::string DebugFileDirectory;
  bool DirectoryIsCurrent = false;  // %DIR said "@Current" (or nothing): written back so
};
extern ProjectState g_project;
void ResetProjectState();

// What a key line holds: a window line, or one of the bar and option lines of %SYS.
enum class KeyLine : uint8_t { kWindow, kToolBar, kStatusBar, kResizeStatus, kOptWinStatus };
struct LayoutKey {
  std::string text;                // the key as the file has it (CP932)
  KeyLine line = KeyLine::kWindow;
  uint16_t record = 0;             // a window line's layout record (a kind's number, kFrameRecord, kClientRecord)
  bool needs_trace = false;        // a window line read only while the trace is available
};
// The keys in the order the lines are written: the window lines, then the bar and option lines.
using LayoutKeyTexts = std::vector<LayoutKey>;

std::string_view SectionHeader(int section);

// Where a section stands in the file's text: its header line, its body (behind the
// header's line end) and the body's end (the next header line, or the end of the text).
struct SectionSpan {
  size_t header = 0, body = 0, end = 0;
};
std::optional<SectionSpan> FindSection(std::string_view text, int section);

// Reads "[v,v,...]" (at most 9 values) or one value at the cursor, after one leading ",";
// returns the count, -1 for a value without digits (or out of range), -2 for a list not
// closed by "]" within its values. The cursor ends behind what was read.
int ScanIntList(std::string_view& cursor, std::array<int32_t, 9>& values);

// One key line's value (the text behind the key). A line with a wrong count keeps what was
// read before it. While the trace is unavailable a line of a window that needs it is skipped.
void ParseLayoutValue(const LayoutKey& key, std::string_view text, bool trace_available, LayoutRecords& records,
                      ProjectState& state);

// Reads the key lines of a section body. The window keys are always read; the bar and
// option keys only when startup_keys is set (the start-up read of %SYS). A line starting
// with "%" or holding 0x1A ends the section.
void ParseKeySection(std::string_view body, const LayoutKeyTexts& keys, bool startup_keys, bool trace_available,
                     LayoutRecords& records, ProjectState& state);

std::string FormatWindowLine(std::string_view key, const WindowLayoutRecord& record);
// The body of %SYS (window lines, then the bar and option lines) or of a user layout.
std::string KeySectionBody(int section, const LayoutKeyTexts& keys, const LayoutRecords& records,
                           const ProjectState& state);

// The file's text with a section's body replaced and its end mark written again; the text
// in front of the section and behind it stays as it was. A missing section is put in front
// of "%END"; a file without "%END" gets it back at its end first.
std::string ReplaceSection(std::string_view file, int section, std::string_view body);

// The file's text without its end mark (trailing 0x1A bytes).
std::string_view WithoutEndMark(std::string_view file);

}  // namespace zl::win
