// Global symbols: every global of the loaded program and the symbols the user defines.
// A name is found through 8192 hash buckets, an address through an index of record
// numbers sorted by value. Also the program's code range, the function-entry BREAK words
// and the symbol reference texts that every display of the system uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "debuginfo/store.h"

namespace zl {

// What the program file says a global names: an untyped marker (a linker's or an
// assembler's label: _ftext, __bss_start) or a function or object (or a user's definition).
enum SymbolKind : uint8_t {
  kSymbolMarker = 0,
  kSymbolNamed = 1,
};

// One global symbol (1260 to a 32 KB page, numbered from 0 in order of addition).
struct SymbolRecord {
  uint32_t value;       // address or value; all ones when deleted
  uint16_t hits;        // profiler hit counter, 0 when created
  uint8_t kind;         // SymbolKind, set when the record is added
  uint32_t type;        // type number (0 none); all ones when deleted
  uint32_t saved_word;  // target word under a function-entry BREAK; 204 when added
  uint32_t name;        // NameId, always pooled with its NUL
  uint32_t chain;       // record number + 1 of the next record of the bucket, 0 at the end
};

constexpr uint32_t kSymbolsPerPage = 1260;
static_assert(sizeof(SymbolRecord) * kSymbolsPerPage <= kStorePageBytes);
constexpr uint32_t kIndexSlotsPerPage = 8192;
constexpr uint32_t kHashBuckets = 8192;
constexpr uint32_t kBreakWord = 0x0000000D;  // BREAK with code 0
constexpr uint32_t kInitialSavedWord = 204;
constexpr uint8_t kMarkOn = 0xFF;   // symbol markup of text output: starts the name
constexpr uint8_t kMarkOff = 0xFE;  // and closes it

enum class SymbolSort : uint8_t { kSorted, kUnsorted, kBoundsNotComputed };

// FindSymbol's modes.
enum class FindMode : uint8_t {
  kCName = 0,       // a C name finds itself or the name with one more leading underscore
  kUnderscored = 1, // only names stored with a leading underscore, compared behind it
  kExact = 2,
};

// The program's code range: start and length, or a start of all ones and, as the length,
// the NameId of a list of 12-byte nodes {start, end (exclusive), NameId of the next or 0}.
struct CodeRange {
  uint32_t start = 0;
  uint32_t length = 0;
};

struct SymbolTable {
  PageTable pages;                  // symbol pages (capacity 2U)
  uint32_t* hash = nullptr;         // 8192 bucket words: record number + 1 of the first, 0 empty
  PageTable index_pages;            // address index (capacity 8U / 26 + 1)
  uint32_t count = 0;               // records, deleted ones included
  SymbolSort sort = SymbolSort::kBoundsNotComputed;
  uint32_t lowest = kAllOnes;       // lowest value (computed by the sort)
  uint32_t highest = 0;             // highest value that is not all ones
  bool no_underscore = false;       // set by the ELF loader: C names carry no leading underscore
  bool function_breaks_set = false;  // SetFunctionBreaks armed the entries
  CodeRange code_range;             // set by the loaders
};
extern SymbolTable g_symbols;
void ResetSymbolTableState();

// Empties the table (part of ResetDebugStore); its page capacities stay.
void ResetSymbolTable();

// 0, or 1 when the symbol pages, the index pages or the pool are full.
int AddGlobalSymbol(std::string_view name, uint32_t value, uint32_t type, SymbolKind kind = kSymbolMarker);
// AddGlobalSymbol, placed at its sorted position (a definition by the user, kSymbolNamed).
int InsertGlobalSymbol(std::string_view name, uint32_t value, uint32_t type);
// Deletes the symbol of exactly this name; 1 when there is none.
int DeleteSymbol(std::string_view name);
// Finishes open modules, sorts the index when symbols were added and computes the bounds.
void SortSymbolIndex();

// Record number + 1 of the first matching record; 0 when none.
uint32_t FindSymbol(std::string_view name, FindMode mode);
bool FindSymbolValue(std::string_view name, uint32_t* value);
// The same with one leading underscore dropped from the name when C names carry none.
bool FindSymbolValueStripped(std::string_view name, uint32_t* value);
// Index position + 1 of the last symbol at or below the address; 0 when none.
uint32_t FindSymbolIndex(uint32_t address);
// The same, where several symbols share that value: the one that names the most (a
// symbol with a debug type, then a function, object or user's symbol, then a marker),
// the last in index order among equals.
uint32_t FindLabelSymbolIndex(uint32_t address);
// How much a symbol names, for FindLabelSymbolIndex: 2 debug type, 1 named, 0 marker.
int SymbolRank(const SymbolRecord& r);
// 0 inside the bounds, 1 below the lowest value, 2 above the highest.
int CheckAddressBounds(uint32_t address);
// The name (offset 0) or, with allow_offset, the name and offset of the symbol at or below
// the address (FindLabelSymbolIndex). An exact match publishes its saved word
// (g_store.current.saved_word).
std::optional<std::string> AddressToSymbol(uint32_t address, bool allow_offset);
// "name", "name+1C", "name-4"; with with_line "FILE.C      :  12 : 80001000 " in front.
// Inside the engine the text starts with 0xFF and the name is closed by 0xFE.
std::string FormatSymbolRef(uint32_t name_id, int32_t offset, bool with_line, uint32_t address);

uint32_t AddressIndexPosition(uint32_t record);  // linear search; kAllOnes when absent
SymbolRecord& SymbolAt(uint32_t n);
SymbolRecord& SortedSymbolAt(uint32_t i);
uint32_t HashBucket(uint32_t b);
uint32_t AddressIndexSlot(uint32_t i);
uint32_t SymbolHash(std::string_view name);  // the bucket of a name
// The stored name of a record (empty for a deleted one).
std::string_view SymbolName(const SymbolRecord& r);

// True when the address lies in [start, start + length), or, with start all ones, in a
// node of the list whose NameId is the length.
bool InAddressRange(uint32_t address, uint32_t start, uint32_t length);
// Calls piece(low, high) for each piece [low, high) of such a range (high up to 2^32; a
// single range that runs past the top of the address space is two pieces).
void ForEachRangePiece(uint32_t start, uint32_t length, const std::function<void(uint32_t, uint64_t)>& piece);
// Merges [low, high) into a range of CodeRange's form; 3 when the pool is full.
int AddCodeRange(uint32_t& start, uint32_t& length, uint32_t low, uint32_t high);

// Writes (set) or removes the function-entry BREAK words through the target port.
// A second set, or a removal without a set, changes nothing.
void SetFunctionBreaks(bool set);

// Names compare ignoring case unless the OPTION setting says otherwise.
bool NamesIgnoreCase();
bool NamesEqual(std::string_view a, std::string_view b, bool ignore_case);

}  // namespace zl
