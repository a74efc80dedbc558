// The check of the types one unit of a program file defines, which a reader describes as it
// stores their descriptors. When the unit ends: a chain of aliases, pointers and arrays that
// leads back to itself, an aggregate that contains itself (not through a pointer), an array
// larger than the address space, and a type reference that meets no entry are damaged. The
// first damaged type of the load is noted with its entry's place (the load goes on), and
// every damaged type, and every array of one, becomes a type that names nothing, whose
// values are unavailable.
//
// The check runs beside every load, so it keeps to flat arrays that keep their room from one
// unit to the next: each type the unit defines has a node, found through a slot per type
// number handed out since the unit began, and the walks keep their marks in the nodes. The
// entry starts are asked of the reader only when a reference needs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "debuginfo/type_slots.h"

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
  // declares (0: unknown). Numbers below the first descriptor's are base types, which no unit
  // defines, and a number not handed out is no type: both are passed over.
  void Define(uint32_t type, uint32_t place, Shape shape, uint32_t target = 0, uint64_t count = 0,
              uint64_t size = 0);
  // A member of an aggregate the unit defines. A type the aggregate already holds in the
  // same run of members is not noted twice: it would lead the walk where it has been.
  void AddMember(uint32_t aggregate, uint32_t member_type) {
    if ((aggregate != run_aggregate_ || aggregate == 0) && !StartRun(aggregate)) return;
    const uint32_t i = member_type - first_type_;
    if (i < slot_count_) {
      if (slot_data_[i].run == open_run_ + 1) return;
      slot_data_[i].run = open_run_ + 1;
    }
    member_types_.push(member_type);
  }
  // The entry at `referrer` refers to the type entry at `place`, which has type number `type`
  // (an entry's own start needs no note: it meets an entry).
  void NoteReference(uint32_t type, uint32_t place, uint32_t referrer);
  // The walk of the entries stopped at `place` (the rest is unread): references at or past it
  // are not judged.
  void NoteWalkEnd(uint32_t place) { walk_end_ = place; }
  // A type the reader found damaged itself.
  void NoteDamaged(uint32_t type, uint32_t place, std::string what);
  // Checks the unit; false when the store is full. A reference to a type that got no
  // descriptor is judged by the unit's entry starts, which `list_entries` gives in the order
  // of the walk (asked at most once, and only then).
  bool Finish(const std::function<void(std::vector<uint32_t>*)>& list_entries);

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // A list whose growth stays out of the readers' path: it is added to once per entry.
  template <class T>
  class List {
   public:
    void clear() { n_ = 0; }
    void push(const T& v) {
      if (n_ == capacity_) Grow();
      data_[n_++] = v;
    }
    uint32_t size() const { return n_; }
    bool has_room() const { return n_ != capacity_; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T& operator[](uint32_t i) const { return data_[i]; }
    T& back() { return data_[n_ - 1]; }
    T* data() { return data_; }

   private:
    [[gnu::noinline]] void Grow() {
      items_.resize(items_.empty() ? 256 : 2 * items_.size());
      data_ = items_.data();
      capacity_ = static_cast<uint32_t>(items_.size());
    }
    std::vector<T> items_;
    T* data_ = nullptr;
    uint32_t n_ = 0, capacity_ = 0;
  };

  // A defined type. The walks keep their marks here: `walk` the chain walk's (the number of
  // the walk that passed it, from 1), `held` the containment walk's (1 on the stack, 2 done; a
  // leaf or a pointer holds nothing, so it is done from the start).
  struct Node {
    uint32_t type = 0;
    uint32_t place = 0;
    uint32_t target = 0;
    uint32_t first_run = kNone, last_run = kNone;  // an aggregate's members: runs_, in order
    uint64_t count = 0;
    uint64_t size = 0;
    uint64_t known_size = 0;  // SizeOf's answer, once size_known
    Shape shape = Shape::kLeaf;
    bool damaged = false;
    bool size_known = false;
    uint8_t held = 0;
    uint32_t walk = 0;
  };
  // Members an aggregate got one after another: member_types_[from, to).
  struct Run {
    uint32_t from = 0, to = 0;
    uint32_t next = kNone;  // the aggregate's next run
  };
  struct Reference {
    uint32_t type = 0, place = 0, referrer = 0;
  };
  struct Damage {
    uint32_t place, type;
    std::string what;
  };
  // A node on the containment walk and the next type it holds: an alias or an array its
  // target while `run` is kNone and `at` 0; an aggregate member `at` of run `run`.
  struct Frame {
    uint32_t node;
    uint32_t run;
    uint32_t at;
  };

  // The node of a type number (kNone when the unit defines none).
  uint32_t Find(uint32_t type) const {
    const uint32_t i = type - first_type_;  // wraps past every slot for numbers before
    if (i < slot_count_) return slot_data_[i].node - 1;
    return type < first_type_ && !other_slots_.empty() ? FindOther(type) : kNone;
  }
  static uint8_t HeldAtStart(Shape shape) { return shape == Shape::kLeaf || shape == Shape::kPointer ? 2 : 0; }
  [[gnu::noinline]] void DefineElsewise(uint32_t type, uint32_t place, Shape shape, uint32_t target, uint64_t count,
                                        uint64_t size);
  [[gnu::noinline, gnu::cold]] uint32_t FindOther(uint32_t type) const;
  uint32_t* SlotFor(uint32_t type);
  [[gnu::noinline, gnu::cold]] uint32_t* OtherSlot(uint32_t type) { return &other_slots_[type]; }
  [[gnu::noinline]] void GrowSlots(uint32_t i);
  [[gnu::noinline]] bool StartRun(uint32_t aggregate);
  void CloseRun() {
    if (open_run_ != kNone) runs_[open_run_].to = member_types_.size();
    open_run_ = kNone;
    run_aggregate_ = 0;
  }
  Frame FrameOf(uint32_t node) const;
  bool WasDamaged(uint32_t type) const;
  void MarkDamaged(uint32_t node, std::string what);
  void FindChainLoops();
  void FindContainmentLoops();
  uint64_t SizeOf(uint32_t type, int depth);
  void FindHugeArrays();
  void FindStrayReferences(const std::function<void(std::vector<uint32_t>*)>& list_entries);

  std::string section_;
  uint32_t first_type_ = 0;        // type numbers from here on have a slot in slots_
  // What a type number from first_type_ on leads to: its node + 1 (0: none), and the run +
  // 1 that last took it as a member (0: none).
  struct Slot {
    uint32_t node = 0;
    uint32_t run = 0;
  };
  std::vector<Slot> slots_;
  Slot* slot_data_ = nullptr;      // slots_'s, kept beside it for the readers' inline paths
  uint32_t slot_count_ = 0;
  std::unordered_map<uint32_t, uint32_t> other_slots_;  // node + 1 of numbers before first_type_
  List<Node> nodes_;               // in the order the types were first defined
  List<uint32_t> member_types_;    // the aggregates' members, in runs
  List<Run> runs_;
  uint32_t run_aggregate_ = 0;     // the aggregate the open run is of (0: none; a Define ends it)
  uint32_t open_run_ = kNone;      // the run members are added to; its end is set when it closes
  std::vector<uint32_t> entries_;  // the entry starts, once asked for
  List<Reference> references_;
  std::vector<Damage> damaged_;
  std::vector<Frame> stack_;       // the containment walk's, grown as it needs
  uint32_t walk_end_ = UINT32_MAX;
};

}  // namespace zl
