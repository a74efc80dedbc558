// Settings that live in the probe: the hardware break channels (BH), the CPU environment
// (ENV), the emulation ROM slots (ROM), the cache (CACHE) and the block access size (ACCS).
// Each command is one settings function serving the command line and its dialog through
// its option table (settings_tables.cpp); the window side opens the dialogs with action 4.
#pragma once

#include <array>
#include <string>
#include <cstdint>
#include <span>

#include "probe/prb_layout.h"
#include "target/option_table.h"

namespace zl {

constexpr int kInstChannels = 8;  // instruction channels the program offers at most
constexpr int kDataChannels = 4;  // data channels likewise
constexpr int kChannels = kInstChannels + kDataChannels;
constexpr int kEmemEntriesMax = static_cast<int>((kPrbEmuListSize - kPrbEmuEntriesOff) / kPrbEmuEntrySize);

// One channel record of item 16 on the host: the layout's record (probe/prb_layout.h),
// read and written by the same field rows as the probe's.
using ChannelRecord = PrbHwChannel;

// An emulation memory entry of item 54, and the environment record's fields as the ENV
// table changes them: the layout's records, read and written by the probe's field rows.
using EmemEntry = PrbEmuEntry;
using EnvironmentFields = PrbEnvRecord;

// One ROM slot while it is edited: write enable and byte order apart from the width word.
struct RomSlotEdit {
  uint16_t slot = 1;
  uint32_t start = 0, length = 0;
  uint16_t size_code = 0, width = 0, bus = 0;
  uint16_t write_enable = 0, little_endian = 0;
  uint32_t kept_length = 0;  // the dialog's enable box restores this length
  std::array<uint8_t, kPrbRomSlotSize> record{};  // the slot as read (bytes not named are kept)
};

struct CacheRecord {
  uint32_t start = 0;
  uint32_t length = 0;  // 0: initialise the whole cache
};

struct ProbeSettingsState {
  // Capability, read by QueryBreakCapability when the probe is initialised.
  uint16_t InstChannels = 0, DataChannels = 0, ChannelTotal = 0;
  uint16_t EmemCount = 0;
  std::array<EmemEntry, kEmemEntriesMax> Emem{};

  // Hardware breaks: item 16 as last read, the channel edit copy and its enable flags.
  bool hw_table_read = false;  // item 16 was read (the query answers 0 before)
  std::array<uint8_t, kPrbHwBreakSize> HardwareBreakTable{};
  std::array<ChannelRecord, kChannels> channel{};
  std::array<uint16_t, kChannels> enable{};
  int selected = 0;  // the channel the table's rows 12-24 edit (0-11)
  std::array<OptionRecord, 27> bh_rows{};

  // CPU environment.
  std::array<uint8_t, kPrbEnvInfoSize> env_info{};
  std::array<uint8_t, kPrbEnvSize> env{};
  EnvironmentFields env_fields;
  std::array<OptionRecord, 14> env_rows{};

  RomSlotEdit rom;
  std::array<OptionRecord, 24> rom_rows{};

  CacheRecord cache;  // the last record sent (CACHE without arguments sends it again)
  std::array<OptionRecord, 6> cache_rows{};

  std::array<OptionRecord, 8> accs_rows{};
};
extern ProbeSettingsState g_probe_settings;

void ResetProbeSettingsState();

// The tables, declared once (settings_tables.cpp); commands work on copies.
std::span<const OptionRecord> HardwareBreakTable();
std::span<const OptionRecord> EnvironmentTable();
std::span<const OptionRecord> RomTable();
std::span<const OptionRecord> AccessSizeTable();
std::span<const OptionRecord> CacheTable();
// Dialog resources and help contexts.
enum : uint16_t {
  kBhDialog = 130, kBhHelp = 46,
  kEnvDialog = 134, kEnvHelp = 75,
  kRomDialog = 137, kRomHelp = 57,
  kCacheDialog = 223, kCacheHelp = 81,
};

// Called when the probe is initialised: the channel counts (at most 8 and 4; 2 and 1 when
// the probe refuses) and the emulation memory list (none when the probe refuses).
void QueryBreakCapability();

// The settings functions: (dialog or nullptr, control id, action, argument) -> 1 done, 0
// failed. BH: action 5 lists channel `argument` (0 or 0xFFFFFFFF all); actions 6 and 7
// take argument 2 and the channel in the id (0xFFFF all): 6 disables, 7 asks whether it
// is enabled; 4 opens the dialog on the channel of the Break window's hardware row
// `argument` (the first channel when that row has none). ENV, ROM, CACHE: 3 command line,
// 4 dialog.
uint32_t HardwareBreakSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t argument);
uint32_t CpuSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t argument);
uint32_t RomSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t argument);
uint32_t CacheSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t argument);

// Commands.
void HardwareBreakCommand();  // BH

// The Break window's hardware rows: the channel list's heading and one row per channel the
// probe has, from the channel copy read by RefreshHardwareBreakRows (the window's refresh).
void RefreshHardwareBreakRows();
int HardwareBreakRowCount();             // the channel rows (without the heading)
std::string HardwareBreakHeading();
std::string HardwareBreakRow(int row);   // row 0.. of the channels the probe has
// Whether row c can be toggled or deleted (it is enabled or holds an address).
bool HardwareBreakRowSet(int row);
// Toggles (delete false) or deletes channel row c, and writes the table: false when the
// probe refused or there is no such row.
bool HardwareBreakRowAction(int row, bool remove);
// Every channel disabled and cleared (the Break window's delete all); false when refused.
bool ClearHardwareBreaks();
void CpuSettingsCommand();    // ENV
void RomSettingsCommand();    // ROM
void CacheCommand();          // CACHE
void AccessSizeCommand();     // ACCS

}  // namespace zl
