// The command-line editor: in-place editing on the console's input row with insert and
// overwrite, history recall, "!" recall, copying from the previous line, the history list
// and symbol completion shown by the window side. Accepted lines go into the history ring.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zl {

constexpr uint16_t kHistoryBytes = 1400;
constexpr size_t kCommandLineLimit = 1023;
constexpr int kSavedStringCount = 10;

// Flags of EditCommandLine.
enum : unsigned { kEditPrefilled = 0x01, kEditCommandLine = 0x80 };

// The history ring: NUL-ended entries that wrap at the end of the buffer.
struct HistoryRing {
  std::array<uint8_t, kHistoryBytes> bytes{};
  uint16_t write = 0;     // where the next entry starts
  uint16_t oldest = 0;    // start of the oldest entry
  uint16_t recall = 0;    // entry the last recall stopped at (write = behind the newest)
  uint16_t nonempty = 0;  // 1 once an entry was added
};

constexpr size_t kListItemBytes = 1024;

struct LineEditorState {
  HistoryRing history;
  std::array<std::string, kSavedStringCount> saved;  // saved strings ("" none)
  uint32_t symbol_recall = 0;                        // symbol completion position
  uint8_t held_lead = 0;                             // echo: a lead byte waits for its second byte
  std::array<char, kListItemBytes> list_item{};      // request 12: the item handed over, then the choice
  std::string editing;                               // the line's text while the editor waits for a key
};
extern LineEditorState g_line_editor;

// Output of the editor and the keyboard: the engine's console output (OutChar).
void EditorOut(uint8_t c);
void EditorOutString(std::string_view text);

// Reads a command line (limit 1023) in command-line key mode and prints it once.
void ReadEditedLine(std::string& line);
// Edits a line; returns true with a line, false when cancelled (ESC outside command-line mode).
bool EditCommandLine(std::string& text, size_t limit, unsigned flags);

void AddHistory(std::string_view text);
// Direction 1 older, 0 newer; bit 7 set: symbol completion. Returns 1 with an entry in *out.
int RecallHistory(std::string_view prefix, std::string* out, int direction);
int CompleteSymbolName(std::string_view pattern, std::string* out, int direction);
void ClearHistory();
// The history entries, oldest first.
std::vector<std::string> HistoryEntries();

// The text the line editor holds while it waits for a key (a recalled entry, a pre-filled
// text); empty when no line is being edited. A window side that does not paint the screen
// shows it with its prompt.
std::string_view LineBeingEdited();

void EchoEditChar(uint8_t c);
void PlaceCaret();

void ResetLineEditorState();

}  // namespace zl
