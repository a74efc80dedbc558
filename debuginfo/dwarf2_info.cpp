// The ".debug_info" half of the DWARF 2 reader.
//
// Each unit is read whole and walked entry by entry. An entry's attributes are decoded
// by their forms into one scratch Entry; then its tag decides what it makes. Entries with
// children stay open on the nesting stack until their closing null entry: functions,
// blocks, structures, enumerations and arrays finish their records and descriptors then.
//
// Type numbers: every entry that defines a type takes the number found in the cross-
// reference slot of its offset; a reference to an entry not read yet reserves a number
// there first, so that both meet. Descriptors are laid out as the store's type slots read
// them (debuginfo/type_slots.h); bit-field positions count from the least
// significant bit of the 32-bit value that starts at the unit's byte offset, read in the
// target's byte order.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/dwarf2.h"
#include "debuginfo/dwarf2_location.h"
#include "debuginfo/elf_reader.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_check.h"
#include "debuginfo/type_leaves.h"
#include "debuginfo/type_slots.h"
#include "engine/settings.h"

namespace zl {

namespace {

constexpr std::string_view kInfo = ".debug_info";
constexpr std::string_view kAbbrev = ".debug_abbrev";
constexpr std::string_view kBuildHint = "build with -gdwarf-2 -gstrict-dwarf";

constexpr uint32_t kCommonTypeCode = 0x1FFFFF;  // entry: a u32 number of a common type follows
constexpr size_t kMaxNesting = 128;
constexpr size_t kMaxAggregates = 32;
constexpr uint32_t kUnitHeaderBytes = 11;
constexpr int kMaxIndirectForms = 4;
constexpr size_t kMaxBlockRanges = 1024;

enum Tag : uint32_t {
  kTagArray = 0x01,
  kTagClass = 0x02,
  kTagEnumeration = 0x04,
  kTagFormalParameter = 0x05,
  kTagLabel = 0x0A,
  kTagLexicalBlock = 0x0B,
  kTagMember = 0x0D,
  kTagPointer = 0x0F,
  kTagReference = 0x10,
  kTagCompileUnit = 0x11,
  kTagStructure = 0x13,
  kTagSubroutineType = 0x15,
  kTagTypedef = 0x16,
  kTagUnion = 0x17,
  kTagUnspecifiedParameters = 0x18,
  kTagInheritance = 0x1C,
  kTagInlinedSubroutine = 0x1D,
  kTagSubrange = 0x21,
  kTagBaseType = 0x24,
  kTagConst = 0x26,
  kTagEnumerator = 0x28,
  kTagSubprogram = 0x2E,
  kTagVariable = 0x34,
  kTagVolatile = 0x35,
};

// The attributes the walk applies (Apply has a case for each, which the switch below makes
// the compiler check); it steps over the values of the others.
#define ZL_DWARF2_APPLIED_ATTRIBUTES(X) \
    X(kAtLocation, 0x02) X(kAtName, 0x03) X(kAtByteSize, 0x0B) X(kAtBitOffset, 0x0C) \
    X(kAtBitSize, 0x0D) X(kAtStmtList, 0x10) X(kAtLowPc, 0x11) X(kAtHighPc, 0x12) \
    X(kAtCompDir, 0x1B) X(kAtProducer, 0x25) X(kAtConstValue, 0x1C) X(kAtInline, 0x20) \
    X(kAtCallLine, 0x59) X(kAtDeclaration, 0x3C) X(kAtUpperBound, 0x2F) X(kAtAbstractOrigin, 0x31) \
    X(kAtCount, 0x37) X(kAtDataMemberLocation, 0x38) X(kAtEncoding, 0x3E) X(kAtExternal, 0x3F) \
    X(kAtFrameBase, 0x40) X(kAtSpecification, 0x47) X(kAtType, 0x49) X(kAtEntryPc, 0x52) \
    X(kAtRanges, 0x55)

enum Attribute : uint32_t {
#define ZL_ATTRIBUTE(name, value) name = value,
  ZL_DWARF2_APPLIED_ATTRIBUTES(ZL_ATTRIBUTE)
#undef ZL_ATTRIBUTE
};

constexpr Attribute kAppliedAttributes[] = {
#define ZL_ATTRIBUTE(name, value) name,
    ZL_DWARF2_APPLIED_ATTRIBUTES(ZL_ATTRIBUTE)
#undef ZL_ATTRIBUTE
};

enum Form : uint32_t {
  kFormAddr = 0x01,
  kFormBlock2 = 0x03,
  kFormBlock4 = 0x04,
  kFormData2 = 0x05,
  kFormData4 = 0x06,
  kFormData8 = 0x07,
  kFormString = 0x08,
  kFormBlock = 0x09,
  kFormBlock1 = 0x0A,
  kFormData1 = 0x0B,
  kFormFlag = 0x0C,
  kFormSdata = 0x0D,
  kFormStrp = 0x0E,
  kFormUdata = 0x0F,
  kFormRefAddr = 0x10,
  kFormRef1 = 0x11,
  kFormRef2 = 0x12,
  kFormRef4 = 0x13,
  kFormRef8 = 0x14,
  kFormRefUdata = 0x15,
  kFormIndirect = 0x16,
};

bool KnownForm(uint32_t form) {
  return form >= kFormAddr && form <= kFormIndirect && form != 0x02;
}

// The base type of a DWARF base-type entry; 0 when the store has none for it.
uint32_t BaseTypeNumber(uint32_t encoding, uint32_t size) {
  switch (encoding) {
    case 0:
      return kBaseVoid;
    case 2:
      return kBaseBool;  // boolean
    case 4:
      return size == 4 ? kBaseFloat : kBaseDouble;  // float
    case 5:                                 // signed
      switch (size) {
        case 1:
          return kBaseChar;
        case 2:
          return kBaseShort;
        case 4:
          return kBaseInt;
        case 8:
          return kBaseLong64;
        default:
          return 0;
      }
    case 6:
      return kBaseChar;  // signed char
    case 7:          // unsigned
      switch (size) {
        case 1:
          return kBaseUchar;
        case 2:
          return kBaseUshort;
        case 4:
          return kBaseUint;
        case 8:
          return kBaseUlong64;
        default:
          return 0;
      }
    case 8:
      return kBaseUchar;  // unsigned char
    default:
      return 0;  // address, complex float, and encodings of later DWARF versions
  }
}

// Whether a base type of this encoding can have this many bytes (encodings the store has no
// type for are not judged).
bool BaseTypeSizeFits(uint32_t encoding, uint32_t size) {
  switch (encoding) {
    case 2: return size >= 1 && size <= 8;                             // boolean
    case 4: return size == 4 || size == 8 || size == 16;              // float
    case 5:
    case 7: return size == 1 || size == 2 || size == 4 || size == 8;  // signed, unsigned
    case 6:
    case 8: return size == 1;                                          // signed and unsigned char
    default: return true;
  }
}

// PutNameLeaf of the name as StoreText makes it: a name of ASCII as it stands.
void PutFileNameLeaf(std::string& out, std::string_view name) {
  for (const char c : name) {
    if (static_cast<uint8_t>(c) >= 0x80) {
      PutNameLeaf(out, StoreText(name));
      return;
    }
  }
  PutNameLeaf(out, name);
}

constexpr uint8_t kSkipCString = 0xFF;

// How the walk steps over a value of the form that no one reads: its size, kSkipCString for
// a string in place; 0 when the value is read all the same.
uint8_t SkipSize(uint32_t name, uint32_t form) {
  for (const Attribute used : kAppliedAttributes)
    if (name == used) return 0;
  switch (form) {
    case kFormData1:
    case kFormFlag:
    case kFormRef1: return 1;
    case kFormData2:
    case kFormRef2: return 2;
    case kFormAddr:
    case kFormData4:
    case kFormRef4:
    case kFormRefAddr: return 4;
    case kFormData8:
    case kFormRef8: return 8;
    case kFormString: return kSkipCString;
    default: return 0;
  }
}

struct AttrSpec {
  uint32_t name;
  uint32_t form;
  uint8_t skip = 0;  // SkipSize
};

struct Abbrev {
  uint32_t code = 0;
  uint32_t tag = 0;
  bool children = false;
  uint32_t first_spec = 0;
  uint32_t spec_count = 0;
};

// The declarations of one unit, looked up by code: directly when the codes are 1, 2, 3...,
// else by binary search (a huge code costs nothing).
class AbbrevTable {
 public:
  int Load(const std::vector<uint8_t>& section, uint32_t offset, bool increasing) {
    decls_.clear();
    specs_.clear();
    ByteReader r(section.data(), section.size(), false, 0);
    if (!r.Seek(offset))
      return NoteFormatError(kAbbrev, offset, "abbreviations beyond the section");
    uint32_t previous = 0;
    for (;;) {
      uint32_t at = r.offset();
      uint32_t code = r.Uleb();
      if (!r.ok()) return NoteFormatError(kAbbrev, at, "table without its end");
      if (code == 0 || (increasing && code <= previous)) break;
      previous = code;
      Abbrev a;
      a.code = code;
      a.tag = r.Uleb();
      a.children = r.U8() != 0;
      a.first_spec = static_cast<uint32_t>(specs_.size());
      for (;;) {
        AttrSpec s{r.Uleb(), r.Uleb()};
        if (!r.ok()) return NoteFormatError(kAbbrev, at, "declaration without its end");
        if (s.name == 0 && s.form == 0) break;
        if (!KnownForm(s.form)) return NoteFormatError(kAbbrev, at, "unknown form");
        s.skip = SkipSize(s.name, s.form);
        specs_.push_back(s);
      }
      a.spec_count = static_cast<uint32_t>(specs_.size()) - a.first_spec;
      decls_.push_back(a);
    }
    dense_ = true;
    for (size_t i = 0; i < decls_.size() && dense_; ++i) dense_ = decls_[i].code == i + 1;
    if (!dense_)
      std::stable_sort(decls_.begin(), decls_.end(),
                       [](const Abbrev& a, const Abbrev& b) { return a.code < b.code; });
    return kLoadOk;
  }

