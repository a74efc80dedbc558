#include "debuginfo/places.h"

#include <algorithm>
#include <set>
#include <string>

#include "debuginfo/address_index.h"
#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"

namespace zl {

namespace {

// The block a line's row belongs to (number + 1, 0 none): the innermost block holding the
// address whose enclosing blocks all hold it too. DWARF 2 without range lists gives a split
// block only its first range, so a nested block can lie outside its parent: such a block
// and those inside it are no block of the row, which belongs to the nearest enclosing
// block whose whole chain holds it.
uint32_t RowBlock(uint32_t address) {
  const uint32_t innermost = FindBlockScope(address);
  const uint32_t body = g_store.current.outermost_block;
  if (innermost == 0 || body == 0 || body > innermost) return innermost;
  // The function's records up to the innermost block, nested by their end records.
  std::vector<bool> open;  // per open block: its chain holds the address
  uint32_t found = 0;
  for (uint32_t i = body - 1; i < innermost && i < g_scopes.count; ++i) {
    const ScopeRecord& r = ScopeAt(i);
    if (r.kind == kScopeUnit) break;
    if (r.kind == kScopeEnd) {
      if (!open.empty()) open.pop_back();
      if (open.empty()) break;
      continue;
    }
    if (r.kind != kScopeBlock) continue;
    const bool held = BlockHolds(r, address) && (open.empty() || open.back());
    open.push_back(held);
    if (held) found = i + 1;
  }
  return found ? found : innermost;
}

}  // namespace

std::vector<uint32_t> LineCopies(std::string_view module, uint32_t line, uint32_t* found) {
  StoreCurrentGuard keep;
  uint32_t first = 0;
  *found = LineToAddress(module, line, &first);
  std::vector<uint32_t> rows;
  if (*found == 0 || *found == kNoLine) return rows;
  // The line's rows of the kind found first are chained in address order.
  for (int32_t r = static_cast<int32_t>(g_store.current.line_record_found) - 1; r >= 0;) {
    const LineRecord& rec = LineAt(static_cast<uint32_t>(r));
    rows.push_back(rec.address);
    r = rec.next;
  }
  std::sort(rows.begin(), rows.end());
  // The first row in each block: a row in the innermost block of a function (its body, a
  // nested block, an inlined copy), else in a unit outside its functions, else alone.
  std::set<uint64_t> seen;
  std::vector<uint32_t> copies;
  for (uint32_t address : rows) {
    uint64_t key = 0;
    if (uint32_t block = RowBlock(address)) {
      key = block;
    } else if (uint32_t unit = FindUnitScope(address)) {
      key = uint64_t{1} << 32 | unit;
    } else {
      key = uint64_t{2} << 32 | address;
    }
    if (seen.insert(key).second) copies.push_back(address);
  }
  return copies;
}

std::vector<uint32_t> InlinedCopiesNamed(std::string_view name) {
  std::vector<uint32_t> found;
  for (uint32_t i = 0; i < g_scopes.inlined.size(); ++i)
    if (NameText(g_scopes.inlined[i].name) == name) found.push_back(i);
  return found;
}

std::vector<uint32_t> InlinedCopiesAt(uint32_t address, uint32_t* starting, uint32_t* call_line) {
  StoreCurrentGuard keep;
  const std::vector<InlinedCopy>& copies = g_scopes.inlined;
  std::vector<uint32_t> chain;  // innermost first
  for (uint32_t block = FindBlockScope(address); block != 0; block = NextOuterBlock(block)) {
    if (!BlockHoldsAddress(block - 1, address)) continue;
    // The copies are in record order, so by block number.
    auto it = std::lower_bound(copies.begin(), copies.end(), block - 1,
                               [](const InlinedCopy& c, uint32_t b) { return c.block < b; });
    if (it != copies.end() && it->block == block - 1 && it->call_line != 0)
      chain.push_back(static_cast<uint32_t>(it - copies.begin()));
  }
  // A copy starts at its entry, or where one of its pieces begins after code outside it.
  uint32_t n = 0;
  while (n < chain.size()) {
    const InlinedCopy& c = copies[chain[n]];
    if (c.entry != address && BlockHoldsAddress(c.block, address - 1)) break;
    ++n;
  }
  *starting = n;
  *call_line = n ? copies[chain[n - 1]].call_line : 0;
  std::reverse(chain.begin(), chain.end());
  return chain;
}

uint32_t UnitRecordAt(uint32_t address) {
  StoreCurrentGuard keep;
  const uint32_t unit = FindUnitScope(address);
  return unit ? unit - 1 : kNoUnit;
}

uint32_t UnitRecordOf(uint32_t n) {
  for (uint32_t i = std::min(n, g_scopes.count); i-- > 0;)
    if (ScopeAt(i).kind == kScopeUnit) return i;
  return kNoUnit;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : IsSeparator(c) ? '/' : c; }

}  // namespace

bool UnitHasFileName(uint32_t unit, std::string_view file) {
  if (unit >= g_scopes.count || file.empty() || ScopeAt(unit).kind != kScopeUnit) return false;
  const std::string path = NameText(ScopeAt(unit).name);
  if (path.size() < file.size()) return false;
  const size_t start = path.size() - file.size();
  // The name ends the path at a component's start.
  if (start > 0 && !IsSeparator(path[start - 1])) return false;
  for (size_t i = 0; i < file.size(); ++i)
    if (Folded(path[start + i]) != Folded(file[i])) return false;
  return true;
}

}  // namespace zl
