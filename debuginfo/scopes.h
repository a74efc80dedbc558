// Scope records: the lexical structure of the loaded program (compile units, function
// bodies and nested blocks with their code ranges) and the variables declared in them.
// The loaders append records in the order of the debugging information; the look-ups
// answer which unit and innermost block hold an address, which variable of a name is
// visible there, and which variable lives at a frame offset, register or static address.
//
// Record order: a compile unit, its statics and functions, and per function a block
// followed by its arguments and variables, nested blocks (each with its variables), an
// end record closing each nested block and one closing the function body.
//
// Optimised code: a variable whose place changes along the code keeps its location list in
// its record (kScopeLocationList); VariablePlaceAt gives its place at the selected frame's
// place address (a caller's inside its call's delay slot), and a variable without one there
// shows "????" and cannot be read. Inlined code is a block of its caller's function (no
// function record of its own): frames are named by the function that holds the code. The
// DWARF 2 reader marks parameters (kScopeParameter), since a function's concrete copy may list
// them after its variables: at a function's entry the arguments are the marked records of its
// body block (FunctionArguments).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/store.h"

namespace zl {

enum ScopeKind : uint8_t {
  kScopeUnit = 1,      // compile unit: value lowest address (all ones: length is a range list)
  kScopeBlock = 2,     // function body or lexical block: value lowest address, length
  kScopeStatic = 3,    // static variable or function: value its address
  kScopeFrame = 4,     // frame-relative variable: value its signed offset
  kScopeRegister = 5,  // register variable: value its register (0-31 general, 32-63 floating
                       // point, 64 HI, 65 LO)
  kScopeExpression = 7,  // only a location list's place: value the NameId of a location
                         // expression evaluated where the frame runs (debuginfo/dwarf2_location.h)
  kScopeEnd = 255,     // end of a block
};

// Location kinds of FindLocalByLocation (below 128: a register number).
constexpr uint32_t kLocationFrame = 128;
constexpr uint32_t kLocationStatic = 129;
// The name of a record that stands for its type's name.
constexpr std::string_view kTagRecordName = "%%S";

// One scope record (1260 to a 32 KB page, numbered from 0 in order of addition).
struct ScopeRecord {
  uint32_t value;          // by kind, see ScopeKind
  uint32_t type;           // type number of the variable or function
  uint32_t length;         // code length of a unit or block (a unit's range list NameId)
  uint32_t link;           // unit: next unit's number + 1; block: next block of the unit's number; 0 none
  uint32_t name;           // NameId; 0 for blocks and end records
  uint8_t kind;            // ScopeKind
  uint8_t base_register;   // frame-relative value: 0 from the frame base, else from register - 1
  uint8_t flags = 0;       // kScopeLocationList, kScopeParameter
};
// A variable whose place changes with the code address (optimised code): its length holds
// the NameId of a list of kLocationEntryBytes entries {begin, end, value (u32 each, little-
// endian), kind, base register}, each the place over [begin, end); a code address no entry
// covers gives the variable no place (its value is not available there).
constexpr uint8_t kScopeLocationList = 1;
// A function's parameter, where the reader tells parameters from variables (DWARF 2: a
// concrete copy of a function may list its parameters after its variables).
constexpr uint8_t kScopeParameter = 2;
// A variable whose one location is an expression: its list is that one entry over all code
// (not a list of places along the code, which says where an argument is at the entry).
constexpr uint8_t kScopeWholeExpression = 8;
constexpr uint32_t kLocationEntryBytes = 14;
// A block whose code lies in several ranges (inlined code that optimisation split): its type
// holds the NameId of their list, kBlockRangeBytes entries {low, high} (u32 each, little-
// endian, [low, high)); value and length span them all.
constexpr uint8_t kScopeRangeList = 4;
constexpr uint32_t kBlockRangeBytes = 8;
constexpr uint32_t kScopesPerPage = 1260;
static_assert(sizeof(ScopeRecord) * kScopesPerPage <= kStorePageBytes);

// A function's copy that the compiler inlined into another: the block record of its code,
// the address where that code starts running, the function's name, the compile unit
// (record number) holding it and the line of its call (0 when the program does not say).
struct InlinedCopy {
  uint32_t block = 0;
  uint32_t entry = 0;
  uint32_t name = 0;  // NameId
  uint32_t unit = 0;
  uint32_t call_line = 0;
};

struct ScopeTable {
  PageTable pages;          // scope pages (capacity 2U)
  uint32_t count = 0;
  uint32_t last_unit = 0;   // number + 1 of the last compile unit added
  uint32_t last_block = 0;  // number + 1 of the last block of that unit
  bool suppressed = false;  // while set (a load runs) every search finds nothing
  std::vector<InlinedCopy> inlined;  // in record order
};
extern ScopeTable g_scopes;
void ResetScopeTableState();

// Whether a block's code holds the address (each range of a block in several).
bool BlockHolds(const ScopeRecord& block, uint32_t address);
// Calls piece(low, high) for each range [low, high) of a block's code.
void ForEachBlockRange(const ScopeRecord& block, const std::function<void(uint32_t, uint64_t)>& piece);

// Empties the table and its links (part of ResetDebugStore); its page capacity stays.
void ResetScopeTable();
ScopeRecord& ScopeAt(uint32_t n);
// The name of a record; a "%%S" record shows its type's name.
std::string ScopeRecordName(const ScopeRecord& r);

// 0, or 1 when the scope pages are full.
int AddScopeRecord(const ScopeRecord& record);
// The inlined copy whose code is block record n, in the last unit added; 1 when the pool
// is full.
int AddInlinedCopy(uint32_t block, uint32_t entry, std::string_view name, uint32_t call_line = 0);
// Whether block record n holds the address (one of its ranges when it has several).
bool BlockHoldsAddress(uint32_t block, uint32_t address);
// {kind, value, type, length 0, link 0, name}; nothing for an empty name; 1 when full.
int AddNamedScope(uint8_t kind, uint32_t type, uint32_t value, std::string_view name);

// Number + 1 of the compile unit holding the address (the last in record order); 0 none.
// Publishes its range.
uint32_t FindUnitScope(uint32_t address);
// Number + 1 of the innermost block of that unit holding the address (0 outside the code
// range); publishes its range, the outermost block (the function body) and the address.
uint32_t FindBlockScope(uint32_t address);
// The first record behind the function body that opens at block record n: its variables
// and nested blocks, up to the end record that closes it. A block outside the open
// block's range opens the next function, whose body a loader may leave without an end.
uint32_t SkipFunctionBody(uint32_t n);
// Number + 1 of the nearest enclosing block of `block` that holds the searched address.
uint32_t NextOuterBlock(uint32_t block);

// Number + 1 of the variable visible at the code address that lives at the location.
uint32_t FindLocalByLocation(uint32_t address, uint32_t location, uint32_t location_kind);
// While one is alive, FindLocalByLocation keeps the variables placed at the last address
// it searched, for the next question about that address. Hold one only while the scope
// table does not change (a listing): the searches then publish no block ranges.
class LocalLookupMemo {
 public:
  LocalLookupMemo();
  ~LocalLookupMemo();
  LocalLookupMemo(const LocalLookupMemo&) = delete;
  LocalLookupMemo& operator=(const LocalLookupMemo&) = delete;
};
// Its name and offset (FormatSymbolRef); none when there is no such variable.
std::optional<std::string> LocalSymbolText(uint32_t address, uint32_t location, uint32_t location_kind);

// The record numbers of a function's arguments in its body block (number + 1): the records
// marked as parameters where the block has any, else its first `count` variables.
std::vector<uint32_t> FunctionArguments(uint32_t block, uint32_t count);
// The variable of the frame holding the code address (frame walker), innermost block first.
uint32_t FindFrameLocal(std::string_view name, uint32_t address);
// The same search from a block the frame walker found (number + 1), with the frame base
// already set. In argument mode the function's body block holds its arguments (those
// without a location list get their homes, and the matching one's is published in
// g_store.current.argument_location) and the variables whose location lists place them.
uint32_t FindFrameLocalFrom(std::string_view name, uint32_t block);
// The static of that name at the level of the address's compile unit (declared before or
// after its functions; a function's own statics are not).
uint32_t FindStaticByName(std::string_view name, uint32_t address);
// The first static of that name at the level of any compile unit, in unit order.
uint32_t FindStaticInAnyUnit(std::string_view name);
// Calls visit with the number of each static record at the level of the address's
// compile unit, in order.
void ForEachUnitStatic(uint32_t address, const std::function<void(uint32_t)>& visit);
// The static of the address's compile unit at or nearest below the value.
uint32_t FindStaticByAddress(uint32_t address, uint32_t value);
// A variable's address: 1 with it, 0 when none is visible, it lives in a register or has no
// place at the selected frame's code address.
int FindLocalAddress(std::string_view name, uint32_t* location, uint32_t address);
// The record with the place a variable has at a code address (a list's entry that covers
// it); false when it has none there.
bool VariablePlaceAt(const ScopeRecord& r, uint32_t code_address, ScopeRecord* place);

}  // namespace zl