  const Abbrev* Find(uint32_t code) const {
    if (dense_) return code >= 1 && code <= decls_.size() ? &decls_[code - 1] : nullptr;
    auto it = std::lower_bound(decls_.begin(), decls_.end(), code,
                               [](const Abbrev& a, uint32_t c) { return a.code < c; });
    return it != decls_.end() && it->code == code ? &*it : nullptr;
  }

  const AttrSpec* Specs(const Abbrev& a) const { return specs_.data() + a.first_spec; }

 private:
  std::vector<Abbrev> decls_;
  std::vector<AttrSpec> specs_;
  bool dense_ = true;
};

// One entry of a location list that names a place: its code range (absolute) and the place.
struct LocationRange {
  uint32_t begin = 0, end = 0;
  Dwarf2Location place;
};

// The attributes of one entry that the reader uses.
struct Entry {
  uint32_t offset = 0;  // in the unit
  uint32_t tag = 0;
  bool children = false;
  std::string_view name;
  bool has_name = false;
  bool has_type = false, has_origin = false;
  uint32_t type_ref = 0, origin_ref = 0;  // unit offsets
  bool has_low = false, has_high = false, high_is_length = false;
  uint32_t low = 0, high = 0;
  // A range list's pieces [low, high) and a location list's entries that name a place: the
  // walk's buffers, kept from one entry to the next.
  std::vector<std::pair<uint32_t, uint32_t>>* ranges = nullptr;
  bool has_entry = false;  // where the code starts running (DW_AT_entry_pc, or a range list's first range)
  uint32_t entry = 0;
  bool has_byte_size = false, has_upper = false, has_count = false;
  bool upper_negative = false;  // an upper bound below 0 (signed, or all ones): no elements
  uint32_t byte_size = 0, upper = 0, count = 0;
  bool has_bit_size = false;
  uint32_t bit_size = 0, bit_offset = 0;
  uint32_t const_value = 0, encoding = 0;
  bool has_stmt_list = false;
  uint32_t stmt_list = 0;
  std::string_view comp_dir;
  std::string_view producer;
  bool external = false, inlined = false, declaration = false;
  uint32_t call_line = 0;  // an inlined copy's call site (a DWARF 3 attribute gcc and clang also write in DWARF 2)
  Dwarf2Location location;
  bool has_location_list = false;
  std::vector<LocationRange>* location_list = nullptr;
  bool has_member_location = false;
  uint32_t member_offset = 0;
  int32_t frame_adjust = 0;  // gcc's frame base: the CFA's offset from the SP after the prologue
};

// One attribute value as its form gave it.
struct Value {
  uint32_t form = 0;
  uint32_t number = 0;  // constants, addresses, offsets, references
  bool is_block = false, is_string = false, is_ref = false, is_constant = false;
  std::span<const uint8_t> block;
  std::string_view text;
};

// What closing an open entry does.
enum class Close : uint8_t { kNothing, kSkip, kFunction, kBlock, kAggregate, kArray };

struct OpenItem {
  uint32_t tag = 0;
  Close close = Close::kNothing;
  uint32_t type = 0;       // function, aggregate or array type number
  std::string descriptor;  // a function's descriptor (its parameter list for a subroutine type)
  size_t count_at = 0;     // where the function's argument count byte is
  uint32_t arg_count = 0;
  bool body_block = false;  // the function's body block was recorded: closing ends it
  int32_t frame_adjust = 0;
  uint32_t element_type = 0;
  uint32_t place = 0;          // the array's entry (section offset)
  std::vector<uint64_t> dims;  // element counts (a damaged bound may pass 32 bits)
};

struct Aggregate {
  uint32_t type = 0;
  std::string tag;  // a structure's name: it qualifies its static members
  bool is_enum = false;
  std::string bytes;
  size_t count_at = 0;  // structures: the u16 member count
  uint32_t count = 0;
};

class Dwarf2InfoReader {
 public:
  int Run();

 private:
  int ReadUnit(uint32_t unit_offset, uint32_t total);
  int Walk();
  void ListEntries(std::vector<uint32_t>* starts);
  [[gnu::noinline]] int CommonTypeEntry(uint32_t at);
  bool ReadValue(ByteReader& r, uint32_t form, Value* v, int depth);
  int Apply(uint32_t name, const Value& v, Entry* e);
  int ReadLocationList(uint32_t offset, Dwarf2Location* loc, std::vector<LocationRange>* list);
  bool InCode() const;
  int AddVariableRecord(const Entry& e, std::string_view name, uint32_t type);
  int ReadRangeList(uint32_t offset, Entry* e);
  std::string OriginName(uint32_t unit_ref, int depth);
  uint32_t EntryTag(uint32_t unit_ref);
  int AddStaticMemberSymbols();
  int FrameBaseAdjust(uint32_t offset, int32_t* adjust);
  int Open(const Entry& e);
  int CloseItem(OpenItem& item);
  int ReadEntryRef(const Value& v, uint32_t* ref);
  uint32_t TypeAt(uint32_t unit_ref);
  int Store(uint32_t type, std::string_view bytes);
  int32_t FrameAdjust() const;
  int OpenFunction(const Entry& e, OpenItem& item);
  int OpenVariable(const Entry& e);
  int OpenAggregate(const Entry& e, OpenItem& item);
  int AddMember(const Entry& e);
  int WidenUnitRanges(uint32_t low, uint32_t high, bool function);
  int Error(uint32_t offset, std::string_view what) { return NoteFormatError(kInfo, offset, what); }

