/*
 * Turns the configuration text into program state: each line is matched to a key, and its value
 * goes through the command language's parser in g_parse. Results land in g_config, in the range
 * table of g_memory and, through AddFlashArea, in the flash areas. Failure travels back in
 * CommandErrorFlag, which ReadConfigText clears before each value and tests after it.
 * ReadConfigFile fixes the order: probe environment first, then the reset, then the lines, and
 * last the environment record written back to the probe.
 */
#include "target/config_file.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/cp932.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"
#include "probe/prb_layout.h"
#include "engine/errors.h"
#include "target/flash_area.h"
#include "target/flash_device.h"
#include "target/memory_layer.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/trace.h"
#include "target/text_lines.h"

namespace zl {

ConfigState g_config;

namespace {

// Indexed by ConfigKey, so both orders must stay the same. FLASH_MEM2 stands before FLASH_MEM
// because the first matching prefix wins, and the shorter name also begins the longer one.
constexpr const char* kKeyNames[kConfigKeyCount] = {"MAP", "INIT_PC", "INIT_SP", "BASE_PIO", "FLASH_MEM2", "FLASH_MEM"};

// StartupMessageTable: Japanese (UTF-8 here, CP932 when shown) and English.
constexpr const char* kStartupMessagesJapanese[] = {
    "\n環境ファイル(ZLXQM32X.CFG)のフォーマットが異常です\nZLXQM32X.CFG:",
    "\n環境ファイル(ZLXQM32X.CFG)が見つかりません",
};
constexpr const char* kStartupMessagesEnglish[] = {
    "\nWrong configuration file(ZLXQM32X.CFG) format\nZLXQM32X.CFG:",
    "\nNot found Configuration file(ZLXQM32X.CFG)",
};
constexpr size_t kStartupMessageMax = 127;
constexpr int kStartupExitCode = -1;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kUnitKindPresent = 0x80, kUnitKindFull = 0x10;

// The double-byte blank is the pair 0x81 0x40, so the caller must advance by two bytes for it; a
// lone 0x81 at the end of the line is no blank.
bool IsLineBlank(const std::string& s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  return b == ' ' || b == '\t' || (b == 0x81 && i + 1 < s.size() && static_cast<uint8_t>(s[i + 1]) == 0x40);
}

// The key the text begins with (any case), or -1.
int MatchKey(std::string_view text, size_t* length) {
  for (int k = 0; k < kConfigKeyCount; ++k)
    if ((*length = PrefixLength(kKeyNames[k], text)) != 0) return k;
  return -1;
}

void Bad() { SetCommandError(1); }

// Skips the "," the syntax shows at the cursor; false when it is not there.
bool Comma() {
  if (*g_parse.ParseCursor != ',') return false;
  ++g_parse.ParseCursor;
  return true;
}

bool ValidWidth(uint32_t bits) { return bits == 8 || bits == 16 || bits == 32; }

// bus[,chip] at the cursor, in bits; the widths in bytes.
bool ReadWidths(uint32_t* chip_bytes, uint32_t* bus_bytes) {
  // The bus width comes first and serves as the chip width when no second number follows. "16,8"
  // gives a 2-byte bus and 1-byte chips; "32" alone fails because the chip would be 32 too, while
  // "32,16" passes. The outputs are written only on success.
  const uint32_t bus = ArgDecimal();
  uint32_t chip = bus;
  if (Comma()) chip = ArgDecimal();
  if (g_parse.CommandErrorFlag || !ValidWidth(bus) || !ValidWidth(chip) || chip > bus || chip == 32) return false;
  *chip_bytes = chip / 8;
  *bus_bytes = bus / 8;
  return true;
}

// An area of size bytes from start that does not wrap, with start below its end.
bool AreaFits(uint32_t start, uint64_t size) { return size >= 2 && uint64_t{start} + size - 1 <= 0xFFFFFFFFu; }

void FlashMem2() {
  const uint32_t start = ArgAddress();
  if (!Comma()) return Bad();
  const uint32_t type = ArgValue();
  if (!Comma()) return Bad();
  // While the flag is set, a ":" ends an argument, which splits size:count. The destructor clears
  // it on each of the many returns, so later expressions are parsed normally.
  struct ColonEnds {
    ColonEnds() { g_parse.ColonEndsArgument = 1; }
    ~ColonEnds() { g_parse.ColonEndsArgument = 0; }
  } colon_ends;
  std::vector<FlashGroup> groups;
  uint64_t sectors = 0;
  uint32_t chip = 0, bus = 0;
  for (;;) {
    // Catches errors of the start and type arguments on the first pass, and those of the previous
    // group on later ones.
    if (g_parse.CommandErrorFlag) return;
    // An item with a ":" is a group; the first one without is the bus width.
    const char* item = g_parse.ParseCursor;
    // Looks ahead without moving the cursor: only the character that ends the item tells a group
    // from the bus width.
    const size_t length = std::strcspn(item, ",:");
    if (item[length] != ':') {
      if (!ReadWidths(&chip, &bus)) return Bad();
      break;
    }
    if (groups.size() == kFlashGroupsMax) return Bad();
    const uint32_t size = ArgAddress();
    if (*g_parse.ParseCursor != ':') return Bad();
    ++g_parse.ParseCursor;
    const uint32_t count = ArgDecimal();
    sectors += count;
    if (sectors > kFlashSectorsMax) return Bad();
    groups.push_back({size, count});
    if (!Comma()) return Bad();
  }
  if (groups.empty()) return Bad();
  uint64_t size = 0;
  // Chips side by side on the bus multiply the size: 8 sectors of 0x10000 with 8-bit chips on a
  // 16-bit bus give 0x10000 * 8 * 2 = 0x100000 bytes.
  for (const FlashGroup& g : groups) size += uint64_t{g.size} * g.count * (bus / chip);
  if (!AreaFits(start, size) || !AddFlashArea(type, start, static_cast<uint32_t>(size), chip, bus, std::move(groups)))
    return Bad();
}

void FlashMem() {
  const uint32_t start = ArgAddress();
  if (!Comma()) return Bad();
  const uint32_t end = ArgAddress();
  if (g_parse.CommandErrorFlag || !Comma()) return Bad();
  FlashDeviceRecord device;
  uint32_t chip = 0, bus = 0;
  // The tests also consume the text from left to right, so their order is the syntax. A nonzero
  // result of FindFlashDevice means failure.
  if (FindFlashDevice(&device) || !Comma() || !ReadWidths(&chip, &bus) || start >= end) return Bad();
  const uint64_t ratio = bus / chip;
  // The end address is inclusive and the sum is done in 64 bits: 0 to 0xFFFFFFFF gives
  // 0x100000000, which the next test refuses since the area's size is passed on in 32 bits.
  const uint64_t size = uint64_t{end} - start + 1;
  const uint64_t largest = uint64_t{device.largest} * ratio;
  // The zero test of largest must come before the remainder that divides by it. The start must
  // also be a multiple of the size rounded up to a power of two: a size of 0x180000 rounds to
  // 0x200000, so a start of 0x200000 passes and 0x100000 does not.
  if (!AreaFits(start, size) || size > 0xFFFFFFFFu || largest == 0 || start % largest != 0 ||
      size % (4096 * ratio) != 0 || start % std::bit_ceil(size) != 0)
    return Bad();
  // Must run before the groups are moved into AddFlashArea.
  if (device.complete) CompleteSectorGroups(device.groups, device.type, static_cast<uint32_t>(ratio), size);
  if (!AddFlashArea(device.type, start, static_cast<uint32_t>(size), chip, bus, std::move(device.groups))) Bad();
}

// MemoryRangeCount counts table words, two for each range. The first MAP line therefore overwrites
// the default pair that ResetConfiguration left at index 0.
void Map() {
  MemoryState& m = g_memory;
  const uint32_t start = ArgAddress();
  if (!Comma()) return Bad();
  const uint32_t end = ArgAddress();
  if (g_parse.CommandErrorFlag || m.MemoryRangeCount >= kMemoryRangeWords || start > end) return Bad();
  m.MemoryRangeTable[m.MemoryRangeCount] = start;
  m.MemoryRangeTable[m.MemoryRangeCount + 1] = end;
  m.MemoryRangeCount += 2;
  // A zero pair follows the last range as long as the table has room for it.
  if (m.MemoryRangeCount < kMemoryRangeWords) {
    m.MemoryRangeTable[m.MemoryRangeCount] = 0;
    m.MemoryRangeTable[m.MemoryRangeCount + 1] = 0;
  }
}

// Value and flag change only after a clean parse, so a bad line leaves an earlier setting as it
// was.
void Setting(uint32_t* value, bool* given) {
  const uint32_t v = ArgAddress();
  if (g_parse.CommandErrorFlag) return;
  *value = v;
  *given = true;
}

// Ends the program after a start-up message: the window side is not to resume the engine.
void EndProgramAtStartup() {
  g_core.QuitFlag |= 1;
  g_core.QuitExitCode = kStartupExitCode;
  if (g_core.CoreActive) FinishEngine();
}

}  // namespace

void ResetConfigState() { g_config = ConfigState{}; }

void ResetConfiguration() {
  MemoryState& m = g_memory;
  std::memset(m.MemoryRangeTable, 0, sizeof m.MemoryRangeTable);
  m.MemoryRangeTable[1] = 0xFFFFFFFF;
  m.MemoryRangeCount = 0;
  // The unit kind comes from the probe and not from the file; ReadConfigFile has it read before
  // this reset, so it must survive.
  const int16_t unit_kind = g_config.ProbeUnitKind;
  g_config = ConfigState{};
  g_config.ProbeUnitKind = unit_kind;
  g_parse.ColonEndsArgument = 0;
}

void ApplyConfigurationKey(int key, std::string_view value) {
  // The view is a slice of a longer line without its own NUL, so the parser gets a terminated
  // copy.
  const std::string text(value);
  SetParseText(text.c_str());
  ConfigState& c = g_config;
  switch (static_cast<ConfigKey>(key)) {
    case kKeyMap:
      return Map();
    case kKeyInitPc:
      return Setting(&c.InitialPc, &c.InitialPcGiven);
    case kKeyInitSp:
      return Setting(&c.InitialSp, &c.InitialSpGiven);
    case kKeyBasePio:
      return Setting(&c.PioBase, &c.PioBaseGiven);
    case kKeyFlashMem2:
      // Once the area table has been sent, flash lines are passed over unparsed and raise no
      // error, so reading the file again adds no areas.
      if (!g_flash.FlashAreaTableSent) FlashMem2();
      return;
    case kKeyFlashMem:
      if (!g_flash.FlashAreaTableSent) FlashMem();
      return;
    case kConfigKeyCount:
      break;
  }
  Bad();
}

int ReadConfigText(std::istream& in, int reinit) {
  // Every line is read in radix 16, and judged by itself; the command's own error state
  // comes back afterwards.
  struct Saved {
    // Captured here, before the radix is set to 16 below; the destructor puts it back on every way
    // out.
    int16_t radix = g_parse.InputRadix;
    SavedCommandError error;
    Saved() { g_config.reading = true; }
    ~Saved() {
      g_parse.InputRadix = radix;
      g_config.reading = false;
    }
  } saved;
  g_parse.InputRadix = 16;
  TextLineReader lines(in, kConfigLineMax);
  std::string line;
  while (lines.Next(&line)) {
    size_t i = 0;
    while (i < line.size() && IsLineBlank(line, i)) i += static_cast<uint8_t>(line[i]) == 0x81 ? 2 : 1;
    const std::string_view text = std::string_view(line).substr(i);
    if (text.empty() || text[0] == ';') continue;
    if (static_cast<uint8_t>(text[0]) == kEndOfFile) break;
    bool bad = lines.cut();
    size_t key_length = 0;
    // A line cut at the length limit is bad whatever its key, so none is looked for.
    const int key = bad ? -1 : MatchKey(text, &key_length);
    if (key < 0) {
      bad = true;
    } else {
      // The value ends at the first blank, control character or ";": in "MAP 0,FFFF ;x" the key
      // takes 3 characters, v is 4 and e is 10, which leaves "0,FFFF".
      size_t v = key_length;
      while (v < text.size() && static_cast<uint8_t>(text[v]) <= 0x20) ++v;
      size_t e = v;
      while (e < text.size() && static_cast<uint8_t>(text[e]) > 0x20 && text[e] != ';') ++e;
      ClearCommandError();
      ApplyConfigurationKey(key, text.substr(v, e - v));
      bad = g_parse.CommandErrorFlag != 0;
    }
    if (!bad) continue;
    ShowStartupError(kStartupBadLine, text);
    if (!reinit) return 1;
    // Drops what is left of an overlong line, which would otherwise be read as a line of its own.
    lines.SkipRestOfLine();
  }
  return 0;
}

bool ReadProbeEnvironment(uint8_t* environment) {
  uint8_t info[kPrbEnvInfoSize] = {};
  if (ReportProbeError(CallPrbGetEnv(g_probe.ProbeHandle, info, environment)) != kPrbOk) return false;
  const uint8_t kind = PrbDecode<PrbEnvRecord>(environment).unit;
  // For example 0x90 gives 2, 0x80 gives 1, and 0x10 gives 0 because bit 7 is clear.
  g_config.ProbeUnitKind = !(kind & kUnitKindPresent) ? 0 : (kind & kUnitKindFull) ? 2 : 1;
  NoteProbeTraceCapacity(PrbDecode<PrbEnvInfo>(info).trace_records);
  return true;
}

int ReadConfigFile(int reinit) {
  const PrbHandle h = g_probe.ProbeHandle;
  uint8_t environment[kPrbEnvSize] = {};
  const bool have_environment = ReadProbeEnvironment(environment);
  std::ifstream in(HostFileName(kConfigFileName), std::ios::binary);
  // Tested before the reset: with no file, the settings of an earlier reading stay in force.
  if (!in) {
    ShowStartupError(kStartupNoFile);
    if (!reinit) EndProgramAtStartup();
    return 0;
  }
  ResetConfiguration();
  if (ReadConfigText(in, reinit)) {
    EndProgramAtStartup();
    return 0;
  }
  // The record read before goes back unchanged (never one that could not be read).
  if (have_environment) ReportProbeError(CallPrbSetEnv(h, environment));
  return 0;
}

void ShowStartupError(int entry, std::string_view line) {
  const bool japanese = g_settings.startup.UiLanguage == 1;
  std::string text = japanese ? Utf8ToCp932(kStartupMessagesJapanese[entry]) : kStartupMessagesEnglish[entry];
  // Appended after the conversion, because the line's bytes are taken from the file as they are.
  if (entry == kStartupBadLine) text += line;
  // Cut to the limit, never inside a double-byte character.
  size_t n = 0;
  // Advances by whole characters: with 126 bytes taken, a double-byte character would end at 128,
  // so the text is cut to 126.
  while (n < text.size()) {
    const size_t next = n + (IsLeadByte(static_cast<uint8_t>(text[n])) ? 2 : 1);
    if (next > kStartupMessageMax) break;
    n = next;
  }
  // A lead byte at the very end pushes n one past the size; the minimum keeps resize from adding a
  // byte.
  text.resize(std::min(n, text.size()));
  g_core.QuitFlag = 1;
  ShowFatalMessage(0, text.c_str());
  // The box has only an OK button: whatever closed it, the program is to end.
  g_core.QuitFlag |= 1;
}

void MapCommand() {
  const MemoryState& m = g_memory;
  PrintMessage("\nMAP: ");
  // The count is in words, so 4 means two ranges. With 0 one pair is still printed, the default
  // one.
  const int pairs = std::max(1, m.MemoryRangeCount / 2);
  for (int i = 0; i < pairs; ++i)
    PrintMessage(i == 0 ? "[%2d] %08lX - %08lX\n" : "     [%2d] %08lX - %08lX\n",
                 {i, m.MemoryRangeTable[2 * i], m.MemoryRangeTable[2 * i + 1]});
}

}  // namespace zl
