/*
 * Finds the sector layout of a named flash device and fits it to an area's size. FindFlashDevice
 * takes the name at g_parse.ParseCursor and tries the built-in table, then the .FDT files; the
 * first match fills the record. Each file passes line by line through KeepPrintable and
 * SplitKeyedLine into the state machine of ReadFlashDeviceFile. Built-in layouts have one group
 * with count 0, which CompleteSectorGroups works out from the area's size. A folder set in
 * g_flash_devices replaces the default one.
 */
#include "target/flash_device.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/args.h"
#include "engine/string_helpers.h"
#include "target/flash_area.h"
#include "target/text_lines.h"

namespace zl {

FlashDeviceState g_flash_devices;

namespace {

namespace fs = std::filesystem;

// Built-in devices: layouts with one open-ended group (count 0), completed from the
// area's size.
struct BuiltinDevice {
  const char* name;
  uint32_t type;
  uint32_t largest;
  std::array<FlashGroup, 4> groups;  // a size of 0 ends the layout
};

constexpr uint32_t k8K = 8192, k16K = 16384, k32K = 32768, k64K = 65536;
constexpr BuiltinDevice kBuiltinDevices[] = {
    // name          type    largest  groups (size, count; count 0 = open-ended)
    {"BOTTOM",       0,      k64K,    {{{k16K, 1}, {k8K, 2}, {k32K, 1}, {k64K, 0}}}},
    {"TOP",          0,      k64K,    {{{k64K, 0}, {k32K, 1}, {k8K, 2}, {k16K, 1}}}},
    {"NO",           0,      k64K,    {{{k64K, 0}}}},
    {"I32_BOTTOM",   1,      k64K,    {{{k8K, 8}, {k64K, 0}}}},
    {"I32_TOP",      1,      k64K,    {{{k64K, 0}, {k8K, 8}}}},
    {"I32_NO",       1,      k64K,    {{{k64K, 0}}}},
    {"IW32_BOTTOM",  0x1001, k64K,    {{{k8K, 8}, {k64K, 0}}}},
    {"IW32_TOP",     0x1001, k64K,    {{{k64K, 0}, {k8K, 8}}}},
    {"IW32_NO",      0x1001, k64K,    {{{k64K, 0}}}},
    {"I64_NO",       1,      131072,  {{{131072, 0}}}},
    {"I128_NO",      1,      262144,  {{{262144, 0}}}},
};

constexpr std::string_view kFormatText = "FROM Data File Format 1.00";
constexpr std::string_view kHiddenMarker = "VELDAHIDDEN";

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// ---- device files ----

enum class Key { kNone, kFormat, kName, kType, kInfo, kSector };

// The views point into the line that was split, so they hold only while that string exists
// unchanged.
struct KeyedLine {
  Key key = Key::kNone;
  std::string_view rest;              // the text after "=" and the blanks behind it
  std::vector<std::string_view> tokens;
};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '=' || c == ','; }
bool CommentAt(std::string_view s, size_t i) {
  return i < s.size() && (s[i] == '#' || (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/'));
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// Reads one token from i: the run up to a separator, a comment or the end; a "," behind
// it (after blanks) is taken with it. False when a comment cuts directly into the token
// (the line is void).
bool ReadToken(std::string_view s, size_t& i, std::string_view* token) {
  const size_t start = i;
  while (i < s.size() && !IsSeparator(s[i]) && !CommentAt(s, i)) ++i;
  *token = s.substr(start, i - start);
  // A comment directly behind the text voids the line, while one after a blank merely ends it:
  // "4#x" is refused, "4 #x" gives the token 4.
  if (i > start && CommentAt(s, i)) return false;
  SkipBlanks(s, i);
  if (i < s.size() && s[i] == ',') ++i;
  return true;
}

// False for a line to ignore (no known key, no "=" behind it, or void).
bool SplitKeyedLine(std::string_view s, KeyedLine* out) {
  size_t i = 0;
  SkipBlanks(s, i);
  const size_t key_start = i;
  while (i < s.size() && !IsSeparator(s[i]) && !CommentAt(s, i)) ++i;
  const std::string_view key = s.substr(key_start, i - key_start);
  SkipBlanks(s, i);
  if (key.empty() || i >= s.size() || s[i] != '=') return false;
  ++i;
  size_t rest = i;
  SkipBlanks(s, rest);
  // Runs to the end of the line, with trailing blanks and comments, so a FORMAT line with anything
  // behind the expected text does not match.
  out->rest = s.substr(rest);
  if (SameNoCase(key, "FORMAT")) out->key = Key::kFormat;
  else if (SameNoCase(key, "NAME") || SameNoCase(key, "ALIAS")) out->key = Key::kName;
  else if (SameNoCase(key, "ATYPE")) out->key = Key::kType;
  else if (SameNoCase(key, "INFO")) out->key = Key::kInfo;
  else if (SameNoCase(key, "SECTOR")) out->key = Key::kSector;
  else return false;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '=')) ++i;
    if (i >= s.size() || CommentAt(s, i)) break;
    std::string_view token;
    // Each round consumes a character or a comma, so the loop ends. Two commas in a row give an
    // empty token, which keeps later ones in position: "8192,,4" has three tokens.
    if (!ReadToken(s, i, &token)) return false;
    out->tokens.push_back(token);
  }
  return true;
}

// Decimal with an optional "-", or hexadecimal after "0x"; anything else reads 0.
uint32_t ParseDeviceNumber(std::string_view t) {
  bool negative = false;
  int base = 10;
  // The prefix counts in lower case only, and "-" goes with decimal: "0x2000" gives 8192 and "-1"
  // gives 0xFFFFFFFF, while "0X20" and "-0x20" give 0.
  if (t.substr(0, 2) == "0x") {
    base = 16;
    t.remove_prefix(2);
  } else if (!t.empty() && t[0] == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  if (t.empty()) return 0;
  uint64_t v = 0;
  for (char c : t) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : base == 16 && std::isxdigit(static_cast<unsigned char>(c)) ? UpperAscii(c) - 'A' + 10
                                                                              : -1;
    if (d < 0) return 0;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Tested after every digit, so v cannot overflow its 64 bits however long the text is.
    if (v > 0xFFFFFFFFu) return 0;
  }
  const uint32_t value = static_cast<uint32_t>(v);
  return negative ? 0u - value : value;
}

// The part of a line the reader keeps: it ends at the first byte that is neither
// printable, a tab nor 0x80 or above. False when such a byte comes first (the file ends).
bool KeepPrintable(std::string* line) {
  for (size_t i = 0; i < line->size(); ++i) {
    const auto b = static_cast<uint8_t>((*line)[i]);
    if (b == '\t' || (b >= 0x20 && b != 0x7F)) continue;
    if (i == 0) return false;
    line->resize(i);
    break;
  }
  return true;
}

fs::path DefaultDeviceFolder() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Goes two levels up from the executable, so /opt/x/bin/prog leads to /opt/x. If no folder there
  // matches, the plain name is returned, and a missing folder gives DeviceFiles an empty list.
  const fs::path parent = program.parent_path().parent_path();
  for (const fs::directory_entry& e : fs::directory_iterator(parent, ec))
    if (e.is_directory(ec) && SameNoCase(e.path().filename().string(), "FROM")) return e.path();
  return parent / "FROM";
}