  std::vector<uint8_t> abbrev_section_, str_section_, loc_section_, ranges_section_, unit_;
  bool loc_read_ = false, ranges_read_ = false;
  uint32_t unit_base_ = 0;  // the unit's base address (its low_pc) for range lists
  bool literal_values_ = false;  // the unit's producer writes values as literal locations
  // C++ static members of the unit's structures (their declarations' unit offsets, with the
  // qualified name and type), and the definitions that give their addresses: each pair
  // becomes the global "Tag::member" when the unit ends.
  struct StaticMember {
    uint32_t entry = 0;
    std::string name;
    uint32_t type = 0;
  };
  std::vector<StaticMember> static_members_;
  std::vector<std::pair<uint32_t, uint32_t>> member_definitions_;  // {declaration, address}
  AbbrevTable abbrevs_;
  ByteReader unit_reader_;
  uint32_t unit_offset_ = 0;
  uint32_t unit_size_ = 0;
  std::vector<OpenItem> stack_;
  std::vector<Aggregate> aggregates_;
  std::vector<std::pair<uint32_t, uint32_t>> entry_ranges_;  // the walk's entry's lists
  std::vector<LocationRange> entry_locations_;
  std::string spare_bytes_;  // a closed structure's buffer, for the next one
  size_t skip_base_ = kNotSkipping;
  uint32_t unit_record_ = 0;  // number + 1 of the current unit's scope record
  int error_ = kLoadOk;
  UnitTypeCheck check_;
  uint32_t entry_place_ = 0;  // the entry being read (section offset)
  static constexpr size_t kNotSkipping = ~size_t{0};
};

std::string_view DropUnderscore(std::string_view name) {
  return !name.empty() && name[0] == '_' ? name.substr(1) : name;
}

// A unit the reader does not read: the first one is named after the load.
void NoteRefused(uint32_t offset, const std::string& what) { zl::NoteRefused(kInfo, offset, what); }

int Dwarf2InfoReader::Run() {
  const SectionDirectory& dir = g_elf.dir;
  if (!dir.info.present) return kLoadOk;
  if (!ReadRange(dir.abbrev.offset, dir.abbrev.size, &abbrev_section_))
    return NoteFormatError(kAbbrev, dir.abbrev.offset, "beyond the file's end");
  if (dir.str.present && !ReadRange(dir.str.offset, dir.str.size, &str_section_))
    return NoteFormatError(".debug_str", dir.str.offset, "beyond the file's end");
  uint32_t total = dir.info.size;
  for (uint32_t offset = 0; offset < total && !g_progress.cancelled;) {
    std::array<uint8_t, 6> head{};
    if (total - offset < head.size() ||
        !ReadAt(kStreamHeaders, uint64_t{dir.info.offset} + offset, head.data(), head.size()))
      return Error(offset, "unit header beyond the section");
    ByteReader h(head.data(), head.size(), g_object.big_endian);
    uint32_t length = h.U32();
    uint16_t version = h.U16();
    if (length == 0xFFFFFFFF) {
      NoteRefused(offset, "64-bit DWARF (32-bit DWARF 2 is read: " + std::string(kBuildHint) + ")");
      return kLoadOk;
    }
    if (length < kUnitHeaderBytes - 4 || length > total - offset - 4)
      return Error(offset, "unit length");
    if (version != 2) {
      NoteRefused(offset, "unit version " + std::to_string(version) + " (DWARF 2 is read: " +
                              std::string(kBuildHint) + ")");
    } else if (int r = ReadUnit(offset, length + 4)) {
      return r;
    }
    offset += length + 4;
  }
  return kLoadOk;
}

int Dwarf2InfoReader::ReadUnit(uint32_t unit_offset, uint32_t total) {
  if (!ReadRange(uint64_t{g_elf.dir.info.offset} + unit_offset, total, &unit_))
    return Error(unit_offset, "unit beyond the file's end");
  unit_offset_ = unit_offset;
  unit_size_ = total;
  unit_reader_ = ByteReader(unit_.data(), unit_.size(), g_object.big_endian, unit_offset);
  unit_reader_.Skip(6);
  uint32_t abbrev_offset = unit_reader_.U32();
  uint8_t address_size = unit_reader_.U8();
  if (address_size != 4) return Error(unit_offset + 10, "address size other than 4");
  if (int r = abbrevs_.Load(abbrev_section_, abbrev_offset, Toolchain() != kToolchainC)) return r;
  g_object.xref_unit_offset = unit_offset;
  if (int r = PrepareXrefPages(total)) return r;
  stack_.clear();
  aggregates_.clear();
  skip_base_ = kNotSkipping;
  unit_record_ = 0;
  static_members_.clear();
  member_definitions_.clear();
  check_.Begin(kInfo);
  int r = Walk();
  // A unit that ends with entries still open finishes them.
  while (r == kLoadOk && !stack_.empty()) {
    OpenItem item = std::move(stack_.back());
    stack_.pop_back();
    if (skip_base_ == kNotSkipping) r = CloseItem(item);
    if (stack_.size() <= skip_base_) skip_base_ = kNotSkipping;
  }
  if (r == kLoadOk) r = AddStaticMemberSymbols();
  if (r == kLoadOk && !check_.Finish([&](std::vector<uint32_t>* starts) { ListEntries(starts); }))
    r = kLoadStoreFull;
  return r;
}

// The unit's entry starts as the walk met them (the type check asks for them only when a
// reference needs them): the walk once more, reading the entries and making nothing.
void Dwarf2InfoReader::ListEntries(std::vector<uint32_t>* starts) {
  ByteReader r(unit_.data(), unit_.size(), g_object.big_endian, unit_offset_);
  r.Skip(kUnitHeaderBytes);
  while (!r.AtEnd()) {
    const uint32_t at = r.offset();
    const uint32_t code = r.Uleb();
    if (!r.ok()) return;
    if (code == 0) continue;
    starts->push_back(at);
    if (code == kCommonTypeCode) {
      r.U32();
      continue;
    }
    const Abbrev* a = abbrevs_.Find(code);
    if (!a) return;
    const AttrSpec* specs = abbrevs_.Specs(*a);
    for (uint32_t i = 0; i < a->spec_count; ++i) {
      Value v;
      if (!ReadValue(r, specs[i].form, &v, 0)) return;
    }
  }
}

int Dwarf2InfoReader::Walk() {
  ByteReader& r = unit_reader_;
  Entry e;
  while (!r.AtEnd() && !g_progress.cancelled) {
    uint32_t at = r.offset();
    uint32_t code = r.Uleb();
    if (!r.ok()) return Error(at, "entry beyond the unit");
    if (code == 0) {
      if (stack_.empty()) continue;
      OpenItem item = std::move(stack_.back());
      stack_.pop_back();
      if (skip_base_ == kNotSkipping) {
        if (int err = CloseItem(item)) return err;
      } else if (stack_.size() <= skip_base_) {
        skip_base_ = kNotSkipping;
      }
      continue;
    }
    entry_place_ = at;
    if (code == kCommonTypeCode) {
      if (int err = CommonTypeEntry(at)) return err;
      continue;
    }
    const Abbrev* a = abbrevs_.Find(code);
    if (!a) return Error(at, "unknown abbreviation code");
    e = Entry{};
    entry_ranges_.clear();
    entry_locations_.clear();
    e.ranges = &entry_ranges_;
    e.location_list = &entry_locations_;
    e.offset = at - unit_offset_;
    e.tag = a->tag;
    e.children = a->children;
    bool apply = skip_base_ == kNotSkipping;
    if (e.children && stack_.size() >= kMaxNesting)
      return Error(at, "entries nested deeper than 128");
    const AttrSpec* specs = abbrevs_.Specs(*a);
    for (uint32_t i = 0; i < a->spec_count; ++i) {
      uint32_t value_at = r.offset();
      if (const uint8_t skip = specs[i].skip) {
        const bool stepped = skip == kSkipCString ? (r.CString(), r.ok()) : r.Skip(skip);
        if (!stepped) return Error(value_at, "value beyond the unit");
        continue;
      }
      Value v;
      if (!ReadValue(r, specs[i].form, &v, 0))
        return Error(value_at, r.ok() ? "unknown form" : "value beyond the unit");
      if (apply)
        if (int err = Apply(specs[i].name, v, &e)) return err;
    }
    if (!apply) {
      if (e.children) {
        stack_.emplace_back();
        stack_.back().tag = e.tag;
      }
      continue;
    }
    if (int err = Open(e)) return err;
  }
  return error_;
}

// An entry that stands for a common type: a u32 number of one follows.
int Dwarf2InfoReader::CommonTypeEntry(uint32_t at) {
  ByteReader& r = unit_reader_;
  uint32_t number = r.U32();
  if (!r.ok() || number >= kFirstDescriptorType + g_object.common_type_count)
    return Error(at, "reference to a common type that does not exist");
  if (skip_base_ != kNotSkipping) return kLoadOk;
  uint32_t own = TypeAt(at - unit_offset_);
  check_.Define(own, at, UnitTypeCheck::Shape::kLeaf);
  return Store(own, AliasDescriptor(number));
}

bool Dwarf2InfoReader::ReadValue(ByteReader& r, uint32_t form, Value* v, int depth) {
  v->form = form;
  switch (form) {
    case kFormAddr:
      v->number = r.U32();
      break;
    case kFormBlock2:
      v->is_block = true;
      v->block = r.Bytes(r.U16());
      break;
    case kFormBlock4:
      v->is_block = true;
      v->block = r.Bytes(r.U32());
      break;
    case kFormBlock:
      v->is_block = true;
      v->block = r.Bytes(r.Uleb());
      break;
    case kFormBlock1:
      v->is_block = true;
      v->block = r.Bytes(r.U8());
      break;
    case kFormData1:
      v->is_constant = true;
      v->number = r.U8();
      break;
    case kFormData2:
      v->is_constant = true;
      v->number = r.U16();
      break;
    case kFormData4:
      v->is_constant = true;
      v->number = r.U32();
      break;
    case kFormData8:
      r.Skip(8);
      break;  // too wide: not used
    case kFormFlag:
      v->is_constant = true;
      v->number = r.U8();
      break;
    case kFormSdata:
      v->is_constant = true;
      v->number = static_cast<uint32_t>(r.Sleb());
      break;
    case kFormUdata:
      v->is_constant = true;
      v->number = r.Uleb();
      break;
    case kFormString:
      v->is_string = true;
      v->text = r.CString();
      break;
    case kFormStrp: {
      uint32_t offset = r.U32();
      ByteReader s(str_section_.data(), str_section_.size(), false);
      if (!s.Seek(offset)) return r.Fail();
      v->is_string = true;
      v->text = s.CString();
      if (!s.ok()) return r.Fail();
      break;
    }
    case kFormRefAddr:
      v->is_ref = true;
      v->number = r.U32() - unit_offset_;
      break;
    case kFormRef1:
      v->is_ref = true;
      v->number = r.U8();
      break;
    case kFormRef2:
      v->is_ref = true;
      v->number = r.U16();
      break;
    case kFormRef4:
      v->is_ref = true;
      v->number = r.U32();
      break;
    case kFormRefUdata:
      v->is_ref = true;
      v->number = r.Uleb();
      break;
    case kFormRef8:
      r.Skip(8);
      break;  // too wide: not used
    case kFormIndirect:
      if (depth >= kMaxIndirectForms) return false;
      return ReadValue(r, r.Uleb(), v, depth + 1) && r.ok();
    default:
      return false;
  }
  return r.ok();
}

int Dwarf2InfoReader::ReadEntryRef(const Value& v, uint32_t* ref) {
  if (!v.is_ref) return kLoadOk;  // a form that names no entry: the attribute is not there
  if (v.number >= unit_size_) return Error(unit_offset_, "reference outside the unit");
  *ref = v.number;
  return kLoadOk;
}

// Every attribute of kAppliedAttributes has its case: a value the walk reads is applied.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"
int Dwarf2InfoReader::Apply(uint32_t name, const Value& v, Entry* e) {
  switch (static_cast<Attribute>(name)) {
    case kAtName:
      if (v.is_string) {
        e->name = v.text;
        e->has_name = true;
      }
      break;
    case kAtByteSize:
      e->has_byte_size = v.is_constant;
      e->byte_size = v.number;
      break;
    case kAtUpperBound:
      e->has_upper = v.is_constant;
      e->upper = v.number;
      // A bound of -1 (all ones in any form, as gcc writes a zero-length array) is no element.
      e->upper_negative = (v.form == kFormSdata && static_cast<int32_t>(v.number) < 0) || v.number == 0xFFFFFFFF;
      break;
    case kAtCount:
      e->has_count = v.is_constant;
      e->count = v.number;
      break;
    case kAtBitOffset:
      e->bit_offset = v.number;
      break;
    case kAtBitSize:
      e->has_bit_size = v.is_constant;
      e->bit_size = v.number;
      break;
    case kAtConstValue:
      e->const_value = v.number;
      break;
    case kAtEncoding:
      e->encoding = v.number;
      break;
    case kAtStmtList:
      e->has_stmt_list = true;
      e->stmt_list = v.number;
      break;
    case kAtLowPc:
      e->has_low = true;
      e->low = v.number;
      break;
    case kAtHighPc:
      e->has_high = true;
      e->high = v.number;
      e->high_is_length = v.is_constant;
      break;
    case kAtCompDir:
      if (v.is_string) e->comp_dir = v.text;
      break;
    case kAtProducer:
      if (v.is_string) e->producer = v.text;
      break;
    case kAtEntryPc:
      if (!v.is_block && !v.is_string) {
        e->has_entry = true;
        e->entry = v.number;
      }
      break;
    case kAtInline:
      e->inlined = v.number != 0;
      break;
    case kAtCallLine:
      if (v.is_constant) e->call_line = v.number;
      break;
    case kAtExternal:
      e->external = v.number != 0;
      break;
    case kAtDeclaration:
      e->declaration = v.number != 0;
      break;
    case kAtType:
      if (int r = ReadEntryRef(v, &e->type_ref)) return r;
      e->has_type = v.is_ref;
      break;
    case kAtAbstractOrigin:
    case kAtSpecification:
      if (int r = ReadEntryRef(v, &e->origin_ref)) return r;
      e->has_origin = v.is_ref;
      break;
    case kAtLocation:
      if (v.is_block) {
        if (EvalDwarf2Location(ByteReader(v.block, g_object.big_endian), &e->location) ==
            LocationEval::kMalformed)
          return Error(e->offset + unit_offset_, "location expression");
      } else if (v.is_constant) {
        e->has_location_list = true;
        if (int r = ReadLocationList(v.number, &e->location, e->location_list)) return r;
      }
      // Constants alone (an optimised variable's value) name no place in memory.
      if (!e->location.place) e->location = Dwarf2Location{};
      break;
    case kAtDataMemberLocation:
      if (v.is_block) {
        uint32_t offset = 0;
        const LocationEval r = MemberLocationOffset(ByteReader(v.block, g_object.big_endian), &offset);
        if (r == LocationEval::kMalformed) return Error(e->offset + unit_offset_, "member location expression");
        e->has_member_location = r == LocationEval::kOk && !v.block.empty();
        e->member_offset = offset;
      } else if (v.is_constant) {
        e->has_member_location = true;
        e->member_offset = v.number;
      }
      break;
    case kAtFrameBase:
      if (v.is_constant) return FrameBaseAdjust(v.number, &e->frame_adjust);
      break;
    case kAtRanges:
      if (v.is_constant) return ReadRangeList(v.number, e);
      break;
    default:
      break;  // attributes the reader does not use, vendor ones included
  }
  return kLoadOk;
}
#pragma GCC diagnostic pop

// One entry of a location list: its range and its expression; false at the list's end.
struct LocationEntry {
  uint32_t begin = 0, end = 0;
  ByteReader expr;
};

// The entries' addresses count from *base (the unit's base address); a base-address entry
// changes it.
bool NextLocationEntry(ByteReader& r, LocationEntry* out, uint32_t* base) {
  for (;;) {
    out->begin = r.U32();
    out->end = r.U32();
    if (!r.ok() || (out->begin == 0 && out->end == 0)) return false;
    if (out->begin == 0xFFFFFFFF) {  // a base address: no expression
      *base = out->end;
      continue;
    }
    out->expr = r.Sub(r.U16());
    return r.ok();
  }
}

int Dwarf2InfoReader::ReadLocationList(uint32_t offset, Dwarf2Location* loc,
                                       std::vector<LocationRange>* list) {
  const SectionDirectory& dir = g_elf.dir;
  if (!loc_read_) {
    loc_read_ = true;
    if (dir.loc.present && !ReadRange(dir.loc.offset, dir.loc.size, &loc_section_))
      return NoteFormatError(".debug_loc", dir.loc.offset, "beyond the file's end");
  }
  ByteReader r(loc_section_.data(), loc_section_.size(), g_object.big_endian);
  if (!r.Seek(offset)) return NoteFormatError(".debug_loc", offset, "list beyond the section");
  uint32_t base = unit_base_;
  LocationEntry first;
  if (!NextLocationEntry(r, &first, &base)) {
    return r.ok() ? kLoadOk : NoteFormatError(".debug_loc", offset, "list beyond the section");
  }
  if (EvalDwarf2Location(first.expr, loc) == LocationEval::kMalformed)
    return NoteFormatError(".debug_loc", offset, "location expression");
  if (!list) return kLoadOk;
  // Every entry: the place it names over its range (an entry that names none, or whose
  // expression is damaged, leaves the variable without a place there).
  LocationEntry entry = first;
  do {
    LocationRange range{base + entry.begin, base + entry.end, {}};
    if (EvalDwarf2Location(entry.expr, &range.place) == LocationEval::kOk && range.place.place &&
        entry.end > entry.begin)
      list->push_back(range);
  } while (NextLocationEntry(r, &entry, &base));
  if (!r.ok()) return NoteFormatError(".debug_loc", offset, "list without its end");
  // The variable's record keeps the first place for readers of a single place.
  if (!loc->place && !list->empty()) *loc = list->front().place;
  return kLoadOk;
}

// A range list (blocks and inlined code split by optimisation): the entry's range spans
// them, from the lowest start to the highest end, and a block keeps the pieces too.
int Dwarf2InfoReader::ReadRangeList(uint32_t offset, Entry* e) {
  constexpr std::string_view kRanges = ".debug_ranges";
  const SectionDirectory& dir = g_elf.dir;
  if (!ranges_read_) {
    ranges_read_ = true;
    if (dir.ranges.present && !ReadRange(dir.ranges.offset, dir.ranges.size, &ranges_section_))
      return NoteFormatError(kRanges, dir.ranges.offset, "beyond the file's end");
  }
  ByteReader r(ranges_section_.data(), ranges_section_.size(), g_object.big_endian);
  if (!r.Seek(offset)) return NoteFormatError(kRanges, offset, "list beyond the section");
  uint32_t base = e->tag == kTagCompileUnit ? (e->has_low ? e->low : 0) : unit_base_;
  uint32_t low = kAllOnes, high = 0;
  for (;;) {
    uint32_t begin = r.U32(), end = r.U32();
    if (!r.ok()) return NoteFormatError(kRanges, offset, "list without its end");
    if (begin == 0 && end == 0) break;
    if (begin == kAllOnes) {  // a new base address
      base = end;
      continue;
    }
    if (end <= begin) continue;
    if (!e->has_entry) {
      e->has_entry = true;
      e->entry = base + begin;
    }
    low = std::min(low, base + begin);
    high = std::max(high, base + end);
    if (e->ranges->size() < kMaxBlockRanges) e->ranges->emplace_back(base + begin, base + end);
  }
  if (high > low) {
    e->has_low = e->has_high = true;
    e->low = low;
    e->high = high;
    e->high_is_length = false;
  }
  return kLoadOk;
}

// The name of an entry, followed through its origin or declaration entries a few steps.
std::string Dwarf2InfoReader::OriginName(uint32_t unit_ref, int depth) {
  ByteReader r(unit_.data(), unit_.size(), g_object.big_endian, unit_offset_);
  if (depth > 4 || !r.Seek(unit_ref)) return {};
  const Abbrev* a = abbrevs_.Find(r.Uleb());
  if (!a || !r.ok()) return {};
  const AttrSpec* specs = abbrevs_.Specs(*a);
  uint32_t origin = kAllOnes;
  for (uint32_t i = 0; i < a->spec_count; ++i) {
    Value v;
    if (!ReadValue(r, specs[i].form, &v, 0)) return {};
    if (specs[i].name == kAtName && v.is_string) return StoreText(v.text);
    if ((specs[i].name == kAtAbstractOrigin || specs[i].name == kAtSpecification) && v.is_ref &&
        v.number < unit_size_)
      origin = v.number;
  }
  return origin == kAllOnes ? std::string() : OriginName(origin, depth + 1);
}

// The tag of the entry at a unit offset; 0 when it cannot be read.
uint32_t Dwarf2InfoReader::EntryTag(uint32_t unit_ref) {
  ByteReader r(unit_.data(), unit_.size(), g_object.big_endian, unit_offset_);
  if (!r.Seek(unit_ref)) return 0;
  const Abbrev* a = abbrevs_.Find(r.Uleb());
  return a && r.ok() ? a->tag : 0;
}

int Dwarf2InfoReader::AddStaticMemberSymbols() {
  for (const auto& [declaration, address] : member_definitions_) {
    for (const StaticMember& m : static_members_) {
      if (m.entry != declaration) continue;
      uint32_t value = 0;
      if (!FindSymbolValue(m.name, &value) && AddGlobalSymbol(m.name, address, m.type)) return kLoadStoreFull;
      break;
    }
  }
  return kLoadOk;
}

// gcc describes the frame base as a list of "breg29 N" / "breg30 N" entries for the CFA.
// Locals count from the SP after the prologue: the N of the entry that covers the most code
// (the function's body) is added to their frame offsets.
int Dwarf2InfoReader::FrameBaseAdjust(uint32_t offset, int32_t* adjust) {
  Dwarf2Location ignored;
  if (int r = ReadLocationList(offset, &ignored, nullptr))
    return r;  // reads the section, checks the list's start
  ByteReader r(loc_section_.data(), loc_section_.size(), g_object.big_endian);
  r.Seek(offset);
  uint32_t widest = 0, base = 0;
  for (LocationEntry entry; NextLocationEntry(r, &entry, &base);) {
    uint8_t op = entry.expr.U8();
    int32_t n = entry.expr.Sleb();
    bool sp_or_fp = op == 0x70 + 29 || op == 0x70 + 30;
    if (sp_or_fp && entry.expr.ok() && entry.end - entry.begin >= widest) {
      widest = entry.end - entry.begin;
      *adjust = n;
    }
  }
  return r.ok() ? kLoadOk : NoteFormatError(".debug_loc", offset, "list beyond the section");
}

uint32_t Dwarf2InfoReader::TypeAt(uint32_t unit_ref) {
  uint32_t* slot = XrefSlot(unit_offset_ + unit_ref);
  if (!slot) return 0;
  if (*slot == 0) {
    *slot = ReserveTypeNumber();
    // The entry's own number starts where the entry does: that reference meets an entry.
    if (unit_offset_ + unit_ref != entry_place_) check_.NoteReference(*slot, unit_offset_ + unit_ref, entry_place_);
  }
  if (*slot == 0) error_ = kLoadStoreFull;
  return *slot;
}

int Dwarf2InfoReader::Store(uint32_t type, std::string_view bytes) {
  if (type == 0) return kLoadStoreFull;
  return StoreTypeRecord(type, bytes);
}

// The frame-base adjustment of the function whose frame holds the entry (inlined code has
// its caller's frame).
int32_t Dwarf2InfoReader::FrameAdjust() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->close == Close::kFunction && it->tag != kTagInlinedSubroutine) return it->frame_adjust;
  return 0;
}

