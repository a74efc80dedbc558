// Type slots and the descriptor bytes the store reads. Type numbers below 512 are base
// types; number 512 + n is descriptor n, a byte string of leaves in the pool whose NameId
// is type slot n. Also the loaders' cross-reference pages, which share the store's
// capacities.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "debuginfo/store.h"

namespace zl {

constexpr uint32_t kFirstDescriptorType = 512;
constexpr uint32_t kTypeSlotsPerPage = 8192;
constexpr uint32_t kXrefSlotsPerPage = 8192;
// The first descriptor added to an empty table is 512 + 32: numbers 512 to 543 stay unused.
constexpr uint32_t kUnusedFirstSlots = 32;
// What AddTypeDescriptor leaves in CommandErrorFlag when the store is full.
constexpr int16_t kStoreFullError = -1;

// Leaf codes of descriptors (the ones the store itself reads).
enum : uint8_t {
  kLeafName = 0x82,    // a name: a length byte and that many bytes, no terminator. The one
                       // name-leaf code: tag names, member names, enumerators and the name
                       // behind the type leaf of an entry's own descriptor all use it; there
                       // is no second name leaf (no 0xA0 leaf with a NameId).
  kLeafType = 0x83,    // a type number (u32)
  kLeafSize16 = 0x85,  // size in bits (u16)
  kLeafSize32 = 0x86,  // size in bits (u32)
  kLeafCount16 = 0x89, // 16-bit size or count, read like 0x85
  kLeafCount32 = 0x8A, // 32-bit size, read like 0x86
};

// Descriptor kinds: the first byte of a descriptor.
enum : uint8_t {
  kDescArray = 'x',
  kDescStruct = 'y',
  kDescClass = '|',
  kDescPointer = 'z',
  kDescEnum = '{',
  kDescFunction = 'u',
  kDescBitUnit = '\\',
  kDescAlias = kLeafType,  // an alias (typedef): the u32 target type follows
};

struct TypeTable {
  PageTable pages;            // type-slot pages (capacity 2U)
  uint32_t count = 0;         // TypeCount: slots handed out (the loaders also count it up)
  PageTable xref_pages;       // the loaders' cross-reference pages (capacity 10U)
  bool elf_program = false;   // the loaded program came from an ELF file (set by its loader)
};
extern TypeTable g_types;
void ResetTypeTableState();

// Empties the type slots and cross-reference pages (part of ResetDebugStore); their page
// capacities stay.
void ResetTypeSlots();
// Opens a type-slot page (zeroed); 0, or 1 when the table is full.
int NewTypePage();
// Pools a descriptor and gives it the next slot; its type number, or 0 with
// CommandErrorFlag -1 when no slot page or pool room is left.
uint32_t AddTypeDescriptor(std::string_view bytes);
// Puts a pooled descriptor into the slot of a type number a loader handed out (TypeCount
// counts it); false for a number outside the slots.
bool SetTypeSlot(uint32_t type, uint32_t id);
// The bytes of descriptor `type` (empty for a base type or an empty slot).
std::string_view TypeDescriptor(uint32_t type);
// A zeroed cross-reference page of 8192 slots; null when the table is full.
uint32_t* AddXrefPage();

// Follows aliases to the first type that is not one; 0xFFFFFFFF gives 0.
uint32_t ResolveTypeAlias(uint32_t type);
// True for a descriptor whose aliases never end: a chain that leads back to itself, which a
// loader also leaves in place of a type it found damaged. Its values are unavailable.
bool TypeNamesNothing(uint32_t type);
// The size leaf behind the kind byte in bytes; returns the offset of the next leaf.
uint32_t GetSizeLeaf(std::string_view descriptor, uint32_t* bytes);
// Size in bytes (0 for no type, void and functions; every descriptor while scope searches
// are suppressed). An unknown descriptor kind is an internal error (the command ends).
uint32_t TypeSize(uint32_t type);
// The name behind the first type leaf of an entry's own descriptor ("" when none): the
// name a "%%S" scope record stands for.
std::string TagNameOfType(uint32_t type);

}  // namespace zl
