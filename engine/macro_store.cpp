/*
 * Keeps command words and their bodies in one fixed text area, with a sorted directory of offsets
 * into it. A definition writes its name at the free pointer, appends body text and is then closed;
 * an undo record made at the start lets an abort put back both directory and free pointer.
 * Built-ins take the same path, either line by line through the feed or all at once, and are
 * flagged when their definition closes while the feed is active. Lookups return views into the
 * text area, so they go stale when a deletion moves the text.
 */
#include "engine/macro_store.h"

#include <algorithm>
#include <cstring>

#include "engine/builtin_table.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"
#include "engine/strings.h"

namespace zl {

MacroStoreState g_macros;

namespace {

// An entry's text is the name, a NUL, the body and a NUL; both helpers rely on the NUL after the
// name.
std::string_view EntryName(const DirectoryEntry& e) { return std::string_view(&g_macros.text[e.offset]); }
const char* EntryBody(const DirectoryEntry& e) { return &g_macros.text[e.offset] + EntryName(e).size() + 1; }

MacroEntry MakeEntry(int index) {
  MacroEntry m;
  if (index < 0 || index >= MacroCount()) return m;
  const DirectoryEntry& e = g_macros.directory[static_cast<size_t>(index)];
  m.index = index;
  m.name = EntryName(e);
  m.body = EntryBody(e);
  m.builtin = e.builtin;
  m.code = e.builtin ? static_cast<uint8_t>(m.body[0]) : 0;
  return m;
}

}  // namespace

void AllocMacroStore(uint32_t size_unit) {
  MacroStoreState& s = g_macros;
  s.size_unit = std::max(size_unit, kMinMacroUnit);
  // The default unit of 2048 gives 32768 bytes: 612 directory places, and 32768 - 2448 = 30320
  // bytes of text. The minimum of 192 still leaves 2480.
  uint32_t bytes = s.size_unit * 16;
  s.directory_capacity = bytes / 64 + 100;
  s.text_bytes = bytes - s.directory_capacity * 4;
  s.directory.clear();
  s.directory.reserve(s.directory_capacity);
  s.text.assign(s.text_bytes, 0);
  ResetMacroStore();
}

void ResetMacroStore() {
  MacroStoreState& s = g_macros;
  s.free_offset = 0;
  std::fill(s.text.begin(), s.text.end(), 0);
  s.directory.clear();
  s.undo = DefinitionUndo{};
  s.body_start = -1;
  g_output.MacroEcho = 1;
  s.feed_active = true;
  s.feed_index = 0;
  s.feed_line = 0;
  g_output.ConsoleOutputOn = 0;
}

void ResetMacroStoreState() { g_macros = MacroStoreState{}; }

int MacroCount() { return static_cast<int>(g_macros.directory.size()); }

MacroEntry MacroAt(int index) { return MakeEntry(index); }

MacroEntry FindMacro(std::string_view line) {
  // Names are in descending order, so a longer name comes before its own prefix and the first hit
  // is the longest match.
  for (int i = 0; i < MacroCount(); ++i)
    if (PrefixLength(EntryName(g_macros.directory[static_cast<size_t>(i)]), line)) return MakeEntry(i);
  return MacroEntry{};
}

MacroEntry FindMacroExact(std::string_view name) {
  std::string upper = UpperCaseText(name);
  for (int i = 0; i < MacroCount(); ++i)
    if (EntryName(g_macros.directory[static_cast<size_t>(i)]) == upper) return MakeEntry(i);
  return MacroEntry{};
}

bool IsBuiltinEntry(const MacroEntry& entry) { return entry && entry.builtin; }

char* MacroText(uint32_t offset) { return offset < g_macros.text.size() ? &g_macros.text[offset] : nullptr; }
uint32_t MacroTextRoom() { return g_macros.text_bytes - g_macros.free_offset; }
uint32_t MacroFreeOffset() { return g_macros.free_offset; }
void RestoreMacroFreeOffset(uint32_t offset) {
  // The pointer only moves back; an offset ahead of it would count unwritten bytes as used.
  if (offset <= g_macros.free_offset) g_macros.free_offset = offset;
}

bool InsertMacro(std::string_view raw_name) {
  MacroStoreState& s = g_macros;
  std::string name = UpperCaseText(raw_name);
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  // Room for the name, its NUL and the body's NUL, before anything is written.
  if (name.size() + 2 > MacroTextRoom()) AbortWithMessage(kMsgMacroStoreFull);
  uint32_t start = s.free_offset;
  std::memcpy(&s.text[start], name.data(), name.size());
  s.text[start + name.size()] = '\0';
  // The record is set before the directory changes. Its slot stays -1 until the entry is in place,
  // so an abort over a built-in's name takes back only the text and leaves the built-in alone.
  s.undo = DefinitionUndo{};
  s.undo.active = true;
  s.undo.count_before = static_cast<uint16_t>(s.directory.size());
  s.undo.has_text_start = true;
  s.undo.text_start = start;
  s.free_offset = static_cast<uint32_t>(start + name.size() + 1);
  s.body_start = static_cast<int32_t>(s.free_offset);

  DirectoryEntry entry{start, false};
  size_t i = 0;
  for (; i < s.directory.size(); ++i) {
    int cmp = CompareText(EntryName(s.directory[i]), name);
    if (cmp == 0) {
      if (s.directory[i].builtin) AbortWithMessage(kMsgBuiltinName);
      // The old entry's text is not touched, so restoring its offset is enough to bring the
      // earlier macro back.
      s.undo.replaced = true;
      s.undo.previous = s.directory[i];
      s.directory[i] = entry;
      break;
    }
    if (cmp < 0) {
      s.directory.insert(s.directory.begin() + static_cast<ptrdiff_t>(i), entry);
      break;
    }
  }
  // The index equals the size only when the loop ran out, for an empty store or a name below all
  // others; an insertion has already made the directory larger.
  if (i == s.directory.size()) s.directory.push_back(entry);
  s.undo.slot = static_cast<int32_t>(i);
  // Tested after the slot is noted, so that the undo removes the new entry. With 612 places, the
  // 611th entry aborts.
  if (s.directory.size() + 1 >= s.directory_capacity) AbortWithMessage(kMsgMacroStoreFull);
  return true;
}

void AppendMacroText(std::string_view bytes) {
  MacroStoreState& s = g_macros;
  // The text and the closing NUL must fit before anything is written.
  if (bytes.size() + 1 > MacroTextRoom()) AbortWithMessage(kMsgMacroStoreFull);
  std::memcpy(&s.text[s.free_offset], bytes.data(), bytes.size());
  s.free_offset += static_cast<uint32_t>(bytes.size());
  // This second test comes after the write, so text that fits can still abort; the undo record
  // then returns the free pointer.
  if (MacroTextRoom() < kBodyRoomMargin) AbortWithMessage(kMsgMacroStoreFull);
}

void FinishMacroDefinition() {
  MacroStoreState& s = g_macros;
  if (MacroTextRoom() < 1) AbortWithMessage(kMsgMacroStoreFull);
  s.text[s.free_offset++] = '\0';
  if (s.undo.slot >= 0 && s.body_start >= 0 && s.feed_active) {
    // Only the feed makes built-ins: a body of one code byte and its CR.
    const char* body = &s.text[static_cast<size_t>(s.body_start)];
    // An empty body stops at the first test, because its first byte is the closing NUL.
    if (static_cast<uint8_t>(body[0]) >= 0x80 && body[1] == '\r' && body[2] == '\0')
      s.directory[static_cast<size_t>(s.undo.slot)].builtin = true;
  }
  s.undo = DefinitionUndo{};
  s.body_start = -1;
}

void DefineMacroText(std::string_view name, std::string_view body) {
  if (!InsertMacro(name)) return;
  AppendMacroText(body);
  FinishMacroDefinition();
}

void NoteFreePointerForUndo() {
  MacroStoreState& s = g_macros;
  // The slot stays -1, so an undo moves the free pointer back and leaves the directory as it is.
  // An earlier record is lost.
  s.undo = DefinitionUndo{};
  s.undo.active = true;
  s.undo.count_before = static_cast<uint16_t>(s.directory.size());
  s.undo.has_text_start = true;
  s.undo.text_start = s.free_offset;
}

void UndoMacroDefinition() {
  MacroStoreState& s = g_macros;
  DefinitionUndo& u = s.undo;
  // The resets further down run even when no definition was open.
  if (u.active) {
    if (u.slot >= 0 && static_cast<size_t>(u.slot) < s.directory.size()) {
      if (u.replaced) s.directory[static_cast<size_t>(u.slot)] = u.previous;
      else s.directory.erase(s.directory.begin() + u.slot);
    }
    if (u.has_text_start) s.free_offset = u.text_start;
  }
  s.undo = DefinitionUndo{};
  s.body_start = -1;
  ResetMacroLanguageState();
  DropCapture();
  g_output.LastOutChar = static_cast<uint8_t>(g_settings.PromptChar);
}

DeleteResult DeleteMacro(std::string_view name) {
  MacroStoreState& s = g_macros;
  MacroEntry m = FindMacroExact(name);
  if (!m) return DeleteResult::kMissing;
  if (m.builtin) return DeleteResult::kBuiltin;
  uint32_t start = s.directory[static_cast<size_t>(m.index)].offset;
  // Measured before the move, because name and body point into the text being shifted. Name AB
  // with body X and CR takes 2 + 1 + 2 + 1 = 6 bytes, and entries behind it then move down by 6.
  uint32_t length = static_cast<uint32_t>(m.name.size() + 1 + std::strlen(m.body) + 1);
  s.directory.erase(s.directory.begin() + m.index);
  std::memmove(&s.text[start], &s.text[start + length], s.free_offset - start - length);
  for (DirectoryEntry& e : s.directory)
    if (e.offset > start) e.offset -= length;
  s.free_offset -= length;
  std::fill(s.text.begin() + s.free_offset, s.text.begin() + s.free_offset + length, 0);
  return DeleteResult::kDeleted;
}

void KillNamedMacro(std::string_view name) {
  if (DeleteMacro(name) == DeleteResult::kDeleted) return;
  OutChar('\n');
  OutString(UpperCaseText(name));
  OutString(MessageText(kMsgNotDefined));
}

bool BuiltinFeedActive() { return g_macros.feed_active; }

bool NextBuiltinFeedLine(std::string* line) {
  MacroStoreState& s = g_macros;
  if (!s.feed_active) return false;
  const std::span<const BuiltinWord> words = BuiltinWords();
  // The feed goes off on the call after the last "}", not with it, so the last word's definition
  // can still close as a built-in.
  if (s.feed_index >= words.size()) {
    s.feed_active = false;
    return false;
  }
  const BuiltinWord& w = words[s.feed_index];
  switch (s.feed_line) {
    case 0:
      line->assign(1, '{');
      line->append(w.name);
      break;
    case 1: *line = BuiltinBodyLine(*w.command); break;
    default: line->assign(1, '}'); break;
  }
  if (++s.feed_line == 3) {
    s.feed_line = 0;
    ++s.feed_index;
  }
  return true;
}

void LoadBuiltinDefinitions() {
  MacroStoreState& s = g_macros;
  // Must be on while the words are defined, or their entries would be stored as user macros.
  s.feed_active = true;
  for (const BuiltinWord& w : BuiltinWords()) {
    std::string body = BuiltinBodyLine(*w.command);
    // The CR is part of the pattern that marks a body as a built-in's.
    body += '\r';
    DefineMacroText(w.name, body);
  }
  s.feed_active = false;
  s.feed_index = static_cast<uint16_t>(BuiltinWords().size());
  s.feed_line = 0;
  g_output.ConsoleOutputOn = 1;
}

}  // namespace zl
