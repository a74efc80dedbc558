/*
 * Routes data items, environment settings, text commands and trace control to the break channels,
 * flash and trace recorder, and keeps the CPU in step with them. Whenever the break table may have
 * changed, UpdateWatch gives the CPU a fresh set of claims, or removes the watch when no channel
 * is on. Work that can alter flash contents is bracketed by calls on the CPU, so that recorded
 * trace words and decoded code don't go stale. The environment and ROM slot records are stored
 * encoded and are mostly handed back as they were written.
 */
#include "probe/sim_unit.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zl::sim {

namespace {

constexpr const char* kProbeName = "ZLPROBE SIM";
constexpr uint8_t kUnitByte[] = {0x00, 0x80, 0x90};  // environment byte 19 by unit kind

// Emulation memory entries by unit kind: {size index, flags}.
uint32_t EmuCount(uint32_t unit_kind) { return unit_kind == 0 ? 0 : unit_kind == 1 ? 1 : 8; }
// For kinds other than 1 the index matters: entries 0 and 1 get size index 5, entries 2 to 7 get
// 3. Kind 0 has a count of 0, so the callers' loops never ask for one.
PrbEmuEntry EmuOf(uint32_t unit_kind, uint32_t i) {
  if (unit_kind == 1) return {3, 0x80};               // 16 MB with a ROM probe
  return {static_cast<uint16_t>(i < 2 ? 5 : 3), 0xC0};  // 32/16 MB, ROM probe, extended 2K
}

const char* const kClockText[] = {"12.5 MHz", "25 MHz", "5 MHz", "2.5 MHz", "1 MHz", "500 kHz", "250 kHz", "100 kHz"};

}  // namespace

DebugUnit::DebugUnit(const Board& board, Cpu& cpu)
    : board_(board),
      cpu_(cpu),
      breaks_(board.ibreak_channels, board.dbreak_channels),
      flash_(board.flash_busy_polls),
      trace_(board.trace_size, board.unit_kind != 0, board.big_endian) {
  PrbEnvRecord env;
  env.verify = 1;
  PrbEncode(env, env_.data());
  for (size_t i = 0; i < rom_slots_.size(); ++i) {
    PrbRomSlot slot;
    // Slot numbers are 1-based in the records and 0-based in the array.
    slot.slot = static_cast<uint16_t>(i + 1);
    slot.width = kPrbRomLittle;  // 8-bit ROM, little-endian
    slot.bus = 2;                // 32-bit bus
    PrbEncode(slot, rom_slots_[i].data());
  }
}

// The CPU receives its own set of claims, not a view of breaks_, so this must run after each
// change to the channels or the CPU goes on checking the old ones.
void DebugUnit::UpdateWatch() {
  if (!breaks_.AnyInst() && !breaks_.AnyData()) {
    cpu_.SetWatch(nullptr, {});
    return;
  }
  WatchClaims claims;
  breaks_.Claims(claims);
  cpu_.SetWatch(this, std::move(claims));
}

void DebugUnit::Init() {
  breaks_.DisableAll();
  SetTrace(false);
  flash_.Cancel();
  UpdateWatch();
}

