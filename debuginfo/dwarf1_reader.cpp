// The DWARF 1 reader, its line tables, the GNU source information and the common type
// file.
//
// ".debug" is read whole (bounded by the file) and walked entry by entry. An entry with a
// sibling reference opens a level that closes when the walk reaches the sibling; closing
// finishes the entry's record or descriptor. Type entries take the number in the cross-
// reference slot of their offset / 10, where references read earlier reserved it. The
// types are checked when the walk ends (UnitTypeCheck): the section is their one unit.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/dwarf1.h"
#include "debuginfo/elf_reader.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_check.h"
#include "debuginfo/type_leaves.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"

namespace zl {

namespace {

constexpr std::string_view kDebug = ".debug";
constexpr std::string_view kLine = ".line";
// The test is on the raw length word, before a zero length is replaced or the bounds are checked,
// so an entry of exactly 0x10000 bytes is still walked.
constexpr uint32_t kLongestEntry = 0x10000;  // a longer entry ends the walk
constexpr uint32_t kEntryHead = 8;           // length and tag: shorter entries have no tag
constexpr size_t kMaxLevels = 256;
constexpr size_t kMaxAggregates = 32;
// A table starts with its length and its base address, four bytes each, and the length counts
// these eight bytes too.
constexpr uint32_t kLineTableHead = 8;
// A row holds a four-byte line number, a two-byte position and a four-byte distance from the
// table's base address.
constexpr uint32_t kLineRowBytes = 10;
constexpr uint32_t kNoPosition = 0xFFFF;

enum Tag : uint16_t {
  kTagArray = 0x01,
  kTagClass = 0x02,
  kTagEnumeration = 0x04,
  kTagFormalParameter = 0x05,
  kTagGlobalSubroutine = 0x06,
  kTagGlobalVariable = 0x07,
  kTagLexicalBlock = 0x0B,
  kTagLocalVariable = 0x0C,
  kTagMember = 0x0D,
  kTagCompileUnit = 0x11,
  kTagStructure = 0x13,
  kTagSubroutine = 0x14,
  kTagSubroutineType = 0x15,
  kTagTypedef = 0x16,
  kTagUnion = 0x17,
  kTagInheritance = 0x1C,
  kTagInlinedSubroutine = 0x1D,
  kTagCommonType = 0x4080,
};

// The low four bits of a code are the form its value is stored in, so 0x38 is a string (8) and
// 0x12 a reference (2). ReadEntry compares whole codes: the same attribute in another form does
// not match its case and ends in the default branch.
enum Attribute : uint16_t {
  kAtSibling = 0x12,
  kAtLocation = 0x23,
  kAtName = 0x38,
  kAtFundType = 0x55,
  kAtModFundType = 0x63,
  kAtUserType = 0x72,
  kAtModUserType = 0x83,
  kAtSubscripts = 0xA3,
  kAtByteSize = 0xB6,
  kAtBitOffset = 0xC5,
  kAtBitSize = 0xD6,
  kAtElementList = 0xF4,
  kAtStmtList = 0x106,
  kAtLowPc = 0x111,
  kAtHighPc = 0x121,
  kAtCompDir = 0x1B8,
  kAtAbstractOrigin = 0x2B2,
  kAtVirtualLocation = 0x303,
  kAtVirtual = 0x308,
};

enum Form : uint8_t {
  kFormAddr = 1,
  kFormRef = 2,
  kFormBlock2 = 3,
  kFormBlock4 = 4,
  kFormData2 = 5,
  kFormData4 = 6,
  kFormData8 = 7,
  kFormString = 8,
};

// Fundamental types by their code (codes from 24 up: char).
constexpr uint32_t kFundamentalTypes[24] = {
    0,           kBaseChar, kBaseChar, kBaseUchar, kBaseShort, kBaseShort, kBaseUshort, kBaseInt,
    kBaseInt,    kBaseUint, kBaseInt,  kBaseInt,   kBaseUint,  0,          kBaseFloat,  kBaseDouble,
    kBaseDouble, 0,         0,         0,          kBaseVoid,  kBaseBool,  0,           0};

// Codes 0 to 23 index the table, so 7 gives kBaseInt and 20 gives kBaseVoid. A zero in the table
// yields type number 0, the same number Resolve gives where no type is known.
uint32_t FundamentalType(uint32_t code) {
  return code < std::size(kFundamentalTypes) ? kFundamentalTypes[code] : uint32_t{kBaseChar};
}

enum LocationOp : uint8_t {
  kOpRegister = 1,
  kOpBaseRegister = 2,
  kOpAddress = 3,
  kOpConstant = 4,
  kOpDeref2 = 5,
  kOpDeref4 = 6,
  kOpAdd = 7,
  kOpFloatRegister = 128,
  kOpFloatBaseRegister = 129,
};

// Where a variable or member lives, reduced from its location expression. The base register is
// stored plus one; 0 stands for registers 29 and 30 and for expressions that name no base
// register. The default kind is the frame, and members use just the value, as their offset.
struct Location {
  bool present = false;  // an attribute was there
  bool empty = false;    // ... without operations
  uint8_t kind = kScopeFrame;
  uint32_t value = 0;
  uint8_t base_register = 0;
};

// A type attribute as read: resolved to a number once the entry is applied.
struct TypeAttr {
  uint16_t code = 0;
  std::span<const uint8_t> block;  // modified types: modifiers and the type
  uint32_t value = 0;              // fundamental type or entry offset
};

// One entry's attributes, collected before the entry is acted on, so their order in the section
// does not matter. The texts and spans are views of the reader's section bytes and must not
// outlive them; text that is kept goes through StoreText first.
struct Entry {
  uint32_t offset = 0, length = 0;
  uint16_t tag = 0;
  bool has_sibling = false;
  uint32_t sibling = 0;
  std::string_view name;
  bool has_name = false;
  bool has_type = false;
  TypeAttr type;
  bool has_origin = false;
  uint32_t origin = 0;
  Location location;
  std::span<const uint8_t> subscripts, elements;
  bool has_subscripts = false, has_elements = false;
  bool has_byte_size = false;
  uint32_t byte_size = 0;
  uint32_t bit_offset = 0, bit_size = 0;
  bool has_bit_size = false;
  bool has_stmt_list = false;
  uint32_t stmt_list = 0;
  bool has_low = false, has_high = false;
  uint32_t low = 0, high = 0;
  std::string_view comp_dir;
  bool is_virtual = false;
  uint32_t plain_value = 0;  // the last other attribute of a four-byte form
};

// What CloseLevel still has to do when the walk leaves an entry. kSkip marks an entry whose whole
// subtree is passed over; such a level does not reach CloseLevel at all.
enum class Close : uint8_t { kNothing, kSkip, kFunction, kBlock, kAggregate };

// An entry whose children are being walked. The descriptor of a function waits here because its
// argument count is known only after the last child.
struct Level {
  uint32_t sibling = 0;
  uint16_t tag = 0;
  Close close = Close::kNothing;
  uint32_t type = 0;
  std::string descriptor;
  // Where the argument count stands in the descriptor, as FunctionDescriptor reported it;
  // CloseLevel overwrites that byte.
  size_t count_at = 0;
  uint32_t arguments = 0;
  bool body = false;  // a function's body block was recorded
};

// A structure, union or class whose members are still arriving. These records form a stack of
// their own beside the levels, so a structure nested in another collects its members separately
// and the outer one continues afterwards.
struct Aggregate {
  uint32_t type = 0;
  std::string bytes;
  size_t count_at = 0;
  uint32_t count = 0;
};

// Run walks the section, ReadEntry turns the bytes of an entry into an Entry, and an Open method
// or Apply acts on it and may mark its Level. The level stack supplies the parent of the current
// entry, and CloseLevel stores what could not be stored before the children were seen. The type
// numbers come from TypeAt, whichever of reference and definition is met first.
class Dwarf1Reader {
 public:
  int Run();

