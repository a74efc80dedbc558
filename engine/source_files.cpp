/*
 * Finds a module's source file, reads it whole into one shared state and hands out single lines by
 * number, to a pane, to the execute buffer or as a string. GetSourceLine and ReadSourceLineText
 * open the file when the name differs from the current one, move the shared reader with SeekLine
 * and take the text from ReadLineText. Lines printed in the code pane also go into a small ring
 * cache that GetCachedLine reads. Changing a search directory clears the remembered paths, the
 * current file and the cache together, so that nothing found under the old directories stays in
 * use.
 */
#include "engine/input.h"
#include "engine/source_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/cp932.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"

extern char** environ;

namespace zl {

SourceFileState g_source_files;

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kColourEscape = 0xFF;
constexpr uint8_t kAttributeReset = 0xFE;
constexpr int16_t kLineNumberAttribute = 3;

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// A module name as a host path: engine text to UTF-8, "\" read as "/".
fs::path HostPath(std::string_view name) {
  std::string host = HostFileName(name);
  std::replace(host.begin(), host.end(), '\\', '/');
  return fs::path(host);
}

// The resolutions, the current file and the code pane's lines of it are read again (the
// places looked in changed); a missing file may be said again.
void ClearResolutions() {
  SourceFileState& s = g_source_files;
  for (SourceResolution& r : s.resolutions) r = SourceResolution{};
  // With has_file false the next line request goes through OpenCurrentFile, which searches for the
  // file again.
  s.has_file = false;
  s.text.clear();
  s.cache_file.clear();
  s.cache_count = 0;
}

bool IsRegularFile(const fs::path& p) {
  // The error_code form turns a missing or unreadable path into false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The file's text for the engine; a Ctrl-Z byte ends it.
bool ReadSourceText(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *text = DecodeTextFile(bytes);
  size_t end = text->find(static_cast<char>(kCtrlZ));
  if (end != std::string::npos) text->resize(end);
  return true;
}

// Entry k is a 4-byte little-endian offset into the file's text where line k times
// kSourceLinesPerIndexSlot starts.
uint32_t IndexSlot(uint32_t k) { return LoadLe32(g_source_files.index.slots + 4 * k); }

// Steps over one line from the read position. False when the line was closed by the
// file's end rather than a line end.
bool SkipLine() {
  const std::string& t = g_source_files.text;
  size_t& p = g_source_files.position;
  while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
  if (p >= t.size()) return false;
  // CR LF counts as one line end, while a lone CR or a lone LF ends a line too.
  if (t[p] == '\r' && p + 1 < t.size() && t[p + 1] == '\n') ++p;
  ++p;
  return true;
}

// Notes the read position as the start of line next_line in the index when it is a
// 20th line the index has room for.
void RecordIndex() {
  SourceFileState& s = g_source_files;
  uint32_t k = s.next_line / kSourceLinesPerIndexSlot;
  if (s.next_line % kSourceLinesPerIndexSlot == 0 && k > 0 && k < s.index.slot_count)
    StoreLe32(s.index.slots + 4 * k, static_cast<uint32_t>(s.position));
}

// Moves the reader to the start of `line`; false when the file ends before it.
bool SeekLine(uint32_t line) {
  SourceFileState& s = g_source_files;
  // A final_line of 0 means the end has not been reached yet, so the request must be tried by
  // reading forward.
  if (line == 0 || (s.final_line != 0 && line > s.final_line)) return false;
  // The nearest indexed line at or before the wanted one (entries of 0 are not known yet).
  uint32_t k = s.index.slot_count ? std::min(line / kSourceLinesPerIndexSlot, s.index.slot_count - 1) : 0;
  while (k > 0 && IndexSlot(k) == 0) --k;
  uint32_t indexed_line = k ? k * kSourceLinesPerIndexSlot : 1;
  // The reader jumps only when it is already past the wanted line or when the index gets closer
  // than where it stands. Reading line after line therefore continues from the current position.
  if (s.next_line > line || indexed_line > s.next_line) {
    s.position = k ? IndexSlot(k) : 0;
    s.next_line = indexed_line;
  }
  while (s.next_line < line) {
    size_t start = s.position;
    if (!SkipLine()) {
      s.position = start;  // the reader stays at the start of the last line
      s.final_line = s.next_line;
      return false;
    }
    ++s.next_line;
    RecordIndex();
  }
  return true;
}

// Reads line next_line's text: tabs expanded, at most 1,023 cells (the rest dropped, a
// double-byte character never split). A lead byte without its second byte (a file in
// another encoding) is "?", and a NUL byte ends the text as it ends a C string: the line
// ends where SkipLine finds its end, and what is printed, copied and cached is the same.
// Sets at_end when the file's end closes the line.
std::string ReadLineText() {
  SourceFileState& s = g_source_files;
  const std::string& t = s.text;
  // A TabWidth of 0 or less becomes 1, which keeps the remainder below from dividing by zero.
  int tab = std::max<int>(1, g_settings.startup.TabWidth);
  std::string out;
  size_t p = s.position;
  bool cut = false;
  for (; p < t.size() && t[p] != '\r' && t[p] != '\n'; ++p) {
    uint8_t c = static_cast<uint8_t>(t[p]);
    if (c == '\0') cut = true;
    // The scan goes on after a NUL without adding text, so that p still arrives at the real line
    // end.
    if (cut) continue;
    if (c == '\t') {
      // Blanks run up to the next multiple of the tab width: with a width of 8 and 3 cells filled,
      // 5 blanks are added.
      size_t blanks = static_cast<size_t>(tab) - out.size() % static_cast<size_t>(tab);
      out.append(std::min(blanks, kSourceLineCells - std::min(out.size(), kSourceLineCells)), ' ');
    } else if (IsLeadByte(c) && p + 1 < t.size() && IsTrailByte(static_cast<uint8_t>(t[p + 1]))) {
      if (out.size() + 2 <= kSourceLineCells) out.append(t, p, 2);
      // The second byte is stepped over even when the pair no longer fits, so it is never taken
      // for a character of its own.
      ++p;
    } else {
      if (IsLeadByte(c)) c = '?';
      if (out.size() < kSourceLineCells) out += static_cast<char>(c);
    }
  }
  s.position = p;
  s.at_end = !SkipLine();
  if (s.at_end) {
    s.final_line = s.next_line;
    s.line_count = s.next_line;
  }
  // The count moves on at the file's end as well; asking for the last line again then finds
  // next_line too high and seeks back.
  ++s.next_line;
  if (!s.at_end) RecordIndex();
  return out;
}

void OpenCurrentFile(std::string_view file) {
  SourceFileState& s = g_source_files;
  s.has_file = true;
  s.file = std::string(file);
  s.index = Symbols().ModuleLineIndex(file);  // the store's index of the module
  s.line_count = s.index.line_count;
  s.text.clear();
  s.position = 0;
  s.next_line = 1;
  s.final_line = 0;
  s.at_end = false;
  std::optional<fs::path> path = OpenSourceFile(file, s.index.path);
  s.not_found = !path || !ReadSourceText(*path, &s.text);
  if (s.not_found) {
    // A missing file still has a line range, so GetSourceLine can print numbered lines without
    // text for it.
    s.line_count += kMissingFileExtraLines;
    return;
  }
  // The text is read whole: its lines after the last one with code count too (the file's end).
  auto lines = static_cast<uint32_t>(std::count(s.text.begin(), s.text.end(), '\n'));
  // A last line without a line end is counted too: "a", LF, "b" holds one LF but two lines.
  if (!s.text.empty() && s.text.back() != '\n') ++lines;
  s.line_count = std::max(s.line_count, lines);
}

}  // namespace

void ResetSourceFileState() { g_source_files = SourceFileState{}; }

// Goes further than CloseSourceFiles: the file name, the index, the cached lines and the
// remembered search results are dropped as well.
void ForgetSourceFiles() {
  SourceFileState& s = g_source_files;
  s.has_file = false;
  s.file.clear();
  s.text.clear();
  s.index = {};
  s.cache_file.clear();
  s.cache_count = 0;
  ClearResolutions();
}

// The directory list from the start-up options takes precedence over an environment entry for
// ZLSRC. Otherwise the first entry whose name matches without regard to case is used, less its
// leading blanks; a variable set to nothing gives an empty string, an unset one nullopt.
std::optional<std::string> GetEnvVariable(std::string_view name) {
  if (g_settings.startup.has_source_dirs && SameNoCase(name, "ZLSRC"))
    return HostFileName(g_settings.startup.SourceDirList);
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos || !SameNoCase(entry.substr(0, eq), name)) continue;
    std::string_view value = entry.substr(eq + 1);
    while (!value.empty() && IsBlank(static_cast<uint8_t>(value.front()))) value.remove_prefix(1);
    return std::string(value);
  }
  return std::nullopt;
}

