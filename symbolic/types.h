// The evaluator's and value printer's view of type numbers (debuginfo/type_slots.h holds
// the slots and sizes): value classes, pointer and array types the evaluator derives
// (interned: one descriptor per derived type), the member walk over both member-list
// layouts, indexing and member selection on an ExprValue, structural type equality, type
// names as C spells them for casts, and the printed type prefix "(int *)".
//
// Every reader knows its descriptor's length: a leaf that would run past the end makes the
// descriptor read as malformed (not found), never a read past it. Alias and base-class
// chains are followed a bounded number of hops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "symbolic/evaluator.h"

namespace zl {

// Value classes (the scalar store and print classes of the base types by their low four bits).
enum ValueClass : int {
  kClassNone = 0,
  kClassVoid = 1,
  kClassChar = 2,
  kClassBool = 3,
  kClassShort = 4,
  kClassInt = 6,
  kClassLong64 = 7,
  kClassUchar = 8,
  kClassUshort = 10,
  kClassUint = 12,
  kClassUlong64 = 13,
  kClassFloat = 14,
  kClassDouble = 15,
  kClassPointer = 0x40,    // + kClassCharPointer when it points to char or uchar
  kClassAggregate = 0xC0,  // array, structure, class
  kClassCharPointer = 0x100,
  kClassFunction = -1,
  kClassEnum = -2,
};

// Derived descriptors the evaluator made, by their bytes (checked against the slot on use,
// so a store reset never hands out a stale number).
struct TypeInternState {
  std::unordered_map<std::string, uint32_t> derived;  // descriptor bytes -> type number
  bool reference = false;  // the last ValueClassOf went through a reference
};
extern TypeInternState g_type_intern;
void ResetTypeInternState();

// The value class of a record's type; a descriptor's record takes the resolved type. An
// unknown descriptor kind is an internal error. Untyped numbers are int.
int ValueClassOf(ExprValue& v);
// Pointer classes (with or without the aggregate bit) and aggregates; never functions or
// enumerations, whose classes are negative.
inline bool IsPointerClass(int c) { return c > 0 && (c & kClassPointer) != 0; }
inline bool IsAggregateClass(int c) { return c > 0 && (c & kClassAggregate) == kClassAggregate; }
int ValueClassOfType(uint32_t type);
// The base type number of a value class (0x81 when none).
uint32_t ClassToBaseType(int value_class);
bool IsUnsignedClass(int value_class);

// A pointer to `type` (model 's'), or an array of `count` elements; 0 with
// CommandErrorFlag -1 when the store is full. The same derived type is one descriptor.
uint32_t MakePointerType(uint32_t type);
uint32_t MakeArrayType(uint32_t element, uint32_t count);
// The interned descriptor of these bytes.
uint32_t InternDescriptor(const std::string& bytes);

// What a pointer or array points to: true with the target type (arrays: their element).
bool PointeeType(uint32_t type, uint32_t* pointee);
bool IsArrayType(uint32_t type);
// The type a reference stands for (the type itself when it is no reference).
uint32_t ReferencedType(uint32_t type);
bool IsPointerType(uint32_t type);
// A type a variable can have: one of a size, an aggregate of none (an array of no elements,
// an empty structure), or one that names nothing (damaged: its value is unavailable); not a
// function, nor no type at all.
bool IsVariableType(uint32_t type);

// One member of a structure as the walk meets it.
struct MemberItem {
  uint8_t item = 0;          // 0x83 member, 0xA1 base class, 0xA2 virtual base
  uint32_t type = 0;
  std::string_view name;
  uint32_t offset = 0;       // byte offset from the walked structure's start (bases added)
  uint32_t bit_field = 0;    // width << 8 | bit position for a bit field
  bool is_static = false;    // a static member: `tag` qualifies its global symbol
  std::string_view tag;
  bool zero_byte_offset = false;  // the offset leaf is a byte offset of 0
};
// The structure or class descriptor behind a type (after aliases): its size, count and tag.
struct StructInfo {
  uint8_t kind = 0;
  uint32_t size = 0;
  uint32_t count = 0;
  std::string_view tag;
};
bool ReadStructInfo(uint32_t type, StructInfo* info);
// Calls visit for each own member in declaration order (base-class items included, as
// items); false when the descriptor is malformed or visit returned false.
bool ForEachOwnMember(uint32_t type, const std::function<bool(const MemberItem&)>& visit);
// The members in walk order: own members, then (recursively, bounded) the members of each
// base class at its offset; base-class items themselves are not visited.
bool MemberWalk(uint32_t type, const std::function<bool(const MemberItem&)>& visit);

// Element `index` of an array in place, or the target of a pointer; 1 on success.
int IndexValue(ExprValue& v, int32_t index);
// The member of that name (base classes included); 1 on success.
int MemberValue(ExprValue& v, std::string_view name);
// The address of the global symbol tag::member, 0 when none.
uint32_t StaticMemberAddress(std::string_view tag, std::string_view member);
// The first structure or class descriptor with that tag; 0 none.
uint32_t FindStructByTag(std::string_view tag);
// The first enumeration with that tag; 0 none.
uint32_t FindEnumByTag(std::string_view tag);
// The first typedef of that name (the alias that keeps the name); 0 none.
uint32_t FindTypedefByName(std::string_view name);
// The first enumerator of that name in any enumeration: its enumeration and value.
bool FindEnumerator(std::string_view name, uint32_t* type, uint32_t* value);
// 1 when the two types are structurally equal.
int SameType(uint32_t a, uint32_t b, int depth = 0);

// A type name in parentheses at text (behind the "("): returns the position behind its ")"
// with v.type and v.flags set, or nullptr when the text is not a type name. Base types
// ("long long" is the 8-byte integer), struct, union and enum tags and typedef names;
// const and volatile are passed over. A type nested deeper (pointers and array dimensions)
// than a type's name and class are read gives nullptr with *too_deep set.
const char* ParseTypeName(ExprValue& v, const char* text, bool* too_deep = nullptr);

// "(int )", "(char *)", "(struct S [4])", "(int ()())".
std::string TypePrefix(uint32_t type);
// The type's name as the prefix shows it, without the parentheses.
std::string TypeName(uint32_t type);

// The enumerator names of an enumeration type in order with their values; the underlying type.
bool EnumInfo(uint32_t type, uint32_t* underlying,
              const std::function<bool(std::string_view, uint32_t)>& visit);
// A function descriptor's return type (0x8F void).
uint32_t FunctionReturnType(uint32_t type);

}  // namespace zl