std::vector<fs::path> DeviceFiles() {
  const fs::path folder = g_flash_devices.folder.empty() ? DefaultDeviceFolder() : fs::path(g_flash_devices.folder);
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && SameNoCase(e.path().extension().string(), ".FDT")) files.push_back(e.path());
  // Directory order is unspecified; sorting makes it repeatable which file wins when two define
  // the same name.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void ResetFlashDeviceState() { g_flash_devices = FlashDeviceState{}; }

bool FindBuiltinFlashDevice(std::string_view name, FlashDeviceRecord* record) {
  for (const BuiltinDevice& d : kBuiltinDevices) {
    if (!SameNoCase(name, d.name)) continue;
    record->type = d.type;
    record->largest = d.largest;
    record->complete = 1;
    record->groups.clear();
    // Selected by size, not count, because the open-ended group has count 0 and must be kept.
    for (const FlashGroup& g : d.groups)
      if (g.size) record->groups.push_back(g);
    return true;
  }
  return false;
}

bool ReadFlashDeviceFile(std::istream& in, std::string_view name, FlashDeviceRecord* record) {
  // A device is read in the order FORMAT, matching NAME or ALIAS, ATYPE, SECTOR. Further names
  // between the match and ATYPE change nothing. Only kGroupsRead, reached with the first accepted
  // SECTOR line, counts as found.
  enum State { kStart, kSearching, kNameMatched, kTypeRead, kGroupsRead } state = kStart;
  TextLineReader lines(in, kFlashDeviceLineMax);
  uint32_t sectors = 0;
  std::string line;
  while (lines.Next(&line)) {
    if (!KeepPrintable(&line)) break;
    KeyedLine k;
    if (!SplitKeyedLine(line, &k)) continue;
    switch (k.key) {
      case Key::kFormat:
        if (state != kStart || k.rest != kFormatText) return state == kGroupsRead;
        state = kSearching;
        break;
      case Key::kName:
        // The name of the next device ends the one just read.
        if (state == kGroupsRead) return true;
        if (state == kStart || state == kTypeRead) {
          state = kSearching;
        } else if (state == kSearching && k.tokens.size() >= 2 && SameNoCase(k.tokens[1], name)) {
          record->complete = SameNoCase(k.tokens[0], kHiddenMarker) ? 1 : 0;
          record->groups.clear();
          sectors = 0;
          state = kNameMatched;
        }
        break;
      case Key::kType:
        if (state == kNameMatched && !k.tokens.empty()) {
          record->type = ParseDeviceNumber(k.tokens[0]);
          state = kTypeRead;
        } else if (state != kNameMatched) {
          state = kSearching;
        }
        break;
      case Key::kSector: {
        if (state != kTypeRead && state != kGroupsRead) {
          state = kSearching;
          break;
        }
        if (k.tokens.size() < 2) break;
        const uint32_t size = ParseDeviceNumber(k.tokens[0]), count = ParseDeviceNumber(k.tokens[1]);
        // The subtraction cannot wrap, since sectors never exceeds kFlashSectorsMax. A group too
        // many ends the reading, but the groups accepted before it still count as a find.
        if (record->groups.size() == kFlashGroupsMax || count > kFlashSectorsMax - sectors)
          return state == kGroupsRead;
        record->groups.push_back({size, count});
        record->largest = std::max(record->largest, size);
        sectors += count;
        state = kGroupsRead;
        break;
      }
      case Key::kInfo:
      case Key::kNone:
        break;
    }
  }
  return state == kGroupsRead;
}

