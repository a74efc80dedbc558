#include "engine/macro_store.h"

#include <algorithm>
#include <cstring>

#include "engine/builtin_table.h"
#include "engine/line_exec.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/strings.h"
#include "engine/string_helpers.h"
#include "engine/messages.h"

namespace zl {

MacroStoreState g_macros;

namespace {

std::string_view EntryName(const DirectoryEntry& e) { return std::string_view(&g_macros.Text[e.offset]); }
const char* EntryBody(const DirectoryEntry& e) { return &g_macros.Text[e.offset] + EntryName(e).size() + 1; }

MacroEntry MakeEntry(int index) {
  MacroEntry m;
  if (index < 0 || index >= MacroCount()) return m;
  const DirectoryEntry& e = g_macros.Directory[static_cast<size_t>(index)];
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
  s.SizeUnit = std::max(size_unit, kMinMacroUnit);
  uint32_t bytes = s.SizeUnit * 16;
  s.DirectoryCapacity = bytes / 64 + 100;
  s.TextBytes = bytes - s.DirectoryCapacity * 4;
  s.Directory.clear();
  s.Directory.reserve(s.DirectoryCapacity);
  s.Text.assign(s.TextBytes, 0);
  ResetMacroStore();
}

void ResetMacroStore() {
  MacroStoreState& s = g_macros;
  s.FreeOffset = 0;
  std::fill(s.Text.begin(), s.Text.end(), 0);
  s.Directory.clear();
  s.undo = DefinitionUndo{};
  s.body_start = -1;
  g_output.MacroEcho = 1;
  s.feed_active = true;
  s.feed_index = 0;
  s.feed_line = 0;
  g_output.ConsoleOutputOn = 0;
}

void ResetMacroStoreState() { g_macros = MacroStoreState{}; }

int MacroCount() { return static_cast<int>(g_macros.Directory.size()); }

MacroEntry MacroAt(int index) { return MakeEntry(index); }

MacroEntry FindMacro(std::string_view line) {
  for (int i = 0; i < MacroCount(); ++i)
    if (PrefixLength(EntryName(g_macros.Directory[static_cast<size_t>(i)]), line)) return MakeEntry(i);
  return MacroEntry{};
}

MacroEntry FindMacroExact(std::string_view name) {
  std::string upper = UpperCaseText(name);
  for (int i = 0; i < MacroCount(); ++i)
    if (EntryName(g_macros.Directory[static_cast<size_t>(i)]) == upper) return MakeEntry(i);
  return MacroEntry{};
}

bool IsBuiltinEntry(const MacroEntry& entry) { return entry && entry.builtin; }

char* MacroText(uint32_t offset) { return offset < g_macros.Text.size() ? &g_macros.Text[offset] : nullptr; }
uint32_t MacroTextRoom() { return g_macros.TextBytes - g_macros.FreeOffset; }
uint32_t MacroFreeOffset() { return g_macros.FreeOffset; }
void RestoreMacroFreeOffset(uint32_t offset) {
  if (offset <= g_macros.FreeOffset) g_macros.FreeOffset = offset;
}

bool InsertMacro(std::string_view raw_name) {
  MacroStoreState& s = g_macros;
  std::string name = UpperCaseText(raw_name);
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  // Room for the name, its NUL and the body's NUL, before anything is written.
  if (name.size() + 2 > MacroTextRoom()) AbortWithMessage(kMsgMacroStoreFull);
  uint32_t start = s.FreeOffset;
  std::memcpy(&s.Text[start], name.data(), name.size());
  s.Text[start + name.size()] = '\0';
  s.undo = DefinitionUndo{};
  s.undo.active = true;
  s.undo.count_before = static_cast<uint16_t>(s.Directory.size());
  s.undo.has_text_start = true;
  s.undo.text_start = start;
  s.FreeOffset = static_cast<uint32_t>(start + name.size() + 1);
  s.body_start = static_cast<int32_t>(s.FreeOffset);

  DirectoryEntry entry{start, false};
  size_t i = 0;
  for (; i < s.Directory.size(); ++i) {
    int cmp = CompareText(EntryName(s.Directory[i]), name);
    if (cmp == 0) {
      if (s.Directory[i].builtin) AbortWithMessage(kMsgBuiltinName);
      s.undo.replaced = true;
      s.undo.previous = s.Directory[i];
      s.Directory[i] = entry;
      break;
    }
    if (cmp < 0) {
      s.Directory.insert(s.Directory.begin() + static_cast<ptrdiff_t>(i), entry);
      break;
    }
  }
  if (i == s.Directory.size()) s.Directory.push_back(entry);
  s.undo.slot = static_cast<int16_t>(i);
  if (s.Directory.size() + 1 >= s.DirectoryCapacity) AbortWithMessage(kMsgMacroStoreFull);
  return true;
}

void AppendMacroText(std::string_view bytes) {
  MacroStoreState& s = g_macros;
  // The text and the closing NUL must fit before anything is written.
  if (bytes.size() + 1 > MacroTextRoom()) AbortWithMessage(kMsgMacroStoreFull);
  std::memcpy(&s.Text[s.FreeOffset], bytes.data(), bytes.size());
  s.FreeOffset += static_cast<uint32_t>(bytes.size());
  if (MacroTextRoom() < kBodyRoomMargin) AbortWithMessage(kMsgMacroStoreFull);
}

void FinishMacroDefinition() {
  MacroStoreState& s = g_macros;
  if (MacroTextRoom() < 1) AbortWithMessage(kMsgMacroStoreFull);
  s.Text[s.FreeOffset++] = '\0';
  if (s.undo.slot >= 0 && s.body_start >= 0 && s.feed_active) {
    // Only the feed makes built-ins: a body of one code byte and its CR.
    const char* body = &s.Text[static_cast<size_t>(s.body_start)];
    if (static_cast<uint8_t>(body[0]) >= 0x80 && body[1] == '\r' && body[2] == '\0')
      s.Directory[static_cast<size_t>(s.undo.slot)].builtin = true;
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
  s.undo = DefinitionUndo{};
  s.undo.active = true;
  s.undo.count_before = static_cast<uint16_t>(s.Directory.size());
  s.undo.has_text_start = true;
  s.undo.text_start = s.FreeOffset;
}

void UndoMacroDefinition() {
  MacroStoreState& s = g_macros;
  DefinitionUndo& u = s.undo;
  if (u.active) {
    if (u.slot >= 0 && static_cast<size_t>(u.slot) < s.Directory.size()) {
      if (u.replaced) s.Directory[static_cast<size_t>(u.slot)] = u.previous;
      else s.Directory.erase(s.Directory.begin() + u.slot);
    }
    if (u.has_text_start) s.FreeOffset = u.text_start;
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
  uint32_t start = s.Directory[static_cast<size_t>(m.index)].offset;
  uint32_t length = static_cast<uint32_t>(m.name.size() + 1 + std::strlen(m.body) + 1);
  s.Directory.erase(s.Directory.begin() + m.index);
  std::memmove(&s.Text[start], &s.Text[start + length], s.FreeOffset - start - length);
  for (DirectoryEntry& e : s.Directory)
    if (e.offset > start) e.offset -= length;
  s.FreeOffset -= length;
  std::fill(s.Text.begin() + s.FreeOffset, s.Text.begin() + s.FreeOffset + length, 0);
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
  s.feed_active = true;
  for (const BuiltinWord& w : BuiltinWords()) {
    std::string body = BuiltinBodyLine(*w.command);
    body += '\r';
    DefineMacroText(w.name, body);
  }
  s.feed_active = false;
  s.feed_index = static_cast<uint16_t>(BuiltinWords().size());
  s.feed_line = 0;
  g_output.ConsoleOutputOn = 1;
}

}  // namespace zl
