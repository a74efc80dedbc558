// The load's twin for scripts/bench-load (not a test): the type check's interface with
// nothing behind it. zelmaro-cli-unchecked compiles the readers against this header in
// place of the library's, so that a load can be measured beside the same load checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

class UnitTypeCheck {
 public:
  enum class Shape : uint8_t { kLeaf, kAlias, kPointer, kArray, kAggregate };
  void Begin(std::string_view) {}
  void Define(uint32_t, uint32_t, Shape, uint32_t = 0, uint64_t = 0, uint64_t = 0) {}
  void AddMember(uint32_t, uint32_t) {}
  void NoteReference(uint32_t, uint32_t, uint32_t) {}
  void NoteWalkEnd(uint32_t) {}
  void NoteDamaged(uint32_t, uint32_t, std::string) {}
  template <class F>
  bool Finish(const F&) { return true; }
};

}  // namespace zl
