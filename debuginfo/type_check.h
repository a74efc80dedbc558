// The check of the types one unit of a program file defines, which a reader describes as it
// stores their descriptors. When the unit ends: a chain of aliases, pointers and arrays that
// leads back to itself, an aggregate that contains itself (not through a pointer), an array
// larger than the address space, and a type reference that meets no entry are damaged. The
// first damaged type of the load is noted with its entry's place (the load goes on), and
// every damaged type, and every array of one, becomes a type that names nothing, whose
// values are unavailable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zl {

class UnitTypeCheck {
 public:
  // How a type leads to others.
  enum class Shape : uint8_t {
    kLeaf,       // a base type, an enumeration, a function: leads nowhere
    kAlias,      // stands for its target (typedef, qualifier)
    kPointer,    // points to its target
    kArray,      // `count` elements of its target
    kAggregate,  // holds its members (AddMember)
  };

  // Starts a unit of `section`.
  void Begin(std::string_view section);
  // A type the unit defines at a section offset; `size` is the bytes a leaf or an aggregate
  // declares (0: unknown).
  void Define(uint32_t type, uint32_t place, Shape shape, uint32_t target = 0, uint64_t count = 0,
              uint64_t size = 0);
  void AddMember(uint32_t aggregate, uint32_t member_type);
  // An entry starts at this section offset.
  void NoteEntry(uint32_t place);
  // The entry at `referrer` refers to the type entry at `place`, which has type number `type`.
  void NoteReference(uint32_t type, uint32_t place, uint32_t referrer);
  // The walk of the entries stopped at `place` (the rest is unread): references at or past it
  // are not judged.
  void NoteWalkEnd(uint32_t place) { walk_end_ = place; }
  // A type the reader found damaged itself.
  void NoteDamaged(uint32_t type, uint32_t place, std::string what);
  // Checks the unit; false when the store is full.
  bool Finish();

 private:
  struct Node {
    uint32_t place = 0;
    Shape shape = Shape::kLeaf;
    uint32_t target = 0;
    uint64_t count = 0;
    uint64_t size = 0;
    std::vector<uint32_t> members;
  };
  struct Reference {
    uint32_t type, place, referrer;
  };
  struct Damage {
    uint32_t place, type;
    std::string what;
  };
  void FindChainLoops();
  void FindContainmentLoops();
  uint64_t SizeOf(uint32_t type, int depth);
  void FindHugeArrays();
  void FindStrayReferences();
  bool IsDamaged(uint32_t type) const;

  std::string section_;
  std::unordered_map<uint32_t, Node> nodes_;
  std::vector<uint32_t> order_;  // types in the order they were defined
  std::vector<uint32_t> entries_;
  std::vector<Reference> references_;
  std::vector<Damage> damaged_;
  std::unordered_map<uint32_t, uint64_t> sizes_;
  uint32_t walk_end_ = UINT32_MAX;
};

}  // namespace zl