int FindFlashDevice(FlashDeviceRecord* record) {
  char*& p = g_parse.ParseCursor;
  std::string name;
  for (;; ++p) {
    const auto c = static_cast<uint8_t>(*p);
    if (c <= 0x20 || c >= 0x7F || c == ',') break;
    // A name that is too long leaves the cursor inside it and *record untouched.
    if (name.size() == kFlashDeviceNameMax) return 1;
    name += UpperAscii(static_cast<char>(c));
  }
  if (name.empty()) return 1;
  *record = FlashDeviceRecord{};
  if (FindBuiltinFlashDevice(name, record)) return 0;
  for (const fs::path& file : DeviceFiles()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    // A fresh record for each file, so that type, groups or largest size from a file without a
    // full match do not carry over into the next.
    FlashDeviceRecord found;
    if (ReadFlashDeviceFile(in, name, &found)) {
      *record = std::move(found);
      return 0;
    }
  }
  return 1;
}

void CompleteSectorGroups(std::vector<FlashGroup>& groups, uint32_t type, uint32_t ratio, uint64_t size) {
  if (groups.empty() || size == 0) return;
  // Only the low byte decides: 0x1001 is handled like type 1.
  const bool low_byte = (type & 0xFF) != 0;
  const uint64_t unit = !low_byte || groups.size() >= 2 ? uint64_t{65536} * ratio : uint64_t{groups[0].size} * ratio;
  if (unit == 0) return;
  // Rounds up to whole units. For BOTTOM with 512 KB and ratio 1, n is 8; the small sectors (16 +
  // 8 + 8 + 32 KB) fill one unit, so the open group gets n - 1 = 7. A single group gets all n:
  // I64_NO with 1 MB has 8 sectors of 128 KB.
  const uint64_t n = std::min<uint64_t>((size + unit - 1) / unit, 0xFFFFFFFFu);
  if (groups.size() == 1) {
    groups[0].count = static_cast<uint32_t>(n);
    return;
  }
  // The open group is the first when the layout begins with 64 KB. Otherwise it follows the small
  // sectors, at index 1 for a nonzero low byte and at 3 for type 0. A layout too short for that
  // index is left unchanged.
  size_t open = groups[0].size == 65536 ? 0 : low_byte ? 1 : 3;
  if (open < groups.size()) groups[open].count = static_cast<uint32_t>(n - 1);
}

void CompleteSectorLayout(int area, uint32_t type) {
  const FlashAreaRecord& r = g_flash.FlashAreaTable[static_cast<size_t>(area)];
  // The record must be in use: a cleared one has chip width 0, a value AddFlashArea refuses.
  CompleteSectorGroups(g_flash.FlashSectorLayout[static_cast<size_t>(area)].groups, type, r.bus_width / r.chip_width,
                       r.size);
}

}  // namespace zl
