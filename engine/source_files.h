// Source files of the loaded program. A file is found by its module name: in the program's
// directory, as the name is given, then along the source search path (ZLSRC, or the -SD
// list that replaces it); the last eight resolutions are remembered. A line is read through
// an index of the offsets of every 20th line, its tabs expanded, and printed with its number;
// the code pane keeps up to 155 consecutive lines in a cache. Also the debug-file directory
// that relative file names of other commands are placed in.
//
// Module names are the store's (upper-cased, "\" as the separator with kept directories):
// they match files case-insensitively and "\" is read as "/". A file is read whole when it
// becomes the current one, as UTF-8 when it is valid UTF-8 and as CP932 otherwise; LF,
// CR LF and CR each end a line, and a Ctrl-Z byte ends the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/symbol_port.h"

namespace zl {

enum class SourceLineMode : uint8_t {
  kPrint = 0,          // printed with the file name
  kCodePane = 1,       // printed with a line number and "|", and kept in the line cache
  kExecuteBuffer = 2,  // copied to the execute buffer only
};

constexpr size_t kResolutionSlots = 8;
constexpr size_t kLineCacheSlots = 155;
constexpr size_t kSourceLineCells = 1023;
constexpr uint32_t kMissingFileExtraLines = 9;
constexpr uint32_t kSourceLinesPerIndexSlot = 20;

struct SourceResolution {
  std::string name;              // the module name as asked ("" unused)
  std::filesystem::path path;    // where it was found
  uint32_t uses = 0;
  bool not_found = false;
  bool said = false;             // not found, and the code pane has said so
};

struct SourceFileState {
  std::filesystem::path DebugFileDirectory;  // %DIR, SetSourceDir, PATH; empty when none
  std::filesystem::path ProgramDirectory;    // directory of the program last loaded
  std::array<SourceResolution, kResolutionSlots> resolutions;  // emptied by every change of path
  uint32_t rotate = 0;                       // where the next cache search starts

  // The current file, set by GetSourceLine.
  bool has_file = false;
  std::string file;              // its module name
  bool not_found = false;        // it could not be found: numbered empty lines
  std::string text;              // its text (engine text), read whole
  size_t position = 0;           // read position: the start of line next_line
  uint32_t next_line = 1;
  uint32_t final_line = 0;       // the line the file's end closes (0 not reached yet)
  uint32_t line_count = 0;       // lines the store knows (+ 9 when not found)
  SourceLineIndex index;
  bool at_end = false;           // the last line read was closed by the file's end

  // The code pane's line cache: consecutive lines of cache_file as a ring.
  std::string cache_file;
  std::array<std::string, kLineCacheSlots> cache;
  uint32_t cache_first = 0;      // line in the ring's first slot
  uint32_t cache_count = 0;
  uint32_t cache_start = 0;      // the ring's first slot
};
extern SourceFileState g_source_files;

void ResetSourceFileState();
// Forgets the current file, the line cache and the resolutions (every reset of the store).
void ForgetSourceFiles();

// ZLSRC comes from the -SD list when one was given; other names (compared in any case)
// from the environment, leading blanks skipped. Host text; none when missing.
std::optional<std::string> GetEnvVariable(std::string_view name);
// The entries of a search list: separated by ";" or line ends, leading blanks skipped.
std::vector<std::string> PathListEntries(std::string_view list);

// The path of a module's source file, or none (remembered as not found). The program's
// directory, the name as given, the debug-file directory (PATH), then the source search
// path; last the file as the program names it (`compile_path`: in its compile directory).
std::optional<std::filesystem::path> OpenSourceFile(std::string_view name, std::string_view compile_path = {});
// The first entry of the variable's list that holds the file, recorded in `slot`.
std::optional<std::filesystem::path> SearchPathList(std::string_view name, std::string_view variable,
                                                    SourceResolution* slot);
// An existing regular file at the path, each name compared ignoring case when it is not
// there as written.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& path);
// Drops the current file; the next GetSourceLine reads it again.
void CloseSourceFiles();
// True once for a module whose file the search did not find (until the resolutions are
// forgotten): the first to show it says so.
bool FirstNoticeOfMissingFile(std::string_view name);

// Line `line` of a module's source: 1 with the line, 0 past the end (or, in the
// execute-buffer mode, when the file is missing). A missing file prints numbered empty lines.
// from_column: the code pane's horizontal offset.
int GetSourceLine(std::string_view file, uint32_t line, SourceLineMode mode, int from_column = 0);
// Four digits with leading zeros in the attribute; the previous attribute is restored.
void PrintLineNumber(uint32_t n, int16_t attribute);

void CachedSourceLine(uint32_t line, std::string_view text);
std::optional<std::string_view> GetCachedLine(uint32_t line);
// Line `line` of a module's source as the code pane shows it (TABs expanded), printed
// nowhere and kept out of the line cache; none past the end or for a file not found.
std::optional<std::string> ReadSourceLineText(std::string_view file, uint32_t line);
// Empties the line cache when the file differs from the one it holds.
void NoteCurrentSourceFile(std::string_view file);

// The host path of a file name: behind the debug-file directory when one is set and the
// name is relative. *prefixed tells whether it was put there.
std::filesystem::path PrefixSourceDir(std::string_view name, bool* prefixed = nullptr);
// The debug-file directory := the full path of dir, which must be a directory; false, and
// nothing changed, when it is not.
bool SetSourceDir(std::string_view dir);
constexpr size_t kDebugFileDirectoryChars = 255;
// The program's directory (the loader sets it).
void SetProgramDirectory(std::string_view dir);

// The last non-blank character before ParseCursor is "P" (any case).
bool CommandEndsWithP();

}  // namespace zl