// Splits at semicolons and line ends and skips empty entries: "a; b;;c" gives "a", "b" and "c".
// Leading blanks are removed, trailing ones stay part of the entry.
std::vector<std::string> PathListEntries(std::string_view list) {
  std::vector<std::string> entries;
  size_t p = 0;
  while (p < list.size()) {
    size_t end = list.find_first_of(";\r\n", p);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(p, end - p);
    while (!entry.empty() && IsBlank(static_cast<uint8_t>(entry.front()))) entry.remove_prefix(1);
    if (!entry.empty()) entries.emplace_back(entry);
    p = end + 1;
  }
  return entries;
}

// Tries the path as written, then walks it one component at a time. A component that exists
// exactly is preferred; otherwise its directory is scanned for a name that differs only in case,
// and the first match is taken.
std::optional<fs::path> FindFileNoCase(const fs::path& path) {
  if (IsRegularFile(path)) return path;
  fs::path at = path.has_root_path() ? path.root_path() : fs::path(".");
  for (const fs::path& part : path.relative_path()) {
    fs::path exact = at / part;
    std::error_code ec;
    if (part == "." || part == ".." || fs::exists(exact, ec)) {
      at = exact;
      continue;
    }
    bool found = false;
    std::string wanted = part.string();
    // A directory that cannot be opened sets ec, which skips the loop and ends the search as not
    // found.
    for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      if (SameNoCase(it->path().filename().string(), wanted)) {
        at = it->path();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  // The walk also accepts a directory as the last component, so the result is checked once more.
  if (!IsRegularFile(at)) return std::nullopt;
  // A relative walk starts at ".", and normalising takes that off again: "./src/a.c" becomes
  // "src/a.c".
  return path.is_absolute() ? at : at.lexically_normal();
}

std::optional<fs::path> SearchPathList(std::string_view name, std::string_view variable, SourceResolution* slot) {
  std::optional<std::string> list = GetEnvVariable(variable);
  fs::path file = HostPath(name);
  if (list) {
    for (const std::string& entry : PathListEntries(*list)) {
      std::optional<fs::path> found = FindFileNoCase(fs::path(entry) / file);
      if (!found) continue;
      if (slot) *slot = SourceResolution{std::string(name), *found, 1, false};
      return found;
    }
  }
  // The miss is recorded also when the variable is not set at all.
  if (slot) *slot = SourceResolution{std::string(name), {}, 0, true};
  return std::nullopt;
}

// Asks the remembered results first, then tries the program directory, the name as given, the
// debug-file directory, the ZLSRC list and last the compile path. Only the outcome of the list
// search is remembered; a file found in the earlier places is looked up anew each time.
std::optional<fs::path> OpenSourceFile(std::string_view name, std::string_view compile_path) {
  SourceFileState& s = g_source_files;
  SourceResolution* slot = nullptr;
  for (size_t i = 0; i < kResolutionSlots; ++i) {
    SourceResolution& r = s.resolutions[(s.rotate + i) % kResolutionSlots];
    if (!r.name.empty() && r.name == name) {
      // A remembered miss answers without touching the disk until its slot is cleared or taken
      // over.
      if (r.not_found) return std::nullopt;
      if (IsRegularFile(r.path)) {
        ++r.uses;
        return r.path;
      }
      // The remembered file is gone; its slot is emptied, which makes it the one to refill below,
      // and the full search runs.
      r = SourceResolution{};
    }
    // An empty slot is preferred, otherwise the least used one: with uses of 3, 1 and 2 the second
    // is replaced. On a tie the slot met first stays chosen, and since rotate moves on with each
    // search, ties do not keep falling on the same slot.
    if (!slot || r.name.empty() || (!slot->name.empty() && r.uses < slot->uses)) slot = &r;
  }
  s.rotate = (s.rotate + 1) % kResolutionSlots;
  fs::path file = HostPath(name);
  if (!s.ProgramDirectory.empty() && file.is_relative()) {
    if (std::optional<fs::path> found = FindFileNoCase(s.ProgramDirectory / file)) return found;
  }
  if (std::optional<fs::path> found = FindFileNoCase(file)) return found;
  if (!s.DebugFileDirectory.empty() && s.DebugFileDirectory != s.ProgramDirectory && file.is_relative()) {
    if (std::optional<fs::path> found = FindFileNoCase(s.DebugFileDirectory / file)) return found;
  }
  std::string_view searched = g_settings.startup.KeepModuleDirectories ? FileNamePart(name) : name;
  std::optional<fs::path> found = SearchPathList(searched, "ZLSRC", slot);
  // SearchPathList stored the name it searched for, which may be only the file-name part. The full
  // name must be put back, because the loop above compares against that.
  if (slot) slot->name = std::string(name);
  // The folder the program was compiled in comes last, after every place the user names.
  // Its copy is not remembered, so that a search path given later still takes precedence.
  if (!found && !compile_path.empty()) {
    found = FindFileNoCase(HostPath(compile_path));
    // The slot holds the miss just recorded by SearchPathList; left there, it would make the next
    // call return nullopt although this file exists.
    if (found && slot) *slot = SourceResolution{};
  }
  return found;
}

// The resolutions and the cached lines stay, so GetCachedLine goes on answering; the next line
// request reads the file again.
void CloseSourceFiles() {
  g_source_files.has_file = false;
  g_source_files.text.clear();
}

// True once for each remembered miss, so that a message about it can be given a single time. A
// name with no remembered miss gives false, and clearing the resolutions allows a new notice.
bool FirstNoticeOfMissingFile(std::string_view name) {
  for (SourceResolution& r : g_source_files.resolutions)
    if (r.not_found && r.name == name && !r.said) return r.said = true;
  return false;
}

// Returns 1 when the line was printed or copied and 0 when there is no such line. For a missing
// file the pane modes print the line's prefix with empty text up to line_count, while
// kExecuteBuffer gets 0 and leaves the buffer as it was.
int GetSourceLine(std::string_view file, uint32_t line, SourceLineMode mode, int from_column) {
  SourceFileState& s = g_source_files;
  if (!s.has_file || s.file != file) OpenCurrentFile(file);
  if (s.not_found) {
    if (mode == SourceLineMode::kExecuteBuffer || line == 0 || line > s.line_count) {
      s.at_end = true;
      return 0;
    }
  } else if (!SeekLine(line)) {
    return 0;
  }
  if (mode != SourceLineMode::kExecuteBuffer) {
    if (g_screen.CurrentPane > kOneLinePane) OutChar('\n');
    if (mode == SourceLineMode::kCodePane) {
      PrintLineNumber(line, kLineNumberAttribute);
      // PrintLineNumber has already restored the attribute, so the bar needs its own change and
      // restore.
      int16_t saved = g_screen.TextAttribute;
      g_screen.TextAttribute = kLineNumberAttribute;
      OutChar('|');
      g_screen.TextAttribute = saved;
    } else {
      OutChar(kColourEscape);
      OutString(std::string_view(s.file));
      PrintMessage(":%u:", {line});
    }
  }
  std::string text = s.not_found ? std::string() : ReadLineText();
  if (mode == SourceLineMode::kExecuteBuffer) {
    // One byte is kept for the closing NUL; a longer line is cut to fit.
    size_t n = std::min(text.size(), kExecuteBufferBytes - 1);
    std::memcpy(g_parse.ExecuteBuffer, text.data(), n);
    g_parse.ExecuteBuffer[n] = '\0';
    return 1;
  }
  PrintFromColumn(text.c_str(), from_column);
  if (!s.not_found && s.at_end) {
    OutChar(kColourEscape);
    OutString("[EOF]");
  }
  OutChar(kAttributeReset);
  if (mode == SourceLineMode::kCodePane) {
    // This must come before the caching: it empties the cache when the file changed, and would
    // otherwise throw away the line just added. The cached text is the whole line, whatever
    // from_column cut off on the screen.
    NoteCurrentSourceFile(file);
    CachedSourceLine(line, text);
  }
  return 1;
}

void PrintLineNumber(uint32_t n, int16_t attribute) {
  int16_t saved = g_screen.TextAttribute;
  g_screen.TextAttribute = attribute;
  PrintMessage("%04u", {n});
  g_screen.TextAttribute = saved;
}

void CachedSourceLine(uint32_t line, std::string_view text) {
  SourceFileState& s = g_source_files;
  auto slot = [&](uint32_t k) -> std::string& { return s.cache[(s.cache_start + k) % kLineCacheSlots]; };
  if (s.cache_count > 0 && line >= s.cache_first && line < s.cache_first + s.cache_count) return;
  if (s.cache_count > 0 && line + 1 == s.cache_first) {
    // Adding kLineCacheSlots - 1 steps back one slot without going below zero. In a full ring that
    // slot held the highest line, which is overwritten.
    s.cache_start = (s.cache_start + kLineCacheSlots - 1) % kLineCacheSlots;
    s.cache_first = line;
    if (s.cache_count < kLineCacheSlots) ++s.cache_count;
    slot(0) = text;
  } else if (s.cache_count > 0 && line == s.cache_first + s.cache_count) {
    if (s.cache_count == kLineCacheSlots) {
      // The ring is full, so the lowest line gives up its slot and the new line takes it.
      s.cache_start = (s.cache_start + 1) % kLineCacheSlots;
      ++s.cache_first;
    } else {
      ++s.cache_count;
    }
    slot(s.cache_count - 1) = text;
  } else {
    s.cache_start = 0;
    s.cache_first = line;
    s.cache_count = 1;
    slot(0) = text;
  }
}

// Neither prints nor caches, but it does move the shared reader and may change the current file.
// Later calls cope with that because they check the name and seek for themselves.
std::optional<std::string> ReadSourceLineText(std::string_view file, uint32_t line) {
  SourceFileState& s = g_source_files;
  if (!s.has_file || s.file != file) OpenCurrentFile(file);
  if (s.not_found || !SeekLine(line)) return std::nullopt;
  return ReadLineText();
}

// The view points into the ring and holds only until that slot is written again. The lines belong
// to cache_file, which is not compared here, so the caller must know which file was noted last.
std::optional<std::string_view> GetCachedLine(uint32_t line) {
  const SourceFileState& s = g_source_files;
  if (s.cache_count == 0 || line < s.cache_first || line >= s.cache_first + s.cache_count) return std::nullopt;
  return std::string_view(s.cache[(s.cache_start + line - s.cache_first) % kLineCacheSlots]);
}

void NoteCurrentSourceFile(std::string_view file) {
  SourceFileState& s = g_source_files;
  if (s.cache_file == file) return;
  s.cache_file = std::string(file);
  // The old strings stay in their slots; a count of 0 is enough to hide them.
  s.cache_count = 0;
}

// An absolute name, or any name while no directory is set, comes back without a prefix. The
// prefixed pointer may be null when the caller does not need to know.
fs::path PrefixSourceDir(std::string_view name, bool* prefixed) {
  fs::path path(HostFileName(name));
  bool put = !g_source_files.DebugFileDirectory.empty() && path.is_relative();
  if (prefixed) *prefixed = put;
  return put ? g_source_files.DebugFileDirectory / path : path;
}

bool SetSourceDir(std::string_view dir) {
  std::error_code ec;
  fs::path full = fs::absolute(fs::path(HostFileName(dir)), ec).lexically_normal();
  // On failure the earlier directory and all remembered results stay as they were.
  if (ec || !fs::is_directory(full, ec)) return false;
  g_source_files.DebugFileDirectory = full;
  ClearResolutions();
  return true;
}

// Unlike SetSourceDir, this takes the directory without checking that it exists or making it
// absolute.
void SetProgramDirectory(std::string_view dir) {
  g_source_files.ProgramDirectory = fs::path(HostFileName(dir));
  ClearResolutions();
}

// Looks backwards from the parse cursor past blanks and control bytes to the last character read:
// for "T 5 p" followed by blanks, with the cursor at the end, the result is true.
bool CommandEndsWithP() {
  const char* start = g_parse.ExecuteBuffer;
  const char* p = g_parse.ParseCursor;
  // The cursor may be null or point outside the execute buffer, and stepping back from there would
  // read foreign memory.
  if (!p || p < start || p > start + kExecuteBufferBytes) return false;
  while (p > start && static_cast<uint8_t>(p[-1]) >= 1 && static_cast<uint8_t>(p[-1]) <= 32) --p;
  return p > start && UpperAscii(p[-1]) == 'P';
}

}  // namespace zl
