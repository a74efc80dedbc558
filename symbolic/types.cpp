/*
 * Answers questions about C types held as byte descriptors: a type's value class, its members,
 * what a pointer or array leads to, and its name as text. Types are numbers; those from
 * kFirstDescriptorType up name a descriptor, lower ones are decoded from their bits. A look-up
 * typically resolves aliases and then reads leaves through a bounds-checked cursor. Parsing a cast
 * or deriving a pointer or array goes through InternDescriptor, which reuses equal descriptors.
 * IndexValue and MemberValue use the same readers to move an expression value to an element or
 * member.
 */
#include "symbolic/types.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "debuginfo/object_file.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_leaves.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/string_helpers.h"
#include "symbolic/value_print.h"

namespace zl {

TypeInternState g_type_intern;

void ResetTypeInternState() { g_type_intern = TypeInternState{}; }

namespace {

// Base-class and nesting depth beyond which a descriptor counts as malformed.
constexpr int kMaxDepth = 16;

// Indexed by the low four bits of a basic type number, in step with kBaseName: 0x86 gives
// kClassUint and the name uint. ClassToBaseType searches it the other way round.
constexpr int kBaseClass[16] = {kClassChar,  kClassShort,  kClassInt,   kClassLong64, kClassUchar, kClassUshort,
                                kClassUint,  kClassUlong64, kClassFloat, kClassDouble, kClassNone,  kClassNone,
                                kClassNone,  kClassNone,   kClassBool,  kClassVoid};
constexpr const char* kBaseName[16] = {"char",   "short", "int",   "long long", "uchar", "ushort",
                                       "uint",   "unsigned long long", "float", "double", "",      "",
                                       "",       "",      "bool",  "void"};

// A cursor over one descriptor: every read checks the length; a short read clears ok.
struct Leaves {
  std::string_view d;
  size_t at = 0;
  bool ok = true;