// The entry lies in code: inside a function body or a block with a range of its own (not in
// an abstract function, which only describes its inlined copies).
bool Dwarf2InfoReader::InCode() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->close == Close::kBlock) return true;
    if (it->close == Close::kFunction) return it->body_block;
    if (it->close == Close::kSkip || it->tag == kTagCompileUnit) return false;
  }
  return false;
}

// A block record for the entry's code: one range, or with a range list in pieces the span
// and the list.
int AddBlockRecord(const Entry& e) {
  uint32_t high = e.high_is_length ? e.low + e.high : e.high;
  ScopeRecord block{e.low, 0, e.has_high && high > e.low ? high - e.low : 0, 0, kNoName, kScopeBlock, 0};
  if (e.ranges->size() > 1) {
    std::string list;
    for (const auto& [low, end] : *e.ranges) {
      PutU32(list, low);
      PutU32(list, end);
    }
    block.type = PoolAppend(static_cast<uint32_t>(list.size()), list.data());
    if (block.type == kNoName) return kLoadStoreFull;
    block.flags = kScopeRangeList;
  }
  return AddScopeRecord(block) ? kLoadStoreFull : kLoadOk;
}

int AddEndRecord() {
  return AddScopeRecord(ScopeRecord{0, 0, 0, 0, kNoName, kScopeEnd, 0}) ? kLoadStoreFull : kLoadOk;
}

