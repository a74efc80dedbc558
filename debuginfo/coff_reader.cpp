// The COFF file header, optional header and sections shared by both formats, and the
// System V COFF symbol table. The ECOFF symbolic table is read in ecoff_reader.cpp.
//
// Every header field, symbol index, line range and section range is checked before it is
// used: a value outside the file or its table ends the load with the format error.
#include "debuginfo/coff_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "debuginfo/coff_common.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_leaves.h"
#include "engine/ports.h"
#include "engine/source_files.h"

namespace zl {

// Loads a COFF program into the target and records its types, scopes, global symbols and line
// numbers. ReadCoffFile takes the headers first, then writes each section to the target and notes
// its line area, and reads the symbols last, because ReadLines finds a function's lines through
// those areas. CoffSymbolReader goes through the table once in file order and carries state from
// one symbol to the next: a function symbol prepares its .bf, and a tag collects the members up to
// its end entry. Results are 0 for success, so a non-zero code is passed straight up; a cancelled
// load stops its loops without an error.
CoffFile g_coff;

namespace {

constexpr uint32_t kFileHeaderBytes = 20;
constexpr uint32_t kSectionHeaderBytes = 40;
constexpr uint32_t kAoutHeaderBytes = 28;
constexpr uint32_t kLongOptionalHeader = 52;  // holds the symbol count at its offset 48
constexpr uint32_t kMaxOptionalHeader = 4095;
constexpr uint32_t kMaxSections = 256;
constexpr uint32_t kMaxLineAreas = 128;
constexpr uint32_t kWritePiece = 2048;
constexpr uint32_t kHighVirtual = 0xFFFFF;  // above: the section goes to its physical address

int ReadCoffHeader() {
  std::array<uint8_t, kFileHeaderBytes> bytes{};
  if (!ReadAt(kStreamHeaders, 0, bytes.data(), bytes.size()))
    return NoteFormatError("file header", 0, "file too short");
  // The fields read below take 18 of the 20 bytes, so this reader cannot run out and ok() is not
  // asked. The offsets 2 and 16 in the messages are those of the section count and the optional
  // header size.
  ByteReader r(bytes.data(), bytes.size(), g_object.big_endian);
  CoffHeader& h = g_coff.header;
  r.Skip(2);  // f_magic is not examined
  h.section_count = r.U16();
  r.Skip(4);
  h.symbol_offset = r.U32();
  h.symbol_count = r.U32();
  h.optional_size = r.U16();
  if (h.section_count >= kMaxSections)
    return NoteFormatError("file header", 2, "256 sections or more");
  if (h.optional_size < kAoutHeaderBytes || h.optional_size > kMaxOptionalHeader)
    return NoteFormatError("file header", 16, "optional header size");
  return kLoadOk;
}

int ReadCoffOptionalHeader() {
  CoffHeader& h = g_coff.header;
  std::vector<uint8_t> bytes;
  if (!ReadRange(kFileHeaderBytes, h.optional_size, &bytes))
    return NoteFormatError("optional header", kFileHeaderBytes, "beyond the file's end");
  // A header of exactly 28 bytes leaves the symbol count of the file header in force. A longer one
  // must reach 52 bytes, which covers the four bytes at offset 48, and its count replaces the
  // first; sizes 29 to 51 are refused.
  if (h.optional_size != kAoutHeaderBytes) {
    if (h.optional_size < kLongOptionalHeader)
      return NoteFormatError("optional header", kFileHeaderBytes, "too short for its symbol count");
    ByteReader r = FileReader(bytes, kFileHeaderBytes);
    r.Seek(48);
    h.symbol_count = r.U32();
  }
  return kLoadOk;
}

int LoadCoffSection(uint32_t index, bool line_areas) {
  CoffHeader& h = g_coff.header;
  // Section headers follow the optional header directly: with 28 optional bytes, section 2 is at
  // 20 + 28 + 2 * 40 = 128.
  uint64_t at =
      kFileHeaderBytes + uint64_t{h.optional_size} + uint64_t{index} * kSectionHeaderBytes;
  std::array<uint8_t, kSectionHeaderBytes> bytes{};
  if (!ReadAt(kStreamHeaders, at, bytes.data(), bytes.size()))
    return NoteFormatError("section headers", static_cast<uint32_t>(at), "beyond the file's end");
  ByteReader r(bytes.data(), bytes.size(), g_object.big_endian);
  std::string_view name(reinterpret_cast<const char*>(bytes.data()), 8);
  // A name of all eight characters has no NUL; find then gives npos and min keeps the full eight.
  name = name.substr(0, std::min(name.find('\0'), name.size()));
  r.Skip(8);
  uint32_t paddr = r.U32(), vaddr = r.U32(), size = r.U32(), contents = r.U32();
  r.Skip(4);  // s_relptr
  uint32_t lines = r.U32();
  r.Skip(2);  // s_nreloc
  uint32_t line_count = r.U16();
  // A virtual address of 0xFFFFF is still used as the destination, while 0x100000 sends the
  // contents to the physical address. The text range below is kept in virtual addresses in both
  // cases.
  uint32_t address = vaddr <= kHighVirtual ? vaddr : paddr;
  if (name == ".text") {
    g_coff.text_start = vaddr;
    g_coff.text_end = vaddr + size;
  }
  // A section with no file contents or no size writes nothing, yet it has already set the text
  // range if it is ".text" and can still add a line area below.
  if (contents != 0 && size != 0) {
    if (uint64_t{contents} + size > g_object.file_size)
      return NoteFormatError("section", static_cast<uint32_t>(at),
                             "contents beyond the file's end");
    std::array<uint8_t, kWritePiece> piece{};
    TargetPort& target = Target();
    // The contents go over in pieces of up to 2048 bytes: a section of 5000 bytes is written as
    // 2048, 2048 and 904. Cancelling is noticed between pieces.
    for (uint32_t done = 0; done < size && !g_progress.cancelled; done += kWritePiece) {
      uint32_t n = std::min(kWritePiece, size - done);
      if (!ReadAt(kStreamContents, uint64_t{contents} + done, piece.data(), n)) break;
      if (!target.WriteBlock(address + done, piece.data(), n)) return kLoadWriteFailed;
    }
  }
  // Areas past the limit are dropped without an error; ReadLines then finds no area for their
  // functions and adds no lines for them.
  if (line_areas && line_count != 0 && g_coff.line_areas.size() < kMaxLineAreas) {
    // Summed in 64 bits so that a large file offset cannot wrap round and pass the comparison with
    // the file size.
    uint64_t end = uint64_t{lines} + uint64_t{line_count} * kCoffLineBytes;
    if (end > g_object.file_size)
      return NoteFormatError("section", static_cast<uint32_t>(at),
                             "line numbers beyond the file's end");
    g_coff.line_areas.push_back({lines, static_cast<uint32_t>(end)});
  }
  return kLoadOk;
}

// ---------------------------------------------------------------- COFF symbols

enum StorageClass : uint8_t {
  kClassAuto = 1,
  kClassExternal = 2,
  kClassStatic = 3,
  kClassRegister = 4,
  kClassMemberOfStruct = 8,
  kClassArgument = 9,
  kClassStructTag = 10,
  kClassMemberOfUnion = 11,
  kClassUnionTag = 12,
  kClassTypedef = 13,
  kClassEnumTag = 15,
  kClassMemberOfEnum = 16,
  kClassRegisterParam = 17,
  kClassField = 18,
  kClassBlock = 100,
  kClassFunction = 101,
  kClassEndOfStruct = 102,
  kClassFile = 103,
};

enum : uint32_t { kTypeStruct = 8, kTypeUnion = 9, kTypeEnum = 10, kTypeMemberOfEnum = 11 };
enum : uint32_t { kDerivedPointer = 1, kDerivedFunction = 2, kDerivedArray = 3 };

// Both tables are indexed by the low four bits of n_type, so 16 entries cover every value. A 0
// here means no type number, and Automatic drops a variable that ends up with it; entries 8 to 11
// are 0 because Convert sends those types to TagType.
constexpr uint32_t kCoffBaseTypes[16] = {
    0, kBaseInt, kBaseChar, kBaseShort, kBaseInt,   kBaseInt,    kBaseFloat, kBaseDouble,
    0, 0,        0,         0,          kBaseUchar, kBaseUshort, kBaseUint,  kBaseUint};
constexpr uint32_t kCoffBaseSizes[16] = {0, 0, 1, 2, 4, 4, 4, 8, 0, 0, 0, 0, 1, 2, 4, 4};
constexpr size_t kMaxBlockDepth = 10;

// One table entry with its first auxiliary entry. The aux reader points into the reader's table_,
// so it must not outlive it. Users read through a copy, which starts at the entry's first byte
// each time; without an auxiliary entry the reader is failed and its fields read as 0.
struct CoffSymbol {
  uint32_t index = 0;
  std::string name;
  uint32_t value = 0;
  int16_t section = 0;
  uint16_t type = 0;
  uint8_t storage = 0;
  uint8_t aux_count = 0;
  ByteReader aux;  // the first auxiliary entry (failed when there is none)
  bool has_aux = false;
};

// What value means depends on the member: a byte offset for a plain member, a bit offset for a bit
// field, the constant itself for an enumerator, whose type stays 0.
struct CoffMember {
  uint32_t type;
  std::string name;
  uint32_t value;
  uint32_t width;  // bit fields: their width; 0 otherwise
};

// A structure, union or enumeration between its tag and its end entry. These are kept on a stack,
// so members go to the tag opened last and an end entry closes that one.
struct CoffAggregate {
  uint32_t type = 0;
  bool is_enum = false;
  uint32_t size = 0;
  std::string tag;
  std::vector<CoffMember> members;
};

struct OpenBlock {
  uint32_t record = 0;  // number + 1 of its block record; 0 when nested too deep
  bool function = false;
};

// Holds the state of one pass over one symbol table; a new load makes a new object. Record numbers
// are stored plus 1, so that 0 can mean "none", and are reduced by 1 for ScopeAt.
class CoffSymbolReader {
 public:
  int Run();