 private:
  int ReadEntry(ByteReader& r, Entry* e);
  int ReadLocation(ByteReader expr, Location* loc, uint32_t at);
  int Resolve(const TypeAttr& t, uint32_t* type, uint32_t at);
  int TypeAt(uint32_t offset, uint32_t* type);
  int Apply(const Entry& e);
  int OpenUnit(const Entry& e, Level& level);
  int OpenFunction(const Entry& e, Level& level);
  int OpenVariable(const Entry& e);
  int OpenAggregate(const Entry& e, Level& level);
  int AddMember(const Entry& e);
  int OpenEnumeration(const Entry& e);
  int OpenArray(const Entry& e);
  int CloseLevel(Level& level);
  void ListEntries(std::vector<uint32_t>* starts) const;
  int Error(uint32_t offset, std::string_view what) {
    return NoteFormatError(kDebug, offset, what);
  }

  std::vector<uint8_t> section_;
  std::vector<Level> levels_;
  std::vector<Aggregate> aggregates_;
  UnitTypeCheck check_;
  // The depth of the level stack at the entry being skipped, or kNotSkipping. Skipping stops once
  // the stack is back at this depth.
  size_t skip_base_ = kNotSkipping;
  uint32_t merged_unit_ = 0;  // -XCW: number + 1 of the unit the following ones extend
  // The code range of the unit opened last. OpenFunction tests function starts against it, and
  // only when the unit gave both ends with the high one above the low.
  bool unit_has_range_ = false;
  uint32_t unit_low_ = 0, unit_high_ = 0;
  static constexpr size_t kNotSkipping = ~size_t{0};
};

// Reads one attribute value by its form; false when the entry ends inside it or the
// form is unknown (*known tells which).
bool ReadValue(ByteReader& r, uint8_t form, uint32_t* number, std::span<const uint8_t>* block,
               std::string_view* text, bool* known) {
  *known = true;
  switch (form) {
    case kFormAddr:
    case kFormRef:
    case kFormData4:
      *number = r.U32();
      break;
    case kFormData2:
      *number = r.U16();
      break;
    // The value is passed over and the number stays 0; the eight bytes must still be consumed to
    // reach the next attribute.
    case kFormData8:
      r.Skip(8);
      break;
    case kFormBlock2:
      *block = r.Bytes(r.U16());
      break;
    case kFormBlock4:
      *block = r.Bytes(r.U32());
      break;
    case kFormString:
      *text = r.CString();
      break;
    default:
      *known = false;
      return false;
  }
  return r.ok();
}

// The reader covers one entry only, so a damaged length inside an attribute cannot run into the
// next entry. Attributes are read until the entry is used up, and when one is repeated the last
// value stays.
int Dwarf1Reader::ReadEntry(ByteReader& r, Entry* e) {
  e->tag = r.U16();
  while (!r.AtEnd()) {
    uint32_t at = r.offset();
    uint16_t code = r.U16();
    uint8_t form = code & 0xF;
    uint32_t number = 0;
    std::span<const uint8_t> block;
    std::string_view text;
    bool known = false;
    // Without a known form the size of the value is unknown and the next attribute cannot be
    // found, so both failures end the load; the flag merely selects the message.
    if (!ReadValue(r, form, &number, &block, &text, &known))
      return Error(at, known ? "attribute beyond its entry" : "unknown attribute form");
    switch (code) {
      case kAtSibling:
        e->has_sibling = true;
        e->sibling = number;
        break;
      case kAtLocation:
        if (int err = ReadLocation(ByteReader(block, g_object.big_endian), &e->location, at))
          return err;
        break;
      case kAtName:
        e->name = text;
        e->has_name = true;
        break;
      case kAtFundType:
      case kAtUserType:
      case kAtModFundType:
      case kAtModUserType:
        e->has_type = true;
        e->type = TypeAttr{code, block, number};
        break;
      case kAtSubscripts:
        e->subscripts = block;
        e->has_subscripts = true;
        break;
      case kAtByteSize:
        e->has_byte_size = true;
        e->byte_size = number;
        break;
      case kAtBitOffset:
        e->bit_offset = number;
        break;
      case kAtBitSize:
        e->has_bit_size = true;
        e->bit_size = number;
        break;
      case kAtElementList:
        e->elements = block;
        e->has_elements = true;
        break;
      case kAtStmtList:
        e->has_stmt_list = true;
        e->stmt_list = number;
        break;
      case kAtLowPc:
        e->has_low = true;
        e->low = number;
        break;
      case kAtHighPc:
        e->has_high = true;
        e->high = number;
        break;
      case kAtCompDir:
        e->comp_dir = text;
        break;
      case kAtAbstractOrigin:
        e->has_origin = true;
        e->origin = number;
        break;
      case kAtVirtual:
        e->is_virtual = true;
        break;
      // Attributes without a case are consumed and dropped, except that a four-byte value is
      // remembered. Apply takes it as the type number of a kTagCommonType entry.
      default:
        if (form == kFormData4 || form == kFormAddr || form == kFormRef) e->plain_value = number;
        break;
    }
  }
  return kLoadOk;
}

// This does not evaluate the expression on a stack: each operation overwrites part of the result.
// Base register 29, constant 16, add gives a frame location with value 16 and base register 0. A
// member's constant 4, add gives value 4, which AddMember uses as the offset.
int Dwarf1Reader::ReadLocation(ByteReader expr, Location* loc, uint32_t at) {
  *loc = Location{};
  loc->present = true;
  // An empty expression is kept apart from a missing attribute, because OpenVariable gives the
  // first four parameters a register in the first case and records nothing in the second.
  if (expr.AtEnd()) {
    loc->empty = true;
    return kLoadOk;
  }
  size_t size = expr.size();
  while (!expr.AtEnd()) {
    uint8_t op = expr.U8();
    uint32_t operand = 0;
    switch (op) {
      case kOpRegister:
      case kOpBaseRegister:
      case kOpAddress:
      case kOpConstant:
      case kOpDeref2:
        operand = expr.U32();
        break;
      case kOpDeref4:
      case kOpAdd:
        break;
      case kOpFloatRegister:
      case kOpFloatBaseRegister:
        if (Toolchain() != kToolchainCw) return Error(at, "location operation");
        operand = expr.U32();
        break;
      default:
        return Error(at, "location operation");
    }
    if (!expr.ok()) return Error(at, "location beyond its block");
    switch (op) {
      case kOpRegister:
        loc->kind = kScopeRegister;
        loc->value = operand;
        break;
      case kOpFloatRegister:
      case kOpFloatBaseRegister:
        loc->kind = kScopeRegister;
        // Floating-point registers are numbered after the 32 general ones, so operand 2 becomes
        // register 34.
        loc->value = operand + 32;
        break;
      case kOpBaseRegister:
        // Five bytes are one operation with its operand, so nothing follows the base register.
        // Such a lone base register is taken as the register itself, unless it is 29 or 30. In a
        // longer expression register 28 becomes a frame location with base register 29, the number
        // plus one, since 0 already stands for 29 and 30.
        if (size == 5 && operand != 29 && operand != 30) {
          loc->kind = kScopeRegister;
          loc->value = operand;
        } else {
          loc->kind = kScopeFrame;
          loc->value = 0;
          loc->base_register =
              operand == 29 || operand == 30 ? 0 : static_cast<uint8_t>(operand + 1);
        }
        break;
      case kOpAddress:
        loc->kind = kScopeStatic;
        loc->value = operand;
        break;
      // Only the value changes here; the kind and base register set by an earlier operation stay.
      // That makes a base register followed by a constant an offset from that register.
      case kOpConstant:
      case kOpDeref2:
        loc->value = operand;
        break;
      default:
        break;
    }
  }
  return kLoadOk;
}

// Gives the type number that belongs to the entry at this offset and reserves one on the first
// request. A reference ahead of the definition and the definition itself therefore get the same
// number, which lets a structure point to itself or to a later entry. A number of 0 from the
// reservation means the store is full.
int Dwarf1Reader::TypeAt(uint32_t offset, uint32_t* type) {
  uint32_t* slot = XrefSlot(offset);
  if (!slot) return Error(offset, "reference outside the section");
  if (*slot == 0 && (*slot = ReserveTypeNumber()) == 0) return kLoadStoreFull;
  *type = *slot;
  return kLoadOk;
}

// For types that have no entry of their own, such as the pointers made from modifiers. No
// cross-reference slot remembers the number, so each call makes a new type.
int NewType(std::string_view descriptor, uint32_t* type) {
  *type = ReserveTypeNumber();
  if (*type == 0) return kLoadStoreFull;
  return StoreTypeRecord(*type, descriptor);
}

// Turns a type attribute into a type number. A modified type is a run of one-byte modifiers
// followed by the type, two bytes for a fundamental code or four for an entry offset. The
// big-endian block 01 00 07 has one modifier and the code 7, and becomes a pointer to kBaseInt.
int Dwarf1Reader::Resolve(const TypeAttr& t, uint32_t* type, uint32_t at) {
  std::span<const uint8_t> modifiers;
  switch (t.code) {
    case kAtFundType:
      *type = FundamentalType(t.value);
      return kLoadOk;
    case kAtUserType:
      if (int err = TypeAt(t.value, type)) return err;
      check_.NoteReference(*type, t.value, at);
      return kLoadOk;
    case kAtModFundType:
    case kAtModUserType: {
      size_t tail = t.code == kAtModFundType ? 2 : 4;
      // Checked before the subtraction below, which would otherwise wrap for a block shorter than
      // the type it must end with.
      if (t.block.size() < tail) return Error(at, "modified type without its type");
      modifiers = t.block.first(t.block.size() - tail);
      ByteReader r(t.block.subspan(t.block.size() - tail), g_object.big_endian);
      if (t.code == kAtModFundType) {
        *type = FundamentalType(r.U16());
      } else {
        const uint32_t place = r.U32();
        if (int err = TypeAt(place, type)) return err;
        check_.NoteReference(*type, place, at);
      }
      break;
    }
    default:
      *type = 0;
      return kLoadOk;
  }
  // Each modifier 1 wraps the type in another pointer. Modifier 2 is only remembered and wraps the
  // result once, after the loop, so the reference is the outermost type wherever it stood in the
  // list. Other modifiers leave the type as it is.
  bool reference = false;
  for (uint8_t m : modifiers) {
    if (m == 2) reference = true;
    if (m != 1) continue;
    // The copy is needed because NewType overwrites the number, while the type check must be told
    // what the new pointer points to.
    const uint32_t target = *type;
    if (int err = NewType(PointerDescriptor(target), type)) return err;
    check_.Define(*type, at, UnitTypeCheck::Shape::kPointer, target);
  }
  if (reference) {
    const uint32_t target = *type;
    if (int err = NewType(PointerDescriptor(target, true), type)) return err;
    check_.Define(*type, at, UnitTypeCheck::Shape::kPointer, target);
  }
  return kLoadOk;
}

// The walk goes by entry lengths alone; sibling references only decide when levels close. Each
// pass closes the levels that end here, reads the entry, acts on it, then opens its level or
// closes it at once.
int Dwarf1Reader::Run() {
  const SectionRef& debug = g_elf.dir.dwarf1_debug;
  if (!debug.present) return kLoadOk;
  g_object.xref_rule = XrefRule::kDwarf1;
  // The extra slot covers the last started group of ten bytes: a section of 25 bytes needs slots 0
  // to 2, and 25 / 10 + 1 is 3.
  if (int r = PrepareXrefPages(debug.size / 10 + 1)) return r;
  if (!ReadRange(debug.offset, debug.size, &section_))
    return Error(0, "section beyond the file's end");
  check_.Begin(kDebug);
  ByteReader all(section_.data(), section_.size(), g_object.big_endian);
  uint32_t offset = 0;
  while (offset + 4 <= section_.size() && !g_progress.cancelled) {
    // Levels are closed before the entry is read, so the top of the stack is the new entry's
    // parent. Several can end at the same offset and close innermost first. Looking at the top is
    // enough because a level's sibling is cut to its parent's: a child claiming 0x240 in a parent
    // that ends at 0x200 ends at 0x200.
    while (!levels_.empty() && offset >= levels_.back().sibling) {
      Level level = std::move(levels_.back());
      levels_.pop_back();
      // Levels popped during a skip are the skipped entry or lie below it. Nothing was begun for
      // them that has to be finished, so they are dropped without CloseLevel.
      if (skip_base_ == kNotSkipping) {
        if (int r = CloseLevel(level)) return r;
      } else if (levels_.size() <= skip_base_) {
        skip_base_ = kNotSkipping;
      }
    }
    all.Seek(offset);
    uint32_t length = all.U32();
    if (length > kLongestEntry) {
      check_.NoteWalkEnd(offset);
      break;
    }
    // A zero length stands for the four bytes of the length word itself, so the walk still
    // advances. Lengths 4 to 7 are stepped over as entries without a tag, and 1 to 3 are errors.
    if (length == 0) length = 4;
    if (length < 4) return Error(offset, "entry shorter than its length");
    if (length > section_.size() - offset) return Error(offset, "entry beyond the section");
    uint32_t next = offset + length;
    if (length >= kEntryHead) {
      Entry e;
      e.offset = offset;
      e.length = length;
      ByteReader r(section_.data() + offset + 4, length - 4, g_object.big_endian, offset + 4);
      if (int err = ReadEntry(r, &e)) return err;
      if (e.has_sibling) {
        if (e.sibling <= offset) return Error(offset, "sibling before its entry");
        // A child ends with its parent at the latest.
        if (!levels_.empty()) e.sibling = std::min(e.sibling, levels_.back().sibling);
        if (levels_.size() >= kMaxLevels) return Error(offset, "entries nested too deep");
      }
      // The level is pushed only after the entry was handled. Until then the top of the stack is
      // the parent, which is what OpenVariable and AddMember rely on.
      Level level;
      level.tag = e.tag;
      level.sibling = e.sibling;
      if (skip_base_ == kNotSkipping) {
        // Outside a compile unit nothing but a unit is taken; other entries are passed over with
        // their children.
        if (levels_.empty() && e.tag != kTagCompileUnit)
          level.close = Close::kSkip;
        else if (int err = [&] {
                   switch (e.tag) {
                     case kTagCompileUnit:
                       return OpenUnit(e, level);
                     case kTagGlobalSubroutine:
                     case kTagSubroutine:
                     case kTagSubroutineType:
                       return OpenFunction(e, level);
                     case kTagStructure:
                     case kTagUnion:
                     case kTagClass:
                       return OpenAggregate(e, level);
                     default:
                       return Apply(e);
                   }
                 }())
          return err;
        // The skipped entry will sit at this index if it is pushed. With one level open the base
        // is 1, and the skip ends when popping brings the stack back to one level.
        if (level.close == Close::kSkip) skip_base_ = levels_.size();
      }
      // An entry without a sibling reference gets no level, so it is finished immediately;
      // otherwise the descriptor of a function or structure without children would not be stored.
      if (e.has_sibling) {
        levels_.push_back(std::move(level));
      } else if (skip_base_ == kNotSkipping) {
        if (int err = CloseLevel(level)) return err;
      } else if (levels_.size() <= skip_base_) {
        skip_base_ = kNotSkipping;
      }
    }
    offset = next;
  }
  // Entries still open at the end of the section, after an overlong entry or after a cancel are
  // closed here, so their descriptors are stored and their scopes ended.
  while (!levels_.empty()) {
    Level level = std::move(levels_.back());
    levels_.pop_back();
    if (skip_base_ == kNotSkipping) {
      if (int r = CloseLevel(level)) return r;
    } else if (levels_.size() <= skip_base_) {
      skip_base_ = kNotSkipping;
    }
  }
  // The check runs after the last level is closed, when the descriptors have been stored, and is
  // left out for a cancelled load. It may call back for the entry starts, so the section bytes
  // must still be held here.
  if (!g_progress.cancelled && !check_.Finish([&](std::vector<uint32_t>* starts) { ListEntries(starts); }))
    return kLoadStoreFull;
  // ReadLineTable leaves the module open with -XCW, since later units and functions may add rows
  // to it; this ends the last one.
  if (Toolchain() == kToolchainCw) CloseModule();
  return kLoadOk;
}

// The entry starts as the walk met them (the type check asks for them only when a reference
// needs them): up to the first entry longer than any, or the first the walk could not take.
void Dwarf1Reader::ListEntries(std::vector<uint32_t>* starts) const {
  ByteReader all(section_.data(), section_.size(), g_object.big_endian);
  for (uint32_t offset = 0; offset + 4 <= section_.size();) {
    all.Seek(offset);
    uint32_t length = all.U32();
    if (length == 0) length = 4;
    // These tests must stay in step with those in Run, or the listed starts would no longer be the
    // entries that were walked.
    if (length > kLongestEntry || length < 4 || length > section_.size() - offset) return;
    starts->push_back(offset);
    offset += length;
  }
}

int ReadLineTable(uint32_t offset, std::string_view module_name);

// Adds the unit's scope record, sets the range its functions are tested against and gets its lines
// read. With -XCW, units after a merged one add no record of their own: they widen the merged
// unit's range and their rows go into its module.
int Dwarf1Reader::OpenUnit(const Entry& e, Level& level) {
  bool cw = Toolchain() == kToolchainCw;
  // -XCW: a unit with neither line table nor code opens the unit the following ones extend.
  bool opens_merged = cw && !e.has_stmt_list && !e.has_low;
  // A unit that has no line table and does not open a merged one is passed over with all its
  // children, so its types and variables are not read either.
  if (!e.has_stmt_list && !opens_merged) {
    level.close = Close::kSkip;
    return kLoadOk;
  }
  std::string name = StoreText(e.has_name ? e.name : std::string_view());
  std::string file(FileNamePart(name));
  unit_has_range_ = e.has_low && e.has_high && e.high > e.low;
  unit_low_ = e.low;
  unit_high_ = e.high;
  // Zero means that no merged unit was opened yet, which is why the number is stored plus one and
  // reduced again below.
  if (cw && merged_unit_ && !opens_merged) {
    ScopeRecord& unit = ScopeAt(merged_unit_ - 1);
    if (unit_has_range_) {
      if (AddCodeRange(unit.value, unit.length, e.low, e.high)) return kLoadStoreFull;
      WidenCodeRange(e.low, e.high);
    }
    return ReadLineTable(e.stmt_list, {});  // into the merged unit's module, still open
  }
  uint32_t id = file.empty() ? kNoName : MakeNameId(file);
  // kNoName is a failure only when there was a name to store; a unit without a name carries it as
  // its regular value.
  if (!file.empty() && id == kNoName) return kLoadStoreFull;
  ScopeRecord unit{
      e.has_low ? e.low : 0, 0, unit_has_range_ ? e.high - e.low : 0, 0, id, kScopeUnit, 0};
  if (AddScopeRecord(unit)) return kLoadStoreFull;
  if (unit_has_range_) WidenCodeRange(e.low, e.high);
  if (opens_merged) {
    // Read directly after the unit's record was added: if that was record 0 the count is now 1,
    // the number plus one.
    merged_unit_ = g_scopes.count;
    return OpenModule(file, "") ? kLoadStoreFull : kLoadOk;
  }
  bool source_info = (Toolchain() == kToolchainG || Toolchain() == kToolchainD) &&
                     g_elf.dir.srcinfo.present && g_elf.dir.sfnames.present;
  if (Toolchain() == kToolchainG && g_settings.startup.KeepModuleDirectories && !e.comp_dir.empty())
    g_elf.comp_dirs.emplace_back(e.stmt_list, StoreText(e.comp_dir));
  // ReadSourceInfoLines makes the modules from the GNU sections in this case; reading the unit's
  // line table here as well would enter its lines twice.
  if (source_info) return kLoadOk;
  return ReadLineTable(e.stmt_list, file);
}

// Reserves the function's type, attaches it to a symbol or a named scope, and starts the
// function's block. The descriptor is stored by CloseLevel, because the parameters that follow as
// children have not been counted yet.
int Dwarf1Reader::OpenFunction(const Entry& e, Level& level) {
  uint32_t result = 0;
  if (e.has_type)
    if (int r = Resolve(e.type, &result, e.offset)) return r;
  if (int r = TypeAt(e.offset, &level.type)) return r;
  check_.Define(level.type, e.offset, UnitTypeCheck::Shape::kLeaf);
  level.close = Close::kFunction;
  level.descriptor = FunctionDescriptor(result, &level.count_at);
  // A subroutine type or a function without a start address has no code: it yields a type and
  // neither a symbol nor a block.
  if (e.tag == kTagSubroutineType || !e.has_low) return kLoadOk;
  // The range includes its low end but not its high one: in a unit from 0x1000 to 0x2000 a
  // function at 0x2000 is passed over with its parameters and blocks. Its level is then marked as
  // skipped, so CloseLevel does not store its descriptor.
  if (unit_has_range_ && (e.low < unit_low_ || e.low >= unit_high_)) {
    level.close = Close::kSkip;
    return kLoadOk;
  }
  std::string name = StoreText(e.name);
  // A global function hands its type to the symbol found by address and name. Another function
  // with a name gets a static scope record, added ahead of the block so that the name lies outside
  // the function's own scope.
  if (e.tag == kTagGlobalSubroutine) {
    bool full = false;
    SetGlobalSymbolType(level.type, e.low, name, &full);
    if (full) return kLoadStoreFull;
  } else if (e.has_name && AddNamedScope(kScopeStatic, level.type, e.low, name)) {
    return kLoadStoreFull;
  }
  uint32_t length = e.has_high && e.high > e.low ? e.high - e.low : 0;
  if (AddScopeRecord(ScopeRecord{e.low, 0, length, 0, kNoName, kScopeBlock, 0}))
    return kLoadStoreFull;
  // Tells CloseLevel that a block record was added and needs its end record.
  level.body = true;
  if (length) WidenCodeRange(e.low, e.high);
  // With -XCW a function may have a line table of its own. The empty module name sends its rows to
  // the module that is already open.
  if (Toolchain() == kToolchainCw && e.has_stmt_list) return ReadLineTable(e.stmt_list, {});
  return kLoadOk;
}

int Dwarf1Reader::OpenVariable(const Entry& e) {
  Level* parent = levels_.empty() ? nullptr : &levels_.back();
  bool in_function = parent && parent->close == Close::kFunction;
  uint32_t position = 0;
  // Counted before any of the returns below, so parameters without a name or location still raise
  // the function's argument count and keep later ones at their right position.
  if (e.tag == kTagFormalParameter && in_function) position = parent->arguments++;
  // The parameters of a subroutine type count as arguments but are no variables, so they get no
  // scope record.
  if (parent && parent->tag == kTagSubroutineType) return kLoadOk;
  std::string name;
  uint32_t type = 0;
  if (e.has_name) {
    name = StoreText(e.name);
    if (e.has_type)
      if (int r = Resolve(e.type, &type, e.offset)) return r;
  } else if (e.has_origin) {
    // Without a name the abstract origin supplies the type: the record refers to the type number
    // of the entry it names.
    name = kTagRecordName;
    if (int r = TypeAt(e.origin, &type)) return r;
  } else {
    return kLoadOk;
  }
  if (!e.location.present) return kLoadOk;
  Location loc = e.location;
  // A parameter with an empty location is placed in the MIPS argument registers: position 0 gives
  // register 4 and position 3 gives register 7. From the fifth parameter on the location stays as
  // read, frame offset 0.
  if (loc.empty && e.tag == kTagFormalParameter && in_function && position < 4) {
    loc.kind = kScopeRegister;
    loc.value = 4 + position;
  }
  uint32_t id = MakeNameId(name);
  if (id == kNoName) return kLoadStoreFull;
  return AddScopeRecord(ScopeRecord{loc.value, type, 0, 0, id, loc.kind, loc.base_register})
             ? kLoadStoreFull
             : kLoadOk;
}

// Begins the descriptor and pushes it for AddMember to extend. The type number is fixed first, so
// members can already refer to the structure they belong to.
int Dwarf1Reader::OpenAggregate(const Entry& e, Level& level) {
  Aggregate a;
  if (int r = TypeAt(e.offset, &a.type)) return r;
  check_.Define(a.type, e.offset, UnitTypeCheck::Shape::kAggregate, 0, 0, e.byte_size);
  a.bytes = StructHead(e.byte_size, StoreText(e.name), &a.count_at, e.tag == kTagClass);
  if (aggregates_.size() >= kMaxAggregates)
    return Error(e.offset, "structures nested deeper than 32");
  aggregates_.push_back(std::move(a));
  level.close = Close::kAggregate;
  return kLoadOk;
}

// Appends one member or base class to the innermost open structure. An entry whose direct parent
// is no structure is ignored, which also guarantees that the aggregate stack is not empty here.
int Dwarf1Reader::AddMember(const Entry& e) {
  if (levels_.empty() || levels_.back().close != Close::kAggregate) return kLoadOk;
  Aggregate& a = aggregates_.back();
  uint32_t type = 0;
  if (e.has_type)
    if (int r = Resolve(e.type, &type, e.offset)) return r;
  std::string m;
  uint32_t offset = e.location.value;
  if (e.tag == kTagInheritance) {
    // A virtual base class is left out, except for toolchain D, where it gets a leaf of its own.
    if (e.is_virtual && Toolchain() != kToolchainD) return kLoadOk;
    PutTypeLeaf(m, e.is_virtual ? uint8_t{0xA2} : uint8_t{kLeafBaseClass}, type);
    PutNameLeaf(m, {});
    PutLengthLeaf(m, offset);
  } else {
    PutTypeLeaf(m, kLeafType, type);
    PutNameLeaf(m, StoreText(e.name));
    // The bit offset counts from the top of the storage unit, the stored position from the bottom.
    // With offset 3 and size 5, a big-endian target gives 32 - 3 - 5 = 24; a little-endian one
    // with a two-byte unit gives 16 - 3 - 5 = 8. A little-endian field without a byte size counts
    // as four bytes.
    if (e.has_bit_size) {
      // Damaged sizes and offsets may be any 32-bit numbers: the position is clamped in 64 bits.
      int64_t unit_bits = g_object.big_endian ? 32 : int64_t{e.has_byte_size ? e.byte_size : 4} * 8;
      int64_t position = unit_bits - int64_t{e.bit_offset} - int64_t{e.bit_size};
      PutBitFieldLeaf(m, offset, e.bit_size,
                      static_cast<uint32_t>(std::clamp<int64_t>(position, 0, 31)));
    } else {
      PutLengthLeaf(m, offset);
    }
  }
  // A member that would exceed the descriptor limit is dropped before the count is raised, so the
  // count written at the end matches the members present. A shorter member after it may still fit.
  if (a.bytes.size() + m.size() > kDescriptorBytesLimit) return kLoadOk;
  a.bytes += m;
  ++a.count;
  check_.AddMember(a.type, type);
  return kLoadOk;
}

// The element list is a run of values, each directly followed by its zero-terminated name. Values
// take one or two bytes if the enumeration has that size and four bytes for any other size, so a
// wrong size would lose the place in the list.
int Dwarf1Reader::OpenEnumeration(const Entry& e) {
  uint32_t own = 0;
  if (int r = TypeAt(e.offset, &own)) return r;
  uint32_t size = e.has_byte_size ? e.byte_size : 4;
  check_.Define(own, e.offset, UnitTypeCheck::Shape::kLeaf, 0, 0, size);
  std::vector<Enumerator> values;
  ByteReader r(e.elements, g_object.big_endian, e.offset);
  while (!r.AtEnd()) {
    uint32_t value = size == 1 ? r.U8() : size == 2 ? r.U16() : r.U32();
    std::string_view name = r.CString();
    if (!r.ok()) return Error(e.offset, "element list");
    values.push_back({StoreText(name), value});
  }
  return StoreTypeRecord(own, EnumDescriptor(EnumUnderlying(size), StoreText(e.name), values));
}

// Collects the dimensions and the element type from the subscript data, then builds one array type
// per dimension. An array with a bound that is not constant is stored as a pointer to its element.
int Dwarf1Reader::OpenArray(const Entry& e) {
  uint32_t own = 0;
  if (int r = TypeAt(e.offset, &own)) return r;
  std::vector<uint32_t> counts;
  bool unknown_bound = false;
  uint32_t element = 0;
  ByteReader r(e.subscripts, g_object.big_endian, e.offset);
  while (!r.AtEnd()) {
    uint8_t format = r.U8();
    if (format == 0) {
      r.Skip(2);
      r.U32();
      // The low bound was read and dropped; the count is the high bound plus one, so a high bound
      // of 9 gives 10 elements.
      counts.push_back(r.U32() + 1);
    } else if (format == 1) {
      // This format holds its high bound as a block, which is stepped over by its own length
      // because its value is not computed.
      r.Skip(2 + 4);
      r.Skip(r.U16());
      unknown_bound = true;
    } else if (format == 8) {
      TypeAttr t;
      t.code = r.U16();
      if (t.code == kAtFundType)
        t.value = r.U16();
      else if (t.code == kAtUserType)
        t.value = r.U32();
      else if (t.code == kAtModFundType || t.code == kAtModUserType)
        t.block = r.Bytes(r.U16());
      else
        return Error(e.offset, "array element type");
      // Leaves the loop for the test behind it, so a cut-off element type is reported and not
      // resolved from incomplete data.
      if (!r.ok()) break;
      if (int err = Resolve(t, &element, e.offset)) return err;
    } else {
      return Error(e.offset, "subscript format");
    }
  }
  if (!r.ok()) return Error(e.offset, "subscript data beyond its block");
  // One unknown bound is enough: the counts of the other dimensions are dropped as well.
  if (unknown_bound) {
    check_.Define(own, e.offset, UnitTypeCheck::Shape::kPointer, element);
    return StoreTypeRecord(own, PointerDescriptor(element));
  }
  // Without any dimension the entry still becomes an array, of zero elements, so its reserved
  // number gets a descriptor.
  if (counts.empty()) counts.push_back(0);
  uint32_t inner = element;
  // Built from the last dimension to the first. For counts 2 and 3, a new type is an array of 3
  // elements and the entry's own number is an array of 2 of those. The own number must be the
  // outermost type because references to the entry lead to it.
  for (size_t i = counts.size(); i-- > 0;) {
    uint32_t type = own;
    if (i != 0 && (type = ReserveTypeNumber()) == 0) return kLoadStoreFull;
    if (int err = StoreTypeRecord(type, ArrayDescriptor(counts[i], inner))) return err;
    check_.Define(type, e.offset, UnitTypeCheck::Shape::kArray, inner, counts[i]);
    inner = type;
  }
  return kLoadOk;
}

int Dwarf1Reader::Apply(const Entry& e) {
  switch (e.tag) {
    case kTagFormalParameter:
    case kTagLocalVariable:
      return OpenVariable(e);
    // A global variable makes no scope record; its type goes to the symbol of that name. Without a
    // static location kAllOnes is passed in place of the address.
    case kTagGlobalVariable: {
      if (!e.has_name) return kLoadOk;
      uint32_t type = 0;
      if (e.has_type)
        if (int r = Resolve(e.type, &type, e.offset)) return r;
      std::string name = StoreText(e.name);
      // With toolchain G a name that already starts with an underscore gets one more, so _x is
      // looked up as __x.
      if (Toolchain() == kToolchainG && name.starts_with("_")) name = "_" + name;
      bool full = false;
      bool placed = e.location.present && e.location.kind == kScopeStatic;
      SetGlobalSymbolType(type, placed ? e.location.value : kAllOnes, name, &full);
      return full ? kLoadStoreFull : kLoadOk;
    }
    case kTagLexicalBlock:
    case kTagInlinedSubroutine: {
      if (!e.has_low) return kLoadOk;
      uint32_t length = e.has_high && e.high > e.low ? e.high - e.low : 0;
      if (AddScopeRecord(ScopeRecord{e.low, 0, length, 0, kNoName, kScopeBlock, 0}))
        return kLoadStoreFull;
      // Without children the block ends here.
      return e.has_sibling                                                    ? kLoadOk
             : AddScopeRecord(ScopeRecord{0, 0, 0, 0, kNoName, kScopeEnd, 0}) ? kLoadStoreFull
                                                                              : kLoadOk;
    }
    case kTagMember:
    case kTagInheritance:
      return AddMember(e);
    case kTagEnumeration:
      return OpenEnumeration(e);
    case kTagArray:
      return OpenArray(e);
    case kTagTypedef: {
      uint32_t own = 0, target = 0;
      if (int r = TypeAt(e.offset, &own)) return r;
      if (e.has_type)
        if (int r = Resolve(e.type, &target, e.offset)) return r;
      check_.Define(own, e.offset, UnitTypeCheck::Shape::kAlias, target);
      return StoreTypeRecord(own, TypedefDescriptor(target, e.has_name ? StoreText(e.name) : std::string()));
    }
    // The entry stands for a type of the common type file and becomes an alias of it. The number
    // must be one that file supplied: with 100 common types the last valid one is
    // kFirstDescriptorType + 99, and with none loaded every number is an error.
    case kTagCommonType: {
      if (e.plain_value < kFirstDescriptorType ||
          e.plain_value >= kFirstDescriptorType + g_object.common_type_count)
        return Error(e.offset, "reference to a common type that does not exist");
      uint32_t own = 0;
      if (int r = TypeAt(e.offset, &own)) return r;
      check_.Define(own, e.offset, UnitTypeCheck::Shape::kAlias, e.plain_value);
      return StoreTypeRecord(own, AliasDescriptor(e.plain_value));
    }
    default:
      return kLoadOk;
  }
}

int Dwarf1Reader::CloseLevel(Level& level) {
  switch (level.close) {
    case Close::kFunction:
      // The count has a single byte in the descriptor, so a function with 300 parameters is stored
      // with 255.
      level.descriptor[level.count_at] = static_cast<char>(std::min(level.arguments, 255u));
      if (int r = StoreTypeRecord(level.type, level.descriptor)) return r;
      // A function type or a declaration is complete with its descriptor; one with a body goes on
      // to end its block.
      if (!level.body) return kLoadOk;
      [[fallthrough]];
    case Close::kBlock:
      return AddScopeRecord(ScopeRecord{0, 0, 0, 0, kNoName, kScopeEnd, 0}) ? kLoadStoreFull
                                                                            : kLoadOk;
    // The innermost aggregate belongs to this level, since structures close in the reverse of the
    // order they were opened. The member count goes into the place StructHead reserved for it
    // before the descriptor is stored.
    case Close::kAggregate: {
      Aggregate a = std::move(aggregates_.back());
      aggregates_.pop_back();
      SetMemberCount(a.bytes, a.count_at, a.count);
      return StoreTypeRecord(a.type, a.bytes);
    }
    default:
      if (level.tag == kTagLexicalBlock || level.tag == kTagInlinedSubroutine)
        return AddScopeRecord(ScopeRecord{0, 0, 0, 0, kNoName, kScopeEnd, 0}) ? kLoadStoreFull
                                                                              : kLoadOk;
      return kLoadOk;
  }
}

// ---------------------------------------------------------------- line tables

std::set<uint32_t> g_tables_read;  // function tables (-XCW) already read in this load

struct LineSection {
  std::vector<uint8_t> bytes;
  bool read = false;
};
// The line section is kept for the whole load and shared by the unit tables, the function tables
// and ReadSourceInfoLines. ReadDwarf1Info empties it when a new load starts.
LineSection g_line_section;

// Reads the section on the first call and hands out the same bytes afterwards. If the program has
// no line section the bytes stay empty, and looking up a table in them ends as a format error.
int LineSectionBytes(const std::vector<uint8_t>** out) {
  const SectionRef& line = g_elf.dir.dwarf1_line;
  if (!g_line_section.read) {
    g_line_section.read = true;
    if (line.present && !ReadRange(line.offset, line.size, &g_line_section.bytes))
      return NoteFormatError(kLine, 0, "section beyond the file's end");
  }
  *out = &g_line_section.bytes;
  return kLoadOk;
}

// The table at a line-section offset: its base address and its rows' reader.
int LineTableAt(uint32_t offset, uint32_t* base, ByteReader* rows) {
  const std::vector<uint8_t>* bytes = nullptr;
  if (int r = LineSectionBytes(&bytes)) return r;
  ByteReader r(bytes->data(), bytes->size(), g_object.big_endian);
  if (!r.Seek(offset)) return NoteFormatError(kLine, offset, "table beyond the section");
  uint32_t length = r.U32();
  *base = r.U32();
  if (!r.ok() || length < kLineTableHead)
    return NoteFormatError(kLine, offset, "table shorter than its header");
  // The length is known to be at least eight here, so the subtraction cannot wrap. A length of 28
  // leaves 20 bytes, two rows.
  if (length - kLineTableHead > r.remaining())
    return NoteFormatError(kLine, offset, "table beyond the section");
  *rows = r.Sub(length - kLineTableHead);
  return kLoadOk;
}

// With a module name the rows go into a new module of that name. With an empty name they go to the
// module already open, and a table offset seen before in this load is passed over, since several
// entries may refer to the same table.
int ReadLineTable(uint32_t offset, std::string_view module_name) {
  bool cw = Toolchain() == kToolchainCw;
  if (module_name.empty() && !g_tables_read.insert(offset).second) return kLoadOk;
  uint32_t base = 0;
  ByteReader rows;
  if (int r = LineTableAt(offset, &base, &rows)) return r;
  // With -XCW a table with base address 0 adds no lines and opens no module.
  if (cw && base == 0) return kLoadOk;
  if (!module_name.empty() && OpenModule(module_name, "")) return kLoadStoreFull;
  g_object.source_found = true;
  // Bytes after the last full row are ignored.
  uint32_t count = static_cast<uint32_t>(rows.size() / kLineRowBytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t line = rows.U32();
    rows.Skip(2);
    uint32_t delta = rows.U32();
    if (line == 0) {
      // -XCW: a row with line 0 followed by a row without position goes on.
      ByteReader next = rows;
      // Looks ahead on a copy of the reader, so the next row is still read in full by the loop.
      // The skipped four bytes are that row's line number; its position follows.
      next.Skip(4);
      if (!cw || i + 1 >= count || next.U16() != kNoPosition) break;
      continue;
    }
    if (AddLineRecord(line, base + delta)) return kLoadStoreFull;
  }
  // Other toolchains have one table per module, so it is complete here; with -XCW further tables
  // may still be added to it.
  if (!cw) CloseModule();
  return kLoadOk;
}

}  // namespace

int ReadDwarf1Info() {
  // The state kept between calls must be emptied here: table offsets and section bytes of a
  // previously loaded program would otherwise be taken for this one's.
  g_tables_read.clear();
  g_line_section = LineSection{};
  Dwarf1Reader reader;
  return reader.Run();
}

// Each unit in the section has five words, followed by pairs that split its line table among the
// files it was made from. The line section comes from the bytes kept by LineSectionBytes, which
// only ReadDwarf1Info resets, so that function has to run first in a load.
int ReadSourceInfoLines() {
  const SectionDirectory& dir = g_elf.dir;
  std::vector<uint8_t> info, names;
  if (!ReadRange(dir.srcinfo.offset, dir.srcinfo.size, &info))
    return NoteFormatError(".debug_srcinfo", 0, "section beyond the file's end");
  if (!ReadRange(dir.sfnames.offset, dir.sfnames.size, &names))
    return NoteFormatError(".debug_sfnames", 0, "section beyond the file's end");
  const std::vector<uint8_t>* line_bytes = nullptr;
  if (int r = LineSectionBytes(&line_bytes)) return r;
  auto name_at = [&](uint32_t offset, std::string* out) {
    ByteReader r(names.data(), names.size(), false);
    r.Seek(offset);
    std::string_view text = r.CString();
    if (!r.ok()) return NoteFormatError(".debug_sfnames", offset, "name outside the section");
    *out = StoreText(text);
    return int{kLoadOk};
  };
  ByteReader r(info.data(), info.size(), g_object.big_endian);
  while (r.remaining() >= 20 && !g_progress.cancelled) {
    uint32_t at = r.offset();
    uint32_t table = r.U32(), names_offset = r.U32();
    r.Skip(12);  // low pc, high pc, end mark
    uint32_t base = 0;
    ByteReader unit_rows;
    if (int e = LineTableAt(table, &base, &unit_rows)) return e;
    uint32_t rows_begin = table + kLineTableHead;
    // The rows begin after the table's eight-byte head; both ends are offsets in the line section,
    // as the pairs give them.
    uint32_t rows_end = rows_begin + static_cast<uint32_t>(unit_rows.size());
    std::string unit_dir;
    if (int e = name_at(names_offset, &unit_dir)) return e;
    // The pairs up to the end pair.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (;;) {
      // Both words are read before the end test, so the second word of the end pair is consumed
      // too and the reader stands at the next unit.
      uint32_t line_offset = r.U32(), file = r.U32();
      if (!r.ok()) return NoteFormatError(".debug_srcinfo", at, "pairs without their end");
      if (line_offset == kAllOnes) break;
      // An offset equal to the end of the rows is accepted; that file simply has no lines.
      if (line_offset < rows_begin || line_offset > rows_end)
        return NoteFormatError(".debug_srcinfo", at, "line offset outside the unit's table");
      pairs.emplace_back(line_offset, file);
    }
    // A file owns the rows from its offset up to the next pair's, the last one up to the table's
    // end. With rows from 8 to 108 and pairs at 8 and 48, the first file gets four rows and the
    // second six.
    for (size_t i = 0; i < pairs.size(); ++i) {
      std::string file;
      if (int e = name_at(pairs[i].second, &file)) return e;
      std::string directory;
      if (g_settings.startup.KeepModuleDirectories) {
        size_t slash = file.find_last_of("/\\");
        // A path in the file name takes precedence: src/a.c lies in src, while a plain a.c lies in
        // the unit's directory.
        directory = slash == std::string::npos ? unit_dir : file.substr(0, slash);
      }
      if (OpenModule(FileNamePart(file), directory)) return kLoadStoreFull;
      g_object.source_found = true;
      // If the next pair lies before this one, the end is raised to this file's own start, so it
      // gets no rows.
      uint32_t end = i + 1 < pairs.size() ? std::max(pairs[i + 1].first, pairs[i].first) : rows_end;
      ByteReader rows(line_bytes->data(), line_bytes->size(), g_object.big_endian);
      rows.Seek(pairs[i].first);
      while (rows.pos() + kLineRowBytes <= end) {
        uint32_t line = rows.U32();
        rows.Skip(2);
        uint32_t delta = rows.U32();
        if (line == 0) break;
        if (AddLineRecord(line, base + delta)) return kLoadStoreFull;
      }
      CloseModule();
    }
  }
  return kLoadOk;
}

