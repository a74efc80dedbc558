// The option tables of the probe and CPU settings commands, each declared once. A row
// reads: keyword, control, label, kind | flags, setting, callback, constant.
//
// The commands copy a table before they use it: BH points its rows 12-24 at the channel
// it edits and makes the rows of channels the probe lacks placeholders; ENV does the
// same with the clocks a unit of kind 0 cannot take. The BH combo items (access kind and
// data size) are labelled with their keywords.
#include <iterator>

#include "target/config_file.h"
#include "target/memory_layer.h"
#include "target/probe_settings.h"

namespace zl {

namespace {

using K = OptionKind;
// The enum class needs an explicit cast before its value can be or-ed with the flag bits. The or
// itself works in int, so the outer cast brings the result back to the 16 bits a row stores. Kind
// and flags share this one word, so a new flag must use bits that no kind value occupies.
constexpr uint16_t Kind(K k, uint16_t flags = 0) { return static_cast<uint16_t>(static_cast<uint16_t>(k) | flags); }

// Returns a reference, so the rows below take addresses of members in the global state and copy no
// values. Such addresses are constant expressions, which lets the tables be constexpr although the
// settings change at run time.
constexpr ProbeSettingsState& S() { return g_probe_settings; }
// Channel 0 stands in for whichever channel is edited. A row used without being repointed would
// read and write channel 0, even after IBP3 was chosen.
constexpr ChannelRecord& Ch() { return g_probe_settings.channel[0]; }

// Row positions matter. Rows 0-11 pick a channel and pass their index plus one to the shared
// callback: ABP1 is row 8 and passes 9. Rows 12-24 run from the enable word to the second ASID
// row, and a row inserted before or among them shifts that range. Enable is an array beside the
// channel records, so row 12 needs its own element and not a Ch() member. Both ASID rows, 23 and
// 24, bind to one field and must move together. The OK row passes 0, which lies outside the
// channel numbers 1-12.
constexpr OptionRecord kHardwareBreakRows[] = {
    // keyword  control  label  kind                              setting                     callback               constant
    {"IBP1", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 1},
    {"IBP2", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 2},
    {"IBP3", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 3},
    {"IBP4", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 4},
    {"IBP5", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 5},
    {"IBP6", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 6},
    {"IBP7", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 7},
    {"IBP8", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 8},
    {"ABP1", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 9},
    {"ABP2", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 10},
    {"ABP3", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 11},
    {"ABP4", 107, nullptr, Kind(K::kCheckCallback), nullptr, HardwareBreakSettings, 12},
    {nullptr, 108, nullptr, Kind(K::kBits16, kOptStopsChain), &S().enable[0], nullptr, 1},
    {nullptr, 111, nullptr, Kind(K::kHex32), &Ch().address, nullptr, 0},
    {nullptr, 140, nullptr, Kind(K::kHex32), &Ch().address_mask, nullptr, 0},
    {nullptr, 112, nullptr, Kind(K::kHex32), &Ch().data_low, nullptr, 8},
    {nullptr, 141, nullptr, Kind(K::kHex32), &Ch().data_mask_low, nullptr, 8},
    {"RD", 109, "RD", Kind(K::kCombo16), &Ch().kind, nullptr, 0},
    {"WT", 109, "WT", Kind(K::kCombo16), &Ch().kind, nullptr, 1},
    {"ACC", 109, "ACC", Kind(K::kCombo16), &Ch().kind, nullptr, 2},
    {"/B", 114, "/B", Kind(K::kCombo16), &Ch().size, nullptr, 1},
    {"/W", 114, "/W", Kind(K::kCombo16), &Ch().size, nullptr, 2},
    {"/D", 114, "/D", Kind(K::kCombo16), &Ch().size, nullptr, 4},
    {"ASID", 1114, nullptr, Kind(K::kUnchecked16, kOptContinue | kOptStopsChain), &Ch().asid, nullptr, 0xFFFF},
    {nullptr, 1111, nullptr, Kind(K::kHex16), &Ch().asid, nullptr, 2},
    {nullptr, 0, nullptr, Kind(K::kGroupEnd, 0x0480), nullptr, nullptr, 1},
    {nullptr, kOkControl, nullptr, Kind(K::kButton), nullptr, HardwareBreakSettings, 0},
};
// The working copy has a fixed number of rows, so adding or dropping one here must change bh_rows
// too. This checks the count alone: two swapped rows still compile, yet code that goes by index
// would reach the wrong one.
static_assert(std::size(kHardwareBreakRows) == std::tuple_size_v<decltype(ProbeSettingsState::bh_rows)>);

// The eight JTAG rows share one control and one field, and the constant is the code stored there,
// not a frequency. The codes do not follow the row order throughout: JTAG25 stores 1 and JTAG12
// stores 0, then JTAG5M to JTAG100K store 2 to 7. Labels may be finer than keywords, as JTAG2M
// shows 2.5MHz. The placeholder at row 10 has neither setting nor callback, but it counts as a row
// and keeps INT at index 11.
constexpr OptionRecord kEnvironmentRows[] = {
    // keyword  control  label  kind  setting  callback  constant
    {"AUTO", 111, nullptr, Kind(K::kBits16), &S().env_fields.auto_run, nullptr, 1},
    {"VERIFY", 115, nullptr, Kind(K::kBits16), &S().env_fields.verify, nullptr, 1},
    {"JTAG25", 109, "25MHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 1},
    {"JTAG12", 109, "12.5MHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 0},
    {"JTAG5M", 109, "5MHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 2},
    {"JTAG2M", 109, "2.5MHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 3},
    {"JTAG1M", 109, "1MHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 4},
    {"JTAG500K", 109, "500KHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 5},
    {"JTAG250K", 109, "250KHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 6},
    {"JTAG100K", 109, "100KHz", Kind(K::kCombo16), &S().env_fields.jtag, nullptr, 7},
    {nullptr, 0, nullptr, Kind(K::kPlaceholder), nullptr, nullptr, 3},
    {"INT", 105, nullptr, Kind(K::kBits16), &S().env_fields.int_mask, nullptr, 1},
    {"NMI", 114, nullptr, Kind(K::kBits16), &S().env_fields.nmi_mask, nullptr, 1},
    {"RESET", 113, nullptr, Kind(K::kBits16), &S().env_fields.reset_mask, nullptr, 1},
};
static_assert(std::size(kEnvironmentRows) == std::tuple_size_v<decltype(ProbeSettingsState::env_rows)>);

// Radio rows form a group by naming the same field, so choosing one replaces the value of its
// siblings. The size code counts doublings from 512K: 8M is code 4, as 512K times 16 is 8192K, and
// 256M is code 9. Here /B clears little_endian, whereas in the hardware break table /B selects a
// data size of 1. WREN, control 121 and OK all carry the callback with constant 0, so the constant
// does not tell them apart.
constexpr OptionRecord kRomRows[] = {
    // keyword  control  label  kind  setting  callback  constant
    {"ROM1", 120, nullptr, Kind(K::kComboCallback), nullptr, RomSettings, 1},
    {nullptr, 122, nullptr, Kind(K::kHex32), &S().rom.start, nullptr, 0},
    {nullptr, 123, nullptr, Kind(K::kHex32), &S().rom.length, nullptr, 0},
    {"512K", 101, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 0},
    {"1M", 102, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 1},
    {"2M", 103, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 2},
    {"4M", 104, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 3},
    {"8M", 105, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 4},
    {"16M", 106, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 5},
    {"32M", 114, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 6},
    {"64M", 115, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 7},
    {"128M", 116, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 8},
    {"256M", 117, nullptr, Kind(K::kRadio16), &S().rom.size_code, nullptr, 9},
    {"ROM8", 112, nullptr, Kind(K::kRadio16), &S().rom.width, nullptr, 0},
    {"ROM16", 113, nullptr, Kind(K::kRadio16), &S().rom.width, nullptr, 1},
    {"BUS8", 109, nullptr, Kind(K::kRadio16), &S().rom.bus, nullptr, 0},
    {"BUS16", 110, nullptr, Kind(K::kRadio16), &S().rom.bus, nullptr, 1},
    {"BUS32", 111, nullptr, Kind(K::kRadio16), &S().rom.bus, nullptr, 2},
    {"BUS64", 118, nullptr, Kind(K::kRadio16), &S().rom.bus, nullptr, 3},
    {"WREN", 124, nullptr, Kind(K::kButton), nullptr, RomSettings, 0},
    {"/L", 108, nullptr, Kind(K::kRadio16), &S().rom.little_endian, nullptr, 1},
    {"/B", 107, nullptr, Kind(K::kRadio16), &S().rom.little_endian, nullptr, 0},
    {nullptr, 121, nullptr, Kind(K::kButton), nullptr, RomSettings, 0},
    {nullptr, kOkControl, nullptr, Kind(K::kButton), nullptr, RomSettings, 0},
};
static_assert(std::size(kRomRows) == std::tuple_size_v<decltype(ProbeSettingsState::rom_rows)>);

// Each width has two spellings that store the same number of bytes: the digits count bits, so 64
// and Q both give 8. The field belongs to the memory layer's state and not to the probe settings,
// and no callback is attached to a change. A new width needs both spellings and a larger
// accs_rows.
constexpr OptionRecord kAccessSizeRows[] = {
    // keyword  control  label  kind  setting  callback  constant
    {"8", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 1},
    {"16", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 2},
    {"32", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 4},
    {"64", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 8},
    {"B", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 1},
    {"W", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 2},
    {"D", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 4},
    {"Q", 0, nullptr, Kind(K::kRadio16), &g_memory.BlockAccessSize, nullptr, 8},
};
static_assert(std::size(kAccessSizeRows) == std::tuple_size_v<decltype(ProbeSettingsState::accs_rows)>);

// The three leading placeholders carry control numbers but no keyword, setting or callback. They
// put the start and length at rows 3 and 4, so removing them would shift both and fail the size
// check below.
constexpr OptionRecord kCacheRows[] = {
    // keyword  control  label  kind  setting  callback  constant
    {nullptr, 109, nullptr, Kind(K::kPlaceholder), nullptr, nullptr, 0},
    {nullptr, 1201, nullptr, Kind(K::kPlaceholder), nullptr, nullptr, 0},
    {nullptr, 1202, nullptr, Kind(K::kPlaceholder), nullptr, nullptr, 0},
    {nullptr, 101, nullptr, Kind(K::kHex32), &S().cache.start, nullptr, 0},
    {nullptr, 102, nullptr, Kind(K::kHex32), &S().cache.length, nullptr, 0},
    {"INIT", 103, nullptr, Kind(K::kButton), nullptr, CacheSettings, 0},
};
static_assert(std::size(kCacheRows) == std::tuple_size_v<decltype(ProbeSettingsState::cache_rows)>);

}  // namespace

// The array has static storage, so the span stays valid for the whole run. Its rows are const, but
// their setting pointers lead to live state: writing through one changes the setting itself, even
// from a copied row.
std::span<const OptionRecord> HardwareBreakTable() { return kHardwareBreakRows; }
// Lists every clock whatever unit is connected; limits of a unit belong in the caller's copy.
std::span<const OptionRecord> EnvironmentTable() { return kEnvironmentRows; }
std::span<const OptionRecord> RomTable() { return kRomRows; }
std::span<const OptionRecord> AccessSizeTable() { return kAccessSizeRows; }
std::span<const OptionRecord> CacheTable() { return kCacheRows; }

}  // namespace zl
