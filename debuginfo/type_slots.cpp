/*
 * Stores type descriptors and answers questions about them. A type number from 512 up picks a slot
 * in g_types, the slot holds a pool id, and the bytes behind that id are decoded leaf by leaf.
 * AddTypeDescriptor and SetTypeSlot fill slots; the lookups go through TypeDescriptor. SizeOf
 * strips aliases, then shares a depth count with DescriptorSize as the two call each other for
 * element, target and underlying types.
 */
#include "debuginfo/type_slots.h"

#include <algorithm>
#include <cstring>

#include "debuginfo/scopes.h"
#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/string_helpers.h"

namespace zl {

TypeTable g_types;

namespace {

constexpr int kMaxTypeDepth = 32;  // aliases and references deeper than this are cut off

// Base types by the low four bits: size in bytes (10 to 13 are not used).
constexpr uint8_t kBaseTypeSize[16] = {1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 1, 0};
constexpr uint8_t kModelPointer = 's';
constexpr uint8_t kModelReference = 'u';

// Both bounds matter, because loaders can raise count without a page behind it. Type 8736 gives n
// = 8224, which is slot 32 of page 1.
uint32_t* SlotOf(uint32_t type) {
  if (type < kFirstDescriptorType) return nullptr;
  uint32_t n = type - kFirstDescriptorType;
  if (n >= g_types.count || n / kTypeSlotsPerPage >= g_types.pages.pages.size()) return nullptr;
  return reinterpret_cast<uint32_t*>(g_types.pages.pages[n / kTypeSlotsPerPage]) + n % kTypeSlotsPerPage;
}

// A read past the end gives 0, so a cut-off descriptor yields type 0 and therefore size 0.
uint32_t U32At(std::string_view d, size_t at) {
  return at + 4 <= d.size() ? LoadLe32(reinterpret_cast<const uint8_t*>(d.data()) + at) : 0;
}

uint32_t SizeOf(uint32_t type, int depth);

uint32_t DescriptorSize(std::string_view d, int depth) {
  uint8_t kind = static_cast<uint8_t>(d[0]);
  uint32_t bytes = 0;
  switch (kind) {
    case kDescArray: {
      uint32_t next = GetSizeLeaf(d, &bytes);
      if (!g_types.elf_program) return bytes;
      // For ELF programs the leaf holds an element count; next + 1 steps over the type leaf's code
      // byte. Ten elements of type 0x82 give 10 * 4 = 40.
      return bytes * SizeOf(U32At(d, next + 1), depth + 1);
    }
    case kDescStruct:
    case kDescClass:
      GetSizeLeaf(d, &bytes);
      return bytes;
    case kDescPointer: {
      uint8_t model = d.size() > 1 ? static_cast<uint8_t>(d[1]) : 0;
      // This test must precede the model comparison, since 'u' is also greater than 's' and would
      // give 2.
      if (model == kModelReference) return SizeOf(U32At(d, 3), depth + 1);
      return model > kModelPointer ? 2 : 4;
    }
    case kDescEnum:
      return d.size() > 1 && static_cast<uint8_t>(d[1]) == kLeafType ? SizeOf(U32At(d, 2), depth + 1) : 4;
    case kDescFunction:
    case kDescBitUnit:
      return 0;
    default:
      InternalError();
  }
}

uint32_t SizeOf(uint32_t type, int depth) {
  if (depth > kMaxTypeDepth) return 0;
  type = ResolveTypeAlias(type);
  if (type == 0) return 0;
  // Type 0x89 has neither bit of 0x60, so entry 9 gives 8 bytes.
  if (type < kFirstDescriptorType) return (type & 0x60) ? 4 : kBaseTypeSize[type & 0xF];
  std::string_view d = TypeDescriptor(type);
  // DescriptorSize reads d[0] unchecked, so empty descriptors must stop here.
  if (d.empty() || g_scopes.suppressed) return 0;
  return DescriptorSize(d, depth);
}

}  // namespace

void ResetTypeTableState() { g_types = TypeTable{}; }

void ResetTypeSlots() {
  g_types.pages.pages.clear();
  g_types.count = 0;
  g_types.xref_pages.pages.clear();
  g_types.elf_program = false;
}

int NewTypePage() { return AddTablePage(g_types.pages, true) ? 0 : 1; }

uint32_t AddTypeDescriptor(std::string_view bytes) {
  TypeTable& t = g_types;
  if (t.pages.pages.empty()) {
    if (NewTypePage()) {
      NoteCommandError(kStoreFullError);
      return 0;
    }
    t.count = kUnusedFirstSlots;
  } else if (t.count / kTypeSlotsPerPage >= t.pages.pages.size() && NewTypePage()) {
    NoteCommandError(kStoreFullError);
    return 0;
  }
  // Pooling comes before the count goes up, so a full pool uses up no type number.
  uint32_t id = PoolAppend(static_cast<uint32_t>(bytes.size()), bytes.data());
  if (id == kNoName) {
    NoteCommandError(kStoreFullError);
    return 0;
  }
  // The count has to rise before SlotOf is called, which rejects numbers at or beyond it.
  uint32_t type = kFirstDescriptorType + t.count++;
  *SlotOf(type) = id;
  return type;
}

bool SetTypeSlot(uint32_t type, uint32_t id) {
  uint32_t* slot = SlotOf(type);
  if (slot) *slot = id;
  return slot != nullptr;
}

std::string_view TypeDescriptor(uint32_t type) {
  uint32_t* slot = SlotOf(type);
  return slot ? BlobBytes(*slot) : std::string_view();
}

uint32_t* AddXrefPage() { return reinterpret_cast<uint32_t*>(AddTablePage(g_types.xref_pages, true)); }

uint32_t ResolveTypeAlias(uint32_t type) {
  if (type == kAllOnes) return 0;
  // At most 33 aliases are followed; a chain still on a descriptor after that counts as endless.
  for (int depth = 0; depth <= kMaxTypeDepth && type >= kFirstDescriptorType; ++depth) {
    std::string_view d = TypeDescriptor(type);
    if (d.size() < 5 || static_cast<uint8_t>(d[0]) != kDescAlias) return type;
    type = U32At(d, 1);
  }
  // Aliases that lead back to themselves (a damaged program file) name no type.
  return type >= kFirstDescriptorType ? 0 : type;
}

// Every early exit means the chain ended, so only a walk that finds an alias on all 33 passes
// gives true.
bool TypeNamesNothing(uint32_t type) {
  for (int depth = 0; depth <= kMaxTypeDepth; ++depth) {
    if (type == kAllOnes || type < kFirstDescriptorType) return false;
    std::string_view d = TypeDescriptor(type);
    if (d.size() < 5 || static_cast<uint8_t>(d[0]) != kDescAlias) return false;
    type = U32At(d, 1);
  }
  return true;
}

// Sizes are stored in bits. Leaf 0x85 with bytes 0x40 0x01 is 320 bits, so 40 bytes, and the next
// leaf is at offset 4.
uint32_t GetSizeLeaf(std::string_view d, uint32_t* bytes) {
  uint8_t leaf = d.size() > 1 ? static_cast<uint8_t>(d[1]) : 0;
  if (leaf == kLeafSize16 || leaf == kLeafCount16) {
    *bytes = d.size() >= 4 ? LoadLe16(reinterpret_cast<const uint8_t*>(d.data()) + 2) / 8u : 0;
    return 4;
  }
  if (leaf == kLeafSize32 || leaf == kLeafCount32) {
    *bytes = U32At(d, 2) / 8;
    return 6;
  }
  *bytes = leaf / 8u;
  // Any other byte is itself the size in bits: 32 means 4 bytes.
  return 2;
}

uint32_t TypeSize(uint32_t type) { return SizeOf(type, 0); }

std::string TagNameOfType(uint32_t type) {
  std::string_view d = TypeDescriptor(type);
  // Bytes 1 to 4 hold the type number and byte 6 the name length. A typedef's name sits behind
  // kLeafTypedefName instead, so it gives "".
  if (d.size() < 7 || static_cast<uint8_t>(d[0]) != kLeafType || static_cast<uint8_t>(d[5]) != kLeafName) return {};
  size_t length = static_cast<uint8_t>(d[6]);
  return std::string(d.substr(7, std::min(length, d.size() - 7)));
}

}  // namespace zl
