// The probe library over the simulated CPU: one connection, one mutex over
// every call, a worker thread that runs the CPU in slices while the target
// runs, and the test controls of prb_test.h.
#include "probe/prb_api.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "probe/prb_test.h"
#include "probe/sim_board.h"
#include "probe/sim_cpu.h"
#include "probe/sim_unit.h"

namespace zl {

using probetest::Fn;

namespace {

constexpr uint64_t kSliceInsns = 1u << 21;  // instructions per worker slice (a few ms)
constexpr uint32_t kMaxTransfer = 0x10000000;
constexpr int32_t kErrBreakAlign = 8;      // breakpoint address not a multiple of 4
constexpr const char* kVersionText = "ZLPROBE MIPS32 4Kc simulator 1.00";

struct FaultRule {
  int32_t code;
  int32_t times;  // -1 = always
};

// Test controls; they outlive connections.
struct TestState {
  std::vector<probetest::Call> log;
  std::array<std::optional<FaultRule>, static_cast<size_t>(Fn::Count_)> faults{};
  bool power_lost = false;
  bool ignore_break = false;
  bool deterministic = false;
  uint64_t budget = 100000;
  bool board_text_set = false;
  std::string board_text;
  std::function<uint64_t()> clock;
};

// One open connection.
struct Session {
  PrbHandle handle = 0;
  sim::Board board;
  std::unique_ptr<sim::Cpu> cpu;
  std::unique_ptr<sim::DebugUnit> unit;  // break channels, flash, trace, environment
  bool running = false;        // the CPU runs (worker slices or deterministic polls)
  bool step_off = false;       // the next slice executes the first instruction unchecked
  uint32_t break_status = 0;   // cause bits of the last stop
  bool deterministic = false;
  uint64_t budget = 0;         // deterministic: instructions per poll
  bool quit = false;           // the worker is to end
  std::thread worker;
  uint32_t fault_address = 0;  // first address of the last failed memory access
};

struct Library {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<int> waiting{0};  // callers waiting for the mutex
  uint32_t interface_no = 0;
  std::unique_ptr<Session> session;
  uint32_t next_handle = 0x5A4C0001;
  std::string open_error;  // text of the last kPrbErrBoard
  TestState test;
};

// Never destroyed: a worker may still run while the process ends.
Library& Lib() {
  static Library* lib = new Library;
  return *lib;
}

// Holds the library mutex for one call; lets the worker know a caller waits.
class Guard {
 public:
  Guard() {
    Library& lib = Lib();
    lib.waiting.fetch_add(1);
    lock_ = std::unique_lock<std::mutex>(lib.mu);
    lib.waiting.fetch_sub(1);
  }
  ~Guard() {
    if (lock_.owns_lock()) lock_.unlock();
    Lib().cv.notify_all();
  }
  void Unlock() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

int32_t Log(Fn fn, std::vector<uint32_t> args, int32_t result) {
  Lib().test.log.push_back({fn, std::move(args), result});
  return result;
}

std::optional<int32_t> TakeFault(Fn fn) {
  auto& rule = Lib().test.faults[static_cast<size_t>(fn)];
  if (!rule) return std::nullopt;
  const int32_t code = rule->code;
  if (rule->times > 0 && --rule->times == 0) rule.reset();
  return code;
}

uint32_t StopBits(sim::Stop s) {
  switch (s) {
    case sim::Stop::None: return 0;
    case sim::Stop::SoftBreak: return PrbCauseBit(kPrbCauseSoftBreak);
    case sim::Stop::FetchFault: return PrbCauseBit(kPrbCauseFetchFault);
    case sim::Stop::DataFault: return PrbCauseBit(kPrbCauseDataFault);
    case sim::Stop::Sdbbp: return PrbCauseBit(kPrbCauseSdbbp);
    case sim::Stop::WaitHalt: return PrbCauseBit(kPrbCauseWaitHalt);
    case sim::Stop::InstBreak: return PrbCauseBit(kPrbCauseInstBreak);
    case sim::Stop::DataBreak: return PrbCauseBit(kPrbCauseDataBreak);
  }
  return 0;
}

// Runs a running target for up to n instructions (lock held).
void RunSlice(Session& s, uint64_t n) {
  if (!s.running) return;
  sim::Stop stop = s.cpu->Run(n, s.step_off);
  s.unit->AfterRun();  // hook: the trace takes the last access
  s.step_off = false;
  // A slice that ends right before a planted breakpoint has reached it: stop
  // now, or a break request before the next slice would leave the target
  // there and the next run would step over it.
  if (stop == sim::Stop::None && s.cpu->HasBreakpoint(s.cpu->Pc())) stop = sim::Stop::SoftBreak;
  if (stop == sim::Stop::None && s.unit->InstChannelAt(s.cpu->Pc())) stop = sim::Stop::InstBreak;  // hook: same for channels
  if (stop != sim::Stop::None) {
    s.running = false;
    s.break_status = StopBits(stop);
  }
}

// One step (a branch with its slot), with the data channels quiet when the
// target stopped at a data break before its access (lock held).
sim::Stop StepOnce(Session& s, bool* exception) {
  const bool quiet = s.unit->OnDataBreak(s.break_status);
  s.cpu->SuppressDataBreaks(quiet);
  const sim::Stop stop = s.cpu->Step(exception);
  s.cpu->SuppressDataBreaks(false);
  s.unit->AfterRun();
  return stop;
}

void WorkerMain(Session* s) {
  Library& lib = Lib();
  std::unique_lock<std::mutex> lk(lib.mu);
  for (;;) {
    lib.cv.wait(lk, [&] { return s->quit || (s->running && lib.waiting.load() == 0); });
    if (s->quit) return;
    RunSlice(*s, kSliceInsns);
  }
}

// The open session when h names it.
Session* Find(PrbHandle h) {
  Session* s = Lib().session.get();
  return (s && h != 0 && s->handle == h) ? s : nullptr;
}

uint32_t SpecAddress(const uint8_t* spec) { return spec ? PrbGetU32(spec, kPrbSpecAddressOff) : 0; }
uint32_t SpecSize(const uint8_t* spec) { return spec ? PrbGetU16(spec, kPrbSpecSizeOff) : 0; }
bool ValidAccessSize(uint32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

int32_t MemCode(sim::MemStatus m) {
  switch (m) {
    case sim::MemStatus::Ok: return kPrbOk;
    case sim::MemStatus::NoMemory: return kPrbErrNoMemory;
    case sim::MemStatus::NotMapped: return kPrbErrNotMapped;
    case sim::MemStatus::ReadOnly: return kPrbErrReadOnly;
  }
  return kPrbErrNoMemory;
}

std::string CauseText(int32_t code) {
  switch (code) {
    case kPrbCauseFetchFault: return "Stopped: instruction fetch from an address with no memory";
    case kPrbCauseDataFault: return "Stopped: load or store to an address with no memory";
    case kPrbCauseDataBreak: return "Stopped: hardware data break";
    case kPrbCauseTraceStop: return "Stopped: trace memory full";
    case kPrbCauseInstBreak: return "Stopped: hardware instruction break";
    case kPrbCauseSoftBreak: return "Stopped: software breakpoint";
    case kPrbCauseSdbbp: return "Stopped: SDBBP instruction";
    case kPrbCauseWaitHalt: return "Stopped: WAIT with no interrupt enabled";
    default: return "Stopped: cause " + std::to_string(code) + " (reserved)";
  }
}

std::string ErrorText(int32_t code) {
  Library& lib = Lib();
  char addr[48] = "";
  if (lib.session) std::snprintf(addr, sizeof addr, " at address 0x%08X", lib.session->fault_address);
  switch (code) {
    case kPrbOk: return "No error";
    case kPrbErrHandle: return "Probe not connected (bad handle)";
    case kPrbErrArgument: return "Bad argument to the probe";
    case kPrbErrAccessSize: return "Bad access size (1, 2, 4 or 8)";
    case kPrbErrRunning: return "Not possible while the target runs";
    case kPrbErrNoMemory: return std::string("No memory") + addr;
    case kPrbErrNotMapped: return std::string("Address not mapped by the TLB") + addr;
    case kPrbErrBreakFull: return "No room for another breakpoint";
    case kErrBreakAlign: return "Breakpoint address is not a multiple of 4";
    case kPrbErrRegister: return "Unknown register number";
    case kPrbErrTlbIndex: return "TLB index out of range (0-15)";
    case kPrbErrNotSupported: return "Not supported by this probe";
    case kPrbErrInterface: return "No probe on this interface";
    case kPrbErrAlreadyOpen: return "Probe already open";
    case kPrbErrBoard: return "Board error: " + lib.open_error;
    case kPrbErrReadOnly: return std::string("Memory cannot be written by the probe") + addr;
    case kPrbErrChannel: return "Hardware break channel not available, or bad kind or size";
    case kPrbErrFlashArea:
      return "Flash area table refused" + (lib.session ? ": " + lib.session->unit->LastError() : std::string());
    case kPrbErrNotFlash: return "Address not inside a flash area";
    case kPrbErrFlashBusy: return "Flash erase still running";
    case kPrbErrFlashProgram: return "Flash programming failed (sector not erased)";
    case kPrbStepInfo: return "Step entered an exception vector";
    case kPrbTraceNoData: return "No trace data";
    case kPrbErrLost: return "Connection to the probe lost";
    case kPrbWarning: return "Probe warning";
    case kPrbErrTimeout: return "Probe does not answer (time-out)";
    case kPrbTraceEnd: return "End of trace data";
    default: break;
  }
  if (code >= kPrbCauseFirst && code <= kPrbCauseLast) return CauseText(code);
  return "Unknown probe error " + std::to_string(code);
}

void StopWorker(std::unique_ptr<Session>& s, Guard& g) {
  s->quit = true;
  g.Unlock();
  Lib().cv.notify_all();
  if (s->worker.joinable()) s->worker.join();
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection.
// ---------------------------------------------------------------------------
int32_t PrbSetIFNo(uint32_t interface_no) {
  Guard g;
  if (auto f = TakeFault(Fn::SetIFNo)) return Log(Fn::SetIFNo, {interface_no}, *f);
  Lib().interface_no = interface_no;
  return Log(Fn::SetIFNo, {interface_no}, kPrbOk);
}

PrbHandle PrbOpen(uint8_t* block) {
  Guard g;
  Library& lib = Lib();
  auto fail = [&](int32_t code) -> PrbHandle {
    if (block) PrbPutU16(block, kPrbOpenErrorOff, static_cast<uint16_t>(code));
    Log(Fn::Open, {}, code);
    return 0;
  };
  if (auto f = TakeFault(Fn::Open)) return fail(*f);
  if (!block || PrbGetU32(block, kPrbOpenVersionOff) != 1) return fail(kPrbErrArgument);
  if (lib.interface_no != kPrbInterfaceSim) return fail(kPrbErrInterface);
  if (lib.session) return fail(kPrbErrAlreadyOpen);

  auto s = std::make_unique<Session>();
  std::string error;
  bool ok;
  if (lib.test.board_text_set) {
    s->board = sim::DefaultBoard();
    ok = sim::ParseBoard(lib.test.board_text, s->board, error);
  } else {
    ok = sim::LoadBoardFromEnvironment(s->board, error);
  }
  if (!ok) {
    lib.open_error = error;
    return fail(kPrbErrBoard);
  }
  s->cpu = std::make_unique<sim::Cpu>(s->board);
  if (!s->cpu->Valid()) {
    lib.open_error = "cannot allocate the board's memory";
    return fail(kPrbErrBoard);
  }
  s->unit = std::make_unique<sim::DebugUnit>(s->board, *s->cpu);
  s->deterministic = lib.test.deterministic || s->board.deterministic;
  s->budget = lib.test.deterministic ? lib.test.budget : s->board.poll_budget;
  s->handle = lib.next_handle++;
  if (lib.next_handle == 0) lib.next_handle = 1;
  lib.test.power_lost = false;
  Session* raw = s.get();
  lib.session = std::move(s);
  if (!raw->deterministic) raw->worker = std::thread(WorkerMain, raw);
  Log(Fn::Open, {}, kPrbOk);
  return raw->handle;
}

int32_t PrbClose(PrbHandle h) {
  Guard g;
  Library& lib = Lib();
  if (auto f = TakeFault(Fn::Close)) return Log(Fn::Close, {h}, *f);
  if (!Find(h)) return Log(Fn::Close, {h}, kPrbErrHandle);
  std::unique_ptr<Session> s = std::move(lib.session);
  Log(Fn::Close, {h}, kPrbOk);
  StopWorker(s, g);
  return kPrbOk;
}

int32_t PrbGetErrorString(PrbHandle h, int32_t code, char* buffer, uint32_t size) {
  Guard g;
  std::string text = ErrorText(code);
  int32_t result = kPrbOk;
  if (auto f = TakeFault(Fn::GetErrorString)) {
    result = *f;
    text.clear();
  }
  if (buffer && size > 0) {
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return Log(Fn::GetErrorString, {h, static_cast<uint32_t>(code), size}, result);
}

int32_t PrbCommand(PrbHandle h, uint8_t* buffer, uint32_t mode) {
  Guard g;
  if (auto f = TakeFault(Fn::Command)) return Log(Fn::Command, {h, mode}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Command, {h, mode}, kPrbErrHandle);
  if (!buffer) return Log(Fn::Command, {h, mode}, kPrbErrArgument);
  if (buffer[0] == '\r') {
    std::snprintf(reinterpret_cast<char*>(buffer), kPrbCommandBufferSize, "%s\r\n", kVersionText);
    return Log(Fn::Command, {h, mode}, kPrbOk);
  }
  if (buffer[0] == kPrbCommandText) {
    std::string text;
    for (size_t i = 1; i < kPrbCommandBufferSize && buffer[i]; ++i) text += static_cast<char>(buffer[i]);
    std::snprintf(reinterpret_cast<char*>(buffer) + 1, kPrbCommandBufferSize - 1, "%s",
                  s->unit->Command(text).c_str());
    return Log(Fn::Command, {h, mode}, kPrbOk);
  }
  return Log(Fn::Command, {h, mode}, kPrbErrArgument);
}

int32_t PrbInit(PrbHandle h) {
  Guard g;
  if (auto f = TakeFault(Fn::Init)) return Log(Fn::Init, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Init, {h}, kPrbErrHandle);
  s->running = false;
  s->break_status = 0;
  s->cpu->ClearBreakpoints();
  s->unit->Init();
  Lib().test.power_lost = false;
  return Log(Fn::Init, {h}, kPrbOk);
}

int32_t PrbReset(PrbHandle h) {
  Guard g;
  if (auto f = TakeFault(Fn::Reset)) return Log(Fn::Reset, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Reset, {h}, kPrbErrHandle);
  s->running = false;
  s->break_status = 0;
  s->cpu->Reset();
  Lib().test.power_lost = false;
  return Log(Fn::Reset, {h}, kPrbOk);
}

// ---------------------------------------------------------------------------
// Memory.
// ---------------------------------------------------------------------------
int32_t PrbReadMemory(PrbHandle h, const uint8_t* spec, uint32_t* count, uint8_t* buffer) {
  Guard g;
  const uint32_t addr = SpecAddress(spec), size = SpecSize(spec), n = count ? *count : 0;
  std::vector<uint32_t> args{h, size, addr, n};
  if (auto f = TakeFault(Fn::ReadMemory)) return Log(Fn::ReadMemory, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::ReadMemory, args, kPrbErrHandle);
  if (!spec || !count || (!buffer && n)) return Log(Fn::ReadMemory, args, kPrbErrArgument);
  if (!ValidAccessSize(size)) return Log(Fn::ReadMemory, args, kPrbErrAccessSize);
  if (n > kMaxTransfer) return Log(Fn::ReadMemory, args, kPrbErrArgument);
  uint32_t done = 0;
  const int32_t code = MemCode(s->cpu->ReadVirtual(addr, buffer, n, done));
  *count = done;
  if (code) s->fault_address = addr + done;
  return Log(Fn::ReadMemory, args, code);
}

int32_t PrbWriteMemory(PrbHandle h, const uint8_t* spec, uint32_t* count, const uint8_t* buffer) {
  Guard g;
  const uint32_t addr = SpecAddress(spec), size = SpecSize(spec), n = count ? *count : 0;
  std::vector<uint32_t> args{h, size, addr, n};
  if (auto f = TakeFault(Fn::WriteMemory)) return Log(Fn::WriteMemory, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::WriteMemory, args, kPrbErrHandle);
  if (!spec || !count || (!buffer && n)) return Log(Fn::WriteMemory, args, kPrbErrArgument);
  if (!ValidAccessSize(size)) return Log(Fn::WriteMemory, args, kPrbErrAccessSize);
  if (n > kMaxTransfer) return Log(Fn::WriteMemory, args, kPrbErrArgument);
  uint32_t done = 0;
  const int32_t code = MemCode(s->cpu->WriteVirtual(addr, buffer, n, done));
  *count = done;
  if (code) s->fault_address = addr + done;
  return Log(Fn::WriteMemory, args, code);
}

int32_t PrbFillMemory(PrbHandle h, const uint8_t* spec, uint32_t byte_count, uint32_t pattern_length,
                      const uint8_t* pattern) {
  Guard g;
  const uint32_t addr = SpecAddress(spec), size = SpecSize(spec);
  std::vector<uint32_t> args{h, size, addr, byte_count, pattern_length};
  if (auto f = TakeFault(Fn::FillMemory)) return Log(Fn::FillMemory, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::FillMemory, args, kPrbErrHandle);
  if (!spec || !pattern || pattern_length == 0 || pattern_length > kPrbFillPatternMax ||
      byte_count > kPrbFillMax)
    return Log(Fn::FillMemory, args, kPrbErrArgument);
  if (!ValidAccessSize(size)) return Log(Fn::FillMemory, args, kPrbErrAccessSize);
  std::vector<uint8_t> chunk(std::min<uint32_t>(byte_count, 0x10000));
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = pattern[i % pattern_length];
  uint32_t written = 0;
  while (written < byte_count) {
    // keep the pattern phase: chunks are a multiple of the pattern length
    uint32_t n = std::min<uint32_t>(byte_count - written, static_cast<uint32_t>(chunk.size()));
    if (n == chunk.size() && n < byte_count - written) n -= n % pattern_length;
    uint32_t done = 0;
    const int32_t code = MemCode(s->cpu->WriteVirtual(addr + written, chunk.data(), n, done));
    if (code) {
      s->fault_address = addr + written + done;
      return Log(Fn::FillMemory, args, code);
    }
    written += n;
  }
  return Log(Fn::FillMemory, args, kPrbOk);
}

// ---------------------------------------------------------------------------
// Run control.
// ---------------------------------------------------------------------------
int32_t PrbRun(PrbHandle h) {
  Guard g;
  if (auto f = TakeFault(Fn::Run)) return Log(Fn::Run, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Run, {h}, kPrbErrHandle);
  if (!s->running) {
    s->step_off = true;
    if (s->unit->OnDataBreak(s->break_status)) {  // hook: step off the access first
      bool exception = false;
      const sim::Stop stop = StepOnce(*s, &exception);
      s->step_off = false;
      if (stop != sim::Stop::None) {
        s->break_status = StopBits(stop);
        return Log(Fn::Run, {h}, kPrbOk);
      }
    }
    s->break_status = 0;
    s->running = true;
  }
  return Log(Fn::Run, {h}, kPrbOk);
}

int32_t PrbStep(PrbHandle h) {
  Guard g;
  if (auto f = TakeFault(Fn::Step)) return Log(Fn::Step, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Step, {h}, kPrbErrHandle);
  if (s->running) return Log(Fn::Step, {h}, kPrbErrRunning);
  bool exception = false;
  const sim::Stop stop = StepOnce(*s, &exception);
  s->break_status = StopBits(stop);
  return Log(Fn::Step, {h}, exception ? kPrbStepInfo : kPrbOk);
}

int32_t PrbBreak(PrbHandle h) {
  Guard g;
  if (auto f = TakeFault(Fn::Break)) return Log(Fn::Break, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Break, {h}, kPrbErrHandle);
  if (s->running && !Lib().test.ignore_break) {
    s->running = false;
    s->break_status = 0;
  }
  return Log(Fn::Break, {h}, kPrbOk);
}

int32_t PrbInfo(PrbHandle h, uint8_t* buffer) {
  Guard g;
  if (auto f = TakeFault(Fn::Info)) return Log(Fn::Info, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Info, {h}, kPrbErrHandle);
  if (!buffer) return Log(Fn::Info, {h}, kPrbErrArgument);
  if (s->deterministic) RunSlice(*s, s->budget);
  std::memset(buffer, 0, kPrbInfoSize);
  buffer[0] = static_cast<uint8_t>((s->running ? kPrbInfoRunning : 0) |
                                   (Lib().test.power_lost ? kPrbInfoPowerLost : 0));
  return Log(Fn::Info, {h, buffer[0]}, kPrbOk);
}

int32_t PrbGetBreakStatus(PrbHandle h, uint32_t* status) {
  Guard g;
  if (auto f = TakeFault(Fn::GetBreakStatus)) return Log(Fn::GetBreakStatus, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::GetBreakStatus, {h}, kPrbErrHandle);
  if (!status) return Log(Fn::GetBreakStatus, {h}, kPrbErrArgument);
  *status = (s->running ? 0 : s->break_status) | s->unit->StatusBits();
  return Log(Fn::GetBreakStatus, {h, *status}, kPrbOk);
}

int32_t PrbSetBreakpoint(PrbHandle h, const uint8_t* spec) {
  Guard g;
  const uint32_t addr = SpecAddress(spec);
  if (auto f = TakeFault(Fn::SetBreakpoint)) return Log(Fn::SetBreakpoint, {h, addr}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::SetBreakpoint, {h, addr}, kPrbErrHandle);
  if (!spec) return Log(Fn::SetBreakpoint, {h, addr}, kPrbErrArgument);
  if (addr & 3) return Log(Fn::SetBreakpoint, {h, addr}, kErrBreakAlign);
  if (!s->cpu->HasBreakpoint(addr) && s->cpu->BreakpointCount() >= s->board.sw_breakpoints)
    return Log(Fn::SetBreakpoint, {h, addr}, kPrbErrBreakFull);
  s->cpu->AddBreakpoint(addr);
  return Log(Fn::SetBreakpoint, {h, addr}, kPrbOk);
}

int32_t PrbRemoveBreakPoint(PrbHandle h, const uint8_t* spec) {
  Guard g;
  const uint32_t addr = SpecAddress(spec);
  if (auto f = TakeFault(Fn::RemoveBreakPoint)) return Log(Fn::RemoveBreakPoint, {h, addr}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::RemoveBreakPoint, {h, addr}, kPrbErrHandle);
  if (!spec) return Log(Fn::RemoveBreakPoint, {h, addr}, kPrbErrArgument);
  s->cpu->RemoveBreakpoint(addr);
  return Log(Fn::RemoveBreakPoint, {h, addr}, kPrbOk);
}

// ---------------------------------------------------------------------------
// Registers and TLB.
// ---------------------------------------------------------------------------
int32_t PrbReadAllReg64(PrbHandle h, uint8_t* buffer) {
  Guard g;
  if (auto f = TakeFault(Fn::ReadAllReg64)) return Log(Fn::ReadAllReg64, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::ReadAllReg64, {h}, kPrbErrHandle);
  if (!buffer) return Log(Fn::ReadAllReg64, {h}, kPrbErrArgument);
  if (s->running) return Log(Fn::ReadAllReg64, {h}, kPrbErrRunning);
  std::memset(buffer, 0, kPrbRegDumpSize);
  for (uint32_t k = 0; k < kPrbRegSlots; ++k) {
    uint32_t v;
    if (!s->cpu->GetReg(2 * k, v)) continue;
    PrbPutU32(buffer, 8 * k, v);
    PrbPutU32(buffer, 8 * k + 4, (v & 0x80000000u) ? 0xFFFFFFFFu : 0);
  }
  return Log(Fn::ReadAllReg64, {h}, kPrbOk);
}

int32_t PrbGetReg64(PrbHandle h, uint32_t number, uint64_t* value) {
  Guard g;
  if (auto f = TakeFault(Fn::GetReg64)) return Log(Fn::GetReg64, {h, number}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::GetReg64, {h, number}, kPrbErrHandle);
  if (!value) return Log(Fn::GetReg64, {h, number}, kPrbErrArgument);
  if (s->running) return Log(Fn::GetReg64, {h, number}, kPrbErrRunning);
  uint32_t v;
  if (!s->cpu->GetReg(number, v)) return Log(Fn::GetReg64, {h, number}, kPrbErrRegister);
  *value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
  return Log(Fn::GetReg64, {h, number}, kPrbOk);
}

int32_t PrbSetReg64(PrbHandle h, uint32_t number, uint32_t low, uint32_t high) {
  Guard g;
  std::vector<uint32_t> args{h, number, low, high};
  if (auto f = TakeFault(Fn::SetReg64)) return Log(Fn::SetReg64, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::SetReg64, args, kPrbErrHandle);
  if (s->running) return Log(Fn::SetReg64, args, kPrbErrRunning);
  if (!s->cpu->SetReg(number, low)) return Log(Fn::SetReg64, args, kPrbErrRegister);
  return Log(Fn::SetReg64, args, kPrbOk);
}

int32_t PrbGetData(PrbHandle h, uint8_t* record, uint32_t length) {
  Guard g;
  const uint32_t index = record ? PrbGetU16(record, kPrbTlbIndexOff) : 0;
  std::vector<uint32_t> args{h, index, length};
  if (auto f = TakeFault(Fn::GetData)) return Log(Fn::GetData, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::GetData, args, kPrbErrHandle);
  if (!record || length < kPrbTlbRecordSize) return Log(Fn::GetData, args, kPrbErrArgument);
  if (s->running) return Log(Fn::GetData, args, kPrbErrRunning);
  if (index >= kPrbTlbEntries) return Log(Fn::GetData, args, kPrbErrTlbIndex);
  const sim::TlbEntry& e = s->cpu->Tlb(index);
  std::memset(record, 0, kPrbTlbRecordSize);
  PrbPutU16(record, kPrbTlbIndexOff, static_cast<uint16_t>(index));
  PrbPutU16(record, kPrbTlbOneOff, 1);
  PrbPutU16(record, kPrbTlbReadOff, 1);
  PrbPutU16(record, kPrbTlbIndex2Off, static_cast<uint16_t>(index));
  PrbPutU32(record, kPrbTlbPageMaskOff, e.page_mask);
  PrbPutU32(record, kPrbTlbEntryHiOff, e.entry_hi);
  PrbPutU32(record, kPrbTlbEntryLo0Off, e.entry_lo0);
  PrbPutU32(record, kPrbTlbEntryLo1Off, e.entry_lo1);
  return Log(Fn::GetData, args, kPrbOk);
}

int32_t PrbSetData(PrbHandle h, const uint8_t* record, uint32_t length) {
  Guard g;
  const uint32_t index = record ? PrbGetU16(record, kPrbTlbIndexOff) : 0;
  std::vector<uint32_t> args{h, index, length};
  if (auto f = TakeFault(Fn::SetData)) return Log(Fn::SetData, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::SetData, args, kPrbErrHandle);
  if (!record || length < kPrbTlbRecordSize || PrbGetU16(record, kPrbTlbReadOff) != 0)
    return Log(Fn::SetData, args, kPrbErrArgument);
  if (s->running) return Log(Fn::SetData, args, kPrbErrRunning);
  if (index >= kPrbTlbEntries) return Log(Fn::SetData, args, kPrbErrTlbIndex);
  s->cpu->SetTlb(index, {PrbGetU32(record, kPrbTlbPageMaskOff), PrbGetU32(record, kPrbTlbEntryHiOff),
                         PrbGetU32(record, kPrbTlbEntryLo0Off), PrbGetU32(record, kPrbTlbEntryLo1Off)});
  return Log(Fn::SetData, args, kPrbOk);
}

// ---------------------------------------------------------------------------
// Data items, settings, environment, trace.
// ---------------------------------------------------------------------------
int32_t PrbGetDataEx(PrbHandle h, uint32_t code, uint8_t* buffer, uint32_t length) {
  Guard g;
  std::vector<uint32_t> args{h, code, length};
  if (auto f = TakeFault(Fn::GetDataEx)) return Log(Fn::GetDataEx, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::GetDataEx, args, kPrbErrHandle);
  if (!buffer) return Log(Fn::GetDataEx, args, kPrbErrArgument);
  return Log(Fn::GetDataEx, args, s->unit->GetItem(code, buffer, length));
}

int32_t PrbSetDataEx(PrbHandle h, uint32_t code, const uint8_t* buffer, uint32_t length) {
  Guard g;
  std::vector<uint32_t> args{h, code, length};
  if (auto f = TakeFault(Fn::SetDataEx)) return Log(Fn::SetDataEx, args, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::SetDataEx, args, kPrbErrHandle);
  if (!buffer) return Log(Fn::SetDataEx, args, kPrbErrArgument);
  return Log(Fn::SetDataEx, args, s->unit->SetItem(code, buffer, length));
}

int32_t PrbSetData2(PrbHandle h, const uint8_t* record, uint32_t length) {
  Guard g;
  std::vector<uint32_t> args{h, length};
  if (auto f = TakeFault(Fn::SetData2)) return Log(Fn::SetData2, args, *f);
  if (!Find(h)) return Log(Fn::SetData2, args, kPrbErrHandle);
  if (!record || length < 8) return Log(Fn::SetData2, args, kPrbErrArgument);
  return Log(Fn::SetData2, args, kPrbOk);  // caches are not simulated: nothing to flush
}

int32_t PrbGetEnv(PrbHandle h, uint8_t* info, uint8_t* environment) {
  Guard g;
  if (auto f = TakeFault(Fn::GetEnv)) return Log(Fn::GetEnv, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::GetEnv, {h}, kPrbErrHandle);
  if (!info || !environment) return Log(Fn::GetEnv, {h}, kPrbErrArgument);
  return Log(Fn::GetEnv, {h}, s->unit->GetEnv(info, environment));
}

int32_t PrbSetEnv(PrbHandle h, const uint8_t* environment) {
  Guard g;
  if (auto f = TakeFault(Fn::SetEnv)) return Log(Fn::SetEnv, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::SetEnv, {h}, kPrbErrHandle);
  if (!environment) return Log(Fn::SetEnv, {h}, kPrbErrArgument);
  return Log(Fn::SetEnv, {h}, s->unit->SetEnv(environment));
}

int32_t PrbMapList(PrbHandle h, uint8_t* buffer, uint32_t entries) {
  Guard g;
  if (auto f = TakeFault(Fn::MapList)) return Log(Fn::MapList, {h, entries}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::MapList, {h, entries}, kPrbErrHandle);
  if (!buffer) return Log(Fn::MapList, {h, entries}, kPrbErrArgument);
  std::memset(buffer, 0, size_t{entries} * kPrbMapEntrySize);
  const auto& regions = s->cpu->Regions();
  for (uint32_t i = 0; i < entries && i < regions.size(); ++i) {
    uint8_t* e = buffer + size_t{i} * kPrbMapEntrySize;
    PrbPutU32(e, 0, regions[i].spec.base);
    PrbPutU32(e, 4, regions[i].spec.size);
    PrbPutU16(e, 8, regions[i].spec.kind == sim::RegionKind::Ram   ? kPrbMapRam
                    : regions[i].spec.kind == sim::RegionKind::Rom ? kPrbMapRom
                                                                   : kPrbMapFlash);
  }
  return Log(Fn::MapList, {h, entries}, kPrbOk);
}

int32_t PrbTrace(PrbHandle h, uint32_t on) {
  Guard g;
  if (auto f = TakeFault(Fn::Trace)) return Log(Fn::Trace, {h, on}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::Trace, {h, on}, kPrbErrHandle);
  return Log(Fn::Trace, {h, on}, s->unit->SetTrace(on != 0));
}

int32_t PrbOpenTraceEx2(PrbHandle h, uint8_t* block) {
  Guard g;
  if (auto f = TakeFault(Fn::OpenTraceEx2)) return Log(Fn::OpenTraceEx2, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::OpenTraceEx2, {h}, kPrbErrHandle);
  if (!block) return Log(Fn::OpenTraceEx2, {h}, kPrbErrArgument);
  return Log(Fn::OpenTraceEx2, {h}, s->unit->OpenTrace(block));
}

int32_t PrbReadTraceEx2(PrbHandle h, uint8_t* record) {
  Guard g;
  if (auto f = TakeFault(Fn::ReadTraceEx2)) return Log(Fn::ReadTraceEx2, {h}, *f);
  Session* s = Find(h);
  if (!s) return Log(Fn::ReadTraceEx2, {h}, kPrbErrHandle);
  if (!record) return Log(Fn::ReadTraceEx2, {h}, kPrbErrArgument);
  return Log(Fn::ReadTraceEx2, {h}, s->unit->ReadTrace(record));
}

// ---------------------------------------------------------------------------
// Test controls.
// ---------------------------------------------------------------------------
namespace probetest {

const char* FnName(Fn f) {
  static constexpr const char* kNames[] = {
      "PrbSetIFNo", "PrbOpen", "PrbGetErrorString", "PrbCommand", "PrbInit", "PrbReset", "PrbClose",
      "PrbReadMemory", "PrbWriteMemory", "PrbFillMemory",
      "PrbRun", "PrbStep", "PrbBreak", "PrbInfo", "PrbGetBreakStatus",
      "PrbSetBreakpoint", "PrbRemoveBreakPoint",
      "PrbReadAllReg64", "PrbGetReg64", "PrbSetReg64",
      "PrbGetData", "PrbSetData", "PrbGetDataEx", "PrbSetDataEx", "PrbSetData2", "PrbGetEnv", "PrbSetEnv",
      "PrbMapList", "PrbTrace", "PrbOpenTraceEx2", "PrbReadTraceEx2"};
  static_assert(std::size(kNames) == static_cast<size_t>(Fn::Count_));
  return kNames[static_cast<size_t>(f)];
}

std::string FormatCall(const Call& c) {
  std::string out = FnName(c.fn);
  out += '(';
  char buf[16];
  for (size_t i = 0; i < c.args.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%X", i ? "," : "", c.args[i]);
    out += buf;
  }
  std::snprintf(buf, sizeof buf, ")=%d", c.result);
  return out + buf;
}

std::vector<Call> CallLog() {
  Guard g;
  return Lib().test.log;
}

std::string CallLogText(const std::vector<Fn>& skip) {
  Guard g;
  std::string out;
  for (const auto& c : Lib().test.log) {
    bool skipped = false;
    for (Fn f : skip) skipped |= f == c.fn;
    if (!skipped) out += FormatCall(c) + "\n";
  }
  return out;
}

void ClearCallLog() {
  Guard g;
  Lib().test.log.clear();
}

void InjectFault(Fn fn, int32_t code, int32_t times) {
  Guard g;
  Lib().test.faults[static_cast<size_t>(fn)] = FaultRule{code, times};
}

void ClearFaults() {
  Guard g;
  for (auto& f : Lib().test.faults) f.reset();
}

void SetPowerLost(bool lost) {
  Guard g;
  Library& lib = Lib();
  lib.test.power_lost = lost;
  if (lost && lib.session) lib.session->running = false;
}

void SetIgnoreBreak(bool ignore) {
  Guard g;
  Lib().test.ignore_break = ignore;
}

void SetDeterministic(bool on, uint64_t budget) {
  Guard g;
  Lib().test.deterministic = on;
  Lib().test.budget = budget ? budget : 1;
}

void SetBoardText(const std::string& text) {
  Guard g;
  Lib().test.board_text_set = !text.empty();
  Lib().test.board_text = text;
}

void SetClock(std::function<uint64_t()> clock) {
  Guard g;
  Lib().test.clock = std::move(clock);
}

uint64_t Now() {
  std::function<uint64_t()> clock;
  {
    Guard g;
    clock = Lib().test.clock;
  }
  if (clock) return clock();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void FailNextFlashErase() {
  Guard g;
  Session* s = Lib().session.get();
  if (s) s->unit->Flash().FailNextErase();
}

uint64_t InstructionCount() {
  Guard g;
  Session* s = Lib().session.get();
  return s ? s->cpu->Instructions() : 0;
}

void Advance(uint64_t n) {
  Guard g;
  Session* s = Lib().session.get();
  if (s) RunSlice(*s, n);
}

void ResetAll() {
  Guard g;
  Library& lib = Lib();
  lib.test = TestState{};
  lib.interface_no = 0;
}

}  // namespace probetest
}  // namespace zl