// Widens the program's code range and, for a function, the unit's range: a unit's low and
// high give one range, which leaves out its functions in other sections (gcc's main in
// .text.startup).
int Dwarf2InfoReader::WidenUnitRanges(uint32_t low, uint32_t high, bool function) {
  if (high <= low) return kLoadOk;
  WidenCodeRange(low, high);
  if (function && unit_record_) {
    ScopeRecord& unit = ScopeAt(unit_record_ - 1);
    bool held = false;
    ForEachRangePiece(unit.value, unit.length, [&](uint32_t from, uint64_t to) { held |= low >= from && high <= to; });
    if (!held && AddCodeRange(unit.value, unit.length, low, high)) return kLoadStoreFull;
  }
  return kLoadOk;
}

int Dwarf2InfoReader::Open(const Entry& e) {
  OpenItem item;
  item.tag = e.tag;
  uint32_t own = 0;
  const uint32_t place = unit_offset_ + e.offset;
  auto target = [&] { return e.has_type ? TypeAt(e.type_ref) : kBaseVoid; };
  int r = kLoadOk;
  switch (e.tag) {
    case kTagCompileUnit: {
      uint32_t name = e.has_name ? MakeNameId(StoreText(e.name)) : kNoName;
      if (e.has_name && name == kNoName) return kLoadStoreFull;
      bool range = e.has_low && e.has_high;
      uint32_t high = e.high_is_length ? e.low + e.high : e.high;
      ScopeRecord unit{e.has_low ? e.low : kAllOnes,
                       0,
                       range && high > e.low ? high - e.low : 0,
                       0,
                       name,
                       kScopeUnit,
                       0};
      if (AddScopeRecord(unit)) return kLoadStoreFull;
      unit_base_ = e.has_low ? e.low : 0;
      // clang writes a value known at compile time as a location of literals alone.
      literal_values_ = e.producer.find("clang") != std::string_view::npos;
      unit_record_ = g_scopes.count;
      if (range) r = WidenUnitRanges(e.low, high, false);
      if (!e.comp_dir.empty() && e.has_stmt_list) g_elf.comp_dirs.emplace_back(e.stmt_list, StoreText(e.comp_dir));
      break;
    }
    case kTagSubprogram:
    case kTagInlinedSubroutine:
    case kTagSubroutineType:
      r = OpenFunction(e, item);
      break;
    case kTagFormalParameter:
    case kTagVariable:
      r = OpenVariable(e);
      break;
    case kTagLexicalBlock:
      if (e.has_low && stack_.size() >= 2) {
        if (int err = AddBlockRecord(e)) return err;
        item.close = Close::kBlock;
      }
      break;
    case kTagStructure:
    case kTagUnion:
    case kTagClass:
    case kTagEnumeration:
      r = OpenAggregate(e, item);
      break;
    case kTagMember:
    case kTagInheritance:
    case kTagEnumerator:
      r = AddMember(e);
      break;
    case kTagArray:
      item.close = Close::kArray;
      item.type = TypeAt(e.offset);
      item.element_type = target();
      item.place = place;
      break;
    case kTagSubrange:
      if (!stack_.empty() && stack_.back().close == Close::kArray)
        stack_.back().dims.push_back(e.has_upper ? (e.upper_negative ? 0 : uint64_t{e.upper} + 1)
                                     : e.has_count ? e.count
                                                   : 0);
      break;
    case kTagPointer:
    case kTagReference: {
      uint32_t to = target();
      own = TypeAt(e.offset);
      check_.Define(own, place, UnitTypeCheck::Shape::kPointer, to);
      r = Store(own, PointerDescriptor(to, e.tag == kTagReference));
      break;
    }
    case kTagTypedef: {
      own = TypeAt(e.offset);
      uint32_t to = target();
      check_.Define(own, place, UnitTypeCheck::Shape::kAlias, to);
      r = Store(own, TypedefDescriptor(to, e.has_name ? StoreText(e.name) : std::string()));
      break;
    }
    case kTagConst:
    case kTagVolatile: {
      own = TypeAt(e.offset);
      uint32_t to = target();
      check_.Define(own, place, UnitTypeCheck::Shape::kAlias, to);
      r = Store(own, AliasDescriptor(to));
      break;
    }
    case kTagBaseType: {
      own = TypeAt(e.offset);
      const uint32_t bytes = e.has_byte_size ? e.byte_size : 0;
      check_.Define(own, place, UnitTypeCheck::Shape::kLeaf, 0, 0, bytes);
      if (!BaseTypeSizeFits(e.encoding, bytes))
        check_.NoteDamaged(own, place, "base type of " + std::to_string(bytes) + " bytes");
      r = Store(own, AliasDescriptor(BaseTypeNumber(e.encoding, e.byte_size)));
      break;
    }
    case kTagLabel:
    case kTagUnspecifiedParameters:
    default:
      item.close = Close::kSkip;  // with its children
      break;
  }
  if (r == kLoadOk) r = error_;
  if (r) return r;
  if (!e.children) return CloseItem(item);
  if (item.close == Close::kSkip) skip_base_ = stack_.size();
  stack_.push_back(std::move(item));
  return kLoadOk;
}

