// The MIPS symbolic table of an ECOFF file: per file descriptor its local symbols (units,
// procedures, blocks, variables, structure, union and enumeration definitions), the
// types their auxiliary entries describe and the packed line numbers of its procedures;
// then the external symbols.
//
// Symbol and auxiliary words are bit fields in the target's byte order. Every table is
// read whole after its count and offset were checked against the file; every index
// (string, symbol, auxiliary, file, procedure) is checked against its table before use.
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

namespace zl {

namespace {

constexpr std::string_view kTable = "symbolic table";
constexpr uint32_t kSymbolicHeaderBytes = 96;
constexpr uint32_t kFileBytes = 72;
constexpr uint32_t kProcedureBytes = 52;
constexpr uint32_t kLocalBytes = 12;
constexpr uint32_t kExternalBytes = 16;
// A table with more files than this ends the load with kLoadStoreFull, before a descriptor is
// decoded.
constexpr uint32_t kMaxFiles = 32768;
// All twenty bits of a symbol's index field set: the symbol has no auxiliary entry. ConvertType
// answers type 0 for it, and a plain block's first member carrying it makes the block an
// enumeration.
constexpr uint32_t kNoIndex = 0xFFFFF;
constexpr uint32_t kFileEscape = 4095;  // relative file 4095: the next entry names the file
// An external symbol with this file number belongs to no file descriptor, so its type stays 0.
constexpr uint16_t kNoFile = 0xFFFF;

enum SymbolType : uint32_t {
  kStGlobal = 1,
  kStStatic = 2,
  kStParam = 3,
  kStLocal = 4,
  kStProc = 6,
  kStBlock = 7,
  kStEnd = 8,
  kStMember = 9,
  kStTypedef = 10,
  kStFile = 11,
  kStStaticProc = 14,
  kStStruct = 26,
  kStUnion = 27,
  kStEnum = 28,
  kStIndirect = 34,
};
constexpr uint32_t kScRegister = 4;
constexpr uint32_t kScAbsolute = 5;

// Basic types 12 to 15 name another symbol through a relative index, 16 and 17 give no type, and
// 18 and up are taken as int.
enum : uint32_t { kBtStruct = 12, kBtTypedef = 15, kBtFirstNone = 16, kBtFirstInt = 18 };
enum : uint32_t { kTqPointer = 1, kTqProcedure = 2, kTqArray = 3, kTqReference = 4, kTqEnd = 8 };

// Indexed by a basic type below 16. The zeros at 12 to 15 are not reached, since ConvertType sends
// those values to RelativeType first.
constexpr uint32_t kEcoffBaseTypes[kBtFirstNone] = {
    0,        kBaseInt,  kBaseChar,  kBaseUchar,  kBaseShort, kBaseUshort, kBaseInt, kBaseUint,
    kBaseInt, kBaseUint, kBaseFloat, kBaseDouble, 0,          0,           0,        0};

struct Table {
  uint32_t count = 0, offset = 0;
};

struct SymbolicHeader {
  Table lines;  // count: bytes
  Table procedures, locals, aux, strings, external_strings, files, externals;
};

struct FileDescriptor {
  uint32_t address, string_base, string_bytes, symbol_base, symbol_count, aux_base, aux_count;
  uint32_t procedure_first, procedure_count, line_offset, line_bytes;
};

struct LocalSymbol {
  uint32_t iss, value, st, sc, index;
};

// A type information word.
struct TypeWord {
  bool bit_field;
  uint32_t bt;
  // In the order they apply: tq[0] wraps the basic type and each later one wraps the result so
  // far.
  std::array<uint32_t, 6> tq;
};

enum class Open : uint8_t { kFile, kProcedure, kBlock, kAggregate };

// A scope or definition whose end symbol has not come yet. End reads only the fields that its kind
// filled in Local.
struct OpenItem {
  Open what = Open::kFile;
  uint32_t record = 0;  // number + 1 of its scope record
  uint32_t start = 0;   // a procedure's address; a block's offset from it
  uint32_t type = 0;    // a procedure's function type
  // The function type's text, kept until the end symbol, when the argument count can be written at
  // `count_at`.
  std::string descriptor;
  size_t count_at = 0;
  uint32_t arguments = 0;
};

// For a structure or union, `value` is a bit offset and `width` is nonzero only for a bit field.
// For an enumeration, `value` is the enumerator's number and `type` stays 0.
struct Member {
  uint32_t type;
  std::string name;
  uint32_t value;
  uint32_t width;
};

struct Aggregate {
  uint32_t type = 0;
  bool is_enum = false;
  bool kind_known = false;  // a plain block decides by its first member
  uint32_t size = 0;
  std::string tag;
  std::vector<Member> members;
};

// Filled by ReadEcoffSymbolicHeader and read by all of EcoffReader, so the header must be read
// before the symbols.
SymbolicHeader g_header;

// Reads one symbolic table in a single Run: all tables into memory, then for each file its local
// symbols and line numbers, and last the externals. Local handles one symbol at a time and keeps
// what is still open on `open_`; an end symbol closes the innermost item through End. Types get
// numbers by the key of their defining symbol, so a reference may come before its definition.
// Methods return kLoadOk (0) or the code that stops the load.
class EcoffReader {
 public:
  int Run();