int32_t DebugUnit::GetItem(uint32_t code, uint8_t* buffer, uint32_t length) {
  switch (code) {
    case kPrbItemHwBreak:
      // A length of 0 asks for the channel counts instead of the table, and the buffer must still
      // have room for those two 16-bit values.
      if (length == 0) {
        breaks_.Counts(buffer);
        return kPrbOk;
      }
      if (length < kPrbHwBreakSize) return kPrbErrArgument;
      breaks_.Get(buffer);
      return kPrbOk;
    case kPrbItemFlashAreas:
      if (length < kPrbFlashTableSize) return kPrbErrArgument;
      flash_.GetTable(buffer);
      return kPrbOk;
    case kPrbItemFlashSectors: return flash_.GetSectors(buffer, length);
    case kPrbItemFlashStatus:
      // Reading the status can change memory, so the order matters: trace words are kept while the
      // old contents are still there, and decoded code is dropped once the new ones are in place.
      cpu_.KeepTraceWords();
      PrbPutU32(buffer, 0, flash_.Status());  // an erase ends here
      cpu_.DropDecodedCode();
      return kPrbOk;
    case kPrbItemEmuMemory: {
      if (length < kPrbEmuListSize) return kPrbErrArgument;
      std::memset(buffer, 0, kPrbEmuListSize);
      const uint32_t n = EmuCount(board_.unit_kind);
      PrbEncode(PrbEmuListHead{static_cast<uint16_t>(n)}, buffer);
      for (uint32_t i = 0; i < n; ++i) PrbEncode(EmuOf(board_.unit_kind, i), buffer + PrbEmuEntryOffset(i));
      return kPrbOk;
    }
    case kPrbItemRomSlots: {
      if (length < kPrbRomSlotSize) return kPrbErrArgument;
      // The buffer is input as well as output: the caller puts the wanted slot number in it before
      // the call. Unit kind 0 has no slots, so every number is refused; kind 1 accepts only slot
      // 1.
      const uint32_t slot = PrbDecode<PrbRomSlot>(buffer).slot;
      if (slot < 1 || slot > EmuCount(board_.unit_kind)) return kPrbErrArgument;
      std::memcpy(buffer, rom_slots_[slot - 1].data(), kPrbRomSlotSize);
      return kPrbOk;
    }
    default:
      return kPrbErrNotSupported;
  }
}

int32_t DebugUnit::SetItem(uint32_t code, const uint8_t* buffer, uint32_t length) {
  switch (code) {
    case kPrbItemHwBreak: {
      if (length < kPrbHwBreakSize) return kPrbErrArgument;
      const int32_t r = breaks_.Set(buffer);
      // Runs after a refused table too, which is harmless because Set then left the channels as
      // they were.
      UpdateWatch();
      return r;
    }
    case kPrbItemFlashAreas:
      if (length < kPrbFlashTableSize) return kPrbErrArgument;
      cpu_.KeepTraceWords();
      return flash_.SetTable(cpu_, buffer, error_);
    case kPrbItemFlashSectors: return flash_.SetSectors(buffer, length, error_);
    case kPrbItemFlashWrite: {
      // Same bracket as for the flash status: keep the trace words before the write, drop decoded
      // code after it, whether or not the write succeeded.
      cpu_.KeepTraceWords();
      const int32_t r = flash_.Write(buffer, length);
      cpu_.DropDecodedCode();
      return r;
    }
    case kPrbItemFlashErase: return flash_.Erase(buffer, length);
    case kPrbItemFlashAbort: return flash_.Abort(buffer, length);
    case kPrbItemRomSlots: {
      if (length < kPrbRomSlotSize) return kPrbErrArgument;
      const uint32_t slot = PrbDecode<PrbRomSlot>(buffer).slot;
      if (slot < 1 || slot > EmuCount(board_.unit_kind)) return kPrbErrArgument;
      std::memcpy(rom_slots_[slot - 1].data(), buffer, kPrbRomSlotSize);
      return kPrbOk;
    }
    default:
      return kPrbErrNotSupported;
  }
}

int32_t DebugUnit::GetEnv(uint8_t* info, uint8_t* environment) const {
  std::memset(info, 0, kPrbEnvInfoSize);
  PrbEnvInfo block;
  std::snprintf(reinterpret_cast<char*>(block.name.data()), block.name.size(), "%s", kProbeName);
  block.inst_channels = static_cast<uint16_t>(board_.ibreak_channels);
  block.data_channels = static_cast<uint16_t>(board_.dbreak_channels);
  block.trace_records = board_.trace_size;
  block.unit_kind = static_cast<uint16_t>(board_.unit_kind);
  PrbEncode(block, info);
  std::memcpy(environment, env_.data(), kPrbEnvSize);
  PrbEnvRecord fields = PrbDecode<PrbEnvRecord>(environment);
  // The stored unit byte is overridden in the reply, so callers see the board's kind even before
  // any SetEnv. The remainder keeps the index inside the three-entry table.
  fields.unit = kUnitByte[board_.unit_kind % 3];
  PrbEncode(fields, environment);
  return kPrbOk;
}

