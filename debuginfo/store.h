// The debug-information store: the memory under every table a program load fills
// (global symbols, modules with their line tables, scope records, type slots, the loaders'
// cross-reference slots) and the name pool that holds every name and variable-length blob.
//
// Design
// - Memory. Tables grow in 32 KB store pages and 4 KB line pages carved from 1 MB chunks.
//   The unit count U (from the -B option) fixes the number of chunks (at most U + 1, and
//   200) and every table's page capacity once, in AllocDebugStore. Nothing is freed one
//   item at a time: a reset frees the chunks and empties every table, so a record stays
//   where it is until the next reset. A table that cannot get a page reports itself full;
//   the loader turns that into message 45.
// - Names. A NameId is a 32-bit handle: names of up to four characters (or an underscore
//   and four) are packed into it; other names and blobs are length-prefixed in the pool and
//   addressed by segment and offset. 0 is no name and never a blob.
// - Current state. Look-ups leave results behind for their callers: the current module
//   (FindModule, AddressToLine, FinishModules move it), the line-search results, the range
//   and outermost block of the last scope search, the frame base and argument mode (set by
//   the frame walker), the argument location, and the saved word of the last exact symbol
//   match. They are one group with one owner, StoreCurrent (g_store.current); a function
//   that writes a field says so in its comment. The window side's formatters call into the
//   store between two slices of a running engine command: they hold a StoreCurrentGuard for
//   their call, which puts the group back as they found it.
// - Address index. The scope records and line tables, searched by address, are sorted into
//   the address index (debuginfo/address_index.h) at the end of each load; a reset drops it.
// - Ports. The engine reaches the store through the symbol port, which the symbolic
//   subsystem provides (symbolic/symbol_service.*): the allocation at start-up, the sort
//   after each command, symbol definitions, completion, the evaluator's name look-up, the
//   disassembler's labels and the source reader's line-offset index. What the store needs
//   of the target (memory words, the PC, the byte order, run control's note of a break at
//   the PC) it asks of the target port.
//
// Text in the store is the engine's (CP932 bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/address_index.h"

namespace zl {

constexpr uint32_t kChunkBytes = 1u << 20;
constexpr uint32_t kMaxChunks = 200;
constexpr uint32_t kStorePageBytes = 32768;
constexpr uint32_t kLinePageBytes = 4096;
constexpr uint32_t kMinStoreUnits = 4;
// The largest U a -B value gives (-B n: 64 n bytes of at most 32 bits): every table's
// capacity is then beyond the pages that 200 chunks hold.
constexpr uint32_t kMaxStoreUnits = 0xFFFFFFFF / 64000;
constexpr uint32_t kNoName = 0;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;

// A blob of the pool may fill a segment up to this many bytes (its prefix not counted).
constexpr uint32_t kPoolBlobLimit = 32765;
// Reserved at every reset: the first blob (so that no blob has NameId 0) and the room of
// the command-history ring. The ring itself lives with the line editor and stays in
// memory across resets; its room is still set aside, so that a given -B holds the same
// names whether or not the ring were pooled.
constexpr uint32_t kReservedFirstBlob = 4096;
constexpr uint32_t kReservedHistoryBlob = 1400;

// The pages of one table: pointers into the chunks, at most `capacity` of them.
struct PageTable {
  std::vector<uint8_t*> pages;  // in order of allocation; emptied by a reset
  uint32_t capacity = 0;        // page-pointer capacity, fixed by AllocDebugStore
  bool full() const { return pages.size() >= capacity; }
};

// The chunks the tables' pages are carved from.
struct StoreArena {
  uint32_t units = kMinStoreUnits;                // U, set by AllocDebugStore
  std::vector<std::unique_ptr<uint8_t[]>> chunks; // at most U + 1 and 200; freed by a reset
  uint32_t newest_used = kChunkBytes;             // bytes used in the newest chunk (full after a reset)
};

// The name pool: blobs in 32 KB segments.
struct NamePool {
  PageTable segments;                // capacity 10U
  uint32_t newest_used = kStorePageBytes;  // bytes used in the newest segment; full after a reset
};

// What look-ups leave behind for their callers (see the design note above).
struct StoreCurrent {
  int32_t module = -1;               // current module (-1 none): FindModule, AddressToLine, FinishModules
  bool extension_match = false;      // the last FindModule matched only by the default-extension rule
  uint32_t line_found = 0xFFFF;      // line of the last AddressToLine (0xFFFF none)
  uint32_t next_line_module = 0xFFFF;  // nearest following line start of the last inexact
  uint32_t next_line_record = 0;       //   AddressToLine: module (0xFFFF none) and record
  uint32_t line_record_found = 0;    // last LineToAddress: record number + 1 (0 none)
  uint32_t second_line_record = 0;   // last LineToAddress: second record of that line (0 none)
  uint32_t scope_start = 0;          // range of the last compile unit or block a search found
  uint32_t scope_length = 0;
  uint32_t outermost_block = 0;      // first block (number + 1) of the last block search
  uint32_t searched_address = 0;     // the address of that search
  uint32_t frame_base = 0;           // frame base of frame-relative variables (frame walker)
  bool argument_mode = false;        // frame stopped at a function's entry (frame walker)
  uint32_t argument_count = 0;       //   and that function's argument count
  uint32_t entry_sp = 0;             //   and the SP there (the caller's argument area)
  uint32_t argument_location = 0;    // argument found in argument mode: register or address
  bool argument_in_register = false; //   (register number when set)
  bool argument_found = false;       // the last FindFrameLocal found an argument in argument mode
  uint32_t saved_word = 0;           // saved instruction word of the last exact AddressToSymbol
};

struct DebugStore {
  StoreArena arena;
  NamePool pool;
  StoreCurrent current;
  AddressIndex index;  // built from the scope and module tables once per load
  // NameId of the saved breakpoint text (the project file's breakpoint section, kept by the
  // breakpoint list); carried across ResetDebugStoreKeepState. 0 none.
  uint32_t breakpoint_text = kNoName;
};
extern DebugStore g_store;
// Back to the state before start-up: no chunks, no capacities (AllocDebugStore sets them).
void ResetDebugStoreState();

// Saves StoreCurrent and puts it back when it goes out of scope: window-side formatters
// hold one while they call into the store.
class StoreCurrentGuard {
 public:
  StoreCurrentGuard() : saved_(g_store.current) {}
  ~StoreCurrentGuard() { g_store.current = saved_; }
  StoreCurrentGuard(const StoreCurrentGuard&) = delete;
  StoreCurrentGuard& operator=(const StoreCurrentGuard&) = delete;