 private:
  int ReadSymbol(ByteReader& r, CoffSymbol* s);
  int Convert(const CoffSymbol& s, uint32_t* type, size_t* function_count_at = nullptr);
  int TagType(const CoffSymbol& s, uint32_t* type);
  int Reserve(uint32_t* type);
  int OpenFile(const CoffSymbol& s);
  int Automatic(const CoffSymbol& s);
  int Block(const CoffSymbol& s);
  int EndAggregate(const CoffSymbol& s);
  int ReadLines(uint32_t begin_line);
  int Error(uint32_t index, std::string_view what) {
    return NoteFormatError("symbol", index, what);
  }

  std::vector<uint8_t> table_;
  uint32_t count_ = 0;
  // Halving the index gives each tag a slot of its own as long as a tag is followed by its
  // auxiliary entry: tags at 6 and 8 use slots 3 and 4.
  std::vector<uint32_t> tag_sizes_;  // by symbol index / 2: the size of a tag read so far
  bool file_seen_ = false;
  std::string file_name_;
  uint32_t unit_record_ = 0;       // number + 1 of the current compile unit
  uint32_t unit_scope_count_ = 0;  // the scope count right after it was added
  uint32_t previous_unit_ = 0;     // the unit before it
  bool unit_has_range_ = false;
  // The function whose .bf comes next.
  bool function_noted_ = false;
  uint32_t function_address_ = 0, function_lines_ = 0, function_type_ = 0;
  std::string function_descriptor_;
  // Where the argument count byte stands in function_descriptor_; Block fills it in at the .ef.
  size_t function_count_at_ = 0;
  uint32_t argument_count_ = 0;
  // The lower of the function symbol's address and its .bf address, kept so that the .ef can widen
  // the code range from there.
  uint32_t function_start_ = 0;
  std::vector<OpenBlock> blocks_;
  std::vector<CoffAggregate> aggregates_;
};

int CoffSymbolReader::ReadSymbol(ByteReader& r, CoffSymbol* s) {
  // Auxiliary entries count as indexes too, so the index comes from the position in the table and
  // not from a count of symbols read.
  s->index = static_cast<uint32_t>(r.pos() / kCoffSymbolBytes);
  std::span<const uint8_t> name = r.Bytes(8);
  s->value = r.U32();
  s->section = static_cast<int16_t>(r.U16());
  s->type = r.U16();
  s->storage = r.U8();
  s->aux_count = r.U8();
  // Must come before name[0] is looked at: Bytes gives an empty span when the table is too short.
  if (!r.ok()) return Error(s->index, "beyond the table");
  // Four zero bytes mean the name is in the string table, at the offset held by the other four.
  // Otherwise the field is the name itself, with a NUL only if it is shorter than eight
  // characters.
  if (name[0] == 0 && name[1] == 0 && name[2] == 0 && name[3] == 0) {
    ByteReader offset(name.subspan(4), g_object.big_endian);
    s->name = StoreText(GetStringTableName(offset.U32()));
  } else {
    std::string_view text(reinterpret_cast<const char*>(name.data()), 8);
    s->name = StoreText(text.substr(0, std::min(text.find('\0'), text.size())));
  }
  s->has_aux = s->aux_count > 0;
  if (s->has_aux) {
    // All auxiliary entries are stepped over though only the first is kept, so that r stands on
    // the next symbol. With an aux_count of 2, Sub takes 18 bytes and Skip the other 18.
    if (r.remaining() < size_t{s->aux_count} * kCoffSymbolBytes)
      return Error(s->index, "auxiliary entries beyond the table");
    s->aux = r.Sub(kCoffSymbolBytes);
    r.Skip(size_t{s->aux_count - 1u} * kCoffSymbolBytes);
  } else {
    s->aux = ByteReader();
    s->aux.Fail();
  }
  return kLoadOk;
}

int CoffSymbolReader::Reserve(uint32_t* type) {
  *type = ReserveTypeNumber();
  return *type ? kLoadOk : kLoadStoreFull;
}

// The type number of the tag an auxiliary entry names (reserved when not read yet).
int CoffSymbolReader::TagType(const CoffSymbol& s, uint32_t* type) {
  ByteReader aux = s.aux;
  uint32_t tag = aux.U32();
  if (!s.has_aux) {
    *type = kBaseInt;
    return kLoadOk;
  }
  if (tag >= count_) return Error(s.index, "tag index outside the symbol table");
  uint32_t* slot = XrefSlot(tag);
  if (!slot) return Error(s.index, "tag index outside the symbol table");
  // A reference may come before the tag it names. The number reserved here stays in the slot, and
  // Run takes it from there when it reaches the tag, so the reference and the definition share one
  // number.
  if (*slot == 0)
    if (int r = Reserve(slot)) return r;
  *type = *slot;
  return kLoadOk;
}

// n_type to a type number: the basic type, then the derivations from the innermost.
int CoffSymbolReader::Convert(const CoffSymbol& s, uint32_t* type, size_t* function_count_at) {
  uint32_t basic = s.type & 0xF;
  uint32_t element = kCoffBaseSizes[basic];
  if (basic >= kTypeStruct && basic <= kTypeMemberOfEnum) {
    if (int r = TagType(s, type)) return r;
    ByteReader aux = s.aux;
    uint32_t tag = aux.U32();
    element = s.has_aux && tag / 2 < tag_sizes_.size() ? tag_sizes_[tag / 2] : 0;
  } else {
    *type = kCoffBaseTypes[basic];
  }
  // Six derivations of two bits each lie above the basic type, the outermost lowest. A function
  // returning a pointer to int has n_type 0x64: basic type 4, derived[0] = 2 (function),
  // derived[1] = 1 (pointer). The loop below runs downwards, so it builds the pointer first and
  // then the function over it.
  std::array<uint32_t, 6> derived{};
  uint32_t arrays = 0;
  for (uint32_t k = 0; k < derived.size(); ++k) {
    derived[k] = (s.type >> (4 + 2 * k)) & 3;
    if (derived[k] == kDerivedArray) ++arrays;
  }
  for (uint32_t k = derived.size(); k-- > 0;) {
    if (derived[k] == 0) continue;
    std::string d;
    switch (derived[k]) {
      case kDerivedPointer:
        d = PointerDescriptor(*type);
        element = 4;
        break;
      case kDerivedFunction:
        d = FunctionDescriptor(*type, function_count_at);
        element = 0;
        break;
      case kDerivedArray: {
        --arrays;  // arrays outside this one
        // The auxiliary entry holds four 16-bit dimensions from offset 8, the outermost first. For
        // int a[3][5] the inner array comes first with arrays = 1: offset 10, dimension 5, 4 * 5 =
        // 20 bytes; then arrays = 0: offset 8, dimension 3, 60 bytes. An array with four or more
        // others outside it gets dimension 0.
        uint32_t dimension = 0;
        if (s.has_aux && arrays < 4) {
          ByteReader aux = s.aux;
          aux.Seek(8 + 2 * arrays);
          dimension = aux.U16();
        }
        element *= dimension;
        d = ArrayDescriptor(element, *type);
        break;
      }
    }
    uint32_t derived_type = 0;
    if (int r = Reserve(&derived_type)) return r;
    if (int r = StoreTypeRecord(derived_type, d)) return r;
    // A later function derivation overwrites an earlier one, so for a symbol that is itself a
    // function the text and count position kept are those of its own type, not of a function type
    // nested inside it.
    if (derived[k] == kDerivedFunction && function_count_at) function_descriptor_ = d;
    *type = derived_type;
  }
  return kLoadOk;
}

int CoffSymbolReader::OpenFile(const CoffSymbol& s) {
  CloseModule();
  // A unit that received nothing is dropped when the next one begins.
  if (unit_record_ && g_scopes.count == unit_scope_count_) {
    --g_scopes.count;
    g_scopes.last_unit = previous_unit_;
    g_scopes.last_block = 0;
    if (previous_unit_) ScopeAt(previous_unit_ - 1).link = 0;
  }
  std::string name = s.name;
  // The auxiliary entry holds the source file's name, as up to 14 characters or as a string table
  // offset after four zero bytes. The symbol's own name serves only when there is no such entry.
  if (s.has_aux) {
    ByteReader aux = s.aux;
    std::span<const uint8_t> text = aux.Bytes(kCoffSymbolBytes);
    if (text[0] == 0 && text[1] == 0 && text[2] == 0 && text[3] == 0) {
      ByteReader offset(text.subspan(4), g_object.big_endian);
      name = StoreText(GetStringTableName(offset.U32()));
    } else {
      std::string_view inline_name(reinterpret_cast<const char*>(text.data()), 14);
      name = StoreText(inline_name.substr(0, std::min(inline_name.find('\0'), inline_name.size())));
    }
  }
  file_seen_ = true;
  file_name_ = name;
  uint32_t id = MakeNameId(name);
  if (id == kNoName) return kLoadStoreFull;
  previous_unit_ = g_scopes.last_unit;
  if (AddScopeRecord(ScopeRecord{0, 0, 0, 0, id, kScopeUnit, 0})) return kLoadStoreFull;
  unit_record_ = g_scopes.count;
  unit_scope_count_ = g_scopes.count;
  unit_has_range_ = false;
  return kLoadOk;
}

int CoffSymbolReader::Automatic(const CoffSymbol& s) {
  bool argument = s.storage == kClassArgument || s.storage == kClassRegisterParam;
  // Variables outside an open block are passed over, such as those of a function whose .bf was not
  // accepted.
  if (blocks_.empty()) return kLoadOk;
  // Counted before the type is looked at, so an argument dropped for having no type still counts
  // for the function's descriptor.
  if (argument) ++argument_count_;
  uint32_t type = 0;
  if (int r = Convert(s, &type)) return r;
  if (type == 0) return kLoadOk;
  uint8_t kind = s.storage == kClassRegister || s.storage == kClassRegisterParam ? kScopeRegister
                                                                                 : kScopeFrame;
  return AddNamedScope(kind, type, s.value, s.name) ? kLoadStoreFull : kLoadOk;
}

int AddEndRecord() {
  return AddScopeRecord(ScopeRecord{0, 0, 0, 0, kNoName, kScopeEnd, 0}) ? kLoadStoreFull : kLoadOk;
}

// .bf/.ef and .bb/.eb.
int CoffSymbolReader::Block(const CoffSymbol& s) {
  // The second letter tells a begin (.bf, .bb) from an end (.ef, .eb); the storage class tells a
  // function's pair from an inner block's.
  bool begin = s.name.size() > 1 && s.name[1] == 'b';
  bool function = s.storage == kClassFunction;
  ByteReader aux = s.aux;
  aux.Skip(4);
  uint32_t line = aux.U16();
  if (begin) {
    if (!file_seen_ || !function_noted_) return kLoadOk;  // the caller skips the block
    // A .bf may lie behind the function's first instructions. With the function at 0x1000 and its
    // .bf at 0x1010, the block starts at 0x1000.
    if (function && blocks_.empty()) function_start_ = std::min(s.value, function_address_);
    uint32_t start = function ? function_start_ : s.value;
    // A block nested deeper than the limit is pushed with record 0: it gets no scope records, but
    // its end still finds an entry to pop and the outer blocks stay paired.
    OpenBlock block{0, function};
    if (blocks_.size() < kMaxBlockDepth) {
      if (AddScopeRecord(ScopeRecord{start, 0, 0, 0, kNoName, kScopeBlock, 0}))
        return kLoadStoreFull;
      block.record = g_scopes.count;
    }
    blocks_.push_back(block);
    if (function) {
      // file_seen_ was checked above and OpenFile has set unit_record_ by then, so it is not 0
      // here.
      ScopeRecord& unit = ScopeAt(unit_record_ - 1);
      if (!unit_has_range_ || start < unit.value) {
        // A start below the unit's moves the start down and keeps the end: a unit of 0x2000 to
        // 0x2100 meeting a function at 0x1800 gets length 0x900. The .ef moves the end up.
        uint32_t end = unit_has_range_ ? unit.value + unit.length : start;
        unit.value = start;
        unit.length = end - start;
        unit_has_range_ = true;
      }
      WidenCodeRange(start, start);
      if (int r = ReadLines(line)) return r;
    }
    return kLoadOk;
  }
  // An end closes the blocks up to its own kind.
  while (!blocks_.empty()) {
    OpenBlock block = blocks_.back();
    blocks_.pop_back();
    if (block.record) {
      ScopeRecord& r = ScopeAt(block.record - 1);
      // The end symbol's value counts as inside the block: from 0x1000 to an end at 0x101F the
      // length is 0x20. An end before the start gives 0.
      r.length = s.value + 1 > r.value ? s.value + 1 - r.value : 0;
      if (int e = AddEndRecord()) return e;
    }
    // An .eb closes one block and stops; an .ef goes on until it has closed the function's own
    // block, which also ends inner blocks left open.
    if (block.function || !function) break;
  }
  if (function && function_noted_) {
    uint32_t end = s.value + 1;
    if (unit_record_) {
      ScopeRecord& unit = ScopeAt(unit_record_ - 1);
      if (end > unit.value + unit.length) unit.length = end - unit.value;
    }
    WidenCodeRange(function_start_, end);
    if (!function_descriptor_.empty()) {
      // The arguments are known only now, so the descriptor is stored again under the function's
      // type number with the count filled in. The count is one byte and stops at 255.
      function_descriptor_[function_count_at_] = static_cast<char>(std::min(argument_count_, 255u));
      if (int r = StoreTypeRecord(function_type_, function_descriptor_)) return r;
    }
    // The next .bf needs a new function symbol before it; without one, Run skips it.
    function_noted_ = false;
  }
  return kLoadOk;
}

// Reads a function's line entries, from its first one up to a line of 0 or the end of the area.
// begin_line is the source line of the .bf, which the entries count from.
int CoffSymbolReader::ReadLines(uint32_t begin_line) {
  const CoffLineArea* area = nullptr;
  for (const CoffLineArea& a : g_coff.line_areas)
    if (function_lines_ >= a.begin && function_lines_ < a.end) area = &a;
  if (!area) return kLoadOk;
  std::vector<uint8_t> bytes;
  if (!ReadRange(function_lines_, area->end - function_lines_, &bytes))
    return NoteFormatError("line numbers", function_lines_, "beyond the file's end");
  ByteReader r = FileReader(bytes, function_lines_);
  // The module is opened by the first function that has lines, so a source file without any opens
  // none here. OpenFile and the end of Run close it.
  if (g_modules.open_module < 0 && OpenModule(file_name_, "")) return kLoadStoreFull;
  g_object.source_found = true;
  if (AddLineRecord(begin_line, function_address_)) return kLoadStoreFull;
  r.Skip(kCoffLineBytes);  // the entry naming the function
  while (r.remaining() >= kCoffLineBytes) {
    uint32_t address = r.U32();
    uint32_t line = r.U16();
    if (line == 0) break;
    if (r.remaining() >= kCoffLineBytes) {
      ByteReader next = r;
      if (next.U32() == address) continue;  // the later entry of an address is kept
    }
    // The function's address already has its record, with begin_line, from before the loop.
    if (address == function_address_) continue;
    if (AddLineRecord(begin_line - 1 + line, address)) return kLoadStoreFull;
  }
  return kLoadOk;
}

int CoffSymbolReader::EndAggregate(const CoffSymbol& s) {
  if (aggregates_.empty()) return Error(s.index, "end of a structure that was not begun");
  CoffAggregate& a = aggregates_.back();
  std::string d;
  if (a.is_enum) {
    std::vector<Enumerator> values;
    for (const CoffMember& m : a.members) values.push_back({m.name, m.value});
    d = EnumDescriptor(kBaseInt, a.tag, values);
  } else {
    // Bit fields are packed into 32-bit units: one that does not fit starts the next unit.
    std::vector<MemberLeaves> members;
    uint32_t unit = 0, used = 0;
    bool in_unit = false;
    for (const CoffMember& m : a.members) {
      MemberLeaves leaves{m.type, {}};
      PutNameLeaf(leaves.name_and_offset, m.name);
      if (m.width) {
        uint32_t width = std::min(m.width, 32u);
        // A new unit takes its place from the bit offset: value 37 gives the unit at byte 4 with 5
        // bits used. Further fields in the same unit follow by their widths alone.
        if (!in_unit || m.value / 32 * 4 != unit) {
          unit = m.value / 32 * 4;
          used = m.value % 32;
          in_unit = true;
        }
        if (used + width > 32) {
          unit += 4;
          used = 0;
        }
        // Big-endian positions count from the other end of the unit: width 3 after 5 used bits is
        // at 5 in little-endian and at 32 - 5 - 3 = 24 in big-endian. The check above keeps used +
        // width at 32 or less, so this cannot go below 0.
        uint32_t position = g_object.big_endian ? 32 - used - width : used;
        PutBitFieldLeaf(leaves.name_and_offset, unit, width, position);
        used += width;
      } else {
        // A plain member ends the unit, so the next bit field takes its place from its own value
        // again.
        in_unit = false;
        PutLengthLeaf(leaves.name_and_offset, m.value);
      }
      members.push_back(std::move(leaves));
    }
    d = SeparatedStructure(a.size, a.tag, members);
  }
  // The record is stored before the pop because a refers to the element the pop destroys.
  int r = StoreTypeRecord(a.type, d);
  aggregates_.pop_back();
  return r;
}

int CoffSymbolReader::Run() {
  const CoffHeader& h = g_coff.header;
  count_ = h.symbol_count;
  if (count_ == 0) return kLoadOk;
  uint64_t bytes = uint64_t{count_} * kCoffSymbolBytes;
  if (!ReadRange(h.symbol_offset, bytes, &table_))
    return NoteFormatError("symbol table", h.symbol_offset, "beyond the file's end");
  // The string table starts right behind the last symbol: 10 symbols at 0x200 put it at 0x200 +
  // 180 = 0x2B4.
  uint64_t strings = h.symbol_offset + bytes;
  SetStringTable(static_cast<uint32_t>(strings),
                 static_cast<uint32_t>(g_object.file_size - strings));
  if (int r = PrepareXrefPages(count_ / 2 + 1)) return r;
  // The extra slot covers an odd count: with 7 symbols the last index, 6, needs slot 3, and 7 / 2
  // + 1 gives 4 slots.
  tag_sizes_.assign(count_ / 2 + 1, 0);
  ByteReader r = FileReader(table_, h.symbol_offset);
  while (!r.AtEnd() && !g_progress.cancelled) {
    CoffSymbol s;
    if (int e = ReadSymbol(r, &s)) return e;
    int e = kLoadOk;
    switch (s.storage) {
      case kClassExternal:
      case kClassStatic: {
        // A static with neither a basic type nor a derivation is left out; the symbols COFF keeps
        // for section names are of this kind.
        if (s.storage == kClassStatic && (s.type & 0xF) == 0 && (s.type & 0xFFF0) == 0) break;
        size_t count_at = 0;
        uint32_t type = 0;
        function_descriptor_.clear();
        if ((e = Convert(s, &type, &count_at))) break;
        // Looks at the outermost derivation only, so a pointer to a function does not count as a
        // function.
        bool function = (s.type >> 4 & 3) == kDerivedFunction;
        ByteReader aux = s.aux;
        aux.Skip(4);
        uint32_t size = aux.U32(), lines = aux.U32();
        // Only a function with a size in its auxiliary entry prepares for a .bf; a mere
        // declaration leaves the state alone.
        if (function && s.has_aux && size != 0) {
          function_noted_ = true;
          function_address_ = s.value;
          function_lines_ = lines;
          function_type_ = type;
          function_count_at_ = count_at;
          argument_count_ = 0;
        }
        if (s.storage == kClassExternal) {
          if (s.section == 0 && s.value == 0) break;  // a reference to another file
          e = AddGlobalSymbol("_" + s.name, s.value, type) ? kLoadStoreFull : kLoadOk;
        } else {
          e = AddNamedScope(kScopeStatic, type, s.value, s.name) ? kLoadStoreFull : kLoadOk;
        }
        break;
      }
      case kClassAuto:
      case kClassArgument:
      case kClassRegister:
      case kClassRegisterParam:
        e = Automatic(s);
        break;
      case kClassStructTag:
      case kClassUnionTag:
      case kClassEnumTag: {
        CoffAggregate a;
        uint32_t* slot = XrefSlot(s.index);
        if (!slot) return Error(s.index, "tag outside the symbol table");
        if (*slot == 0 && (e = Reserve(slot))) break;
        a.type = *slot;
        a.is_enum = s.storage == kClassEnumTag;
        ByteReader aux = s.aux;
        aux.Skip(6);
        a.size = aux.U16();
        a.tag = s.name;
        // Noted at the tag and not at its end, so Convert can already size arrays of this type in
        // the symbols that follow.
        tag_sizes_[s.index / 2] = a.size;
        aggregates_.push_back(std::move(a));
        break;
      }
      case kClassMemberOfStruct:
      case kClassMemberOfUnion:
      case kClassField:
      case kClassMemberOfEnum: {
        if (aggregates_.empty()) break;
        CoffMember m{0, s.name, s.value, 0};
        if (s.storage == kClassField) {
          ByteReader aux = s.aux;
          aux.Skip(6);
          // At least 1, because EndAggregate takes width 0 for a plain member.
          m.width = std::max<uint32_t>(aux.U16(), 1);
        }
        if (s.storage != kClassMemberOfEnum && (e = Convert(s, &m.type))) break;
        aggregates_.back().members.push_back(std::move(m));
        break;
      }
      case kClassEndOfStruct:
        e = EndAggregate(s);
        break;
      case kClassTypedef: {
        uint32_t type = 0;
        if ((e = Convert(s, &type))) break;
        uint32_t* slot = XrefSlot(s.index);
        if (!slot) return Error(s.index, "typedef outside the symbol table");
        if (*slot == 0 && (e = Reserve(slot))) break;
        e = StoreTypeRecord(*slot, AliasDescriptor(type));
        break;
      }
      case kClassFunction:
      case kClassBlock: {
        bool begin = s.name.size() > 1 && s.name[1] == 'b';
        if (begin && (!file_seen_ || !function_noted_)) {
          // Skipped with everything up to the end its auxiliary entry names.
          ByteReader aux = s.aux;
          aux.Skip(12);
          uint32_t end = aux.U32();
          // The end must lie past this symbol, so the jump cannot repeat it and the loop still
          // finishes. An end equal to count_ is accepted and leaves the reader at the table's end.
          if (s.has_aux && end > s.index && end <= count_) r.Seek(size_t{end} * kCoffSymbolBytes);
          break;
        }
        e = Block(s);
        break;
      }
      case kClassFile:
        e = OpenFile(s);
        break;
      default:
        break;
    }
    if (e) return e;
  }
  CloseModule();
  return kLoadOk;
}

}  // namespace

// Loads the file's sections and, with with_debug, its symbols. The byte order comes from the
// target, not the file, and must be set before the first header is read. The toolchain setting,
// not the file's magic number, chooses between COFF and ECOFF.
int ReadCoffFile(bool with_debug) {
  g_coff = CoffFile{};
  g_object.xref_rule = XrefRule::kCoff;
  g_object.common_type_count = 0;  // these programs use no common type file
  g_object.big_endian = Target().BigEndian();
  g_types.elf_program = false;
  g_symbols.no_underscore = false;
  CloseSourceFiles();
  if (int r = ReadCoffHeader()) return r;
  bool ecoff = Toolchain() == kToolchainG;
  if (int r = ecoff ? ReadEcoffSymbolicHeader() : ReadCoffOptionalHeader()) return r;
  for (uint32_t i = 0; i < g_coff.header.section_count && !g_progress.cancelled; ++i)
    if (int r = LoadCoffSection(i, !ecoff)) return r;
  int result = kLoadOk;
  if (with_debug && !g_progress.cancelled) {
    if (ecoff) {
      result = ReadEcoffSymbols();
    } else {
      CoffSymbolReader reader;
      result = reader.Run();
    }
    // Done after a failed symbol read too, so the symbols entered before the error are in order.
    SortSymbolIndex();
  }
  uint32_t start = 0;
  // The PC is set only after a load without error, and stays as it was when the program has no
  // such symbol.
  if (result == kLoadOk && FindSymbolValueStripped("__start", &start))
    Target().SetPc(start);
  return result;
}

}  // namespace zl