int Dwarf2InfoReader::OpenFunction(const Entry& e, OpenItem& item) {
  item.close = Close::kFunction;
  item.frame_adjust = e.frame_adjust;
  bool own_descriptor = e.has_type || !e.has_origin || e.tag == kTagSubroutineType;
  if (own_descriptor) {
    item.type = TypeAt(e.offset);
    std::string& d = item.descriptor;
    d += static_cast<char>(kDescFunction);
    d += static_cast<char>(kLeafReturnType);
    if (e.has_type)
      PutTypeLeaf(d, kLeafType, TypeAt(e.type_ref));
    else
      d += static_cast<char>(kLeafNoReturn);
    d += static_cast<char>(kLeafArguments);
    item.count_at = d.size();
    d += '\0';
    if (e.tag != kTagSubroutineType && !e.has_low && e.inlined && e.has_name)
      PutNameLeaf(d, StoreText(e.name));
  } else {
    item.type = TypeAt(e.origin_ref);  // a concrete instance: the type of its abstract origin
  }
  if (error_) return error_;
  if (e.tag == kTagSubroutineType || !e.has_low) return kLoadOk;
  if (Toolchain() == kToolchainG && e.low == 0) {
    item.close = Close::kSkip;  // code dropped by the linker
    return kLoadOk;
  }
  std::string name = e.has_name     ? StoreText(e.name)
                     : e.has_origin ? std::string(kTagRecordName)
                                    : std::string();
  if (Toolchain() == kToolchainC) {
    if (!name.empty() && AddGlobalSymbol(name, e.low, item.type)) return kLoadStoreFull;
  } else {
    bool full = false;
    // Inlined code is no function of its own: the global at its start is the caller.
    bool global = e.tag != kTagInlinedSubroutine &&
                  SetGlobalSymbolType(item.type, e.low,
                                      name == kTagRecordName ? std::string_view() : name, &full);
    if (full) return kLoadStoreFull;
    // An inlined or out-of-line instance without a global is named after its origin.
    if (!global && name == kTagRecordName) {
      std::string origin = OriginName(e.origin_ref, 0);
      if (!origin.empty()) name = origin;
    }
    if (!global && e.tag != kTagInlinedSubroutine && AddNamedScope(kScopeStatic, item.type, e.low, name))
      return kLoadStoreFull;
  }
  uint32_t high = e.high_is_length ? e.low + e.high : e.high;
  if (int err = AddBlockRecord(e)) return err;
  item.body_block = true;
  // An inlined copy is one of its function's entries (a breakpoint on the function's name).
  if (e.tag == kTagInlinedSubroutine && name != kTagRecordName &&
      AddInlinedCopy(g_scopes.count - 1, e.has_entry ? e.entry : e.low, name, e.call_line))
    return kLoadStoreFull;
  return e.has_high ? WidenUnitRanges(e.low, high, true) : kLoadOk;
}