 private:
  int ReadTables();
  int ReadFile(uint32_t f);
  int ReadLocalSymbols(uint32_t f);
  int ReadLines(uint32_t f, const std::string& file_name);
  int ReadExternals();
  int Local(uint32_t f, uint32_t i, const LocalSymbol& s);
  int End(const LocalSymbol& s);
  int StoreAggregate(Aggregate& a);
  // The type an auxiliary entry describes (0: none); *width the bit-field width.
  int ConvertType(uint32_t f, uint32_t aux_index, uint32_t* type, uint32_t* width = nullptr);
  int RelativeType(uint32_t f, uint32_t& at, uint32_t* type);
  bool Aux(uint32_t at, uint32_t* word);
  LocalSymbol SymbolAt(uint32_t n);
  int Name(const FileDescriptor& fd, uint32_t iss, std::string* out);
  int NewType(std::string_view descriptor, uint32_t* type);
  int Error(uint32_t offset, std::string_view what) {
    return NoteFormatError(kTable, offset, what);
  }

  std::vector<uint8_t> locals_, aux_, strings_, external_strings_, files_, procedures_, externals_,
      lines_;
  std::vector<FileDescriptor> fds_;
  // A running sum of symbol counts: symbol i of file f has the key file_keys_[f] + i. With files
  // of 10 and 5 symbols, symbol 2 of the second file has key 12.
  std::vector<uint32_t> file_keys_;  // the first type key of each file
  std::vector<OpenItem> open_;
  // Pushed and popped together with the Open::kAggregate items of `open_`, so its back belongs to
  // the innermost of them. Nested definitions need the stack.
  std::vector<Aggregate> aggregates_;
};

// The product is formed in 64 bits, since a 32-bit one could wrap for a large count and pass as a
// small range.
bool ReadTable(const Table& t, uint32_t entry_bytes, std::vector<uint8_t>* out) {
  return ReadRange(t.offset, uint64_t{t.count} * entry_bytes, out);
}

// Consumes 12 bytes. The bit fields are laid out from opposite ends by byte order: st 6, sc 1,
// index 5 is 0x18200005 in a big-endian file and 0x00005046 in a little-endian one.
LocalSymbol DecodeSymbol(ByteReader& r) {
  LocalSymbol s{};
  s.iss = r.U32();
  s.value = r.U32();
  uint32_t bits = r.U32();
  if (g_object.big_endian) {
    s.st = bits >> 26;
    s.sc = bits >> 21 & 0x1F;
    s.index = bits & 0xFFFFF;
  } else {
    s.st = bits & 0x3F;
    s.sc = bits >> 6 & 0x1F;
    s.index = bits >> 12;
  }
  return s;
}

// The first four qualifiers sit together and the last two elsewhere in the word, so the list is
// put into the order of application here. A pointer to int (bt 6, tq[0] 1) is 0x06001000
// big-endian and 0x00010018 little-endian.
TypeWord DecodeTypeWord(uint32_t w) {
  TypeWord t{};
  if (g_object.big_endian) {
    t.bit_field = w >> 31;
    t.bt = w >> 24 & 0x3F;
    t.tq = {w >> 12 & 0xF, w >> 8 & 0xF, w >> 4 & 0xF, w & 0xF, w >> 20 & 0xF, w >> 16 & 0xF};
  } else {
    t.bit_field = w & 1;
    t.bt = w >> 2 & 0x3F;
    t.tq = {w >> 16 & 0xF, w >> 20 & 0xF, w >> 24 & 0xF,
            w >> 28 & 0xF, w >> 8 & 0xF,  w >> 12 & 0xF};
  }
  return t;
}

// Splits a word into a 12-bit file number and a 20-bit symbol index.
void DecodeRelative(uint32_t w, uint32_t* rfd, uint32_t* index) {
  if (g_object.big_endian) {
    *rfd = w >> 20;
    *index = w & 0xFFFFF;
  } else {
    *rfd = w & 0xFFF;
    *index = w >> 12;
  }
}

// Loads the tables, then decodes the file descriptors and checks their ranges, so that later
// methods may add a file's base to an index below its count without another check.
int EcoffReader::ReadTables() {
  const SymbolicHeader& h = g_header;
  struct {
    const Table* table;
    uint32_t bytes;
    std::vector<uint8_t>* out;
    std::string_view name;
  } const tables[] = {
      {&h.lines, 1, &lines_, "line numbers"},
      {&h.procedures, kProcedureBytes, &procedures_, "procedure descriptors"},
      {&h.locals, kLocalBytes, &locals_, "local symbols"},
      {&h.aux, 4, &aux_, "auxiliary symbols"},
      {&h.strings, 1, &strings_, "local strings"},
      {&h.external_strings, 1, &external_strings_, "external strings"},
      {&h.files, kFileBytes, &files_, "file descriptors"},
      {&h.externals, kExternalBytes, &externals_, "external symbols"},
  };
  for (const auto& t : tables)
    if (!ReadTable(*t.table, t.bytes, t.out))
      return Error(t.table->offset, std::string(t.name) + " beyond the file's end");
  if (h.files.count > kMaxFiles) return kLoadStoreFull;
  ByteReader r = FileReader(files_, h.files.offset);
  uint32_t key = 0;
  for (uint32_t f = 0; f < h.files.count; ++f) {
    FileDescriptor fd{};
    uint32_t at = r.offset();
    fd.address = r.U32();
    r.Skip(4);  // rss
    fd.string_base = r.U32();
    fd.string_bytes = r.U32();
    fd.symbol_base = r.U32();
    fd.symbol_count = r.U32();
    r.Skip(4 * 4);  // ilineBase, cline, ioptBase, copt
    fd.procedure_first = r.U16();
    fd.procedure_count = r.U16();
    fd.aux_base = r.U32();
    fd.aux_count = r.U32();
    r.Skip(4 * 3);  // rfdBase, crfd, bits
    fd.line_offset = r.U32();
    fd.line_bytes = r.U32();
    // Subtracts instead of adding: base + n could wrap, as 0xFFFFFFFF + 2 gives 1 and would look
    // inside.
    auto inside = [](uint32_t base, uint32_t n, uint32_t total) {
      return base <= total && n <= total - base;
    };
    if (!inside(fd.string_base, fd.string_bytes, h.strings.count) ||
        !inside(fd.symbol_base, fd.symbol_count, h.locals.count) ||
        !inside(fd.aux_base, fd.aux_count, h.aux.count) ||
        !inside(fd.procedure_first, fd.procedure_count, h.procedures.count) ||
        !inside(fd.line_offset, fd.line_bytes, h.lines.count))
      return Error(at, "file descriptor outside the tables");
    fds_.push_back(fd);
    // Taken before the file's own count is added, so the first file starts at key 0.
    file_keys_.push_back(key);
    key += fd.symbol_count;
  }
  return kLoadOk;
}

// Does not check `n`: callers pass a file's symbol_base plus an index below its symbol_count,
// which ReadTables found to be inside the table.
LocalSymbol EcoffReader::SymbolAt(uint32_t n) {
  ByteReader r(locals_.data(), locals_.size(), g_object.big_endian);
  r.Seek(size_t{n} * kLocalBytes);
  return DecodeSymbol(r);
}

// `iss` counts from the file's own strings, not from the start of the table. A file with no string
// bytes therefore fails for every index, 0 included.
int EcoffReader::Name(const FileDescriptor& fd, uint32_t iss, std::string* out) {
  if (iss >= fd.string_bytes)
    return Error(g_header.strings.offset + fd.string_base, "string index");
  // The reader ends where this file's strings end, so a string without its terminator is an error
  // instead of running on into the next file's. Byte order plays no part in reading characters.
  ByteReader r(strings_.data(), size_t{fd.string_base} + fd.string_bytes, false);
  r.Seek(size_t{fd.string_base} + iss);
  std::string_view text = r.CString();
  if (!r.ok())
    return Error(g_header.strings.offset + fd.string_base + iss, "string without its end");
  *out = StoreText(text);
  return kLoadOk;
}

// `at` is an index into the whole table, not into one file's part. False, with `word` untouched,
// when it lies past the end.
bool EcoffReader::Aux(uint32_t at, uint32_t* word) {
  if (at >= g_header.aux.count) return false;
  ByteReader r(aux_.data(), aux_.size(), g_object.big_endian);
  r.Seek(size_t{at} * 4);
  *word = r.U32();
  return true;
}

int EcoffReader::NewType(std::string_view descriptor, uint32_t* type) {
  *type = ReserveTypeNumber();
  if (*type == 0) return kLoadStoreFull;
  return StoreTypeRecord(*type, descriptor);
}

// A relative index at aux entry `at` (and the file entry behind the escape): the type of
// that symbol, reserved when it was not defined yet.
int EcoffReader::RelativeType(uint32_t f, uint32_t& at, uint32_t* type) {
  // `at` is left past the one or two words consumed, because the caller goes on reading there.
  uint32_t word = 0, rfd = 0, index = 0;
  if (!Aux(at++, &word)) return Error(g_header.aux.offset, "auxiliary index");
  DecodeRelative(word, &rfd, &index);
  uint32_t file = f;
  // The file number did not fit: the next word holds it in full. Otherwise the 12 bits are the
  // file number.
  if (rfd == kFileEscape) {
    if (!Aux(at++, &file)) return Error(g_header.aux.offset, "auxiliary index");
  } else {
    file = rfd;
  }
  // Index 0 means int here and is answered before the range check, so the file number does not
  // matter for it.
  if (index == 0) {
    *type = kBaseInt;
    return kLoadOk;
  }
  if (file >= fds_.size() || index >= fds_[file].symbol_count)
    return Error(g_header.aux.offset + at * 4, "relative index outside the symbols");
  // The same key that Local's own_slot uses for the defining symbol. Whichever comes first
  // reserves the number and the other finds it, so a structure can hold a pointer to itself or to
  // one defined later.
  uint32_t* slot = XrefSlot(file_keys_[file] + index);
  if (!slot) return Error(g_header.aux.offset + at * 4, "relative index outside the symbols");
  if (*slot == 0) {
    *slot = ReserveTypeNumber();
    if (*slot == 0) return kLoadStoreFull;
  }
  *type = *slot;
  return kLoadOk;
}

// Walks the words of one description in their fixed order: the type word, a bit-field width if
// flagged, a relative index for the types that need one, then the bounds of each array qualifier.
// `at` must pass over every word present, used or not, or the following ones would be misread.
int EcoffReader::ConvertType(uint32_t f, uint32_t aux_index, uint32_t* type, uint32_t* width) {
  *type = 0;
  if (width) *width = 0;
  // No description is not an error: type 0 and width 0.
  if (aux_index == kNoIndex) return kLoadOk;
  const FileDescriptor& fd = fds_[f];
  if (aux_index >= fd.aux_count) return Error(g_header.aux.offset, "auxiliary index");
  // From the file's own numbering to the whole table's. This first entry is known to exist, so the
  // result of the read below needs no test.
  uint32_t at = fd.aux_base + aux_index;
  uint32_t word = 0;
  Aux(at++, &word);
  TypeWord t = DecodeTypeWord(word);
  if (t.bit_field) {
    uint32_t bits = 0;
    // The width word is consumed even when the caller did not ask for the width.
    if (!Aux(at++, &bits)) return Error(g_header.aux.offset, "auxiliary index");
    if (width) *width = bits;
  }
  if (t.bt >= kBtStruct && t.bt <= kBtTypedef) {
    if (int r = RelativeType(f, at, type)) return r;
  } else if (t.bt < kBtFirstNone) {
    *type = kEcoffBaseTypes[t.bt];
  } else {
    *type = t.bt >= kBtFirstInt ? uint32_t{kBaseInt} : 0;
  }
  // Each step builds a new type around the last one. Procedure then pointer over int gives first a
  // function returning int, then a pointer to that function; the other order gives a function
  // returning a pointer.
  for (uint32_t tq : t.tq) {
    if (tq == 0 || tq == kTqEnd) break;
    std::string d;
    switch (tq) {
      case kTqPointer:
      case kTqReference:
        d = PointerDescriptor(*type);
        break;
      case kTqProcedure:
        d = FunctionDescriptor(*type);
        break;
      case kTqArray: {
        uint32_t index_type = 0, low = 0, high = 0, element_bits = 0;
        // An array takes a relative index for its index type, then three words: low bound, high
        // bound and element size in bits.
        if (int r = RelativeType(f, at, &index_type)) return r;
        if (!Aux(at, &low) || !Aux(at + 1, &high) || !Aux(at + 2, &element_bits))
          return Error(g_header.aux.offset, "auxiliary index");
        at += 3;
        // A high bound of all ones counts as one element, since adding 1 would wrap to 0.
        // Otherwise a high bound of 9 with 32-bit elements gives 4 * 10 = 40 bytes.
        uint32_t count = high == 0xFFFFFFFF ? 1 : high + 1;
        d = ArrayDescriptor(element_bits / 8 * count, *type);
        break;
      }
      default:
        // Goes on to the next qualifier without reaching NewType, so the type so far is kept.
        continue;  // qualifiers that add nothing
    }
    if (int r = NewType(d, type)) return r;
  }
  return kLoadOk;
}

// A global symbol with an underscore in front, or a static record.
int AddEcoffSymbol(const std::string& name, uint32_t type, uint32_t value, bool global) {
  // The two calls take type and value in opposite orders, both as plain integers, so the compiler
  // would not notice a swap.
  if (global) return AddGlobalSymbol("_" + name, value, type) ? kLoadStoreFull : kLoadOk;
  return AddNamedScope(kScopeStatic, type, value, name) ? kLoadStoreFull : kLoadOk;
}

// Closes a scope opened with kScopeBlock. Procedures and inner blocks each need one; a unit gets
// none.
int AddEnd() {
  return AddScopeRecord(ScopeRecord{0, 0, 0, 0, kNoName, kScopeEnd, 0}) ? kLoadStoreFull : kLoadOk;
}

// Searches from the innermost item outward, passing over blocks and aggregates. The pointer goes
// into the vector and is invalid after the next push to `open_`, so Local uses it before pushing.
OpenItem* InnermostProcedure(std::vector<OpenItem>& open) {
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (it->what == Open::kProcedure) return &*it;
  return nullptr;
}

int EcoffReader::StoreAggregate(Aggregate& a) {
  if (a.is_enum) {
    std::vector<Enumerator> values;
    for (const Member& m : a.members) values.push_back({m.name, m.value});
    return StoreTypeRecord(a.type, EnumDescriptor(EnumUnderlying(a.size), a.tag, values));
  }
  // Member values are bit offsets from the structure's start.
  std::vector<MemberLeaves> members;
  for (const Member& m : a.members) {
    MemberLeaves leaves{m.type, {}};
    PutNameLeaf(leaves.name_and_offset, m.name);
    if (m.width) {
      // A bit field is placed in a 32-bit word: value 37 with width 3 is bit 5 of the word at byte
      // 4. Positions count from the low end, so a little-endian file gives 5 and a big-endian one
      // 32 - 5 - 3 = 24. A big-endian field that would cross the word's end gets position 0
      // instead of wrapping below zero.
      uint32_t bit = m.value % 32, width = std::min(m.width, 32u);
      uint32_t position = g_object.big_endian ? (bit + width <= 32 ? 32 - bit - width : 0) : bit;
      PutBitFieldLeaf(leaves.name_and_offset, m.value / 32 * 4, width, position);
    } else {
      PutLengthLeaf(leaves.name_and_offset, m.value / 8);
    }
    members.push_back(std::move(leaves));
  }
  return StoreTypeRecord(a.type, SeparatedStructure(a.size, a.tag, members));
}

// Closes the innermost open item, whatever its kind. The symbol's value is a length for a file or
// procedure, but for a block it is the end offset from the procedure's start.
int EcoffReader::End(const LocalSymbol& s) {
  // An end with nothing open is ignored.
  if (open_.empty()) return kLoadOk;
  OpenItem item = std::move(open_.back());
  open_.pop_back();
  switch (item.what) {
    case Open::kFile: {
      ScopeRecord& unit = ScopeAt(item.record - 1);
      unit.length = s.value;
      WidenCodeRange(unit.value, unit.value + s.value);
      return kLoadOk;
    }
    case Open::kProcedure: {
      ScopeAt(item.record - 1).length = s.value;
      WidenCodeRange(item.start, item.start + s.value);
      // Only now are all parameters counted. The count occupies a single character of the
      // descriptor, hence the cap at 255.
      item.descriptor[item.count_at] = static_cast<char>(std::min(item.arguments, 255u));
      // Stores the type a second time under the same number, now with its argument count.
      if (int r = StoreTypeRecord(item.type, item.descriptor)) return r;
      return AddEnd();
    }
    case Open::kBlock: {
      // A block from offset 0x10 to 0x30 is 0x20 long. An end that does not lie after the start
      // gives length 0 where the subtraction would wrap.
      ScopeAt(item.record - 1).length = s.value > item.start ? s.value - item.start : 0;
      return AddEnd();
    }
    case Open::kAggregate: {
      Aggregate a = std::move(aggregates_.back());
      aggregates_.pop_back();
      return StoreAggregate(a);
    }
  }
  return kLoadOk;
}

// Handles one symbol of file `f`; `i` is its index within that file and forms its type key. Kinds
// without a case are skipped.
int EcoffReader::Local(uint32_t f, uint32_t i, const LocalSymbol& s) {
  const FileDescriptor& fd = fds_[f];
  std::string name;
  // An end symbol's name is not looked up. For every other kind, even a skipped one, a bad string
  // index fails the load.
  if (s.st != kStEnd)
    if (int r = Name(fd, s.iss, &name)) return r;
  OpenItem* procedure = InnermostProcedure(open_);
  // Gives the type number of the symbol being defined, reserving it unless an earlier reference
  // through RelativeType already did.
  auto own_slot = [&](uint32_t* type) {
    uint32_t* slot = XrefSlot(file_keys_[f] + i);
    if (!slot) return Error(g_header.locals.offset, "symbol outside the table");
    if (*slot == 0 && (*slot = ReserveTypeNumber()) == 0) return int{kLoadStoreFull};
    *type = *slot;
    return int{kLoadOk};
  };
  switch (s.st) {
    case kStFile: {
      uint32_t id = MakeNameId(name);
      if (id == kNoName || AddScopeRecord(ScopeRecord{s.value, 0, 0, 0, id, kScopeUnit, 0}))
        return kLoadStoreFull;
      OpenItem item;
      item.what = Open::kFile;
      // The count just after adding is the new record's number plus 1, which is why End subtracts
      // 1. It must be taken before another record is added.
      item.record = g_scopes.count;
      open_.push_back(std::move(item));
      return kLoadOk;
    }
    case kStEnd:
      return End(s);
    case kStProc:
    case kStStaticProc: {
      uint32_t result = 0;
      // The description of the result type starts one entry after the one the symbol names.
      if (s.index != kNoIndex)
        if (int r = ConvertType(f, s.index + 1, &result)) return r;
      OpenItem item;
      item.what = Open::kProcedure;
      item.descriptor = FunctionDescriptor(result, &item.count_at);
      item.type = ReserveTypeNumber();
      if (item.type == 0) return kLoadStoreFull;
      // Stored at once so that the number has a definition before the symbol below uses it; End
      // replaces it when the arguments are counted.
      if (int r = StoreTypeRecord(item.type, item.descriptor)) return r;
      if (int r = AddEcoffSymbol(name, item.type, s.value, s.st == kStProc)) return r;
      // The block for the body comes after the procedure's own symbol. Its length stays 0 until
      // End fills it in.
      if (AddScopeRecord(ScopeRecord{s.value, 0, 0, 0, kNoName, kScopeBlock, 0}))
        return kLoadStoreFull;
      item.record = g_scopes.count;
      item.start = s.value;
      open_.push_back(std::move(item));
      return kLoadOk;
    }
    case kStBlock:
      // A block whose name starts so is a scope in code. Any other block falls through and is read
      // as a structure, union or enumeration.
      if (name.starts_with("$Lb")) {
        if (!procedure) return kLoadOk;
        uint32_t start = procedure->start + s.value;
        if (AddScopeRecord(ScopeRecord{start, 0, 0, 0, kNoName, kScopeBlock, 0}))
          return kLoadStoreFull;
        OpenItem item;
        item.what = Open::kBlock;
        item.record = g_scopes.count;
        // Kept as an offset, while the record above holds the address, because the end symbol also
        // gives an offset.
        item.start = s.value;
        open_.push_back(std::move(item));
        return kLoadOk;
      }
      [[fallthrough]];
    case kStStruct:
    case kStUnion:
    case kStEnum: {
      Aggregate a;
      if (int r = own_slot(&a.type)) return r;
      a.is_enum = s.st == kStEnum;
      // A plain block does not say what it defines, so the first member decides. Without members
      // it stays a structure.
      a.kind_known = s.st != kStBlock;
      a.size = s.value;
      a.tag = name;
      aggregates_.push_back(std::move(a));
      OpenItem item;
      item.what = Open::kAggregate;
      open_.push_back(std::move(item));
      return kLoadOk;
    }
    case kStMember: {
      if (open_.empty() || open_.back().what != Open::kAggregate) return kLoadOk;
      Aggregate& a = aggregates_.back();
      if (!a.kind_known) {
        // An enumerator has no type description, a structure's member has one.
        a.is_enum = s.index == kNoIndex;
        a.kind_known = true;
      }
      Member m{0, name, s.value, 0};
      if (!a.is_enum)
        if (int r = ConvertType(f, s.index, &m.type, &m.width)) return r;
      a.members.push_back(std::move(m));
      return kLoadOk;
    }
    case kStTypedef:
    case kStIndirect: {
      uint32_t target = 0, own = 0;
      // Both numbers are needed: the target may itself be only reserved so far, and the alias then
      // refers to it by number.
      if (int r = ConvertType(f, s.index, &target)) return r;
      if (int r = own_slot(&own)) return r;
      return StoreTypeRecord(own, AliasDescriptor(target));
    }
    case kStGlobal:
    case kStStatic: {
      uint32_t type = 0;
      if (int r = ConvertType(f, s.index, &type)) return r;
      return AddEcoffSymbol(name, type, s.value, s.st == kStGlobal);
    }
    case kStParam:
    case kStLocal: {
      if (!procedure) return kLoadOk;
      // Counted before the type is looked at, so a parameter without a type gets no record but
      // still counts as an argument.
      if (s.st == kStParam) ++procedure->arguments;
      uint32_t type = 0;
      if (int r = ConvertType(f, s.index, &type)) return r;
      if (type == 0) return kLoadOk;
      // Every storage class other than register is recorded as a place in the frame.
      uint8_t kind = s.sc == kScRegister ? kScopeRegister : kScopeFrame;
      return AddNamedScope(kind, type, s.value, name) ? kLoadStoreFull : kLoadOk;
    }
    default:
      return kLoadOk;
  }
}

// The stacks are cleared first, as an item left from one file must not take the ends of the next.
int EcoffReader::ReadLocalSymbols(uint32_t f) {
  const FileDescriptor& fd = fds_[f];
  open_.clear();
  aggregates_.clear();
  for (uint32_t i = 0; i < fd.symbol_count && !g_progress.cancelled; ++i)
    if (int r = Local(f, i, SymbolAt(fd.symbol_base + i))) return r;
  // Items left open by a table without their ends finish with what they have.
  while (!open_.empty()) {
    LocalSymbol end{};
    // Ends the block where it began, giving length 0. The other kinds use the zero value directly
    // as their length.
    if (open_.back().what == Open::kBlock) end.value = open_.back().start;
    if (int r = End(end)) return r;
  }
  return kLoadOk;
}

// Turns the packed line bytes of each procedure into line records. The module is opened only at
// the first procedure that has line numbers, so a file with none leaves no empty module.
int EcoffReader::ReadLines(uint32_t f, const std::string& file_name) {
  const FileDescriptor& fd = fds_[f];
  bool module_open = false;
  ByteReader table = FileReader(procedures_, g_header.procedures.offset);
  ByteReader bytes(lines_.data() + fd.line_offset, fd.line_bytes, g_object.big_endian,
                   g_header.lines.offset + fd.line_offset);
  for (uint32_t p = 0; p < fd.procedure_count && !g_progress.cancelled; ++p) {
    table.Seek(size_t{fd.procedure_first + p} * kProcedureBytes);
    // Procedure addresses count from the file's address.
    uint32_t address = fd.address + table.U32();
    table.Skip(4 * 9);  // isym to pcreg
    uint32_t low = table.U32(), high = table.U32(), offset = table.U32();
    // All ones as the lowest line marks a procedure without line numbers.
    if (low == kAllOnes) continue;
    // The procedure's bytes run to the next procedure's, its code to the next one's.
    uint32_t end_offset = fd.line_bytes, end_address = g_coff.text_end;
    if (p + 1 < fd.procedure_count) {
      // A copy of the reader, used to look at the next descriptor. Its line offset is its
      // thirteenth word, so after the address eleven words are skipped.
      ByteReader next = table;
      next.Seek(size_t{fd.procedure_first + p + 1} * kProcedureBytes);
      end_address = fd.address + next.U32();
      next.Skip(4 * 11);
      end_offset = next.U32();
    }
    // Also catches procedures whose line offsets do not ascend, for which the range below would be
    // reversed.
    if (offset > end_offset || end_offset > fd.line_bytes)
      return Error(g_header.procedures.offset + (fd.procedure_first + p) * kProcedureBytes,
                   "line range outside the file's line numbers");
    if (!module_open) {
      if (OpenModule(file_name, "")) return kLoadStoreFull;
      g_object.source_found = true;
      module_open = true;
    }
    // The procedure's entry gets its lowest line first; the packed entries then start from that
    // line and address.
    if (address < g_coff.text_end && AddLineRecord(low, address)) return kLoadStoreFull;
    bytes.Seek(offset);
    uint32_t line = low, last = address;
    // Stops at whichever ends first, the bytes or the code, so surplus bytes make no records in
    // the next procedure.
    while (bytes.pos() < end_offset && address < end_address) {
      uint8_t b = bytes.U8();
      // Sign-extends the high four bits: 0x3 gives 11 - 8 = 3 and 0xF gives 7 - 8 = -1. The value
      // -8 is not a step but the escape for a longer one.
      int32_t delta = static_cast<int32_t>((b >> 4 ^ 8)) - 8;
      if (delta == -8) {
        uint8_t hi = bytes.U8(), lo = bytes.U8();
        if (!bytes.ok() || bytes.pos() > end_offset)
          return Error(bytes.offset(), "line entry beyond the procedure's line numbers");
        // High byte first whatever the target's byte order: 0xFF 0x9C is -100.
        delta = static_cast<int16_t>(hi << 8 | lo);
      }
      line += static_cast<uint32_t>(delta);
      if (AddLineRecord(line, address)) return kLoadStoreFull;
      last = address;
      address += ((b & 0xF) + 1u) * 4;
    }
    // The highest line goes to the address of the last entry, not to the end of the code.
    if (high != kAllOnes && AddLineRecord(high, last)) return kLoadStoreFull;
  }
  if (module_open) CloseModule();
  return kLoadOk;
}

// Each entry is read whole before it is judged, so skipping one leaves the reader at the next.
int EcoffReader::ReadExternals() {
  ByteReader r = FileReader(externals_, g_header.externals.offset);
  for (uint32_t n = 0; n < g_header.externals.count && !g_progress.cancelled; ++n) {
    uint32_t at = r.offset();
    r.Skip(2);  // flags
    uint16_t file = r.U16();
    LocalSymbol s = DecodeSymbol(r);
    uint32_t type = 0;
    if (file != kNoFile) {
      // With a file given, only globals that are not absolute are taken. An entry without a file
      // is added whatever its kind, with type 0.
      if (s.st != kStGlobal || s.sc == kScAbsolute) continue;
      if (file >= fds_.size()) return Error(at, "file index");
      if (int e = ConvertType(file, s.index, &type)) return e;
    }
    // External names index their own string table directly, with no base from a file.
    if (s.iss >= external_strings_.size()) return Error(at, "string index");
    ByteReader names(external_strings_.data(), external_strings_.size(), false);
    names.Seek(s.iss);
    std::string_view name = names.CString();
    if (!names.ok()) return Error(at, "string without its end");
    if (AddGlobalSymbol("_" + StoreText(name), s.value, type)) return kLoadStoreFull;
  }
  return kLoadOk;
}

// The slots must be prepared before the first symbol, as both definitions and references go
// through them. Externals come last and use the same auxiliary entries and slots. After a cancel
// the loops end early and the result is still kLoadOk.
int EcoffReader::Run() {
  if (int r = ReadTables()) return r;
  if (int r = PrepareXrefPages(g_header.locals.count)) return r;
  for (uint32_t f = 0; f < fds_.size() && !g_progress.cancelled; ++f) {
    if (int r = ReadLocalSymbols(f)) return r;
    std::string name;
    if (fds_[f].symbol_count > 0) {
      LocalSymbol first = SymbolAt(fds_[f].symbol_base);
      // The source name is the file's first symbol. Name has already noted the error when it
      // fails.
      if (first.st == kStFile && Name(fds_[f], first.iss, &name)) return kLoadFormatError;
    }
    if (name.empty()) continue;
    if (int r = ReadLines(f, name)) return r;
  }
  return ReadExternals();
}

}  // namespace

// Takes only the counts and offsets; ReadTables checks them later against the file. The fields
// must be read in this order, and the skips account for those not used.
int ReadEcoffSymbolicHeader() {
  const CoffHeader& h = g_coff.header;
  std::array<uint8_t, kSymbolicHeaderBytes> bytes{};
  // Cleared before the early return, so that a file without a table does not keep the counts of
  // one read before.
  g_header = SymbolicHeader{};
  if (h.symbol_offset == 0) return kLoadOk;  // no symbolic table
  if (!ReadAt(kStreamHeaders, h.symbol_offset, bytes.data(), bytes.size()))
    return NoteFormatError("symbolic header", h.symbol_offset, "beyond the file's end");
  ByteReader r(bytes.data(), bytes.size(), g_object.big_endian);
  r.Skip(4);  // magic, version stamp
  SymbolicHeader& s = g_header;
  r.Skip(4);  // ilineMax
  s.lines.count = r.U32();
  s.lines.offset = r.U32();
  r.Skip(8);  // dense numbers
  for (Table* t : {&s.procedures, &s.locals}) {
    t->count = r.U32();
    t->offset = r.U32();
  }
  r.Skip(8);  // optimisation entries
  for (Table* t : {&s.aux, &s.strings, &s.external_strings, &s.files}) {
    t->count = r.U32();
    t->offset = r.U32();
  }
  r.Skip(8);  // relative file descriptors
  s.externals.count = r.U32();
  s.externals.offset = r.U32();
  return kLoadOk;
}

// Needs g_header filled by ReadEcoffSymbolicHeader for the same file. The rule for
// cross-references is set before the reader runs, as it asks for slots from the start.
int ReadEcoffSymbols() {
  if (g_coff.header.symbol_offset == 0) return kLoadOk;
  g_object.xref_rule = XrefRule::kEcoff;
  EcoffReader reader;
  return reader.Run();
}

}  // namespace zl
