// The object-file core shared by the format readers: the program file opened as four
// read streams with their own positions, the download progress they feed, the string-
// table cache, the cross-reference table from file keys to type numbers, the writers of
// type-descriptor leaves, and the result codes a reader returns.
//
// Every byte a reader takes from the file arrives through ReadAt or ReadRange (which
// refuse anything outside the file) and is then read with a ByteReader (which refuses
// anything outside what was read). A reader that meets a value it cannot use returns
// kLoadFormatError and names the place with NoteFormatError.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/byte_reader.h"
#include "engine/settings.h"

namespace zl {

// The tool chains (ToolchainKind, the -X options) whose files the readers read apart.
enum : int16_t {
  kToolchainC = 1,   // -XC
  kToolchainG = 4,   // -XG
  kToolchainCw = 6,  // -XCW
  kToolchainD = 8,   // -XD
};
inline int16_t Toolchain() {
  return g_settings.startup.ToolchainKind;
}

// Results of a reader and of ReadObjectFile (message = result + 42).
enum LoadResult : int {
  kLoadOk = 0,
  kLoadNoDebugInfo = 1,  // message 43
  kLoadFormatError = 2,  // message 44
  kLoadStoreFull = 3,    // message 45
  kLoadWriteFailed = 4,  // message 46: the target refused a write of the program
  kLoadNoFile = -7,      // message 35
};

enum ObjectStream : int {
  kStreamHeaders = 0,   // headers, section and symbol tables, debug sections
  kStreamStrings = 1,   // string tables (counted as progress)
  kStreamContents = 2,  // section and segment contents (counted as progress)
  kStreamCheck = 3,     // the format check
  kStreamCount = 4,
};

// How XrefSlot turns a key into a slot.
enum class XrefRule : uint8_t {
  kCoff,    // symbol index / 2
  kEcoff,   // file-relative type key (the file's first key + symbol index)
  kDwarf1,  // entry offset / 10
  kDwarf2,  // entry offset - offset of the current unit
};

struct StringTableCache {
  uint32_t table_offset = 0;  // file offset of the current string table
  uint32_t table_size = 0;    // its size: names never run past it
  uint32_t cached_from = 0;   // table offset of buffer[0]
  uint32_t cached_bytes = 0;  // valid bytes in the buffer
  uint8_t buffer[4096];
};

struct ObjectFileState {
  std::FILE* streams[kStreamCount] = {};  // open from ReadObjectFile to its end
  std::string path;                        // the program file's host path
  uint64_t file_size = 0;
  uint64_t progress_bytes = 0;  // bytes read through streams 1 and 2
  bool big_endian = false;      // the file's (and target's) byte order
  bool source_found = false;    // the load read line tables (or found the entry of a program
                                // whose modules are loaded): the code pane shows source
  bool measuring = false;       // a store-size measure after a full store: nothing is written
  StringTableCache strings;
  XrefRule xref_rule = XrefRule::kDwarf2;
  uint32_t xref_unit_offset = 0;   // the current DWARF 2 unit
  uint32_t xref_pages = 0;         // pages the current reader took (slots beyond them: none)
  uint32_t common_type_count = 0;  // types defined by the common type file (none read yet)
  bool code_range_open = false;    // this load set the CodeRange: its length field holds the end
  std::string error_detail;        // where a format error was met ("" none)
  std::string refused_detail;      // what a reader refused to read while the load went on
};
extern ObjectFileState g_object;

void ResetObjectFileState();  // closes the streams

// Opens the four streams on the host path; kLoadOk or kLoadNoFile.
int OpenObjectStreams(const std::string& host_path);
void CloseObjectStreams();
bool ObjectStreamsOpen();

// Reads n bytes through a stream; the bytes read (0 once the download was cancelled:
// g_progress.cancelled).
// Streams 1 and 2 count towards the progress.
size_t ReadObjectPart(ObjectStream stream, void* buffer, size_t n);
bool SeekObjectPart(ObjectStream stream, uint64_t offset);
// n bytes at a file offset; false when they are not all in the file (or cancelled).
bool ReadAt(ObjectStream stream, uint64_t offset, void* buffer, size_t n);
// A range of the file (a section) whole through stream 0; false when outside the file.
bool ReadRange(uint64_t offset, uint64_t size, std::vector<uint8_t>* out);
// A reader in the file's byte order over bytes read from file offset `base`.
inline ByteReader FileReader(const std::vector<uint8_t>& bytes, uint32_t base) {
  return ByteReader(bytes.data(), bytes.size(), g_object.big_endian, base);
}

// Makes the table at a file offset the current string table of GetStringTableName.
void SetStringTable(uint32_t file_offset, uint32_t size);
// The name at an offset of the current string table, read through the cache: a name is
// cut at its NUL, at the table's end, or after 512 bytes; none outside the table.
std::string GetStringTableName(uint32_t offset);

// Cross-reference slots. PrepareXrefPages makes `slots` slots exist and clears them: 0, or
// kLoadStoreFull when they do not fit the store. XrefSlot gives the slot of a key, or
// null when it lies beyond the prepared slots.
int PrepareXrefPages(uint32_t slots);
uint32_t* XrefSlot(uint32_t key);

// The next free type number (taking a type-slot page when needed); 0 when the store is full.
uint32_t ReserveTypeNumber();
// Stores a descriptor under a type number that was handed out; kLoadStoreFull when full.
int StoreTypeRecord(uint32_t type, std::string_view bytes);
// A global symbol takes a type: with a name the symbol found by it (C-name rule) when its
// value equals `value` or `value` is all ones; with -XCW a missing symbol is added; without a
// name the symbol whose value equals `value`. True when a symbol took it; *full is set when
// adding failed.
bool SetGlobalSymbolType(uint32_t type, uint32_t value, std::string_view name, bool* full);

// The program's code range while a load runs, kept as start and end (the end in the
// length field) until FinishCodeRange turns it into a length. SetCodeRange sets it when the
// store has none; WidenCodeRange makes it cover [low, high).
void SetCodeRange(uint32_t low, uint32_t high);
void WidenCodeRange(uint32_t low, uint32_t high);
void FinishCodeRange();

// Leaf writers (multi-byte values little-endian). PutLengthLeaf: 0x88 and one byte below
// 256, 0x89 and two bytes up to 0xFFFF, else 0x90 and four bytes. PutSizeLeaf: `bytes` x 8 as
// a size leaf: one byte below 32 bytes, 0x85 and 16 bits up to 8191, else 0x86 and 32 bits.
// PutShortString: a length byte and at most 255 characters. Each returns the bytes written.
size_t PutLengthLeaf(std::string& out, uint32_t n);
size_t PutSizeLeaf(std::string& out, uint32_t bytes);
size_t PutShortString(std::string& out, std::string_view text);
void PutU16(std::string& out, uint16_t v);
void PutU32(std::string& out, uint32_t v);

// A name from the program file as the store keeps it (CP932): valid UTF-8 is converted,
// other bytes are kept.
std::string StoreText(std::string_view file_bytes);

// Notes a part of the file the reader refused to read while the load went on (the first
// note of a load stands; the load ends with message 44 and the place).
void NoteRefused(std::string_view section, uint32_t offset, std::string_view what);

// Notes where a format error was met (the first note of a load stands) and returns
// kLoadFormatError.
int NoteFormatError(std::string_view section, uint32_t offset, std::string_view what);

}  // namespace zl
