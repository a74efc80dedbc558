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
  nodes_.clear();
  order_.clear();
  entries_.clear();
  references_.clear();
  damaged_.clear();
  sizes_.clear();
  walk_end_ = UINT32_MAX;
}

void UnitTypeCheck::Define(uint32_t type, uint32_t place, Shape shape, uint32_t target, uint64_t count,
                           uint64_t size) {
  if (type == 0) return;
  auto [it, added] = nodes_.try_emplace(type);
  if (added) order_.push_back(type);
  it->second = Node{place, shape, target, count, size, {}};
}

void UnitTypeCheck::AddMember(uint32_t aggregate, uint32_t member_type) {
  auto it = nodes_.find(aggregate);
  if (it != nodes_.end() && it->second.shape == Shape::kAggregate) it->second.members.push_back(member_type);
}

void UnitTypeCheck::NoteEntry(uint32_t place) { entries_.push_back(place); }

void UnitTypeCheck::NoteReference(uint32_t type, uint32_t place, uint32_t referrer) {
  references_.push_back({type, place, referrer});
}

void UnitTypeCheck::NoteDamaged(uint32_t type, uint32_t place, std::string what) {
  if (type != 0) damaged_.push_back({place, type, std::move(what)});
}

bool UnitTypeCheck::IsDamaged(uint32_t type) const {
  return std::any_of(damaged_.begin(), damaged_.end(), [&](const Damage& d) { return d.type == type; });
}

// Aliases, pointers and arrays each lead to one type: a walk that meets its own path again
// has found a chain that never reaches a type of its own.
void UnitTypeCheck::FindChainLoops() {
  std::unordered_map<uint32_t, uint8_t> state;  // 1 on the current walk, 2 done
  for (uint32_t start : order_) {
    std::vector<uint32_t> path;
    uint32_t t = start;
    for (;;) {
      auto node = nodes_.find(t);
      if (node == nodes_.end() || node->second.shape == Shape::kLeaf || node->second.shape == Shape::kAggregate)
        break;
      uint8_t& s = state[t];
      if (s == 2) break;
      if (s == 1) {
        for (auto at = std::find(path.begin(), path.end(), t); at != path.end(); ++at)
          if (!IsDamaged(*at)) NoteDamaged(*at, nodes_[*at].place, "type that refers to itself");
        break;
      }
      s = 1;
      path.push_back(t);
      t = node->second.target;
    }
    for (uint32_t p : path) state[p] = 2;
  }
}

// What a value of a type holds in place (aliases, array elements, members; not what a
// pointer points to): a type that holds itself would be of endless size.
void UnitTypeCheck::FindContainmentLoops() {
  std::unordered_map<uint32_t, uint8_t> state;  // 1 on the stack, 2 done
  struct Frame {
    uint32_t type;
    size_t next;
  };
  auto held = [&](const Node& n, size_t i, uint32_t* out) {
    switch (n.shape) {
      case Shape::kAlias:
      case Shape::kArray:
        if (i == 0) *out = n.target;
        return i == 0;
      case Shape::kAggregate:
        if (i < n.members.size()) *out = n.members[i];
        return i < n.members.size();
      default:
        return false;
    }
  };
  for (uint32_t start : order_) {
    if (state[start] != 0) continue;
    std::vector<Frame> stack{{start, 0}};
    state[start] = 1;
    while (!stack.empty()) {
      Frame& top = stack.back();
      const Node& n = nodes_[top.type];
      uint32_t next = 0;
      if (IsDamaged(top.type) || !held(n, top.next++, &next)) {
        state[top.type] = 2;
        stack.pop_back();
        continue;
      }
      if (!nodes_.count(next)) continue;
      uint8_t& s = state[next];
      if (s == 1) {
        auto at = std::find_if(stack.begin(), stack.end(), [&](const Frame& f) { return f.type == next; });
        for (; at != stack.end(); ++at)
          if (!IsDamaged(at->type)) NoteDamaged(at->type, nodes_[at->type].place, "type that contains itself");
        continue;
      }
      if (s == 0) {
        s = 1;
        stack.push_back({next, 0});
      }
    }
  }
}

// The bytes a type takes (0 when not known here), saturating.
uint64_t UnitTypeCheck::SizeOf(uint32_t type, int depth) {
  auto node = nodes_.find(type);
  // A base type (a reader's built-in number, no entry of the unit) has its own size.
  if (node == nodes_.end()) return type < kFirstDescriptorType ? TypeSize(type) : 0;
  if (depth > kMaxSizeDepth || IsDamaged(type)) return 0;
  if (auto known = sizes_.find(type); known != sizes_.end()) return known->second;
  const Node& n = node->second;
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
  sizes_[type] = size;
  return size;
}

void UnitTypeCheck::FindHugeArrays() {
  for (uint32_t t : order_) {
    const Node& n = nodes_[t];
    if (n.shape != Shape::kArray || IsDamaged(t)) continue;
    if (n.count >= kAddressSpace || SizeOf(t, 0) >= kAddressSpace)
      NoteDamaged(t, n.place, "array larger than the address space");
  }
}

// A reference that meets no entry's start leaves its type undefined.
void UnitTypeCheck::FindStrayReferences() {
  std::sort(entries_.begin(), entries_.end());
  for (const Reference& r : references_) {
    if (r.place >= walk_end_ || !TypeDescriptor(r.type).empty() ||
        std::binary_search(entries_.begin(), entries_.end(), r.place))
      continue;
    auto after = std::upper_bound(entries_.begin(), entries_.end(), r.place);
    std::string what = "type reference to " + Hex(r.place) +
                       (after == entries_.begin() ? ", which starts no entry"
                                                  : ", inside the entry at " + Hex(*std::prev(after)));
    NoteDamaged(r.type, r.referrer, std::move(what));
  }
}

bool UnitTypeCheck::Finish() {
  FindStrayReferences();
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
    for (uint32_t t : order_) {
      const Node& n = nodes_[t];
      if (n.shape != Shape::kArray || TypeNamesNothing(t) || !TypeNamesNothing(n.target)) continue;
      if (StoreTypeRecord(t, DamagedDescriptor(t)) != kLoadOk) return false;
      more = true;
    }
  }
  return true;
}

}  // namespace zl