int32_t DebugUnit::SetEnv(const uint8_t* environment) {
  PrbEnvRecord fields = PrbDecode<PrbEnvRecord>(environment);
  const uint16_t clock = fields.jtag;
  // The clock value is an index into kClockText: unit kind 0 takes only 0 and 1 (12.5 and 25 MHz),
  // the others 0 to 7. The check precedes the copy, so a refused block changes nothing, and
  // Command can index the text table with the stored value.
  if (clock > 7 || (board_.unit_kind == 0 && clock > 1)) return kPrbErrArgument;
  // Other bytes are kept as written; the unit kind byte stays the board's.
  std::memcpy(env_.data(), environment, kPrbEnvSize);
  fields.unit = kUnitByte[board_.unit_kind % 3];
  PrbEncode(fields, env_.data());
  return kPrbOk;
}

// Leading spaces are skipped and the command word is matched without regard to case; text after
// the word has no effect on the known commands. A blank line gives an empty reply, and an unknown
// command is echoed with its original case and arguments.
std::string DebugUnit::Command(const std::string& line) const {
  // The command word and its argument text.
  size_t p = line.find_first_not_of(' ');
  if (p == std::string::npos) return "";
  size_t e = line.find(' ', p);
  std::string word = line.substr(p, e == std::string::npos ? std::string::npos : e - p);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char buf[200];
  if (word == "nc") {
    const uint16_t clock = PrbDecode<PrbEnvRecord>(env_.data()).jtag;
    std::snprintf(buf, sizeof buf, "nc: %s, JTAG clock %s, break channels %u/%u, trace %u records%s", kProbeName,
                  kClockText[clock & 7], board_.ibreak_channels, board_.dbreak_channels, board_.trace_size,
                  trace_.On() ? " (recording)" : "");
    return buf;
  }
  if (word == "nrom" || word == "nromd") {
    const uint32_t n = EmuCount(board_.unit_kind);
    if (n == 0) return word + ": no ROM probe";
    std::string out = word + ":";
    for (uint32_t i = 0; i < n; ++i) {
      const PrbRomSlot slot = PrbDecode<PrbRomSlot>(rom_slots_[i].data());
      const uint32_t length = slot.length;
      // A length of 0 marks a slot as off: nrom leaves it out, nromd lists it.
      if (word == "nrom" && length == 0) continue;
      std::snprintf(buf, sizeof buf, "\r\nROM%u %08X %08X %s", i + 1, slot.start, length,
                    length ? "on" : "off");
      out += buf;
    }
    // If nothing was added after the heading, nrom skipped every slot.
    return out == word + ":" ? word + ": no ROM slot in use" : out;
  }
  if (word == "nsbp" || word == "nsbpd") {
    std::snprintf(buf, sizeof buf, ": software breaks %zu of %u in use", cpu_.BreakpointCount(), board_.sw_breakpoints);
    return word + buf;
  }
  return "Unknown probe command: " + line.substr(p);
}

int32_t DebugUnit::SetTrace(bool on) {
  // The recorder's state is tested before SetOn changes it. The other way round, On() would
  // already be true and the CPU would never start recording. Switching on a trace that is already
  // on doesn't restart it.
  if (on && !trace_.On() && trace_.Capacity() > 0) cpu_.StartTrace(trace_.Capacity());
  if (!on) cpu_.StopTrace();
  trace_.SetOn(on);
  return kPrbOk;
}

// Neither a first fetch nor one in a slot is compared with the channels, even if its address
// matches. Other fetches are compared under the address space current at that moment.
bool DebugUnit::OnFetch(Cpu& cpu, uint32_t va, bool in_slot, bool first) {
  return !first && !in_slot && breaks_.AnyInst() && breaks_.MatchFetch(va, cpu.Asid());
}

}  // namespace zl::sim
