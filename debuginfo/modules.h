// Modules and line tables: every source file of the loaded program that has line
// information is a module with a table from source lines to code addresses. The loaders
// open a module, add line records and close it; the end of the load finishes the modules
// (line records sorted by address, line-offset indexes reserved). Then addresses turn into
// lines and lines into addresses.
//
// The record accessors address the current module (g_store.current.module), which
// FindModule, ModuleAt, AddressToLine and FinishModules move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/store.h"
#include "engine/gui_request.h"
#include "engine/source_files.h"

namespace zl {

// One line-table entry (256 to a 4 KB line page, numbered from 0 within the module).
struct LineRecord {
  uint32_t line;     // source line
  uint32_t address;  // first code address of the line
  int32_t next;      // next statement record (address order) of the same line; -1 at the end; 0 not linked yet
  uint32_t flags;    // kLineStatement: the row is a statement (DWARF is_stmt; every row of other formats)
};
constexpr uint32_t kLineStatement = 1;

constexpr uint32_t kLinesPerPage = 256;
constexpr uint32_t kLinePagesPerModule = 400;
constexpr uint32_t kModulesPerPage = 19;
// The line-offset index is one pool blob, so it holds at most this many slots.
constexpr uint32_t kMaxIndexSlots = kPoolBlobLimit / 4;
constexpr uint32_t kNoLine = 0xFFFF;

// One source module (19 to a 32 KB page, numbered from 0 in order of creation).
struct ModuleRecord {
  uint32_t line_count;      // line records
  uint32_t lowest;          // lowest and highest line start of the module
  uint32_t highest;
  uint32_t length;          // highest - lowest (set by CloseModule)
  uint32_t last_address;    // last record added (all ones before the first)
  uint32_t last_line;       // last line added (all ones before the first)
  uint32_t largest_line;
  uint32_t name;            // NameId of the upper-cased module name
  uint32_t path;            // NameId of the file as the program names it (its compile
                            // directory and directory joined), kNoName when not known
  uint32_t pane_position;   // the code pane's saved position in the module: 1
  uint16_t pane_rows[4];    //   and two pairs: 5, 0, 5, 0
  uint16_t index_size;      // line-offset index slots: largest line / 20 (set by CloseModule)
  uint16_t line_page_count;
  int16_t unsorted;         // a record was added below the previous address
  uint32_t line_index;      // NameId of the index: one u32 file offset per 20 lines, 0 none
  uint32_t line_pages[kLinePagesPerModule];  // store references of the line pages
};
static_assert(sizeof(ModuleRecord) * kModulesPerPage <= kStorePageBytes);
static_assert(sizeof(LineRecord) * kLinesPerPage <= kLinePageBytes);

// A row that starts its line's code again right behind a record of the same line (one
// record keeps a run of rows of one line): a step by lines sees the rows as they are (it
// stops at a statement row reached from another line, as at a record's start).
struct RowStart {
  uint32_t address;
  uint32_t module;
  bool statement;
};

struct ModuleTable {
  PageTable pages;               // module pages (capacity 4U)
  uint32_t count = 0;
  bool unfinished = false;       // modules were opened since the last FinishModules
  int32_t open_module = -1;      // the module taking line records (-1 none)
  int32_t first_module = -1;     // the program's first source file (-1 none)
  std::vector<RowStart> row_starts;  // by address once the modules are finished
};
extern ModuleTable g_modules;
void ResetModuleTableState();

// A file name and a line found by an address.
struct SourcePosition {
  std::string file;
  uint32_t line = 0;
  bool statement = true;  // the record found is a statement row
};

// Empties the table (part of ResetDebugStore); its page capacity stays.
void ResetModuleTable();

// Makes the module of a source file the open (and current) one, creating it when needed;
// with KeepModuleDirectories and a directory the module name keeps the directory. `path`
// is the file as the program names it (empty when not known): a second file of the same
// name in another directory is a module of its own, named with as many of its directories
// as tell it apart ("SUB2\UTIL.C"). 0, or 1 when the module pages or the pool are full.
int OpenModule(std::string_view file_name, std::string_view directory, std::string_view path = {});
// 0, or 1 when the module's line pages are full or no page is left. A row that is not a
// statement (optimised code: an instruction of the line scheduled among others) neither
// takes over a statement record at its address nor stops a later statement row of its line
// from making a record.
int AddLineRecord(uint32_t line, uint32_t address, bool statement = true);
void CloseModule();
// For every module: reserve its line-offset index, sort its records. A full pool ends the
// command with message 45.
void FinishModules();
// FinishModules that answers false for a full pool (the modules left without an index
// stay so) instead of ending the command.
bool TryFinishModules();
bool ModulesNeedFinishing();

// The module whose name matches (from number first on), made current; without an exact
// match a name without extension finds one with the default extension (the extension-
// match flag is then set). Null when none.
ModuleRecord* FindModule(std::string_view name, uint32_t first = 0);
// The number of that module without changing the current one (-1 none).
int32_t FindModuleNumber(std::string_view name, uint32_t first, bool* by_extension);
// The stored name of the module FindModule finds ("" when none).
std::string FindModuleName(std::string_view name, uint32_t first = 0);

// The first address of the smallest line at or after `line` in the module: returns that
// line, 0 when the module has none at or after it, kNoLine when the module does not exist
// or has no records. Only statement records count, unless the module has none. Publishes
// the record found and the line's second statement record.
uint32_t LineToAddress(std::string_view module_name, uint32_t line, uint32_t* address);
// The file and line when the address is the exact start of a line; otherwise none, after
// publishing the nearest following line start. Moves the current module.
std::optional<SourcePosition> AddressToLine(uint32_t address);
// The file and line of the line that holds the address; past the start of a module's last
// line, the rest of the function holding that start is the last line's.
std::optional<SourcePosition> AddressToSourceLine(uint32_t address);

// The line-table row that holds an address, as a step by lines sees it: among the modules
// whose range holds the address, the record at or nearest below it (the first module's on
// a tie), up to the next record of any of them; past a module's last record, up to the end
// of the function holding it. A record's run of rows is cut where a row start of the same
// line lies (RowStart).
struct LineRow {
  uint32_t module = 0;
  uint32_t line = 0;
  uint32_t start = 0;      // the record's address
  uint32_t end = 0;        // the next record's address, or the function's end (0 not known)
  bool statement = false;  // the record is a statement row
};
// False when no line holds the address. The current module stays.
bool LineRowAt(uint32_t address, LineRow* row);

// Module n, made current.
ModuleRecord& ModuleAt(uint32_t n);
// Module n; the current module stays.
const ModuleRecord& ModuleRecordAt(uint32_t n);
std::string ModuleName(const ModuleRecord& m);
// The names of the modules request 2 offers, in its order (CP932; empty for an id the store
// does not hold; none when the block holds no module request).
std::vector<std::string> OfferedModuleNames(const GuiRequestBlock& r);
// The file as the program names it ("" when not known).
std::string ModulePath(const ModuleRecord& m);
// Record n of the current module.
LineRecord& LineAt(uint32_t n);
// Slot n of the current module's line-offset index (0 when it has none).
uint32_t LineIndexSlot(uint32_t n);
// The line-offset index of a module for the source-file reader (none when no module
// matches); the current module is left as it was.
SourceLineIndex ModuleLineIndex(std::string_view module_name);

}  // namespace zl