// ---------------------------------------------------------------- common type file

int LoadCommonTypeFile(const std::string& program_path) {
  namespace fs = std::filesystem;
  constexpr uint32_t kHeaderBytes = 256;
  fs::path dir;
  // An empty variable counts as unset, and the program's own directory is used.
  if (const char* table = std::getenv("GCC_ELF_TBL"); table && *table)
    dir = fs::path(table);
  else
    dir = fs::path(program_path).parent_path();
  fs::path path = dir / "__elfcom.elf";
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return kNoCommonTypeFile;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kNoCommonTypeFile;
  // Closes the file on each of the returns below, the error returns included.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  std::array<uint8_t, kHeaderBytes> head{};
  if (std::fread(head.data(), 1, head.size(), f) != head.size())
    return NoteFormatError("__elfcom.elf", 0, "file too short");
  // The file is read as little-endian whatever the byte order of the program being loaded. The
  // fields take the first 14 bytes; the rest of the 256 is not looked at.
  ByteReader h(head.data(), head.size(), false);
  h.Skip(2);  // the fill word of the store this file was made by
  uint32_t pages = h.U16(), slots_per_page = h.U16(), count = h.U32();
  uint32_t used = h.U16(), segments = h.U16();
  // Slots are copied page by page, so the file must have the same number per page as this store,
  // and no more types than its pages hold. The fill of the last segment matters only if there are
  // name segments to read, that is from the third on.
  if (slots_per_page != kTypeSlotsPerPage || count > pages * kTypeSlotsPerPage ||
      (segments > 2 && (used == 0 || used > kStorePageBytes)))
    return NoteFormatError("__elfcom.elf", 0, "header");
  NamePool& pool = g_store.pool;
  // Its names lie in segments 2 on: they go to exactly those segments of an empty store.
  if (pages > g_types.pages.capacity || g_types.count != 0 || !g_types.pages.pages.empty() ||
      pool.segments.pages.size() > 2 || segments > pool.segments.capacity)
    return kLoadStoreFull;
  for (uint32_t p = 0; p < pages; ++p) {
    uint8_t* page = AddTablePage(g_types.pages, true);
    if (!page) return kLoadStoreFull;
    std::array<uint8_t, 4> slot{};
    for (uint32_t i = 0; i < kTypeSlotsPerPage; ++i) {
      if (std::fread(slot.data(), 1, 4, f) != 4)
        return NoteFormatError("__elfcom.elf", kHeaderBytes, "file too short");
      // Converted one by one, so the slots hold host-order numbers on a host of either byte order.
      reinterpret_cast<uint32_t*>(page)[i] = LoadLe32(slot.data());
    }
  }
  if (segments > 2) {
    // Fills up the first two segments so that segment 2 of the file becomes segment 2 of the pool.
    // The slots refer to names by their place, which would be wrong if the segments moved.
    while (pool.segments.pages.size() < 2)
      if (!AddTablePage(pool.segments)) return kLoadStoreFull;
    for (uint32_t s = 2; s < segments; ++s) {
      uint8_t* segment = AddTablePage(pool.segments);
      if (!segment) return kLoadStoreFull;
      if (std::fread(segment, 1, kStorePageBytes, f) != kStorePageBytes)
        return NoteFormatError("__elfcom.elf", kHeaderBytes, "file too short");
    }
    // New names continue after the used part of the last segment read and do not overwrite it.
    pool.newest_used = used;
  }
  // Set after everything was read: a file that breaks off leaves the type count at 0. From here on
  // new types are numbered after the common ones, and Apply accepts references to them.
  g_types.count = count;
  g_object.common_type_count = count;
  return kLoadOk;
}

}  // namespace zl
