/*
 * Carries out the settings commands and dialogs for hardware break channels, the CPU environment,
 * emulation ROM slots and the cache. Each settings routine is driven by an action code: the
 * command and dialog actions copy a declared option table into working rows, let the parser or
 * dialog change an edit copy through them, and send or print the result. The fill, click and apply
 * actions serve single controls in between. Edit copies, rows and probe capabilities are shared in
 * g_probe_settings, so one edit of a kind can be under way at a time. QueryBreakCapability has to
 * run first, since channel and slot loops depend on its counts.
 */
#include "target/probe_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/format_text.h"
#include "engine/gui_request.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "target/config_file.h"
#include "target/memory_layer.h"
#include "target/option_dialog.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"

namespace zl {

// The break rows hold pointers into the channel and enable arrays of this same object, so a copy
// of it would still edit the original.
ProbeSettingsState g_probe_settings;

void ResetProbeSettingsState() { g_probe_settings = ProbeSettingsState{}; }

namespace {

ProbeSettingsState& S() { return g_probe_settings; }

constexpr uint16_t kChannelSelector = 107;
constexpr uint32_t kAllChannels = 0xFFFFFFFF;
constexpr uint16_t kAllChannelsId = 0xFFFF;
constexpr uint32_t kQueryArgument = 2;

bool HasArguments() { return *SkipBlanks() != '\0'; }

// Request 7 (refresh the Break window) with parameter 1, inside the engine.
void RefreshBreakWindow() {
  if (RequestsReachWindowSide()) PostGuiRequest(kReqRefreshBreak, 1);
}

// ---------------------------------------------------------------------------
// Hardware break channels.
// ---------------------------------------------------------------------------

// Table rows of the channel being edited, and the rows an instruction channel disables.
constexpr size_t kBhFirstEditRow = 12, kBhLastEditRow = 24;
// These numbers index HardwareBreakTable and bh_rows alike, so a row inserted or moved in the
// table shifts them.
constexpr size_t kBhFirstDataRow = 15, kBhLastDataRow = 22;

bool IsInstChannel(int i) { return i < kInstChannels; }
// Instruction channels fill the indexes below kInstChannels and data channels follow. With 2
// instruction channels and 1 data channel, the indexes 0, 1 and kInstChannels are present, so the
// present ones need not be adjacent.
bool ChannelPresent(int i) {
  return IsInstChannel(i) ? i < S().InstChannels : i - kInstChannels < S().DataChannels;
}

size_t RecordOffset(int i) {
  return IsInstChannel(i) ? PrbHwRecordOffset(false, static_cast<size_t>(i))
                          : PrbHwRecordOffset(true, static_cast<size_t>(i - kInstChannels));
}

// Item 16 into the edit copy: an instruction record's kind becomes 0 and its enable flag
// (kind != 0); a data record's kind becomes kind - 2, or 2 (access) when disabled.
bool LoadChannels() {
  auto& table = S().HardwareBreakTable;
  // A failed read returns before the edit copy is touched, so the enable flags and records of the
  // last good read remain.
  if (CheckProbeResult(CallPrbGetDataEx(g_probe.ProbeHandle, kPrbItemHwBreak, table.data(),
                                        static_cast<uint32_t>(table.size()))) != kPrbOk)
    return false;
  for (int i = 0; i < kChannels; ++i) {
    ChannelRecord c = PrbDecode<ChannelRecord>(table.data() + RecordOffset(i));
    // Taken before the kind is rewritten below, which would lose the on/off information.
    S().enable[i] = c.kind != 0;
    // For a data channel the probe's 2, 3 and 4 become 0 (RD), 1 (WT) and 2 (ACC).
    if (IsInstChannel(i)) c.kind = 0;
    else c.kind = c.kind != 0 ? static_cast<uint16_t>(c.kind - 2) : 2;
    S().channel[i] = c;
  }
  // Later failed reads do not clear this; queries then answer from the last good copy.
  S().hw_table_read = true;
  return true;
}

// The edit copy back into item 16 and to the probe.
bool ApplyChannels() {
  auto& table = S().HardwareBreakTable;
  for (int i = 0; i < kChannels; ++i) {
    ChannelRecord c = S().channel[i];
    if (IsInstChannel(i)) {
      // Bit 0 is cleared in the edit copy as well as in the record sent, so a listing shows the
      // address the probe was given: 80001235 becomes 80001234.
      S().channel[i].address &= ~1u;
      c.address &= ~1u;
      c.kind = S().enable[i] ? 1 : 0;
    } else {
      // Reverses the shift made in LoadChannels: WT, 1 here, goes out as 3. A disabled channel
      // goes out as 0, so its access kind is lost at the next read and comes back as 2.
      c.kind = S().enable[i] ? static_cast<uint16_t>(c.kind + 2) : 0;
    }
    // Just the channel records are encoded; the rest of the table goes back as it was read, so
    // LoadChannels has to come before this.
    PrbEncode(c, table.data() + RecordOffset(i));
  }
  return CheckProbeResult(CallPrbSetDataEx(g_probe.ProbeHandle, kPrbItemHwBreak, table.data(),
                                           static_cast<uint32_t>(table.size()))) == kPrbOk;
}

// A fresh copy of the table: the rows of channels the probe lacks become placeholders.
void PrepareBhRows() {
  // Starting from the declared table undoes the targets and kinds that an earlier SelectChannel or
  // another probe's channel counts left in the rows.
  std::copy_n(HardwareBreakTable().begin(), S().bh_rows.size(), S().bh_rows.begin());
  // The first kChannels rows are the channel keywords, in index order. A missing channel's row is
  // blanked and not removed, because the edit rows are addressed by fixed numbers.
  for (int i = 0; i < kChannels; ++i)
    if (!ChannelPresent(i)) S().bh_rows[static_cast<size_t>(i)].kind = static_cast<uint16_t>(OptionKind::kPlaceholder);
}

// The first channel the probe has (channel 1 on any probe with an instruction channel).
int FirstChannel() {
  for (int i = 0; i < kChannels; ++i)
    if (ChannelPresent(i)) return i;
  // With no channel at all, index 0 still gives the rows a valid record to point at.
  return 0;
}

// Points rows 12-24 at channel i; an instruction channel has no data, kind or size.
void SelectChannel(int i) {
  auto& rows = S().bh_rows;
  const auto& declared = HardwareBreakTable();
  ChannelRecord& c = S().channel[static_cast<size_t>(i)];
  const ChannelRecord& first = S().channel[0];
  // The declared targets point into channel 0. The byte distance of a field from the start of that
  // record is added to the start of record i, so every row moved this way must have a target
  // inside channel 0.
  auto repoint = [&](size_t r) {
    const auto* field = static_cast<const uint8_t*>(declared[r].target);
    const auto* base = reinterpret_cast<const uint8_t*>(&first);
    rows[r].target = reinterpret_cast<uint8_t*>(&c) + (field - base);
  };
  // The enable flag lies outside ChannelRecord, so this row cannot be moved by the offset method
  // and is set by itself.
  rows[kBhFirstEditRow].target = &S().enable[static_cast<size_t>(i)];
  for (size_t r = kBhFirstEditRow + 1; r <= kBhLastEditRow; ++r) {
    repoint(r);
    // Restored from the declared row first; otherwise rows disabled for an instruction channel
    // would stay disabled when a data channel is chosen next.
    rows[r].kind = declared[r].kind;
    if (IsInstChannel(i) && r >= kBhFirstDataRow && r <= kBhLastDataRow) rows[r].kind |= kOptAlwaysDisabled;
  }
  S().selected = i;
}

const char* AccessKindName(uint16_t kind) { return kind == 0 ? "RD" : kind == 1 ? "WT" : "ACC"; }

void PrintChannel(int i) {
  const ChannelRecord& c = S().channel[static_cast<size_t>(i)];
  if (IsInstChannel(i)) PrintMessage("IBP%d ", {i + 1});
  else PrintMessage("ABP%d ", {i - kInstChannels + 1});
  if (!S().enable[static_cast<size_t>(i)]) {
    OutString("Disable\n");
    return;
  }
  if (IsInstChannel(i)) OutString(" --  ");
  else PrintMessage(" %s ", {AccessKindName(c.kind)});
  PrintMessage("%08X/%08X", {c.address, c.address_mask});
  if (c.asid == kPrbHwAnyAsid) OutString("  --  ");
  else PrintMessage("  %02X  ", {c.asid});
  if (IsInstChannel(i)) {
    OutString("----- --------/--------\n");
    return;
  }
  switch (c.size) {
    case 1: PrintMessage("Byte        %02X/%02X      ", {c.data_low & 0xFF, c.data_mask_low & 0xFF}); break;
    case 2: PrintMessage("Hword     %04X/%04X    ", {c.data_low & 0xFFFF, c.data_mask_low & 0xFFFF}); break;
    case 4: PrintMessage("Word  %08X/%08X", {c.data_low, c.data_mask_low}); break;
    case 8:
      // The high word is printed first so the two halves read as one number: high 11223344 and low
      // 55667788 give 1122334455667788.
      PrintMessage("Dword %08X%08X/%08X%08X", {c.data_high, c.data_low, c.data_mask_high, c.data_mask_low});
      break;
    // A size other than 1, 2, 4 or 8 prints dashes in place of the data.
    default: OutString("----- --------/--------"); break;
  }
  OutChar('\n');
}

// channel: 1-12, or 0 / all ones for every channel the probe has.
void ListChannels(uint32_t channel) {
  OutString(" BP  Kind     Addr/Mask     ASID Size      Data/Mask\n");
  for (int i = 0; i < kChannels; ++i) {
    const bool wanted = channel == 0 || channel == kAllChannels || channel == static_cast<uint32_t>(i + 1);
    // A channel number the probe lacks is skipped silently, leaving the heading alone.
    if (wanted && ChannelPresent(i)) PrintChannel(i);
  }
}

// The channel index of the Break window's hardware row (the row-th channel the probe has), or -1.
int ChannelOfRow(int row) {
  // The row is counted down on present channels alone. With 2 instruction channels and 1 data
  // channel, row 2 passes indexes 0 and 1 and stops at kInstChannels. A negative row never reaches
  // 0 and gives -1.
  for (int i = 0; i < kChannels; ++i)
    if (ChannelPresent(i) && row-- == 0) return i;
  return -1;
}

// What a print leaves, captured into a string (its newline dropped).
template <class F>
std::string Captured(F&& print) {
  char text[kScreenCols + 1] = {};
  struct Capture {
    // Runs on each way out, an exception from print included, because the capture was armed on a
    // local array.
    ~Capture() { DropCapture(); }
  } capture;
  ArmCapture(text, sizeof text);
  print();
  EndCapture();
  std::string out(text);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The channel the dialog's selector shows (its keyword), or -1.
int SelectorChannel(OptionDialog& dialog) {
  // Matched by keyword and not by list position: missing channels are left out of the list, so
  // positions and indexes can differ.
  const std::string chosen = dialog.view().SelectedItem(kChannelSelector);
  for (int i = 0; i < kChannels; ++i)
    if (ChannelPresent(i) && chosen == HardwareBreakTable()[static_cast<size_t>(i)].keyword) return i;
  return -1;
}

// Uses the low 16 bits of the id as a number counted from 1: 2 gives first = last = 1, and FFFF
// gives the whole range. When it returns false, first and last are not set.
bool ChannelOfId(uint32_t id, int* first, int* last) {
  const uint16_t channel = static_cast<uint16_t>(id);
  if (channel == kAllChannelsId) {
    *first = 0;
    *last = kChannels - 1;
    return true;
  }
  if (channel < 1 || channel > kChannels) return false;
  *first = *last = channel - 1;
  return true;
}

// ---------------------------------------------------------------------------
// CPU environment.
// ---------------------------------------------------------------------------

void PrepareEnvRows() {
  std::copy_n(EnvironmentTable().begin(), S().env_rows.size(), S().env_rows.begin());
  // A unit of kind 0 offers the 25 and 12.5 MHz clocks only.
  if (g_config.ProbeUnitKind == 0)
    for (size_t r = 4; r <= 9; ++r) S().env_rows[r].kind = static_cast<uint16_t>(OptionKind::kPlaceholder);
}

bool ReadEnvironment() {
  if (CheckProbeResult(CallPrbGetEnv(g_probe.ProbeHandle, S().env_info.data(), S().env.data())) != kPrbOk)
    return false;
  // Decoded only after a good read, so a failure leaves the previous fields in place.
  S().env_fields = PrbDecode<EnvironmentFields>(S().env.data());
  return true;
}

bool WriteEnvironment() {
  uint8_t* e = S().env.data();
  // The fields are laid over the block last read, so whatever has no field goes back unchanged;
  // ReadEnvironment must have run before.
  PrbEncode(S().env_fields, e);
  return CheckProbeResult(CallPrbSetEnv(g_probe.ProbeHandle, e)) == kPrbOk;
}

void PrintEnvironment() {
  const EnvironmentFields& f = S().env_fields;
  OutString("\nCPU Settings:\n");
  PrintMessage(" Auto Run\t= %s\n", {(f.auto_run & 1) ? "ON (AUTO)" : "OFF (!AUTO)"});
  // The search uses the declared table and not env_rows, so a clock that a kind 0 unit does not
  // offer is still named. A value without a row prints as "?".
  const char* label = "?";
  const char* keyword = "?";
  for (const OptionRecord& row : EnvironmentTable())
    if (row.Kind() == OptionKind::kCombo16 && row.constant == f.jtag) label = row.label, keyword = row.keyword;
  PrintMessage(" JTAGCLOCK\t= %s (%s)\n", {label, keyword});
  PrintMessage(" Verify Mode\t= %s\n", {(f.verify & 1) ? "ON (VERIFY)" : "OFF (!VERIFY)"});
  OutString("Signals Mask:\n");
  const struct {
    const char* name;
    uint16_t mask;
  } signals[] = {{"INT", f.int_mask}, {"NMI", f.nmi_mask}, {"RESET", f.reset_mask}};
  // The opening bracket and the "!" belong to the chosen text, which gives "MASK   (INT)" or "NO
  // MASK (!INT)".
  for (const auto& s : signals)
    PrintMessage(" %s\t\t= %s%s)\n", {s.name, (s.mask & 1) ? "MASK   (" : "NO MASK (!", s.name});
  OutString("Probe Information:\n");
  if (g_config.ProbeUnitKind == 2) OutString(" Unit type\t= PRB-UNIT-2\n");
  else PrintMessage(" Unit type\t= %s\n", {g_config.ProbeUnitKind == 0 ? "Legacy type" : "PRB-UNIT-1"});
  if (S().EmemCount == 0) {
    OutString(" ROM probe\t= None\n");
    return;
  }
  static const char* const kSizes[] = {" 0", " 4", " 8", "16", "24", "32"};
  OutString(" EMEM No. EMEM Size  ROM Probe\n");
  for (uint16_t i = 0; i < S().EmemCount; ++i) {
    const EmemEntry& e = S().Emem[i];
    PrintMessage("   %2d     %sMbytes   ", {i + 1, e.size_index < std::size(kSizes) ? kSizes[e.size_index] : "??"});
    if (e.flags & 0x80) OutString((e.flags & 0x40) ? "Extend-2K\n" : "Extend\n");
    else OutString("Normal\n");
  }
}

// ---------------------------------------------------------------------------
// Emulation ROM slots.
// ---------------------------------------------------------------------------

constexpr uint16_t kBusMark = 0x80;
constexpr uint16_t kRomSlotCombo = 120, kRomEnableBox = 121, kRomWriteBox = 124;
// Row numbers within RomTable, to be kept in step with its order.
constexpr size_t kRomBus32Row = 17, kRomBus64Row = 18, kRomWriteRow = 19;
constexpr uint16_t kRomRangeControls[] = {122, 123, 101, 102, 103, 104, 105, 106, 114, 115, 116, 117};

bool ReadRomSlot(uint16_t slot) {
  RomSlotEdit& r = S().rom;
  r.record.fill(0);
  // The request carries the slot number in the same record that the reply fills.
  PrbEncode(PrbRomSlot{.slot = slot}, r.record.data());
  if (CheckProbeResult(CallPrbGetDataEx(g_probe.ProbeHandle, kPrbItemRomSlots, r.record.data(),
                                        static_cast<uint32_t>(r.record.size()))) != kPrbOk)
    return false;
  const PrbRomSlot read = PrbDecode<PrbRomSlot>(r.record.data());
  r.slot = slot;
  r.start = read.start;
  // kept_length starts equal to the length so the dialog has a value to show after the slot is
  // switched off.
  r.length = r.kept_length = read.length;
  r.size_code = read.size_code;
  // The probe's width word also carries the write and byte order flags. They are split here and
  // joined again in WriteRomSlot, so the two places must agree.
  r.width = read.width & kPrbRomWidthMask;
  r.write_enable = (read.width & kPrbRomWriteEnable) ? 1 : 0;
  r.little_endian = (read.width & kPrbRomLittle) ? 1 : 0;
  r.bus = read.bus;
  return true;
}

// The 32-bit bus suits odd slots only, the 64-bit one slots 1 and 5.
bool BusFits(uint16_t slot, uint16_t bus) {
  // Bus codes 0 to 3 stand for 8, 16, 32 and 64 bits. Slot 3 can take code 2 but not 3, and slot 4
  // takes neither. A code carrying kBusMark fits no slot.
  if (bus == 2) return slot % 2 == 1;
  if (bus == 3) return slot == 1 || slot == 5;
  return bus < 2;
}

bool WriteRomSlot() {
  RomSlotEdit& r = S().rom;
  uint8_t* b = r.record.data();
  // The record is rebuilt from the edit fields. The bus mark is masked out because it has a
  // meaning only while editing.
  PrbEncode(PrbRomSlot{.slot = r.slot,
                       .start = r.start,
                       .length = r.length,
                       .size_code = r.size_code,
                       .width = static_cast<uint16_t>((r.width & kPrbRomWidthMask) |
                                                      (r.write_enable ? kPrbRomWriteEnable : 0) |
                                                      (r.little_endian ? kPrbRomLittle : 0)),
                       .bus = static_cast<uint16_t>(r.bus & ~kBusMark)},
            b);
  return CheckProbeResult(CallPrbSetDataEx(g_probe.ProbeHandle, kPrbItemRomSlots, b,
                                           static_cast<uint32_t>(r.record.size()))) == kPrbOk;
}

void PrepareRomRows() {
  std::copy_n(RomTable().begin(), S().rom_rows.size(), S().rom_rows.begin());
  // Matches the refusal in RomSettings, which turns down the typed write option for the same unit
  // kinds.
  if (g_config.ProbeUnitKind < 2) S().rom_rows[kRomWriteRow].kind |= kOptAlwaysDisabled;
}

// The dialog's view of the slot being edited: bus buttons it cannot take are disabled, and
// a bus size it cannot take shows none (marked while editing).
void MarkSlotForDialog() {
  RomSlotEdit& r = S().rom;
  auto& rows = S().rom_rows;
  const uint16_t declared32 = RomTable()[kRomBus32Row].kind, declared64 = RomTable()[kRomBus64Row].kind;
  // Built from the declared kind each time, so a button disabled for slot 2 is available again
  // when slot 1 is chosen.
  rows[kRomBus32Row].kind = BusFits(r.slot, 2) ? declared32 : declared32 | kOptAlwaysDisabled;
  rows[kRomBus64Row].kind = BusFits(r.slot, 3) ? declared64 : declared64 | kOptAlwaysDisabled;
  // Bus 3 on slot 2 becomes 83 hex, and the OK action refuses the slot while the mark is there.
  if (!BusFits(r.slot, r.bus)) r.bus |= kBusMark;
}

void EnableRomRange(OptionDialog& dialog, bool on) {
  for (uint16_t control : kRomRangeControls) dialog.view().Enable(control, on);
}

const char* RomSizeName(uint16_t code) {
  // Rows 3 to 12 of RomTable are the size choices; an unlisted code gives "?".
  for (size_t r = 3; r <= 12; ++r)
    if (RomTable()[r].constant == code) return RomTable()[r].keyword;
  return "?";
}

void PrintRomSlots() {
  const bool unit2 = g_config.ProbeUnitKind == 2;
  OutString("\n No   Addr    Length  Kind  Size    BusSize Endian");
  OutString(unit2 ? " Write\n" : "\n");
  for (uint16_t slot = 1; slot <= S().EmemCount; ++slot) {
    // Each slot is read into the shared edit copy, so after a listing S().rom holds the last slot
    // read and not the one edited before. A failed read ends the list.
    if (!ReadRomSlot(slot)) return;
    const RomSlotEdit& r = S().rom;
    PrintMessage(" %2d %08X ", {slot, r.start});
    PrintMessage("%08X ", {r.length});
    PrintMessage("%2dbit ", {r.width == 1 ? 16 : 8});
    PrintMessage("%4s ", {RomSizeName(r.size_code)});
    // Shifting 8 by the bus code gives 8, 16, 32 or 64; larger codes are held at 3.
    PrintMessage("%2dbit  ", {8u << std::min<uint16_t>(r.bus, 3)});
    PrintMessage(" %s", {r.little_endian ? "Little" : "Big   "});
    if (unit2) PrintMessage(" %s", {r.write_enable ? "Enable" : "Disable"});
    OutChar('\n');
  }
}

// ---------------------------------------------------------------------------
// Cache.
// ---------------------------------------------------------------------------

constexpr uint16_t kCacheInitBox = 103;
constexpr uint16_t kCacheRangeControls[] = {101, 102};

bool SendCacheRecord() {
  // Start at offset 0 and length at offset 4. Length 0 asks for the whole cache to be initialised,
  // whatever the start.
  uint8_t record[8];
  PrbPutU32(record, 0, S().cache.start);
  PrbPutU32(record, 4, S().cache.length);
  return CheckProbeResult(CallPrbSetData2(g_probe.ProbeHandle, record, sizeof record)) == kPrbOk;
}

void PrintCacheResult() {
  if (S().cache.length == 0) {
    OutString("\nCache initialyzed.\n");
    return;
  }
  OutString("\nCache flushed.\n");
  PrintMessage("Start Address = %08X\n", {S().cache.start});
  PrintMessage("Length        = %08X\n", {S().cache.length});
}

void EnableCacheRange(OptionDialog& dialog, bool on) {
  for (uint16_t control : kCacheRangeControls) dialog.view().Enable(control, on);
}

}  // namespace

// ---------------------------------------------------------------------------

void QueryBreakCapability() {
  ProbeSettingsState& s = S();
  uint8_t counts[kPrbHwCountsSize] = {};
  // Size 0 is passed because only the counts are wanted. The result bypasses CheckProbeResult, so
  // a probe that refuses the request raises no error and gets the fallback of 2 and 1 channels.
  if (CallPrbGetDataEx(g_probe.ProbeHandle, kPrbItemHwBreak, counts, 0) == kPrbOk) {
    const PrbHwCounts read = PrbDecode<PrbHwCounts>(counts);
    // The cap keeps channel indexes inside the fixed record arrays even if the probe reports more.
    s.InstChannels = std::min<uint16_t>(read.inst, kInstChannels);
    s.DataChannels = std::min<uint16_t>(read.data, kDataChannels);
  } else {
    s.InstChannels = 2;
    s.DataChannels = 1;
  }
  s.ChannelTotal = static_cast<uint16_t>(s.InstChannels + s.DataChannels);
  // The FPU registers are the host's own: nothing to ask the probe.
  uint8_t list[kPrbEmuListSize] = {};
  // Set to 0 before asking, so a refused request leaves no slots and the ROM loops run zero times.
  s.EmemCount = 0;
  if (CallPrbGetDataEx(g_probe.ProbeHandle, kPrbItemEmuMemory, list, sizeof list) != kPrbOk) return;
  // Limited to the size of the Emem array, which the loop below fills.
  s.EmemCount = std::min<uint16_t>(PrbDecode<PrbEmuListHead>(list).count, kEmemEntriesMax);
  for (uint16_t i = 0; i < s.EmemCount; ++i) s.Emem[i] = PrbDecode<EmemEntry>(list + PrbEmuEntryOffset(i));
}

uint32_t HardwareBreakSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t argument) {
  // The id packs two values: the control in the low half and the table row in the high half.
  // 0003006B hex is row 3, control 107.
  const uint16_t control = static_cast<uint16_t>(id);
  const size_t row = id >> 16;
  switch (action) {
    case kActionCommand: {
      PrepareBhRows();
      if (!LoadChannels()) return 0;
      // Has to follow both steps above: the rows must be fresh, and the fields they point at must
      // hold the probe's values before words are parsed into them.
      SelectChannel(FirstChannel());
      if (HasArguments()) {
        if (!ParseOptionTable(S().bh_rows)) return 0;
        RefreshBreakWindow();
      }
      OutChar('\n');
      ListChannels(kAllChannels);
      return 1;
    }
    case kActionDialog: {
      // The argument is the Break window's hardware row whose channel the dialog shows.
      PrepareBhRows();
      if (!LoadChannels()) return 0;
      const int shown = ChannelOfRow(static_cast<int>(argument));
      // A row number with no channel behind it opens the dialog on the first one.
      SelectChannel(shown >= 0 ? shown : FirstChannel());
      const int ok = RunOptionDialog(kBhDialog, kBhHelp, S().bh_rows);
      if (ok) RefreshBreakWindow();
      return static_cast<uint32_t>(ok);
    }
    case kActionFill:
      // The channel selector lists the channels the probe has (filled once, by its first row).
      if (control == kChannelSelector && row == static_cast<size_t>(FirstChannel()) && dialog) {
        OptionDialogView& view = dialog->view();
        view.ClearItems(kChannelSelector);
        for (int i = 0; i < kChannels; ++i)
          if (ChannelPresent(i)) view.AddItem(kChannelSelector, HardwareBreakTable()[static_cast<size_t>(i)].keyword);
        view.SelectItem(kChannelSelector, HardwareBreakTable()[static_cast<size_t>(S().selected)].keyword);
      }
      return 1;
    case kActionClick:
      // The controls were read back into the channel shown; now the chosen one is shown.
      if (control == kChannelSelector && dialog) {
        const int i = SelectorChannel(*dialog);
        if (i < 0) return 0;
        SelectChannel(i);
        dialog->Fill();
      }
      return 1;
    case kActionApply:
      if (control == kChannelSelector) {
        if (dialog) return 1;  // the selector holds no setting
        // A channel keyword typed in a command: its argument counts from 1, so 1 is index 0 and 0
        // is refused. The edit rows then point at that channel, which is switched on, or off when
        // the word was negated.
        const int i = static_cast<int>(argument) - 1;
        if (i < 0 || i >= kChannels || !ChannelPresent(i)) return 0;
        SelectChannel(i);
        S().enable[static_cast<size_t>(i)] = g_option_parse.negated ? 0 : 1;
        return 1;
      }
      // The OK control writes the whole table, so edits made to several channels go out together.
      if (control == kOkControl) return ApplyChannels() ? 1 : 0;
      return 0;
    case kActionList:
      if (!LoadChannels()) return 0;
      ListChannels(argument);
      return 1;
    case kActionDisable: {
      int first, last;
      if (argument != kQueryArgument) return 1;  // run control asks before each run: nothing to do
      // Read again before the write, so settings the probe holds for other channels are sent back
      // and not replaced by an older edit copy.
      if (!ChannelOfId(id, &first, &last) || !LoadChannels()) return 0;
      // Just the enable flags change; addresses and masks are kept and can be enabled again.
      for (int i = first; i <= last; ++i) S().enable[static_cast<size_t>(i)] = 0;
      return ApplyChannels() ? 1 : 0;
    }
    case kActionQuery: {
      int first, last;
      // Answered from the edit copy without a call to the probe, and 0 until a table has been
      // read.
      if (argument != kQueryArgument || !S().hw_table_read || !ChannelOfId(id, &first, &last)) return 0;
      for (int i = first; i <= last; ++i)
        if (S().enable[static_cast<size_t>(i)]) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

namespace {

// A deleted channel: disabled, its record empty (a data channel's kind back to access).
void ClearChannel(int i) {
  const auto k = static_cast<size_t>(i);
  S().enable[k] = 0;
  S().channel[k] = ChannelRecord{};
  // Set after the record is replaced, since the replacement would overwrite it. This changes the
  // edit copy alone; the caller has to apply it.
  if (!IsInstChannel(i)) S().channel[k].kind = 2;
}

}  // namespace

void RefreshHardwareBreakRows() {
  // The window keeps its old rows when the read fails, and the command error raised by the read is
  // cleared so that a refresh does not count as a failed command.
  if (!LoadChannels()) ClearCommandError();
}

int HardwareBreakRowCount() {
  int n = 0;
  for (int i = 0; i < kChannels; ++i) n += ChannelPresent(i) ? 1 : 0;
  return n;
}

std::string HardwareBreakHeading() {
  // The same heading as in ListChannels, with columns laid out to suit PrintChannel; change the
  // three together.
  return Captured([] { OutString(" BP  Kind     Addr/Mask     ASID Size      Data/Mask\n"); });
}

std::string HardwareBreakRow(int row) {
  const int i = ChannelOfRow(row);
  if (i < 0) return {};
  return Captured([i] { PrintChannel(i); });
}

bool HardwareBreakRowSet(int row) {
  const int i = ChannelOfRow(row);
  if (i < 0 || !S().hw_table_read) return false;
  // A disabled channel still counts as set while it has an address. One that is disabled at
  // address 0 counts as unused.
  return S().enable[static_cast<size_t>(i)] != 0 || S().channel[static_cast<size_t>(i)].address != 0;
}

bool HardwareBreakRowAction(int row, bool remove) {
  const int i = ChannelOfRow(row);
  // The order matters: the table is read before HardwareBreakRowSet looks at it, so the test sees
  // the probe's present state.
  if (i < 0 || !LoadChannels() || !HardwareBreakRowSet(row)) return false;  // a channel never set has nothing to toggle
  const auto k = static_cast<size_t>(i);
  if (remove) ClearChannel(i);
  else S().enable[k] = S().enable[k] ? 0 : 1;
  return ApplyChannels();
}

bool ClearHardwareBreaks() {
  // Each channel is overwritten below, but the table is sent whole, so its remaining bytes have to
  // be read first.
  if (!LoadChannels()) return false;
  for (int i = 0; i < kChannels; ++i) ClearChannel(i);
  return ApplyChannels();
}

uint32_t CpuSettings(OptionDialog*, uint32_t, int action, uint32_t) {
  switch (action) {
    case kActionCommand:
      PrepareEnvRows();
      if (!ReadEnvironment()) return 0;
      // Without arguments nothing is written and the values just read are listed.
      if (HasArguments() && (!ParseOptionTable(S().env_rows) || !WriteEnvironment())) return 0;
      PrintEnvironment();
      return 1;
    case kActionDialog:
      PrepareEnvRows();
      if (!ReadEnvironment()) return 0;
      // A cancelled dialog returns before the write. Changed fields left in the edit copy do no
      // harm, because the next use reads them again.
      if (!RunOptionDialog(kEnvDialog, kEnvHelp, S().env_rows)) return 0;
      return WriteEnvironment() ? 1 : 0;
    default:
      return 1;
  }
}

uint32_t RomSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t) {
  const uint16_t control = static_cast<uint16_t>(id);
  RomSlotEdit& r = S().rom;
  switch (action) {
    case kActionCommand: {
      PrepareRomRows();
      if (HasArguments()) {
        const uint32_t slot = ArgValue();
        const bool unit2 = g_config.ProbeUnitKind == 2;
        if (g_parse.CommandErrorFlag || (unit2 && (slot < 1 || slot > 8))) {
          // An error left by ArgValue is cleared first, so that bad data is what gets reported.
          ClearCommandError();
          ReportCommandError(kMsgBadData);
          return 0;
        }
        // Units of other kinds use slot 1 whatever number was typed: 5 selects slot 5 on a kind 2
        // unit and slot 1 elsewhere.
        if (!ReadRomSlot(static_cast<uint16_t>(unit2 ? slot : 1))) return 0;
        if (*g_parse.ParseCursor == ',') ++g_parse.ParseCursor;
        // Row 0 is left out because the slot number has already been taken. A number with nothing
        // after it changes nothing and goes on to the listing.
        if (HasArguments() && !ParseOptionTable(std::span(S().rom_rows).subspan(1))) return 0;
      }
      // Reads the slots again, so the list shows what the probe reports and not the edit copy.
      PrintRomSlots();
      return 1;
    }
    case kActionDialog:
      PrepareRomRows();
      if (!ReadRomSlot(1)) return 0;
      MarkSlotForDialog();
      return static_cast<uint32_t>(RunOptionDialog(kRomDialog, kRomHelp, S().rom_rows));
    case kActionFill:
      if (!dialog) return 1;
      if (control == kRomSlotCombo) {
        OptionDialogView& view = dialog->view();
        view.ClearItems(kRomSlotCombo);
        for (uint32_t slot = 1; slot <= S().EmemCount; ++slot)
          view.AddItem(kRomSlotCombo, FormatToString("ROM%d", {slot}));
        view.SelectItem(kRomSlotCombo, FormatToString("ROM%d", {r.slot}));
      } else if (control == kRomWriteBox) {
        dialog->view().SetChecked(kRomWriteBox, r.write_enable != 0);
      } else if (control == kRomEnableBox) {
        // An unchecked box sends length 0; the length box keeps the length to restore.
        dialog->view().SetChecked(kRomEnableBox, r.length != 0);
        // 123 is the length box. With length 0 and a kept length of 00100000, it shows 00100000
        // while the range controls are disabled.
        if (r.length == 0) dialog->view().SetText(123, FormatToString("%08X", {r.kept_length}));
        EnableRomRange(*dialog, r.length != 0);
      }
      return 1;
    case kActionClick:
      if (!dialog) return 1;
      if (control == kRomSlotCombo) {
        const std::string chosen = dialog->view().SelectedItem(kRomSlotCombo);
        for (uint16_t slot = 1; slot <= S().EmemCount; ++slot) {
          // The list entries were built with the same format, so the text leads back to the slot
          // number.
          if (chosen != FormatToString("ROM%d", {slot})) continue;
          // This replaces the edit copy; changes to the slot shown before are dropped unless they
          // were already written.
          if (!ReadRomSlot(slot)) return 0;
          // Must come before Fill, which shows the controls from these rows and the marked bus
          // code.
          MarkSlotForDialog();
          dialog->Fill();
          return 1;
        }
        return 0;
      }
      if (control == kRomEnableBox) EnableRomRange(*dialog, dialog->view().Checked(kRomEnableBox));
      return 1;
    case kActionApply:
      if (control == kRomWriteBox) {
        if (dialog) {
          r.write_enable = dialog->view().Checked(kRomWriteBox) ? 1 : 0;
          return 1;
        }
        if (g_config.ProbeUnitKind < 2) return 0;  // the unit cannot enable writes
        r.write_enable = g_option_parse.negated ? 0 : 1;
        return 1;
      }
      if (control == kRomEnableBox) {
        if (dialog && !dialog->view().Checked(kRomEnableBox)) {
          // Saved before the length is zeroed, or the box would have nothing to show when the slot
          // is displayed again.
          r.kept_length = r.length;
          r.length = 0;
        }
        return 1;
      }
      if (control == kOkControl) {
        if (r.bus & kBusMark) return 0;  // no bus size chosen
        return WriteRomSlot() ? 1 : 0;
      }
      return 1;  // the slot box holds no setting
    default:
      return 0;
  }
}

uint32_t CacheSettings(OptionDialog* dialog, uint32_t id, int action, uint32_t) {
  const uint16_t control = static_cast<uint16_t>(id);
  switch (action) {
    case kActionCommand:
      std::copy_n(CacheTable().begin(), S().cache_rows.size(), S().cache_rows.begin());
      if (HasArguments() && !ParseOptionTable(S().cache_rows)) return 0;
      // Unlike the other settings, nothing is read from the probe first: without arguments the
      // start and length of the previous use are sent again.
      if (!SendCacheRecord()) return 0;
      PrintCacheResult();
      return 1;
    case kActionDialog:
      std::copy_n(CacheTable().begin(), S().cache_rows.size(), S().cache_rows.begin());
      if (!RunOptionDialog(kCacheDialog, kCacheHelp, S().cache_rows) || !SendCacheRecord()) return 0;
      if (g_core.CoreActive) PrintCacheResult();
      return 1;
    case kActionFill:
      if (dialog && control == kCacheInitBox) {
        // Length 0 and a ticked box mean the same thing, and the range controls are usable only in
        // the other case.
        dialog->view().SetChecked(kCacheInitBox, S().cache.length == 0);
        EnableCacheRange(*dialog, S().cache.length != 0);
      }
      return 1;
    case kActionClick:
      if (dialog && control == kCacheInitBox) EnableCacheRange(*dialog, !dialog->view().Checked(kCacheInitBox));
      return 1;
    case kActionApply:
      // INIT: the whole cache (length 0).
      if (!dialog || dialog->view().Checked(kCacheInitBox)) S().cache.length = 0;
      return 1;
    default:
      return 0;
  }
}

// The command entries pass no dialog; the null pointer is how the apply actions tell typed words
// from dialog controls.
void HardwareBreakCommand() { HardwareBreakSettings(nullptr, 0, kActionCommand, 0); }
void CpuSettingsCommand() { CpuSettings(nullptr, 0, kActionCommand, 0); }
void RomSettingsCommand() { RomSettings(nullptr, 0, kActionCommand, 0); }
void CacheCommand() { CacheSettings(nullptr, 0, kActionCommand, 0); }

void AccessSizeCommand() {
  std::copy_n(AccessSizeTable().begin(), S().accs_rows.size(), S().accs_rows.begin());
  // Parsing can change the size before it meets a bad word, so the old value is put back on
  // failure and is the one printed. The size is in bytes: 4 prints as 32 bits.
  const uint16_t kept = g_memory.BlockAccessSize;
  if (HasArguments() && !ParseOptionTable(S().accs_rows)) g_memory.BlockAccessSize = kept;
  PrintMessage("\nAccess size = %d bits\n", {g_memory.BlockAccessSize * 8u});
}

}  // namespace zl
