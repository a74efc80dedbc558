#include "debuginfo/type_check.h"

#include <algorithm>
#include <cstdio>

#include "debuginfo/object_file.h"
#include "debuginfo/type_leaves.h"
#include "debuginfo/type_slots.h"

namespace zl {

namespace {

constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
constexpr uint64_t kSizeCap = uint64_t{1} << 40;  // sizes saturate here while they are summed
constexpr int kMaxSizeDepth = 64;                 // nesting beyond which a size counts as unknown
constexpr uint32_t kPointerBytes = 4;

std::string Hex(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", n);
  return text;
}

}  // namespace

void UnitTypeCheck::Begin(std::string_view section) {
  section_ = section;
  first_type_ = kFirstDescriptorType + g_types.count;
  slots_.clear();
  slot_data_ = nullptr;
  slot_count_ = 0;
  other_slots_.clear();
  nodes_.clear();
  member_types_.clear();
  runs_.clear();
  run_aggregate_ = 0;
  open_run_ = kNone;
  references_.clear();
  damaged_.clear();
  walk_end_ = UINT32_MAX;
}

uint32_t UnitTypeCheck::FindOther(uint32_t type) const {
  auto it = other_slots_.find(type);
  return it == other_slots_.end() ? kNone : it->second - 1;
}

uint32_t* UnitTypeCheck::SlotFor(uint32_t type) {
  if (type < first_type_) return OtherSlot(type);
  const uint32_t i = type - first_type_;
  if (i >= slots_.size()) GrowSlots(i);
  return &slots_[i].node;
}

void UnitTypeCheck::GrowSlots(uint32_t i) {
  slots_.resize(std::max<size_t>(size_t{i} + 1, 2 * slots_.size()));
  slot_data_ = slots_.data();
  slot_count_ = static_cast<uint32_t>(slots_.size());
}

void UnitTypeCheck::Define(uint32_t type, uint32_t place, Shape shape, uint32_t target, uint64_t count,
                           uint64_t size) {
  // The common case first, with no call: a number of this unit's defined for the first time,
  // room for its node, no damage noted.
  if (open_run_ != kNone) CloseRun();
  const uint32_t i = type - first_type_;
  if (i < slot_count_ && slot_data_[i].node == 0 && nodes_.has_room() && damaged_.empty() &&
      type - kFirstDescriptorType < g_types.count) {
    slot_data_[i].node = nodes_.size() + 1;
    nodes_.push(Node{type, place, target, kNone, kNone, count, size, 0, shape, false, false, HeldAtStart(shape), 0});
    return;
  }
  DefineElsewise(type, place, shape, target, count, size);
}

// Define's other cases: a number before the unit's, one past the slots, one defined again, a
// full node list, damage noted before.
void UnitTypeCheck::DefineElsewise(uint32_t type, uint32_t place, Shape shape, uint32_t target, uint64_t count,
                                   uint64_t size) {
  if (type < kFirstDescriptorType || type - kFirstDescriptorType >= g_types.count) return;
  uint32_t* slot = SlotFor(type);
  if (*slot == 0) {
    *slot = nodes_.size() + 1;
    nodes_.push(Node{type, place, target, kNone, kNone, count, size, 0, shape, false, false, HeldAtStart(shape), 0});
    if (!damaged_.empty()) nodes_.back().damaged = WasDamaged(type);
    return;
  }
  Node& n = nodes_[*slot - 1];
  n.place = place;
  n.shape = shape;
  n.target = target;
  n.count = count;
  n.size = size;
  n.first_run = n.last_run = kNone;
  n.held = HeldAtStart(shape);
}

bool UnitTypeCheck::WasDamaged(uint32_t type) const {
  return std::any_of(damaged_.begin(), damaged_.end(), [&](const Damage& d) { return d.type == type; });
}

// Members of another aggregate than the last ones: a new run, if it is an aggregate.
bool UnitTypeCheck::StartRun(uint32_t aggregate) {
  CloseRun();
  const uint32_t a = Find(aggregate);
  if (a == kNone || nodes_[a].shape != Shape::kAggregate) return false;
  const uint32_t r = runs_.size();
  runs_.push(Run{member_types_.size(), member_types_.size(), kNone});
  Node& n = nodes_[a];
  (n.last_run == kNone ? n.first_run : runs_[n.last_run].next) = r;
  n.last_run = r;
  run_aggregate_ = aggregate;
  open_run_ = r;
  return true;
}

void UnitTypeCheck::NoteReference(uint32_t type, uint32_t place, uint32_t referrer) {
  references_.push({type, place, referrer});
}

void UnitTypeCheck::NoteDamaged(uint32_t type, uint32_t place, std::string what) {
  if (type == 0) return;
  damaged_.push_back({place, type, std::move(what)});
  if (const uint32_t n = Find(type); n != kNone) nodes_[n].damaged = true;
}

void UnitTypeCheck::MarkDamaged(uint32_t node, std::string what) {
  NoteDamaged(nodes_[node].type, nodes_[node].place, std::move(what));
}

// Aliases, pointers and arrays each lead to one type: a walk that meets its own path again
// has found a chain that never reaches a type of its own. Each walk marks the nodes it passes
// with its own number, so a node marked by an earlier walk is known to end well or badly.
void UnitTypeCheck::FindChainLoops() {
  Node* const nodes = nodes_.data();
  const uint32_t node_count = nodes_.size();
  auto leads_on = [&](uint32_t at) {
    return at != kNone && nodes[at].shape != Shape::kLeaf && nodes[at].shape != Shape::kAggregate;
  };
  for (uint32_t start = 0; start < node_count; ++start) {
    if (nodes[start].walk != 0 || !leads_on(start)) continue;
    const uint32_t walk = start + 1;
    uint32_t at = start;
    while (leads_on(at) && nodes[at].walk == 0) {
      nodes[at].walk = walk;
      at = Find(nodes[at].target);
    }
    // A node of this walk met again: the chain from it comes back to it.
    if (at != kNone && nodes[at].walk == walk) {
      uint32_t k = at;
      do {
        if (!nodes[k].damaged) MarkDamaged(k, "type that refers to itself");
        k = Find(nodes[k].target);
      } while (k != at);
    }
  }
}

UnitTypeCheck::Frame UnitTypeCheck::FrameOf(uint32_t node) const {
  const Node& n = nodes_[node];
  if (n.shape != Shape::kAggregate) return {node, kNone, 0};
  return {node, n.first_run, n.first_run == kNone ? 0 : runs_[n.first_run].from};
}

// What a value of a type holds in place (aliases, array elements, members; not what a
// pointer points to): a type that holds itself would be of endless size. A depth-first walk
// marks each node on its stack (held 1) and when it is done (held 2); a node met on the stack
// closes a loop. A leaf or a pointer holds nothing: it is done as soon as it is met.
void UnitTypeCheck::FindContainmentLoops() {
  Node* const nodes = nodes_.data();
  const uint32_t* const types = member_types_.data();
  const Run* const runs = runs_.data();
  const uint32_t first_type = first_type_;
  const Slot* const slots = slots_.data();
  const size_t slot_count = slots_.size();
  const uint32_t node_count = nodes_.size();
  // The node a held type leads the walk to: kNone when the type ends it here (no node of
  // the unit, or done).
  auto open = [&](uint32_t type) {
    const uint32_t i = type - first_type;
    const uint32_t next = i < slot_count ? slots[i].node - 1 : Find(type);
    return next == kNone || nodes[next].held == 2 ? kNone : next;
  };
  Frame* stack = stack_.data();
  size_t depth = 0;
  auto push = [&](uint32_t node) {
    if (depth == stack_.size()) {
      stack_.resize(std::max<size_t>(64, 2 * stack_.size()));
      stack = stack_.data();
    }
    nodes[node].held = 1;
    stack[depth++] = FrameOf(node);
  };
  for (uint32_t start = 0; start < node_count; ++start) {
    if (nodes[start].held != 0) continue;
    push(start);
    while (depth > 0) {
      Frame& f = stack[depth - 1];
      const Node& n = nodes[f.node];
      uint32_t next = kNone;
      if (n.damaged) {
      } else if (n.shape != Shape::kAggregate) {
        if (f.at == 0) {
          f.at = 1;
          next = open(n.target);
        }
      } else {
        uint32_t run = f.run, at = f.at;
        while (run != kNone) {
          const uint32_t to = runs[run].to;
          while (at < to && (next = open(types[at++])) == kNone) {
          }
          if (next != kNone) break;
          run = runs[run].next;
          if (run != kNone) at = runs[run].from;
        }
        f.run = run;
        f.at = at;
      }
      if (next == kNone) {
        nodes[f.node].held = 2;
        --depth;
      } else if (nodes[next].held == 1) {
        for (size_t k = 0; k < depth; ++k) {
          if (stack[k].node != next) continue;
          for (; k < depth; ++k)
            if (!nodes[stack[k].node].damaged) MarkDamaged(stack[k].node, "type that contains itself");
        }
      } else {
        push(next);
      }
    }
  }
}

// The bytes a type takes (0 when not known here), saturating.
uint64_t UnitTypeCheck::SizeOf(uint32_t type, int depth) {
  const uint32_t at = Find(type);
  // A base type (a reader's built-in number, no entry of the unit) has its own size.
  if (at == kNone) return type < kFirstDescriptorType ? TypeSize(type) : 0;
  if (depth > kMaxSizeDepth || nodes_[at].damaged) return 0;
  if (nodes_[at].size_known) return nodes_[at].known_size;
  const Node& n = nodes_[at];  // the walk below adds no node
  uint64_t size = 0;
  switch (n.shape) {
    case Shape::kLeaf:
    case Shape::kAggregate: size = n.size; break;
    case Shape::kPointer: size = kPointerBytes; break;
    case Shape::kAlias: size = SizeOf(n.target, depth + 1); break;
    case Shape::kArray: {
      uint64_t element = SizeOf(n.target, depth + 1);
      size = element == 0 ? 0 : std::min(kSizeCap, std::min(n.count, kSizeCap) * element);
      break;
    }
  }
  nodes_[at].known_size = size;
  nodes_[at].size_known = true;
  return size;
}

void UnitTypeCheck::FindHugeArrays() {
  for (uint32_t at = 0; at < nodes_.size(); ++at) {
    const Node& n = nodes_[at];
    if (n.shape != Shape::kArray || n.damaged) continue;
    if (n.count >= kAddressSpace || SizeOf(n.type, 0) >= kAddressSpace)
      MarkDamaged(at, "array larger than the address space");
  }
}

// A reference that meets no entry's start leaves its type undefined. One that meets the entry
// that defined its type is asked no more.
void UnitTypeCheck::FindStrayReferences(const std::function<void(std::vector<uint32_t>*)>& list_entries) {
  bool listed = false;
  for (uint32_t k = 0; k < references_.size(); ++k) {
    const Reference r = references_[k];
    if (r.place >= walk_end_) continue;
    if (const uint32_t n = Find(r.type); n != kNone && nodes_[n].place == r.place) continue;
    if (!TypeDescriptor(r.type).empty()) continue;
    if (!listed) {
      entries_.clear();
      list_entries(&entries_);
      std::sort(entries_.begin(), entries_.end());
      listed = true;
    }
    if (std::binary_search(entries_.begin(), entries_.end(), r.place)) continue;
    auto after = std::upper_bound(entries_.begin(), entries_.end(), r.place);
    std::string what = "type reference to " + Hex(r.place) +
                       (after == entries_.begin() ? ", which starts no entry"
                                                  : ", inside the entry at " + Hex(*std::prev(after)));
    NoteDamaged(r.type, r.referrer, std::move(what));
  }
}

bool UnitTypeCheck::Finish(const std::function<void(std::vector<uint32_t>*)>& list_entries) {
  CloseRun();
  FindStrayReferences(list_entries);
  FindChainLoops();
  FindContainmentLoops();
  FindHugeArrays();
  if (damaged_.empty()) return true;
  std::stable_sort(damaged_.begin(), damaged_.end(), [](const Damage& a, const Damage& b) { return a.place < b.place; });
  NoteRefused(section_, damaged_.front().place, damaged_.front().what);
  for (const Damage& d : damaged_)
    if (StoreTypeRecord(d.type, DamagedDescriptor(d.type)) != kLoadOk) return false;
  // An array of a damaged type is no more readable than its elements.
  for (bool more = true; more;) {
    more = false;
    for (uint32_t at = 0; at < nodes_.size(); ++at) {
      const Node& n = nodes_[at];
      if (n.shape != Shape::kArray || TypeNamesNothing(n.type) || !TypeNamesNothing(n.target)) continue;
      if (StoreTypeRecord(n.type, DamagedDescriptor(n.type)) != kLoadOk) return false;
      more = true;
    }
  }
  return true;
}

}  // namespace zl
