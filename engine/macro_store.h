// The macro store: every command word is a named entry in one store. A built-in's body
// is one code byte (and the entry is flagged as a built-in); a user macro's body is its
// lines, each ended by CR. The directory is kept in descending order of the upper-case
// names (unsigned bytes), so the first entry whose name prefixes a line is the longest
// such name.
//
// Definitions go in two halves: InsertMacro puts the name in (and may abort), the body is
// appended with AppendMacroText, and FinishMacroDefinition closes it. An abort between
// them is taken back by UndoMacroDefinition, which the command loop calls at every pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

constexpr uint32_t kDefaultMacroUnit = 2048;
constexpr uint32_t kMinMacroUnit = 192;
constexpr size_t kBodyRoomMargin = 80;  // a body being collected needs this much room left

struct DirectoryEntry {
  uint32_t offset = 0;   // the entry's name in the text area
  bool builtin = false;  // made by the built-in feed with a single code byte as its body
};

// What an interrupted definition needs to be taken back.
struct DefinitionUndo {
  bool active = false;
  uint16_t count_before = 0;     // entries before the definition began
  int32_t slot = -1;             // directory index of the new entry (-1 none)
  bool replaced = false;         // the slot held an entry of the same name before
  DirectoryEntry previous;       // that entry
  bool has_text_start = false;
  uint32_t text_start = 0;       // where the new text began (the free pointer goes back there)
};

struct MacroStoreState {
  uint32_t size_unit = kDefaultMacroUnit;  // from -B / -G: at least 192
  uint32_t directory_capacity = 0;         // store bytes / 64 + 100
  uint32_t text_bytes = 0;                 // store bytes - 4 * directory_capacity
  std::vector<DirectoryEntry> directory;  // the entries in directory order (size = entry count)
  std::vector<char> text;                 // the text area (text_bytes, allocated once)
  uint32_t free_offset = 0;                // first unused byte of the text area
  DefinitionUndo undo;
  int32_t body_start = -1;                // body of the definition being made (-1 none)
  // The built-in feed: the next word of the vocabulary and the line of its definition.
  bool feed_active = false;
  uint16_t feed_index = 0;
  uint8_t feed_line = 0;
};
extern MacroStoreState g_macros;

// An entry as the lookups return it.
struct MacroEntry {
  int index = -1;             // directory index; -1 none
  std::string_view name;
  const char* body = nullptr; // NUL-terminated body
  bool builtin = false;
  uint8_t code = 0;           // a built-in's code byte (0 for user macros)
  explicit operator bool() const { return index >= 0; }
};

// Sizes the store from the unit (at least 192; the store's bytes are unit * 16) and
// empties it.
void AllocMacroStore(uint32_t size_unit = kDefaultMacroUnit);
// Empties the store and starts the built-in feed again; console output goes off until the
// feed ends.
void ResetMacroStore();
// No store: the state before AllocMacroStore.
void ResetMacroStoreState();

// The longest name that prefixes the line (line characters upper-cased); the length of
// the name is entry.name.size().
MacroEntry FindMacro(std::string_view line);
// The entry whose name is exactly name (upper-cased first).
MacroEntry FindMacroExact(std::string_view name);
MacroEntry MacroAt(int index);
int MacroCount();
bool IsBuiltinEntry(const MacroEntry& entry);

// First half of a definition: the name (upper-cased) into the text area and the
// directory. Aborts with message 6 for a built-in's name and 9 when the directory or the
// text area is full.
bool InsertMacro(std::string_view name);  // false (nothing done) for an empty name
// Appends body text at the free pointer; aborts with message 9 when the text would not
// fit or leaves less than the margin.
void AppendMacroText(std::string_view bytes);
// Closes the body (NUL), moves the free pointer behind it and clears the undo record.
void FinishMacroDefinition();
// The whole definition at once: name and body lines (each ended by CR). The line
// executor's DefineMacro ("{" lines) uses the two halves instead.
void DefineMacroText(std::string_view name, std::string_view body);

// Notes the free pointer so that an abort releases temporary block texts.
void NoteFreePointerForUndo();
// Takes back an interrupted definition, then resets the macro-language state.
void UndoMacroDefinition();

enum class DeleteResult { kDeleted, kBuiltin, kMissing };
DeleteResult DeleteMacro(std::string_view name);

// The text area, for block texts collected at the free pointer: note MacroFreeOffset(),
// AppendMacroText the lines and a NUL, run the block, then RestoreMacroFreeOffset.
char* MacroText(uint32_t offset);
uint32_t MacroTextRoom();  // bytes left behind the free pointer
uint32_t MacroFreeOffset();
void RestoreMacroFreeOffset(uint32_t offset);  // releases block texts collected behind offset

// The built-in feed: the next line of the definition table ("{NAME", the body line, "}").
// Returns false when the table has ended (the feed is then off).
bool BuiltinFeedActive();
bool NextBuiltinFeedLine(std::string* line);
// Runs the whole feed straight into the store (start-up without the line executor).
void LoadBuiltinDefinitions();

// KILL with a name: deletes a user macro; a built-in or unknown name prints a newline,
// the name and message 66.
void KillNamedMacro(std::string_view name);

}  // namespace zl
