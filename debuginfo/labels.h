// Names for addresses: the function whose body holds an address by the debugging
// information, and the name that labels an address in the displays (K, the Stack and
// Register windows, the Code window's title, the breakpoint list, memory watches, UX).
// A function is named by its own record, never by a linker's marker that shares its
// address; a static function names its code like a global one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "debuginfo/store.h"

namespace zl {

struct SymbolRecord;

// The function holding an address by the debugging information: the outermost block of
// the compile unit holding it (the function's body), named by the static record in front
// of the body (a static function, an inlined or out-of-line instance) or by the global at
// its start.
struct FunctionPlace {
  uint32_t body = 0;      // number + 1 of the body's block record
  uint32_t start = 0;     // the body's range
  uint32_t length = 0;
  uint32_t name = kNoName;
  uint32_t type = 0;      // the function's type number (0 none)
  const SymbolRecord* global = nullptr;  // the global at its start, null none
};
// False when no named function body holds the address (or the scope searches are off).
bool FunctionAt(uint32_t address, FunctionPlace* out);

// A name at or below an address.
struct AddressName {
  uint32_t name = kNoName;
  uint32_t start = 0;
  uint32_t type = 0;                     // type number (0 none)
  const SymbolRecord* global = nullptr;  // the global of that start, null none
};
// The function holding the address, else the symbol at or nearest below it: a global or a
// static of any compile unit (a static closer than 0xFFFF); at one address the symbol that
// names the most (SymbolRank: a static ranks with a symbol of a debug type).
bool NameForAddress(uint32_t address, AddressName* out);
// The function or symbol that starts exactly at the address, named as above.
bool NameStartingAt(uint32_t address, AddressName* out);

// The name (allow_offset false: only one that starts at the address) or the name and offset
// of NameForAddress, as FormatSymbolRef makes it.
std::optional<std::string> AddressLabelText(uint32_t address, bool allow_offset);

// AddressLabelText(address, false) for addresses asked about in rising order (a listing):
// it searches only where a function body, a global or a static starts, and carries where
// the next of them is from one address to the next. Hold one only while the tables do not
// change (a change of their sizes starts the cursor over).
class LabelCursor {
 public:
  std::optional<std::string> LabelAt(uint32_t address);

 private:
  bool MayStartAt(uint32_t address);

  uint32_t scopes_ = 0, symbols_ = 0;  // the table sizes the answers below were found in
  bool body_known_ = false;
  uint32_t body_ = 0, body_first_ = 0, body_last_ = 0;
  bool next_known_ = false;  // no global or static starts from next_from_ to below next_
  uint32_t next_from_ = 0;
  uint64_t next_ = 0;  // 2^32 when none
};

}  // namespace zl