  bool More() const { return ok && at < d.size(); }
  // Gives 0 at the end without clearing ok, so testing for an optional leaf doesn't count as a
  // failed read.
  uint8_t Peek() const { return at < d.size() ? static_cast<uint8_t>(d[at]) : 0; }
  uint8_t U8() {
    if (at + 1 > d.size()) return Fail();
    return static_cast<uint8_t>(d[at++]);
  }
  uint16_t U16() {
    if (at + 2 > d.size()) return Fail();
    uint16_t v = LoadLe16(reinterpret_cast<const uint8_t*>(d.data()) + at);
    at += 2;
    return v;
  }
  uint32_t U32() {
    if (at + 4 > d.size()) return Fail();
    uint32_t v = LoadLe32(reinterpret_cast<const uint8_t*>(d.data()) + at);
    at += 4;
    return v;
  }
  std::string_view Bytes(size_t n) {
    if (at + n > d.size()) {
      Fail();
      return {};
    }
    std::string_view v = d.substr(at, n);
    at += n;
    return v;
  }
  // A 0x82 name leaf.
  std::string_view Name() {
    if (U8() != kLeafName) {
      Fail();
      return {};
    }
    return Bytes(U8());
  }
  // Moves to the end, so every later read of one or more bytes fails as well. Callers can
  // therefore read a run of leaves and test ok once at the end. The 0 returned stands in for the
  // missing value.
  uint8_t Fail() {
    ok = false;
    at = d.size();
    return 0;
  }
};

std::string_view Descriptor(uint32_t type) {
  type = ResolveTypeAlias(type);
  return type >= kFirstDescriptorType ? TypeDescriptor(type) : std::string_view();
}

uint8_t KindOf(uint32_t type) {
  std::string_view d = Descriptor(type);
  return d.empty() ? 0 : static_cast<uint8_t>(d[0]);
}

// The type behind a pointer descriptor's model byte; false for a short descriptor.
bool PointerTarget(std::string_view d, uint8_t* model, uint32_t* target) {
  Leaves l{d, 1};
  *model = l.U8();
  if (l.U8() != kLeafType) return false;
  *target = l.U32();
  return l.ok;
}

// The element type of an array descriptor and the size leaf's value.
bool ArrayParts(std::string_view d, uint32_t* size_leaf, uint32_t* element) {
  // The size leaf is passed on as stored. MakeArrayType shows its two meanings: an element count
  // for an ELF program, otherwise bytes.
  if (d.size() < 2) return false;
  uint32_t next = GetSizeLeaf(d, size_leaf);
  Leaves l{d, next};
  if (l.U8() != kLeafType) return false;
  *element = l.U32();
  return l.ok;
}

// A member-list offset leaf.
bool ReadOffsetLeaf(Leaves& l, MemberItem& m) {
  // Reads one offset leaf and moves past it: a plain offset of one, two or four bytes, a bit
  // field, or a static member, which carries a tag in place of an offset. An unknown code fails
  // the cursor, since its length can't be known.
  uint8_t code = l.U8();
  switch (code) {
    case 0x88: m.offset = l.U8(); break;
    case 0x89: m.offset = l.U16(); break;
    case 0x90: m.offset = l.U32(); break;
    // A bit field may start with a 32-bit byte offset. Width and bit are packed into one word, so
    // width 3 at bit 5 gives 0x0305.
    case kLeafBitFieldMember: {
      if (l.Peek() == kLeafByteOffset32) {
        l.U8();
        m.offset = l.U32();
      }
      uint32_t width = l.U8();
      uint32_t bit = l.U8();
      m.bit_field = width << 8 | bit;
      break;
    }
    case 0x5D:
      m.is_static = true;
      m.tag = l.Bytes(l.U8());
      break;
    default:
      return l.Fail(), false;
  }
  // Only a plain offset of 0 counts, not a bit field or a static member. NameOf uses this to tell
  // a union from a structure.
  m.zero_byte_offset = (code == 0x88 || code == 0x89 || code == 0x90) && m.offset == 0;
  return l.ok;
}

// The head of a structure: its size, count and tag, and where the member list starts.
bool StructHead(std::string_view d, StructInfo* info, size_t* list) {
  if (d.size() < 2) return false;
  uint8_t kind = static_cast<uint8_t>(d[0]);
  if (kind != kDescStruct && kind != kDescClass) return false;
  info->kind = kind;
  Leaves l{d, GetSizeLeaf(d, &info->size)};
  // Either a code saying how the member count follows or the count itself: 03 means 3, while 89 2C
  // 01 means 300.
  uint8_t c = l.U8();
  if (c == 0x85 || c == 0x89)
    info->count = l.U16();
  else if (c == 0x88)
    info->count = l.U8();
  else
    info->count = c;
  while (l.ok && l.Peek() == kLeafType) l.Bytes(5);
  // Without a name leaf the count is set to 0 and list isn't written, so callers have to test the
  // count before using list.
  if (l.Peek() != kLeafName) {
    info->count = 0;
    return l.ok;
  }
  info->tag = l.Name();
  *list = l.at;
  return l.ok;
}

bool WalkMembers(uint32_t type, uint32_t base_offset, bool in_virtual, int depth,
                 const std::function<bool(const MemberItem&)>& visit, bool* stopped);

}  // namespace

bool IsUnsignedClass(int c) { return c == kClassUchar || c == kClassUshort || c == kClassUint || c == kClassUlong64 || c == kClassBool; }

namespace {

// A type's value class, references followed; a chain of pointers and references longer
// than the depth limit (a descriptor that points to itself) has no class.
int ClassOf(uint32_t type, int depth) {
  for (; depth < kMaxDepth; ++depth) {
    if (type == kUntyped) return kClassInt;
    type = ResolveTypeAlias(type);
    if (type == 0) return kClassNone;
    if (type < kFirstDescriptorType) {
      if (type < 0x80) return kBaseClass[type & 0xF];  // the evaluator's own int and uint
      // Either of these two bits makes a basic type a pointer to the type in its low four bits.
      // 0xA0 points to char, which also earns the char-pointer mark.
      if (type & 0x60) {
        int b = static_cast<int>(type & 0xF);
        return kClassPointer | ((b == 0 || b == 4) ? kClassCharPointer : 0);
      }
      return kBaseClass[type & 0xF];
    }
    std::string_view d = TypeDescriptor(type);
    if (d.empty()) return kClassNone;
    switch (static_cast<uint8_t>(d[0])) {
      case kDescArray:
      case kDescStruct:
      case kDescClass:
        return kClassAggregate;
      case kDescPointer: {
        uint8_t model = 0;
        uint32_t target = 0;
        if (!PointerTarget(d, &model, &target)) return kClassPointer;
        if (model == kReferenceModel) {
          g_type_intern.reference = true;
          type = target;
          continue;
        }
        const bool reference = g_type_intern.reference;  // a pointee's reference is not this value's
        int c = ClassOf(target, depth + 1);
        g_type_intern.reference = reference;
        return kClassPointer | ((c == kClassChar || c == kClassUchar) ? kClassCharPointer : 0);
      }
      case kDescFunction:
        return kClassFunction;
      case kDescEnum:
        return kClassEnum;
      case kDescBitUnit:
        return kClassUint;
      default:
        InternalError();
    }
  }
  return kClassNone;
}

}  // namespace

int ValueClassOfType(uint32_t type) {
  // Cleared on each call, so the flag tells only whether the type asked about now led through a
  // reference.
  g_type_intern.reference = false;
  return ClassOf(type, 0);
}

int ValueClassOf(ExprValue& v) {
  if (v.type != kUntyped) {
    // An alias is replaced in v.type by the descriptor it leads to. One that leads to a basic type
    // stays as it is, and ValueClassOfType resolves it again.
    uint32_t resolved = ResolveTypeAlias(v.type);
    if (resolved >= kFirstDescriptorType) v.type = resolved;
  }
  return ValueClassOfType(v.type);
}

// Class 0 and classes missing from the table come back as 0x81, so the result is a usable type
// number but doesn't prove a match.
uint32_t ClassToBaseType(int c) {
  for (uint32_t b = 0; b < 16; ++b)
    if (c != 0 && kBaseClass[b] == c) return 0x80 + b;
  return 0x81;
}

uint32_t InternDescriptor(const std::string& bytes) {
  auto it = g_type_intern.derived.find(bytes);
  // The remembered number counts only while the store still holds the same bytes under it.
  // Otherwise the descriptor is added anew and the entry replaced.
  if (it != g_type_intern.derived.end() && TypeDescriptor(it->second) == bytes) return it->second;
  uint32_t type = AddTypeDescriptor(bytes);
  if (type) g_type_intern.derived[bytes] = type;
  return type;
}

uint32_t MakePointerType(uint32_t type) { return InternDescriptor(PointerDescriptor(type)); }

uint32_t MakeArrayType(uint32_t element, uint32_t count) {
  // Four elements of 4 bytes are stored as 4 for an ELF program and as 16 otherwise.
  uint32_t size = g_types.elf_program ? count : count * TypeSize(element);
  return InternDescriptor(ArrayDescriptor(size, element));
}

bool IsArrayType(uint32_t type) { return KindOf(type) == kDescArray; }

// Follows references up to kMaxDepth times and returns the first type that isn't one, aliases
// resolved. A chain that doesn't end in time gives 0.
uint32_t ReferencedType(uint32_t type) {
  for (int hop = 0; hop < kMaxDepth; ++hop) {
    std::string_view d = Descriptor(type);
    uint8_t model = 0;
    uint32_t target = 0;
    if (d.empty() || static_cast<uint8_t>(d[0]) != kDescPointer || !PointerTarget(d, &model, &target) ||
        model != kReferenceModel)
      return ResolveTypeAlias(type);
    type = target;
  }
  return 0;
}

bool IsPointerType(uint32_t type) {
  type = ResolveTypeAlias(type);
  if (type >= 0x80 && type < kFirstDescriptorType) return (type & 0x60) != 0;
  std::string_view d = Descriptor(type);
  return !d.empty() && static_cast<uint8_t>(d[0]) == kDescPointer && d.size() > 1 &&
         static_cast<uint8_t>(d[1]) != kReferenceModel;
}

bool IsVariableType(uint32_t type) {
  return TypeSize(type) != 0 || TypeNamesNothing(type) || IsAggregateClass(ValueClassOfType(type));
}

bool PointeeType(uint32_t type, uint32_t* pointee) {
  type = ResolveTypeAlias(type);
  // For a basic type the pointee is found by clearing the two pointer bits, so 0xA2 leads to 0x82.
  if (type >= 0x80 && type < kFirstDescriptorType) {
    if (!(type & 0x60)) return false;
    *pointee = type & ~0x60u;
    return true;
  }
  std::string_view d = Descriptor(type);
  if (d.empty()) return false;
  if (static_cast<uint8_t>(d[0]) == kDescArray) {
    uint32_t size = 0;
    return ArrayParts(d, &size, pointee);
  }
  uint8_t model = 0;
  return static_cast<uint8_t>(d[0]) == kDescPointer && PointerTarget(d, &model, pointee) && model != kReferenceModel;
}

bool ReadStructInfo(uint32_t type, StructInfo* info) {
  size_t list = 0;
  return StructHead(Descriptor(type), info, &list);
}

// Visits the members listed by the structure itself, base-class items included, without going into
// the bases. False can mean a malformed list or a visitor that asked to stop, so a caller that
// stops has to note it, as WalkMembers does.
bool ForEachOwnMember(uint32_t type, const std::function<bool(const MemberItem&)>& visit) {
  std::string_view d = Descriptor(type);
  StructInfo info;
  size_t list = 0;
  if (!StructHead(d, &info, &list)) return false;
  if (info.count == 0) return true;
  // Interleaved: the byte five places after the first type item is a name leaf.
  bool interleaved = list + 5 < d.size() && static_cast<uint8_t>(d[list + 5]) == kLeafName;
  Leaves types{d, list};
  // In the split layout all type items come first, 5 bytes each, and the names with their offsets
  // follow. For a list at 10 with 3 members the names begin at 25.
  Leaves names{d, interleaved ? list : list + 5 * static_cast<size_t>(info.count)};
  if (!interleaved && names.at > d.size()) return false;
  for (uint32_t i = 0; i < info.count; ++i) {
    MemberItem m;
    Leaves& l = interleaved ? names : types;
    m.item = l.U8();
    if (m.item != kLeafType && m.item != kLeafBaseClass && m.item != 0xA2) return false;
    m.type = l.U32();
    m.name = names.Name();
    if (!ReadOffsetLeaf(names, m) || !types.ok || !names.ok) return false;
    if (!visit(m)) return false;
  }
  return true;
}

namespace {

// Visits a structure's own members first and its bases afterwards, so in MemberValue a derived
// class's name wins over the same name in a base. Offsets add up on the way down: a base at 8 with
// a member at 4 reports 12.
bool WalkMembers(uint32_t type, uint32_t base_offset, bool in_virtual, int depth,
                 const std::function<bool(const MemberItem&)>& visit, bool* stopped) {
  if (depth > kMaxDepth) return false;
  std::vector<MemberItem> bases;
  bool ok = ForEachOwnMember(type, [&](const MemberItem& m) {
    if (m.item == kLeafBaseClass || m.item == 0xA2) {
      if (m.item == kLeafBaseClass || !in_virtual) bases.push_back(m);
      return true;
    }
    MemberItem shifted = m;
    shifted.offset += base_offset;
    if (!visit(shifted)) {
      *stopped = true;
      return false;
    }
    return true;
  });
  // Tested before ok, because a visitor's stop also makes ForEachOwnMember return false and that
  // isn't an error.
  if (*stopped) return true;
  if (!ok) return false;
  for (const MemberItem& b : bases) {
    if (!WalkMembers(b.type, base_offset + b.offset, in_virtual || b.item == 0xA2, depth + 1, visit, stopped))
      return false;
    if (*stopped) return true;
  }
  return true;
}

}  // namespace

bool MemberWalk(uint32_t type, const std::function<bool(const MemberItem&)>& visit) {
  bool stopped = false;
  return WalkMembers(type, 0, false, 0, visit, &stopped);
}

int IndexValue(ExprValue& v, int32_t index) {
  uint32_t type = ResolveTypeAlias(v.type);
  std::string_view d = Descriptor(type);
  if (!d.empty() && static_cast<uint8_t>(d[0]) == kDescArray) {
    uint32_t size = 0, element = 0;
    if (!ArrayParts(d, &size, &element)) return 0;
    if (v.kind == 0) {  // an array known by its address
      v.kind = 6;
      v.location = v.value;
    }
    // Unsigned arithmetic wraps, so index -1 with 4-byte elements adds 0xFFFFFFFC and steps back
    // by 4.
    v.location += static_cast<uint32_t>(index) * TypeSize(element);
    v.type = element;
    v.flags = 0;
    v.bit_field = 0;
    return 1;
  }
  uint32_t pointee = 0;
  if (!IsPointerType(type) || !PointeeType(type, &pointee)) return 0;
  // With the address flag the pointer is already in value; otherwise its word has to be read. This
  // must happen before kind and location are overwritten.
  uint32_t address = (v.flags & kValueAddress) ? v.value : ReadPointerWord(v);
  v.kind = 6;
  v.location = address + static_cast<uint32_t>(index) * TypeSize(pointee);
  v.type = pointee;
  v.flags = 0;
  v.bit_field = 0;
  return 1;
}

// Static members are looked up as ordinary symbols under tag::member. An unknown name and a symbol
// whose value is 0 both give 0.
uint32_t StaticMemberAddress(std::string_view tag, std::string_view member) {
  std::string name(tag);
  name += "::";
  name += member;
  uint32_t value = 0;
  return FindSymbolValue(name, &value) ? value : 0;
}

int MemberValue(ExprValue& v, std::string_view name) {
  uint8_t kind = KindOf(v.type);
  if (kind != kDescStruct && kind != kDescClass) return 0;
  MemberItem found;
  bool have = false;
  MemberWalk(v.type, [&](const MemberItem& m) {
    if (m.name != name) return true;
    found = m;
    have = true;
    return false;
  });
  // v is still untouched here, so a failed look-up leaves the caller's value as it was.
  if (!have) return 0;
  if (found.is_static) {
    v.kind = 3;
    v.location = StaticMemberAddress(found.tag, found.name);
    v.bit_field = 0;
  } else {
    if (v.kind == 0) {  // a structure known by its address
      v.kind = 6;
      v.location = v.value;
    }
    v.location += found.offset;
    v.bit_field = found.bit_field;
  }
  v.type = found.type;
  v.flags = 0;
  return 1;
}

namespace {

// The first descriptor (in slot order) for which found is true; 0 none.
uint32_t FirstDescriptor(const std::function<bool(uint32_t, std::string_view)>& found) {
  // A linear search by slot, so of several matches the lowest type number wins. Slots without a
  // descriptor are passed over.
  for (uint32_t n = 0; n < g_types.count; ++n) {
    uint32_t type = kFirstDescriptorType + n;
    std::string_view d = TypeDescriptor(type);
    if (!d.empty() && found(type, d)) return type;
  }
  return 0;
}

// An enumeration's tag ("" when it has none).
std::string_view EnumTag(std::string_view d) {
  Leaves l{d, 1};
  if (l.Peek() == kLeafType) l.Bytes(5);
  return l.Peek() == kLeafName ? l.Name() : std::string_view();
}

}  // namespace

uint32_t FindStructByTag(std::string_view tag) {
  // An empty tag would equal that of the first untagged structure, so it is refused.
  if (tag.empty()) return 0;
  return FirstDescriptor([&](uint32_t, std::string_view d) {
    StructInfo info;
    size_t list = 0;
    return StructHead(d, &info, &list) && info.tag == tag;
  });
}

uint32_t FindEnumByTag(std::string_view tag) {
  if (tag.empty()) return 0;
  return FirstDescriptor([&](uint32_t, std::string_view d) {
    return static_cast<uint8_t>(d[0]) == kDescEnum && EnumTag(d) == tag;
  });
}

uint32_t FindTypedefByName(std::string_view name) {
  if (name.empty()) return 0;
  return FirstDescriptor([&](uint32_t, std::string_view d) {
    Leaves l{d, 0};
    if (l.U8() != kDescAlias) return false;
    l.U32();
    return l.U8() == kLeafTypedefName && l.Bytes(l.U8()) == name && l.ok;
  });
}

bool FindEnumerator(std::string_view name, uint32_t* type, uint32_t* value) {
  if (name.empty()) return false;
  bool found = false;
  *type = FirstDescriptor([&](uint32_t t, std::string_view d) {
    if (static_cast<uint8_t>(d[0]) != kDescEnum) return false;
    uint32_t underlying = 0;
    // The visitor returns false on a match, which ends this enumeration; found then ends the
    // search over the descriptors. Without a match type becomes 0 and value isn't written.
    EnumInfo(t, &underlying, [&](std::string_view n, uint32_t v) {
      if (n != name) return true;
      *value = v;
      found = true;
      return false;
    });
    return found;
  });
  return found;
}

namespace {

// Pairs compared in one SameType beyond which the rest counts as equal, as beyond its depth:
// aggregates whose members hold each other would otherwise branch at every level.
constexpr int kSameTypeSteps = 4096;
int g_same_type_steps = 0;

}  // namespace

int SameType(uint32_t a, uint32_t b, int depth) {
  // The count is shared by the whole recursion and starts again only at depth 0, so outside
  // callers have to begin there.
  if (depth == 0) g_same_type_steps = 0;
  a = ResolveTypeAlias(a);
  b = ResolveTypeAlias(b);
  if (a == b) return 1;
  if (a < kFirstDescriptorType || b < kFirstDescriptorType) return 0;
  // Reaching a limit answers equal, not different, so two types that refer to themselves and agree
  // as far as they were compared count as the same.
  if (depth > 15 || ++g_same_type_steps > kSameTypeSteps) return 1;
  std::string_view da = TypeDescriptor(a), db = TypeDescriptor(b);
  if (da.empty() || db.empty() || da.size() != db.size() || da[0] != db[0]) return 0;
  switch (static_cast<uint8_t>(da[0])) {
    case kDescArray: {
      uint32_t sa = 0, sb = 0, ea = 0, eb = 0;
      if (!ArrayParts(da, &sa, &ea) || !ArrayParts(db, &sb, &eb)) return 0;
      return sa == sb && SameType(ea, eb, depth + 1);
    }
    case kDescStruct:
    case kDescClass: {
      StructInfo ia, ib;
      if (!ReadStructInfo(a, &ia) || !ReadStructInfo(b, &ib)) return 0;
      if (ia.size != ib.size || ia.count != ib.count) return 0;
      std::vector<MemberItem> ma, mb;
      if (!ForEachOwnMember(a, [&](const MemberItem& m) { return ma.push_back(m), true; }) ||
          !ForEachOwnMember(b, [&](const MemberItem& m) { return mb.push_back(m), true; }))
        return 0;
      // Both lists were read in full with equal counts, so one index serves both. Item codes and
      // types are compared; names, offsets and tags are not.
      for (size_t i = 0; i < ma.size(); ++i)
        if (ma[i].item != mb[i].item || !SameType(ma[i].type, mb[i].type, depth + 1)) return 0;
      return 1;
    }
    case kDescPointer: {
      uint8_t pa = 0, pb = 0;
      uint32_t ta = 0, tb = 0;
      if (!PointerTarget(da, &pa, &ta) || !PointerTarget(db, &pb, &tb)) return 0;
      return pa == pb && SameType(ta, tb, depth + 1);
    }
    default:
      return 1;
  }
}

namespace {

bool IdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view Word(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  const char* s = p;
  while (IdentChar(*p)) ++p;
  return std::string_view(s, static_cast<size_t>(p - s));
}

}  // namespace

namespace {

// The flags a value of the type has: scalars (floating ones too) 0x80, pointers 0x40,
// others (aggregates, functions) none.
uint8_t FlagsOfType(uint32_t type) {
  const int c = ValueClassOfType(type);
  if (IsAggregateClass(c) || c == kClassFunction) return 0;
  return IsPointerClass(c) ? kValueAddress : kValueScalar;
}

}  // namespace

// Reads a cast's type from just after its opening parenthesis and returns the position behind the
// closing one, or null. v is written only at the very end, so a failure leaves it alone, though
// descriptors made on the way aren't taken back.
const char* ParseTypeName(ExprValue& v, const char* text, bool* too_deep) {
  // The order matters: the code below works with the positions, 0 to 4 being words that can be
  // combined, 6 and 7 char and int.
  static constexpr std::string_view kKeywords[] = {"unsigned", "signed", "short",  "long",   "register",
                                                   "void",     "char",   "int",    "float",  "double",
                                                   "struct",   "union",  "uchar",  "uint",   "ulong",
                                                   "enum"};
  constexpr int kCount = static_cast<int>(std::size(kKeywords));
  auto keyword = [&](std::string_view w) {
    for (int i = 0; i < kCount; ++i)
      if (w == kKeywords[i]) return i;
    return -1;
  };
  // A word that is not a qualifier (const and volatile are passed over).
  auto next_word = [](const char*& p) {
    std::string_view w;
    do w = Word(p);
    while (w == "const" || w == "volatile");
    return w;
  };
  const char* p = text;
  std::string_view w = next_word(p);
  int k = keyword(w);
  int value_class = 0;
  uint32_t type = 0;
  if (k < 0) {
    type = FindTypedefByName(w);
    if (!type) return nullptr;
  } else if (k <= 4) {
    value_class = kClassInt;
    int longs = 0;
    for (;;) {
      // The class numbers are spaced so that unsigned is six above signed and short two below int.
      // That makes unsigned short and short unsigned end in the same class.
      if (k == 0 && value_class < 10) value_class += 6;
      if (k == 2 && value_class % 6 == 0) value_class -= 2;
      if (k == 3) ++longs;
      // If no word follows, as before a star, p goes back, and the loop below passes over any
      // const again.
      const char* save = p;
      w = next_word(p);
      k = keyword(w);
      if (k >= 0 && k <= 4) continue;
      if (k == 6) {
        value_class = value_class >= 8 ? kClassUchar : kClassChar;
      } else if (k == 7) {
      } else if (w.empty()) {
        p = save;
      } else {
        return nullptr;
      }
      break;
    }
    // "long" is the 4-byte int; "long long" the 8-byte integer.
    if (longs >= 2 && (value_class == kClassInt || value_class == kClassUint))
      value_class = value_class == kClassUint ? kClassUlong64 : kClassLong64;
  } else {
    switch (k) {
      case 5: value_class = kClassVoid; break;
      case 6: value_class = kClassChar; break;
      case 7: value_class = kClassInt; break;
      case 8: value_class = kClassFloat; break;
      case 9: value_class = kClassDouble; break;
      case 12: value_class = kClassUchar; break;
      case 13:
      case 14: value_class = kClassUint; break;
      case 15: {  // enum
        type = FindEnumByTag(Word(p));
        if (!type) return nullptr;
        break;
      }
      default: {  // struct, union
        std::string_view tag = Word(p);
        type = tag.empty() ? 0 : FindStructByTag(tag);
        if (!type) return nullptr;
      }
    }
  }
  if (!type) type = ClassToBaseType(value_class);
  uint8_t flags = FlagsOfType(type);
  bool pointer_seen = false;
  // Each pointer and array dimension nests the type once more: beyond the depth its name
  // and class are read to, it would show as no type.
  int derivations = 0;
  auto nest = [&] {
    if (++derivations <= kMaxDepth) return true;
    if (too_deep) *too_deep = true;
    return false;
  };
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* after = p;
    std::string_view qualifier = Word(after);
    if (qualifier == "const" || qualifier == "volatile") {
      p = after;
      continue;
    }
    if (*p == ')') {
      ++p;
      break;
    }
    if (*p == '*') {
      ++p;
      if (!nest()) return nullptr;
      type = MakePointerType(type);
      if (!type) return nullptr;
      flags = kValueAddress;
      pointer_seen = true;
      continue;
    }
    // Brackets are accepted only after a star, so int *[4] is read and int [4] is refused.
    if (*p == '[' && pointer_seen) {
      std::vector<int64_t> dims;  // -1: empty
      while (*p == '[') {
        ++p;
        while (*p == ' ') ++p;
        int64_t n = -1;
        if (*p == '0' && (p[1] == 'x' || p[1] == 'X')) {
          p += 2;
          n = 0;
          while (std::isxdigit(static_cast<unsigned char>(*p))) {
            // Masked after each digit, so the number keeps its low 32 bits and the 64-bit sum
            // can't overflow; -1 stays free to mean empty.
            n = (n * 16 + (std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10)) & 0xFFFFFFFF;
            ++p;
          }
        } else if (*p >= '0' && *p <= '9') {
          n = 0;
          while (*p >= '0' && *p <= '9') n = (n * 10 + (*p++ - '0')) & 0xFFFFFFFF;
        } else if (!dims.empty()) {
          return nullptr;
        }
        while (*p == ' ') ++p;
        if (*p != ']' || dims.size() >= 8) return nullptr;
        ++p;
        dims.push_back(n);
        while (*p == ' ') ++p;
      }
      // The innermost dimension (the last written) first.
      for (size_t i = dims.size(); i-- > 0;) {
        if (!nest()) return nullptr;
        // For int *[2][3] the 3 is applied first, giving an array of 2 arrays of 3 pointers. An
        // empty dimension becomes a pointer, so int *[] is a pointer to a pointer.
        if (dims[i] < 0) {
          type = MakePointerType(type);
          flags = kValueAddress;
        } else {
          type = MakeArrayType(type, static_cast<uint32_t>(dims[i]));
          flags = kValueAddress;
        }
        if (!type) return nullptr;
      }
      continue;
    }
    return nullptr;
  }
  v.type = type;
  v.flags = flags;
  return p;
}