int Dwarf2InfoReader::OpenVariable(const Entry& e) {
  OpenItem* parent = stack_.empty() ? nullptr : &stack_.back();
  if (e.tag == kTagFormalParameter && parent && parent->close == Close::kFunction)
    ++parent->arg_count;
  if (!e.has_type && !e.has_origin) return kLoadOk;
  uint32_t type = TypeAt(e.has_type ? e.type_ref : e.origin_ref);
  if (error_) return error_;
  std::string name = e.has_name ? StoreText(e.name) : std::string();
  if (parent && parent->tag == kTagSubroutineType) {
    std::string leaf;
    PutTypeLeaf(leaf, kLeafType, type);
    if (!name.empty()) PutNameLeaf(leaf, name);
    if (parent->descriptor.size() + leaf.size() <= kDescriptorBytesLimit) parent->descriptor += leaf;
    return kLoadOk;
  }
  if (!e.location.present) {
    std::string d = AliasDescriptor(type);
    if (!name.empty()) PutNameLeaf(d, name);
    uint32_t own = TypeAt(e.offset);
    check_.Define(own, unit_offset_ + e.offset, UnitTypeCheck::Shape::kAlias, type);
    if (int r = Store(own, d)) return r;
    // A variable of code that the compiler left without a place (optimised out) still hides
    // the names of outer scopes: its record has no place anywhere.
    if (!InCode() || e.declaration || e.external || (name.empty() && !e.has_origin)) return kLoadOk;
    return AddVariableRecord(e, name.empty() ? OriginName(e.origin_ref, 0) : name, type);
  }
  if (name.empty()) {
    if (!e.has_origin) return kLoadOk;
    name = kTagRecordName;
  }
  if (Toolchain() == kToolchainC && name.size() > 3 && name.starts_with("__T") && name[3] >= 'A' &&
      name[3] <= 'Z')
    return kLoadOk;
  const Dwarf2Location& loc = e.location;
  // The definition of a structure's static member gives the address of "Tag::member".
  if (name == kTagRecordName && e.has_origin && !e.has_type && loc.kind == kScopeStatic && !InCode() &&
      EntryTag(e.origin_ref) == kTagMember) {
    member_definitions_.emplace_back(e.origin_ref, loc.value);
    return kLoadOk;
  }
  // gcc defines a global declared before by an entry without a name that points at the
  // declaration: the global of the declaration's name at this address takes the type. A
  // definition with a type of its own (an array declared without its size) names it through
  // the declaration.
  std::string symbol = name;
  if (name == kTagRecordName) symbol = e.has_type ? OriginName(e.origin_ref, 0) : TagNameOfType(type);
  bool defines_declared = name == kTagRecordName && !symbol.empty() && loc.kind == kScopeStatic;
  if (e.external || defines_declared) {
    if (Toolchain() == kToolchainC) {
      if (symbol.empty()) return kLoadOk;
      return AddGlobalSymbol(symbol, loc.value, type) ? kLoadStoreFull : kLoadOk;
    }
    bool full = false;
    bool taken = SetGlobalSymbolType(type, loc.value, symbol, &full);
    if (full) return kLoadStoreFull;
    if (e.external || taken) return kLoadOk;
  }
  // A concrete copy of an inlined or abstract function's variable has the name of its origin.
  if (name == kTagRecordName && e.has_origin) {
    std::string origin = OriginName(e.origin_ref, 0);
    if (!origin.empty()) name = origin;
  }
  return AddVariableRecord(e, name, type);
}

// A variable's record: its place, or with a location list the first place and the list (an
// entry without a location has an empty list: no place anywhere). A place that is more than
// one operation (pieces, a computed address or value) is an entry whose place keeps the
// expression (kScopeExpression); in code, a single such location is a list of one entry
// over every address.
int Dwarf2InfoReader::AddVariableRecord(const Entry& e, std::string_view name, uint32_t type) {
  if (name.empty()) return kLoadOk;
  uint32_t id = MakeNameId(name);
  if (id == kNoName) return kLoadStoreFull;
  const int32_t adjust = FrameAdjust();
  const bool in_code = InCode();
  auto value = [&](const Dwarf2Location& l) {
    return l.kind == kScopeFrame && l.base_register == 0 ? l.value + static_cast<uint32_t>(adjust) : l.value;
  };
  ScopeRecord r{0, type, 0, 0, id, kScopeFrame, 0};
  if (e.tag == kTagFormalParameter) r.flags = kScopeParameter;
  if (e.location.present) {
    r.value = value(e.location);
    r.kind = e.location.kind;
    r.base_register = e.location.base_register;
  }
  const bool single_expression = in_code && !e.has_location_list && !e.location.expression.empty();
  if (e.has_location_list || !e.location.present || single_expression) {
    std::string list;
    auto add = [&](uint32_t begin, uint32_t end, const Dwarf2Location& l) {
      if (list.size() + kLocationEntryBytes > kPoolBlobLimit) return kLoadOk;
      uint32_t place = value(l);
      uint8_t kind = l.kind, base = l.base_register;
      if (!l.expression.empty() && in_code) {
        place = StoreLocationExpression(l.expression, g_object.big_endian, adjust, literal_values_);
        if (place == kNoName) return kLoadStoreFull;
        kind = kScopeExpression;
        base = 0;
      }
      PutU32(list, begin);
      PutU32(list, end);
      PutU32(list, place);
      list += static_cast<char>(kind);
      list += static_cast<char>(base);
      return kLoadOk;
    };
    if (single_expression) {
      if (int err = add(0, kAllOnes, e.location)) return err;
    }
    for (const LocationRange& l : *e.location_list)
      if (int err = add(l.begin, l.end, l.place)) return err;
    const char none = 0;
    r.length = PoolAppend(static_cast<uint32_t>(list.size()), list.empty() ? &none : list.data());
    if (r.length == kNoName) return kLoadStoreFull;
    r.flags |= kScopeLocationList;
    if (single_expression) r.flags |= kScopeWholeExpression;
  }
  return AddScopeRecord(r) ? kLoadStoreFull : kLoadOk;
}

