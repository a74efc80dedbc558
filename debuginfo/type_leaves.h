// Descriptor builders shared by the program-file readers: the base type numbers the
// readers hand out and the leaves of pointer, function, array, structure and
// enumeration descriptors in the encoding the store reads (debuginfo/type_slots.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/object_file.h"
#include "debuginfo/type_slots.h"

namespace zl {

// Base type numbers of the store.
enum : uint32_t {
  kBaseChar = 0x80,
  kBaseShort = 0x81,
  kBaseInt = 0x82,
  kBaseLong64 = 0x83,
  kBaseUchar = 0x84,
  kBaseUshort = 0x85,
  kBaseUint = 0x86,
  kBaseUlong64 = 0x87,
  kBaseFloat = 0x88,
  kBaseDouble = 0x89,
  kBaseBool = 0x8E,
  kBaseVoid = 0x8F,
};

enum : uint8_t {
  kLeafReturnType = 0x80,
  kLeafNoReturn = 0x81,
  kLeafByteOffset32 = 0x90,
  kLeafBaseClass = 0xA1,
  kLeafBitFieldMember = 0x5C,
  kLeafStaticMember = 0x5D,  // a member's place: static, a length byte and the structure's name
  kLeafArguments = 'd',
  kLeafTypedefName = 0x84,  // behind an alias: the typedef's name (a length byte and the bytes)
  kPointerModel = 's',
  kReferenceModel = 'u',
};

inline void PutNameLeaf(std::string& out, std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), 255);
  const char head[2] = {static_cast<char>(kLeafName), static_cast<char>(n)};
  out.append(head, sizeof head);
  if (n) out.append(name.data(), n);
}

inline void PutTypeLeaf(std::string& out, uint8_t leaf, uint32_t type) {
  const char bytes[5] = {static_cast<char>(leaf), static_cast<char>(type), static_cast<char>(type >> 8),
                         static_cast<char>(type >> 16), static_cast<char>(type >> 24)};
  out.append(bytes, sizeof bytes);
}

// An alias of a type (a typedef).
inline std::string AliasDescriptor(uint32_t target) {
  std::string d;
  PutTypeLeaf(d, kLeafType, target);
  return d;
}

// What a reader leaves in place of a type it found damaged: an alias of itself, a type that
// names nothing (TypeNamesNothing).
inline std::string DamagedDescriptor(uint32_t type) { return AliasDescriptor(type); }
// A typedef: an alias that keeps its name, so that casts and SIZEOF can name the type.
inline std::string TypedefDescriptor(uint32_t target, std::string_view name) {
  std::string d = AliasDescriptor(target);
  if (!name.empty()) {
    d += static_cast<char>(kLeafTypedefName);
    PutShortString(d, name);
  }
  return d;
}

inline std::string PointerDescriptor(uint32_t target, bool reference = false) {
  std::string d(1, static_cast<char>(kDescPointer));
  d += static_cast<char>(reference ? kReferenceModel : kPointerModel);
  PutTypeLeaf(d, kLeafType, target);
  return d;
}

// A function returning `result` (0: none); *count_at is where the argument count byte is.
inline std::string FunctionDescriptor(uint32_t result, size_t* count_at = nullptr) {
  std::string d(1, static_cast<char>(kDescFunction));
  d += static_cast<char>(kLeafReturnType);
  if (result)
    PutTypeLeaf(d, kLeafType, result);
  else
    d += static_cast<char>(kLeafNoReturn);
  d += static_cast<char>(kLeafArguments);
  if (count_at) *count_at = d.size();
  d += '\0';
  return d;
}

// An array of `size` (the size leaf's unit: count for ELF programs, bytes for others).
inline std::string ArrayDescriptor(uint32_t size, uint32_t element) {
  std::string d(1, static_cast<char>(kDescArray));
  PutSizeLeaf(d, size);
  PutTypeLeaf(d, kLeafType, element);
  return d;
}

// The head of a structure: kind, size, a 16-bit member count (filled in by
// SetMemberCount) and the tag name.
inline std::string StructHead(uint32_t bytes, std::string_view tag, size_t* count_at,
                              bool is_class = false) {
  std::string d(1, static_cast<char>(is_class ? kDescClass : kDescStruct));
  PutSizeLeaf(d, bytes);
  d += static_cast<char>(kLeafCount16);
  *count_at = d.size();
  PutU16(d, 0);
  PutNameLeaf(d, tag);
  return d;
}

inline void SetMemberCount(std::string& d, size_t count_at, uint32_t count) {
  uint16_t n = static_cast<uint16_t>(count > 0xFFFF ? 0xFFFF : count);
  d[count_at] = static_cast<char>(n);
  d[count_at + 1] = static_cast<char>(n >> 8);
}

// A bit-field member's offset leaf: the containing 32-bit unit, the width and the bit
// position counted from the unit's least significant bit.
inline void PutBitFieldLeaf(std::string& out, uint32_t unit_offset, uint32_t width,
                            uint32_t position) {
  out += static_cast<char>(kLeafBitFieldMember);
  if (unit_offset != 0) PutTypeLeaf(out, kLeafByteOffset32, unit_offset);
  out += static_cast<char>(width > 255 ? 255 : width);
  out += static_cast<char>(position > 31 ? 31 : position);
}

inline std::string EnumHead(uint32_t underlying, std::string_view tag) {
  std::string d(1, static_cast<char>(kDescEnum));
  PutTypeLeaf(d, kLeafType, underlying);
  PutNameLeaf(d, tag);
  return d;
}

inline void PutEnumerator(std::string& out, std::string_view name, uint32_t value) {
  PutNameLeaf(out, name);
  PutLengthLeaf(out, value);
}

// A descriptor grows by whole leaves up to this many bytes.
constexpr size_t kDescriptorBytesLimit = 32640;

// One member of a structure: its type, and its name leaf with its offset leaf behind.
struct MemberLeaves {
  uint32_t type;
  std::string name_and_offset;
};

// A structure in the separated layout: one type item per member, then the names with
// their offsets; the members that fit the limit.
inline std::string SeparatedStructure(uint32_t bytes, std::string_view tag,
                                      const std::vector<MemberLeaves>& members) {
  size_t count_at = 0;
  std::string d = StructHead(bytes, tag, &count_at);
  std::string names;
  uint32_t count = 0;
  for (const MemberLeaves& m : members) {
    if (d.size() + names.size() + 5 + m.name_and_offset.size() > kDescriptorBytesLimit) break;
    PutTypeLeaf(d, kLeafType, m.type);
    names += m.name_and_offset;
    ++count;
  }
  d += names;
  SetMemberCount(d, count_at, count);
  return d;
}

// An enumeration with the enumerators that fit the limit.
struct Enumerator {
  std::string name;
  uint32_t value;
};
inline std::string EnumDescriptor(uint32_t underlying, std::string_view tag,
                                  const std::vector<Enumerator>& values) {
  std::string d = EnumHead(underlying, tag);
  for (const Enumerator& e : values) {
    std::string leaf;
    PutEnumerator(leaf, e.name, e.value);
    if (d.size() + leaf.size() > kDescriptorBytesLimit) break;
    d += leaf;
  }
  return d;
}

// The base type of an enumeration of this many bytes.
inline uint32_t EnumUnderlying(uint32_t bytes) {
  return bytes == 1 ? uint32_t{kBaseChar} : bytes == 2 ? uint32_t{kBaseShort} : uint32_t{kBaseInt};
}

}  // namespace zl