namespace {

struct NameState {
  // NameOf returns only the text before the brackets; the dimensions wait here, outermost first,
  // for TypeName to append.
  std::vector<std::pair<uint32_t, uint32_t>> dims;  // total, element size
  bool function = false;
};

// The name of the first typedef on the alias chain of a type ("" none).
std::string_view TypedefNameOf(uint32_t type) {
  // Walks the aliases one at a time to catch the first name on the way. NameOf calls this before
  // ResolveTypeAlias, whose result no longer leads back to that name.
  for (int hop = 0; hop < kMaxDepth && type >= kFirstDescriptorType; ++hop) {
    Leaves l{TypeDescriptor(type), 0};
    if (l.U8() != kDescAlias) break;
    type = l.U32();
    if (l.U8() == kLeafTypedefName) {
      std::string_view name = l.Bytes(l.U8());
      if (l.ok) return name;
    }
  }
  return {};
}

std::string NameOf(uint32_t type, NameState& s, int depth) {
  if (depth > kMaxDepth || TypeNamesNothing(type)) return "? ";
  if (type == kUntyped) return "int ";
  // A structure, union or enumeration without a tag is named by its typedef.
  const std::string_view typedef_name = TypedefNameOf(type);
  type = ResolveTypeAlias(type);
  if (type < kFirstDescriptorType) {
    if (type == 0) return "void ";
    std::string name = std::string(kBaseName[type & 0xF]) + " ";
    if (type >= 0x80 && (type & 0x60)) name += "*";
    return name;
  }
  std::string_view d = TypeDescriptor(type);
  if (d.empty()) return "? ";
  switch (static_cast<uint8_t>(d[0])) {
    case kDescArray: {
      uint32_t size = 0, element = 0;
      if (!ArrayParts(d, &size, &element)) return "? ";
      if (s.dims.size() < 8) s.dims.emplace_back(TypeSize(type), TypeSize(element));
      return NameOf(element, s, depth + 1);
    }
    case kDescStruct:
    case kDescClass: {
      StructInfo info;
      if (!ReadStructInfo(type, &info)) return "struct ";
      std::string name;
      if (info.kind == kDescClass) {
        name = "class ";
      } else {
        // Unions share the structure descriptor, so one is recognised by its members: more than
        // one, each at plain offset 0. A single member is shown as a struct.
        bool all_zero = info.count > 1;
        ForEachOwnMember(type, [&](const MemberItem& m) {
          if (!m.zero_byte_offset) all_zero = false;
          return all_zero;
        });
        name = all_zero ? "union " : "struct ";
      }
      if (info.tag.empty() && !typedef_name.empty()) return std::string(typedef_name) + " ";
      if (!info.tag.empty()) {
        name += info.tag;
        name += ' ';
      }
      return name;
    }
    case kDescPointer: {
      uint8_t model = 0;
      uint32_t target = 0;
      if (!PointerTarget(d, &model, &target)) return "? ";
      // As C spells it: "int *[4]" an array of pointers, "int (*)[4]" a pointer to an array.
      bool to_array = IsArrayType(target);
      std::string name = NameOf(target, s, depth + 1);
      if (model != kReferenceModel) name += to_array ? "(*)" : "*";
      return name;
    }
    case kDescEnum: {
      Leaves l{d, 1};
      if (l.Peek() == kLeafType) l.Bytes(5);
      std::string_view tag = l.Peek() == kLeafName ? l.Name() : std::string_view();
      if (tag.empty() && !typedef_name.empty()) return std::string(typedef_name) + " ";
      return "enum " + std::string(tag) + (tag.empty() ? "" : " ");
    }
    case kDescFunction: {
      s.function = true;
      uint32_t result = FunctionReturnType(type);
      std::string name = result == kBaseVoid ? std::string("void ") : NameOf(result, s, depth + 1);
      // The parenthesis stays open so that a pointer can still add its star: int ( becomes int (*
      // and TypeName closes it as int (*)().
      return name + "(";
    }
    case kDescBitUnit:
      return "uint ";
    default:
      InternalError();
  }
}

}  // namespace