 private:
  StoreCurrent saved_;
};

// Start-up: fixes every page capacity from U (units, at least 4) and empties the store.
void AllocDebugStore(uint32_t units);
// Empties the store (the source-file state that indexes it too).
void ResetDebugStore();
// The reset of a program load and of target initialisation: the saved breakpoint text
// survives it. The engine's own state (history, saved strings, defined names, macros)
// lives outside the store and is not touched.
void ResetDebugStoreKeepState();

// n bytes of the newest chunk; null when a new chunk is needed and refused.
uint8_t* AllocStoreBytes(uint32_t n);
uint8_t* AllocStorePage();
uint8_t* AllocLinePage();
uint8_t* AllocZeroedPage();
// A 4 KB line page named by a store reference (chunk << 20 | offset), which a record
// holds in 4 bytes; kAllOnes when refused. StoreRefPtr turns a reference into its page.
uint32_t AllocLinePageRef();
uint8_t* StoreRefPtr(uint32_t ref);
// Appends a page to the table: null when the table is at its capacity or no page is left.
uint8_t* AddTablePage(PageTable& table, bool zeroed = false);

// Stores n bytes as a blob (with data) or reserves n raw bytes (without); 0 when the pool
// is full or n does not fit a segment.
uint32_t PoolAppend(uint32_t n, const void* data);
// Appends n bytes to the blob id (which must have a two-byte prefix); the blob moves to a
// new segment when it cannot grow in place. Returns its NameId, 0 on failure.
uint32_t PoolGrow(uint32_t id, uint32_t n, const void* data);
// A blob of up to 32766 bytes, stored in pieces of at most 2048 bytes.
uint32_t StoreLongBlob(uint32_t n, const void* data);
// The NameId of a name: packed, or pooled with its NUL; 0 when the pool is full.
uint32_t MakeNameId(std::string_view name);

// First byte (the length prefix) of a pooled blob; null for an id that names no blob.
uint8_t* PoolPtr(uint32_t id);
// Reads the one- or two-byte prefix at p; returns a pointer to the blob's bytes.
const uint8_t* ReadLenPrefix(const uint8_t* p, uint32_t* n);
// The bytes of a prefixed blob (empty for an id that names none).
std::string_view BlobBytes(uint32_t id);
// The same bytes to change in place; null for an id that names none.
uint8_t* BlobData(uint32_t id, uint32_t* n);
// The text of a NameId (packed or pooled; a pooled text ends at its first NUL).
std::string NameText(uint32_t id);
inline bool IsPackedName(uint32_t id) { return (id & 0xF0000000u) != 0; }

}  // namespace zl
