/*
 * Provides the load target and views that serve while no others are installed. Target operations
 * that need the probe go through Handle(), which opens the connection on demand, so a failed open
 * shows up as a false result, a PC of 0 or a skipped write. The Current functions look up the
 * provider on every call, and installed objects stay owned by their installer.
 */
#include "debuginfo/load_target_probe.h"

#include <array>
#include <string>

#include "engine/output.h"
#include "engine/settings.h"
#include "probe/prb_api.h"

namespace zl {

namespace {

constexpr uint32_t kConfigBigEndian = 1u << 15;  // CP0 Config: the board's byte order
constexpr uint8_t kInfoRunning = 0x08;           // PrbInfo byte 0
constexpr uint32_t kConfigRegister = 16;

class LeastViews final : public LoadViews {
 public:
  // The mode is remembered although nothing is displayed, so that InSourceMode answers
  // consistently during a load.
  void EnterSourceMode() override { source_mode_ = true; }
  bool InSourceMode() override { return source_mode_; }
  void ShowSourceFile(std::string_view) override {}
  void ShowCodeAtPc() override { source_mode_ = false; }
  void DeleteWatches() override {}
  void NotifyProgramOnlyLoad() override {}

 private:
  bool source_mode_ = false;
};

LoadTarget* g_target = nullptr;
LeastViews g_least_views;
LoadViews* g_views = &g_least_views;

}  // namespace

ProbeLoadTarget& LeastLoadTarget() {
  static ProbeLoadTarget target;
  return target;
}

LoadTarget& CurrentLoadTarget() {
  return g_target ? *g_target : LeastLoadTarget();
}
void InstallLoadTarget(LoadTarget* target) {
  g_target = target;
}
LoadViews& CurrentLoadViews() {
  return *g_views;
}
void InstallLoadViews(LoadViews* views) {
  // Falling back here keeps g_views non-null, which CurrentLoadViews relies on when it
  // dereferences it unchecked.
  g_views = views ? views : &g_least_views;
}

ProbeLoadTarget::~ProbeLoadTarget() {
  Close();
}

uint32_t ProbeLoadTarget::Handle() {
  if (handle_ == 0) {
    // The interface is selected before the open that is to use it.
    PrbSetIFNo(static_cast<uint32_t>(g_settings.startup.ProbeInterfaceNumber));
    std::array<uint8_t, kPrbOpenBlockSize> block{};
    PrbPutU32(block.data(), kPrbOpenVersionOff, 1);
    handle_ = PrbOpen(block.data());
  }
  return handle_;
}

void ProbeLoadTarget::Close() {
  if (handle_) PrbClose(handle_);
  // Zero makes a second Close harmless and lets the next Handle() open again.
  handle_ = 0;
}

bool ProbeLoadTarget::Running() {
  std::array<uint8_t, kPrbInfoSize> info{};
  return Handle() && PrbInfo(handle_, info.data()) == kPrbOk && (info[0] & kInfoRunning);
}

bool ProbeLoadTarget::BigEndian() {
  uint64_t config = 0;
  return Handle() && PrbGetReg64(handle_, PrbRegCp0(kConfigRegister), &config) == kPrbOk &&
         (config & kConfigBigEndian);
}

bool ProbeLoadTarget::WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n) {
  uint32_t count = n;
  PrbAccessSpec spec = PrbMakeSpec(1, address);
  int32_t result = Handle() ? PrbWriteMemory(handle_, spec.data(), &count, bytes) : kPrbErrHandle;
  // Worked out before the two fields are overwritten. A refusal of 0x100 bytes at 0x1000 sets
  // failed_end_ to 0x1100: a refusal at 0x1100 then stays silent, one at 0x2000 is reported, and a
  // successful write in between makes the next refusal report again.
  bool repeated = failed_last_ && address == failed_end_;
  failed_last_ = result != kPrbOk;
  failed_end_ = address + n;
  if (result == kPrbOk) return true;
  if (!repeated) {
    std::array<char, 128> text{};
    PrbGetErrorString(handle_, result, text.data(), text.size());
    OutString("\n ");
    OutString(text.data());
  }
  return false;
}

uint32_t ProbeLoadTarget::Pc() {
  uint64_t pc = 0;
  if (Handle()) PrbGetReg64(handle_, kPrbRegPc, &pc);
  return static_cast<uint32_t>(pc);
}

void ProbeLoadTarget::SetPc(uint32_t pc) {
  if (Handle()) PrbSetReg64(handle_, kPrbRegPc, pc, 0);
}

}  // namespace zl