std::string TypeName(uint32_t type) {
  NameState s;
  std::string name = NameOf(type, s, 0);
  // Outermost dimension first, as C declares it.
  for (size_t i = 0; i < s.dims.size(); ++i) {
    // For int [2][3] with 4-byte ints the sizes are 24 and 12, then 12 and 4, giving [2] and [3].
    // A zero size can't be divided by or into a count and prints empty brackets.
    uint32_t total = s.dims[i].first, element = s.dims[i].second;
    if (total == 0 || element == 0)
      name += "[]";
    else
      name += "[" + std::to_string(total / element) + "]";
  }
  // A function "int ()", a pointer to one "int (*)()".
  if (s.function) name += name.ends_with("(") ? ")" : ")()";
  return name;
}

std::string TypePrefix(uint32_t type) { return "(" + TypeName(type) + ")"; }

// Passes each enumerator to visit until it returns false, which still counts as success. A
// descriptor without names succeeds with nothing visited; a short one fails, perhaps after some
// visits.
bool EnumInfo(uint32_t type, uint32_t* underlying, const std::function<bool(std::string_view, uint32_t)>& visit) {
  std::string_view d = Descriptor(type);
  if (d.empty() || static_cast<uint8_t>(d[0]) != kDescEnum) return false;
  Leaves l{d, 1};
  *underlying = 0;
  if (l.Peek() == kLeafType) {
    l.U8();
    *underlying = l.U32();
  }
  if (l.Peek() != kLeafName) return l.ok;
  l.Name();
  while (l.More() && l.Peek() == kLeafName) {
    std::string_view name = l.Name();
    uint8_t code = l.U8();
    // Any code but these three is the value itself: 05 is 5, while 88 FF is 255.
    uint32_t value = code == 0x88 ? l.U8() : code == 0x89 ? l.U16() : code == 0x90 ? l.U32() : code;
    if (!l.ok) return false;
    if (!visit(name, value)) break;
  }
  return l.ok;
}

// Falls back to void when the return leaf is missing, holds no type or is cut short, and also for
// a type without a descriptor: the cursor then starts beyond the end and its first read fails.
uint32_t FunctionReturnType(uint32_t type) {
  std::string_view d = Descriptor(type);
  Leaves l{d, 1};
  if (l.U8() != kLeafReturnType) return kBaseVoid;
  if (l.Peek() == kLeafType) {
    l.U8();
    uint32_t t = l.U32();
    return l.ok ? t : kBaseVoid;
  }
  return kBaseVoid;
}

}  // namespace zl