int Dwarf2InfoReader::OpenAggregate(const Entry& e, OpenItem& item) {
  uint32_t own = TypeAt(e.offset);
  if (error_) return error_;
  std::string name = StoreText(e.name);
  Aggregate a;
  a.type = own;
  const uint32_t place = unit_offset_ + e.offset;
  if (e.tag == kTagEnumeration) {
    a.is_enum = true;
    a.bytes = EnumHead(EnumUnderlying(e.byte_size), DropUnderscore(name));
    check_.Define(own, place, UnitTypeCheck::Shape::kLeaf, 0, 0, e.byte_size);
    if (!e.children) return Store(own, a.bytes);
  } else {
    if (!e.children || !e.has_byte_size) {
      if (e.children) item.close = Close::kSkip;
      check_.Define(own, place, UnitTypeCheck::Shape::kLeaf, 0, 0, 4);
      return Store(own, AliasDescriptor(kBaseUint));
    }
    check_.Define(own, place, UnitTypeCheck::Shape::kAggregate, 0, 0, e.byte_size);
    a.bytes = std::move(spare_bytes_);  // the buffer of the last structure closed
    a.bytes.clear();
    a.bytes += static_cast<char>(e.tag == kTagClass ? kDescClass : kDescStruct);
    PutSizeLeaf(a.bytes, e.byte_size);
    a.bytes += static_cast<char>(kLeafCount16);
    a.count_at = a.bytes.size();
    PutU16(a.bytes, 0);
    PutNameLeaf(a.bytes, name);
    a.tag = name;
  }
  if (aggregates_.size() >= kMaxAggregates)
    return Error(e.offset + unit_offset_, "structures nested deeper than 32");
  aggregates_.push_back(std::move(a));
  item.close = Close::kAggregate;
  item.type = own;
  return kLoadOk;
}

int Dwarf2InfoReader::AddMember(const Entry& e) {
  if (stack_.empty() || stack_.back().close != Close::kAggregate) return kLoadOk;
  Aggregate& a = aggregates_.back();
  // The member goes on the structure's bytes at once; one that is left out is taken off.
  std::string& m = a.bytes;
  const size_t mark = m.size();
  if (e.tag == kTagEnumerator) {
    if (!a.is_enum) return kLoadOk;
    PutNameLeaf(m, DropUnderscore(StoreText(e.name)));
    PutLengthLeaf(m, e.const_value);
  } else {
    if (a.is_enum) return kLoadOk;
    uint32_t type = e.has_type ? TypeAt(e.type_ref) : kBaseVoid;
    if (error_) return error_;
    check_.AddMember(a.type, type);
    PutTypeLeaf(m, e.tag == kTagInheritance ? uint8_t{kLeafBaseClass} : uint8_t{kLeafType}, type);
    if (e.tag == kTagInheritance)
      PutNameLeaf(m, {});
    else
      PutFileNameLeaf(m, e.name);
    uint32_t offset = e.has_member_location ? e.member_offset : 0;
    // A static member (C++) is no part of the object: its leaf names the structure, whose
    // name qualifies the global that holds it.
    const bool is_static = e.tag == kTagMember && e.declaration && !e.has_member_location;
    // A field as wide as its unit is a plain member; a narrower one (a 40-bit field of a
    // long long) is a bit field, also where it starts at the unit's first bit.
    bool whole = e.bit_size % 8 == 0 && e.bit_size >= 32 && e.bit_offset == 0 &&
                 (!e.has_byte_size || uint64_t{e.bit_size} == uint64_t{e.byte_size} * 8);
    if (is_static) {
      if (a.tag.empty() || a.tag.size() > 0xFF) {  // no name to find it by: left out
        m.resize(mark);
        return kLoadOk;
      }
      m += static_cast<char>(kLeafStaticMember);
      m += static_cast<char>(a.tag.size());
      m += a.tag;
      static_members_.push_back({e.offset, a.tag + "::" + StoreText(e.name), type});
    } else if (e.tag == kTagMember && e.has_bit_size && !whole) {
      // Damaged sizes and offsets may be any 32-bit numbers: the position is clamped in 64 bits.
      // An 8-byte unit (a long long field) is read whole, so its positions run to 63.
      const bool unit64 = e.has_byte_size && e.byte_size == 8;
      int64_t unit_bits = unit64 ? 64 : g_object.big_endian ? 32 : int64_t{e.has_byte_size ? e.byte_size : 4} * 8;
      int64_t position = unit_bits - int64_t{e.bit_offset} - int64_t{e.bit_size};
      m += static_cast<char>(kLeafBitFieldMember);
      if (offset != 0) PutTypeLeaf(m, kLeafByteOffset32, offset);
      m += static_cast<char>(std::min<uint32_t>(e.bit_size, 255));
      m += static_cast<char>(std::clamp<int64_t>(position, 0, unit64 ? 63 : 31));
    } else {
      PutLengthLeaf(m, offset);
    }
  }
  if (m.size() > kDescriptorBytesLimit) {  // the members that fit stay
    m.resize(mark);
    return kLoadOk;
  }
  ++a.count;
  return kLoadOk;
}

int Dwarf2InfoReader::CloseItem(OpenItem& item) {
  switch (item.close) {
    case Close::kNothing:
    case Close::kSkip:
      return kLoadOk;
    case Close::kBlock:
      return AddEndRecord();
    case Close::kFunction: {
      if (!item.descriptor.empty()) {
        item.descriptor[item.count_at] = static_cast<char>(std::min<uint32_t>(item.arg_count, 255));
        if (int r = Store(item.type, item.descriptor)) return r;
      }
      return item.body_block ? AddEndRecord() : kLoadOk;
    }
    case Close::kAggregate: {
      Aggregate a = std::move(aggregates_.back());
      aggregates_.pop_back();
      if (!a.is_enum) {
        uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(a.count, 0xFFFF));
        a.bytes[a.count_at] = static_cast<char>(count);
        a.bytes[a.count_at + 1] = static_cast<char>(count >> 8);
      }
      const int r = Store(a.type, a.bytes);
      if (!a.is_enum) spare_bytes_ = std::move(a.bytes);
      return r;
    }
    case Close::kArray: {
      if (item.dims.empty()) item.dims.push_back(0);
      uint32_t inner = item.element_type;
      for (size_t i = item.dims.size(); i-- > 0;) {
        uint32_t type = i == 0 ? item.type : ReserveTypeNumber();
        check_.Define(type, item.place, UnitTypeCheck::Shape::kArray, inner, item.dims[i]);
        std::string d(1, static_cast<char>(kDescArray));
        PutSizeLeaf(d, static_cast<uint32_t>(std::min<uint64_t>(item.dims[i], 0xFFFFFFFF)));
        PutTypeLeaf(d, kLeafType, inner);
        if (int r = Store(type, d)) return r;
        inner = type;
      }
      return kLoadOk;
    }
  }
  return kLoadOk;
}

}  // namespace

int ReadDwarf2Info() {
  Dwarf2InfoReader reader;
  return reader.Run();
}

}  // namespace zl
