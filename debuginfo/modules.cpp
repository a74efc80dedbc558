#include "debuginfo/modules.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "debuginfo/address_index.h"
#include "debuginfo/labels.h"
#include "debuginfo/symbols.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "engine/string_helpers.h"

namespace zl {

ModuleTable g_modules;

namespace {


ModuleRecord& Record(uint32_t n) {
  return reinterpret_cast<ModuleRecord*>(g_modules.pages.pages[n / kModulesPerPage])[n % kModulesPerPage];
}

LineRecord& LineOf(const ModuleRecord& m, uint32_t n) {
  return reinterpret_cast<LineRecord*>(StoreRefPtr(m.line_pages[n / kLinesPerPage]))[n % kLinesPerPage];
}

ModuleRecord& Current() { return Record(static_cast<uint32_t>(g_store.current.module)); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Sorts the current module's records by address; records of one address keep their order
// (the later line is the address's line).
void SortLineRecords() {
  ModuleRecord& m = Current();
  std::vector<LineRecord> records(m.line_count);
  for (uint32_t i = 0; i < m.line_count; ++i) records[i] = LineOf(m, i);
  std::stable_sort(records.begin(), records.end(),
                   [](const LineRecord& a, const LineRecord& b) { return a.address < b.address; });
  for (uint32_t i = 0; i < m.line_count; ++i) LineOf(m, i) = records[i];
}

// The comparison of FindModule: the stored name against the searched one (upper-cased);
// '/' and '\' are one separator.
enum class NameMatch { kNone, kExact, kExtension };
NameMatch CompareModuleName(std::string_view stored, std::string_view searched) {
  size_t i = 0;
  for (; i < stored.size() && i < searched.size(); ++i) {
    char a = stored[i], b = searched[i];
    if (a != b && !(IsSeparator(a) && IsSeparator(b))) return NameMatch::kNone;
  }
  if (i == stored.size() && i == searched.size()) return NameMatch::kExact;
  if (i == searched.size() && stored[i] == '.') return NameMatch::kExtension;
  return NameMatch::kNone;
}

ModuleRecord& NewModule(uint32_t name, uint32_t path) {
  uint32_t n = g_modules.count++;
  ModuleRecord& m = Record(n);
  std::memset(&m, 0, sizeof m);
  m.name = name;
  m.path = path;
  m.last_address = kAllOnes;
  m.last_line = kAllOnes;
  m.lowest = kAllOnes;
  m.highest = kAllOnes;
  m.pane_position = 1;
  m.pane_rows[0] = 5;
  m.pane_rows[2] = 5;
  if (g_modules.first_module < 0) g_modules.first_module = static_cast<int32_t>(n);
  return m;
}

}  // namespace

void ResetModuleTableState() { g_modules = ModuleTable{}; }

void ResetModuleTable() {
  g_modules.pages.pages.clear();
  g_modules.count = 0;
  g_modules.unfinished = false;
  g_modules.open_module = -1;
  g_modules.first_module = -1;
  g_modules.row_starts.clear();
}

int32_t FindModuleNumber(std::string_view name, uint32_t first, bool* by_extension) {
  std::string searched = UpperCaseText(name);
  bool file_part_only = g_settings.startup.KeepModuleDirectories &&
                        searched.find_first_of("/\\") == std::string::npos;
  std::string ext = g_settings.startup.SourceExtension;
  bool has_default = !ext.empty() && ext[0] == '.';
  ext = UpperCaseText(ext);
  int32_t candidate = -1;
  for (uint32_t n = first; n < g_modules.count; ++n) {
    std::string stored = NameText(Record(n).name);
    std::string_view s = stored;
    if (file_part_only) s = FileNamePart(s);
    NameMatch match = CompareModuleName(s, searched);
    if (match == NameMatch::kExact) {
      *by_extension = false;
      return static_cast<int32_t>(n);
    }
    if (match == NameMatch::kExtension) {
      if (has_default && s.substr(searched.size()) == ext) candidate = static_cast<int32_t>(n);
      else if (candidate < 0) candidate = static_cast<int32_t>(n);
    }
  }
  // A name with folders names the module whose file ends so ("sub1/util.c").
  if (searched.find_first_of("/\\") != std::string::npos) {
    for (uint32_t n = first; n < g_modules.count; ++n) {
      const ModuleRecord& m = Record(n);
      if (m.path == kNoName) continue;
      const std::string path = UpperCaseText(NameText(m.path));
      if (path.size() < searched.size()) continue;
      const size_t at = path.size() - searched.size();
      if (CompareModuleName(std::string_view(path).substr(at), searched) == NameMatch::kExact &&
          (at == 0 || IsSeparator(path[at - 1]))) {
        *by_extension = false;
        return static_cast<int32_t>(n);
      }
    }
  }
  *by_extension = candidate >= 0;
  return candidate;
}

ModuleRecord* FindModule(std::string_view name, uint32_t first) {
  bool by_extension = false;
  int32_t n = FindModuleNumber(name, first, &by_extension);
  g_store.current.extension_match = by_extension;
  if (n < 0) return nullptr;
  g_store.current.module = n;
  return &Record(static_cast<uint32_t>(n));
}

std::string FindModuleName(std::string_view name, uint32_t first) {
  ModuleRecord* m = FindModule(name, first);
  return m ? NameText(m->name) : std::string();
}

namespace {

// The module name of a file: its last `parts` path components (the directories with "\"),
// upper-cased; empty when the path has fewer.
std::string TrailingComponents(std::string_view path, size_t parts) {
  constexpr std::string_view kSeparators = "/\\";
  size_t start = path.size();
  for (size_t k = 0; k < parts; ++k) {
    if (start == 0) return {};  // the path has fewer components
    const size_t cut = start == path.size() ? path.find_last_of(kSeparators)
                       : start >= 2       ? path.find_last_of(kSeparators, start - 2)
                                          : std::string_view::npos;
    start = cut == std::string_view::npos ? 0 : cut + 1;
  }
  std::string name(path.substr(start));
  std::replace(name.begin(), name.end(), '/', '\\');
  return UpperCaseText(name);
}

}  // namespace

int OpenModule(std::string_view file_name, std::string_view directory, std::string_view path) {
  std::string name;
  if (g_settings.startup.KeepModuleDirectories && !directory.empty()) {
    name = directory;
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.back() != '\\') name += '\\';
    name += file_name;
  } else {
    name = FileNamePart(file_name);
  }
  name = UpperCaseText(name);
  CloseModule();
  MarkAddressIndexStale();
  bool by_extension = false;
  int32_t found = FindModuleNumber(name, 0, &by_extension);
  // A module of this name that holds another file: the name takes directories until it
  // tells the two apart.
  for (size_t parts = 2; found >= 0 && !by_extension && !path.empty(); ++parts) {
    const ModuleRecord& m = Record(static_cast<uint32_t>(found));
    if (m.path == kNoName || NameText(m.path) == path) break;
    std::string longer = TrailingComponents(path, parts);
    if (longer.empty()) break;  // no directory left to tell them apart: one module
    name = longer;
    found = FindModuleNumber(name, 0, &by_extension);
  }
  g_store.current.extension_match = by_extension;
  if (found >= 0 && !by_extension) {
    // Rows of another file (or unit) came between: the first row here is a new record even
    // for the line the module took last.
    Record(static_cast<uint32_t>(found)).last_line = kAllOnes;
    g_store.current.module = found;
    g_modules.open_module = found;
    g_modules.unfinished = true;
    return 0;
  }
  if (g_modules.count == g_modules.pages.pages.size() * kModulesPerPage && !AddTablePage(g_modules.pages)) return 1;
  uint32_t id = MakeNameId(name);
  if (id == kNoName) return 1;
  uint32_t path_id = kNoName;
  if (!path.empty()) {
    path_id = MakeNameId(path);
    if (path_id == kNoName) return 1;
  }
  NewModule(id, path_id);
  g_store.current.module = static_cast<int32_t>(g_modules.count - 1);
  g_modules.open_module = g_store.current.module;
  g_modules.unfinished = true;
  return 0;
}

int AddLineRecord(uint32_t line, uint32_t address, bool statement) {
  if (g_modules.open_module < 0) return 1;
  ModuleRecord& m = Record(static_cast<uint32_t>(g_modules.open_module));
  LineRecord* last = m.line_count > 0 ? &LineOf(m, m.line_count - 1) : nullptr;
  const bool last_statement = last && (last->flags & kLineStatement);
  if (line == m.last_line && (!statement || last_statement)) {
    if (last && address != m.last_address) {
      std::vector<RowStart>& starts = g_modules.row_starts;
      const uint32_t module = static_cast<uint32_t>(g_modules.open_module);
      // Rows of one address: it starts a statement when one of them does.
      if (!starts.empty() && starts.back().address == address && starts.back().module == module)
        starts.back().statement |= statement;
      else
        starts.push_back({address, module, statement});
    }
    return 0;
  }
  MarkAddressIndexStale();
  // At the address of the last record: a statement row of another line is a record of its
  // own (optimised code starts several statements at one address: each line has its place;
  // the address's line is the later one, found last). Otherwise the later line takes the
  // record over, unless a statement row would give way to one that is not.
  if (last && address == m.last_address && !(statement && last_statement)) {
    if (last_statement) return 0;
    last->line = line;
    last->flags = statement ? kLineStatement : 0;
    m.last_line = line;
    m.largest_line = std::max(m.largest_line, line);
    return 0;
  }
  if (m.line_count / kLinesPerPage >= m.line_page_count) {
    if (m.line_page_count >= kLinePagesPerModule) return 1;
    uint32_t ref = AllocLinePageRef();
    if (ref == kAllOnes) return 1;
    m.line_pages[m.line_page_count++] = ref;
  }
  if (m.line_count == 0) {
    m.lowest = m.highest = address;
  } else if (address < m.last_address) {
    m.unsorted = 1;
  }
  LineOf(m, m.line_count++) = LineRecord{line, address, 0, statement ? kLineStatement : 0};
  m.last_address = address;
  m.last_line = line;
  m.lowest = std::min(m.lowest, address);
  m.highest = std::max(m.highest, address);
  m.largest_line = std::max(m.largest_line, line);
  return 0;
}

void CloseModule() {
  if (g_modules.open_module < 0) return;
  ModuleRecord& m = Record(static_cast<uint32_t>(g_modules.open_module));
  m.length = m.line_count ? m.highest - m.lowest : 0;
  m.index_size = static_cast<uint16_t>(std::min(m.largest_line / kSourceLinesPerIndexSlot, kMaxIndexSlots));
  g_modules.open_module = -1;
}

bool ModulesNeedFinishing() { return g_modules.unfinished; }

bool TryFinishModules() {
  CloseModule();
  for (uint32_t n = 0; n < g_modules.count; ++n) {
    ModuleRecord& m = ModuleAt(n);
    bool unsorted = m.unsorted != 0;
    m.unsorted = 0;
    if (m.line_index == kNoName) {
      uint32_t bytes = std::max<uint32_t>(m.index_size, 1) * 4;
      uint32_t id = PoolAppend(bytes, nullptr);
      if (id == kNoName) {
        g_modules.unfinished = false;
        return false;
      }
      std::memset(PoolPtr(id), 0, bytes);
      m.line_index = id;
    }
    if (unsorted) SortLineRecords();
  }
  std::stable_sort(g_modules.row_starts.begin(), g_modules.row_starts.end(),
                   [](const RowStart& a, const RowStart& b) { return a.address < b.address; });
  g_modules.unfinished = false;
  return true;
}

void FinishModules() {
  if (!TryFinishModules()) AbortWithMessage(kMsgStoreFull);
}

ModuleRecord& ModuleAt(uint32_t n) {
  g_store.current.module = static_cast<int32_t>(n);
  return Record(n);
}

const ModuleRecord& ModuleRecordAt(uint32_t n) { return Record(n); }

std::string ModuleName(const ModuleRecord& m) { return NameText(m.name); }
std::string ModulePath(const ModuleRecord& m) { return m.path == kNoName ? std::string() : NameText(m.path); }

LineRecord& LineAt(uint32_t n) { return LineOf(Current(), n); }

uint32_t LineIndexSlot(uint32_t n) {
  const ModuleRecord& m = Current();
  uint8_t* p = PoolPtr(m.line_index);
  if (!p || n >= std::max<uint32_t>(m.index_size, 1)) return 0;
  return LoadLe32(p + 4 * n);
}

uint32_t LineToAddress(std::string_view module_name, uint32_t line, uint32_t* address) {
  ModuleRecord* m = FindModule(module_name, 0);
  StoreCurrent& cur = g_store.current;
  cur.line_record_found = 0;
  cur.second_line_record = 0;
  if (!m || m->line_count == 0) return kNoLine;
  // The first record (address order) of the smallest line at or after the one asked for:
  // among statement records, and among all when the module has no statement at all. A line
  // whose rows are none of them a statement (code scheduled past a function's last
  // statement) starts nowhere.
  int64_t best = -1;
  uint32_t best_line = 0;
  bool any_statement = false;
  for (const uint32_t wanted : {kLineStatement, 0u}) {
    if (!wanted && any_statement) break;
    for (uint32_t r = 0; r < m->line_count; ++r) {
      const LineRecord& rec = LineOf(*m, r);
      if (rec.flags & kLineStatement) any_statement = true;
      if (wanted && !(rec.flags & kLineStatement)) continue;
      if (rec.line == line) {
        best = r;
        best_line = rec.line;
        break;
      }
      if (rec.line > line && (best < 0 || rec.line < best_line)) {
        best = r;
        best_line = rec.line;
      }
    }
    if (best >= 0) break;
  }
  if (best < 0) return 0;
  uint32_t found = static_cast<uint32_t>(best);
  LineRecord& first = LineOf(*m, found);
  *address = first.address;
  cur.line_record_found = found + 1;
  const uint32_t kind = first.flags & kLineStatement;
  if (first.next == 0) {
    LineRecord* previous = &first;
    for (uint32_t r = found + 1; r < m->line_count; ++r) {
      LineRecord& rec = LineOf(*m, r);
      if (rec.line != best_line || (rec.flags & kLineStatement) != kind) continue;
      previous->next = static_cast<int32_t>(r);
      previous = &rec;
    }
    previous->next = -1;
  }
  cur.second_line_record = first.next > 0 ? static_cast<uint32_t>(first.next) : 0;
  return best_line;
}

std::optional<SourcePosition> AddressToLine(uint32_t address) {
  StoreCurrent& cur = g_store.current;
  cur.line_found = kNoLine;
  cur.next_line_module = kNoLine;
  cur.next_line_record = 0;
  uint32_t nearest = kAllOnes;
  for (uint32_t n : IndexedModulesAt(address)) {
    const ModuleRecord& m = Record(n);
    cur.module = static_cast<int32_t>(n);
    // The last record at or below the address.
    uint32_t lo = 0, count = m.line_count;
    while (count > 1) {
      uint32_t half = count / 2;
      if (address < LineOf(m, lo + half).address) {
        count = half;
      } else {
        lo += half;
        count -= half;
      }
    }
    const LineRecord& at = LineOf(m, lo);
    cur.line_found = at.line;
    if (at.address == address) return SourcePosition{NameText(m.name), at.line, (at.flags & kLineStatement) != 0};
    if (lo + 1 < m.line_count) {
      uint32_t next = LineOf(m, lo + 1).address;
      if (next > address && next - address < nearest) {
        nearest = next - address;
        cur.next_line_module = n;
        cur.next_line_record = lo + 1;
      }
    }
  }
  return std::nullopt;
}

std::optional<SourcePosition> AddressToSourceLine(uint32_t address) {
  std::optional<SourcePosition> exact = AddressToLine(address);
  if (exact) return exact;
  StoreCurrent& cur = g_store.current;
  if (cur.line_found == kNoLine) {
    // A module's range ends at the start of its last line: the rest of the function that
    // holds that start still belongs to the line.
    FunctionPlace f;
    if (!FunctionAt(address, &f)) return std::nullopt;
    const uint32_t n = IndexedModuleEndingBelow(address, f.start);
    if (n == 0) return std::nullopt;
    const ModuleRecord& m = ModuleAt(n - 1);
    cur.line_found = LineOf(m, m.line_count - 1).line;
  }
  return SourcePosition{NameText(Current().name), cur.line_found};
}

namespace {

// The last record of a module at or below the address (the module's range holds it).
uint32_t LastRecordAtOrBelow(const ModuleRecord& m, uint32_t address) {
  uint32_t lo = 0, count = m.line_count;
  while (count > 1) {
    const uint32_t half = count / 2;
    if (address < LineOf(m, lo + half).address) {
      count = half;
    } else {
      lo += half;
      count -= half;
    }
  }
  return lo;
}

}  // namespace

bool LineRowAt(uint32_t address, LineRow* row) {
  bool found = false;
  uint32_t end = kAllOnes;
  for (uint32_t n : IndexedModulesAt(address)) {
    const ModuleRecord& m = Record(n);
    if (m.line_count == 0) continue;
    const uint32_t r = LastRecordAtOrBelow(m, address);
    const LineRecord& at = LineOf(m, r);
    if (at.address > address) continue;
    if (!found || at.address > row->start) {
      *row = LineRow{n, at.line, at.address, 0, (at.flags & kLineStatement) != 0};
      found = true;
    }
    // Records of one address: the later line is the address's (the last of them).
    for (uint32_t next = r + 1; next < m.line_count; ++next) {
      const uint32_t a = LineOf(m, next).address;
      if (a > address) {
        end = std::min(end, a);
        break;
      }
    }
  }
  FunctionPlace f;
  const bool in_function = FunctionAt(address, &f) && f.start != kAllOnes && f.length != 0;
  if (!found) {
    // Past the start of a module's last line: the rest of the function is that line's.
    if (!in_function) return false;
    const uint32_t n = IndexedModuleEndingBelow(address, f.start);
    if (n == 0) return false;
    const ModuleRecord& m = Record(n - 1);
    const LineRecord& last = LineOf(m, m.line_count - 1);
    *row = LineRow{n - 1, last.line, last.address, 0, (last.flags & kLineStatement) != 0};
    found = true;
  }
  if (in_function && f.start + f.length > address) end = std::min(end, f.start + f.length);
  // Row starts of the record's line cut its run: the last one at or below the address
  // starts the row, the next one above it ends it.
  const std::vector<RowStart>& starts = g_modules.row_starts;
  auto above = std::upper_bound(starts.begin(), starts.end(), address,
                                [](uint32_t a, const RowStart& r) { return a < r.address; });
  for (auto it = above; it != starts.end() && it->address < end; ++it) {
    if (it->module == row->module) {
      end = it->address;
      break;
    }
  }
  for (auto it = above; it != starts.begin();) {
    --it;
    if (it->address <= row->start) break;
    if (it->module == row->module) {
      row->start = it->address;
      row->statement = it->statement;
      break;
    }
  }
  row->end = end == kAllOnes ? 0 : end;
  return true;
}

SourceLineIndex ModuleLineIndex(std::string_view module_name) {
  bool by_extension = false;
  int32_t n = FindModuleNumber(module_name, 0, &by_extension);
  if (n < 0) return {};
  const ModuleRecord& m = Record(static_cast<uint32_t>(n));
  SourceLineIndex index;
  // The index covers whole slots of 20 lines; the lines after the last whole slot that hold
  // code count too (a missing file shows a row for each).
  index.line_count = std::max<uint32_t>(uint32_t{m.index_size} * kSourceLinesPerIndexSlot, m.largest_line);
  index.slots = PoolPtr(m.line_index);
  index.slot_count = index.slots ? m.index_size : 0;
  index.path = ModulePath(m);
  return index;
}

std::vector<std::string> OfferedModuleNames(const GuiRequestBlock& r) {
  std::vector<std::string> names;
  if (r.CoreRequest != kReqModuleDialog || !r.module_order || !r.module_ids) return names;
  StoreCurrentGuard keep;  // looked up while the engine waits in its command
  const uint32_t count = r.p1 & 0xFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    const int16_t id = r.module_ids[r.module_order[i]];
    names.push_back(id >= 0 && static_cast<uint32_t>(id) < g_modules.count ? ModuleName(ModuleAt(static_cast<uint32_t>(id)))
                                                                           : std::string());
  }
  return names;
}

}  // namespace zl
