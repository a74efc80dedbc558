// The probe library over the simulated CPU: one connection, one mutex over
// every call, a worker thread that runs the CPU in slices while the target
// runs, and the test controls of prb_test.h.
#include "probe/prb_api.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "probe/prb_faults.h"
#include "probe/prb_test.h"
#include "probe/sim_board.h"
#include "probe/sim_cpu.h"
#include "probe/sim_unit.h"

namespace zl {

using probetest::Fn;

namespace {

constexpr uint64_t kSliceInsns = 1u << 21;  // instructions per worker slice (a few ms)
constexpr uint64_t kTurnInsns = 1u << 20;   // a slice between two calls made without pause
constexpr uint32_t kMaxTransfer = 0x10000000;
constexpr size_t kCallLogMax = 1u << 16;    // calls the log keeps, newest last
constexpr size_t kCallArgsMax = 5;
constexpr int32_t kErrBreakAlign = 8;      // breakpoint address not a multiple of 4
constexpr const char* kVersionText = "ZLPROBE MIPS32 4Kc simulator 1.00";

// A logged call, kept without allocating.
struct LogEntry {
  Fn fn;
  uint8_t argc;
  std::array<uint32_t, kCallArgsMax> args;
  int32_t result;
};

// Test controls; they outlive connections.
struct TestState {
  bool log_on = false;
  std::deque<LogEntry> log;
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
  // A call was served while the target ran on the worker: the worker runs a slice before
  // the next call is served, so that a caller that polls without pause cannot starve it.
  bool worker_turn = false;
  // Progress of a running target, for probetest::WaitWhileRunning: counted
  // up after each slice and each stop; taken after mu, never before it.
  std::mutex progress_mu;
  std::condition_variable progress_cv;
  uint64_t progress = 0;
  uint32_t interface_no = 0;
  std::unique_ptr<Session> session;
  uint32_t next_handle = 0x5A4C0001;
  std::string open_error;  // text of the last kPrbErrBoard; cleared by each PrbOpen
  FaultRules faults;       // ZLPROBE_FAULTS or the test controls; cleared by PrbClose
  TestState test;
};

// Never destroyed: a worker may still run while the process ends.
Library& Lib() {
  static Library* lib = new Library;
  return *lib;
}

// Holds the library mutex for one call; lets the worker know a caller waits. While the
// target runs on the worker, calls and slices take turns. The worker is woken only while
// it has work: a running target (it gave way to this call, or the call started it) or its
// end; a stopped target's calls make no system call.
class Guard {
 public:
  Guard() {
    Library& lib = Lib();
    lib.waiting.fetch_add(1);  // counted until served: the worker gives way after its turn
    lock_ = std::unique_lock<std::mutex>(lib.mu);
    lib.cv.wait(lock_, [&] {
      const Session* s = lib.session.get();
      return !lib.worker_turn || !s || !s->running || s->quit;
    });
    lib.waiting.fetch_sub(1);
  }
  ~Guard() {
    Library& lib = Lib();
    bool wake = true;
    if (lock_.owns_lock()) {
      const Session* s = lib.session.get();
      wake = s && (s->running || s->quit);
      if (s && s->running && !s->deterministic) lib.worker_turn = true;
      lock_.unlock();
    }
    if (wake) lib.cv.notify_all();
  }
  void Unlock() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

// What PrbOpen does first: forget the last open's error text and, unless a
// connection is open, let the rules of ZLPROBE_FAULTS replace the set.
// Answers false when they are malformed.
bool StartOpen() {
  Library& lib = Lib();
  lib.open_error.clear();
  if (lib.session) return true;  // PrbOpen refuses; the open connection keeps its rules
  const char* text = std::getenv("ZLPROBE_FAULTS");
  if (!text || !*text) return true;  // the test controls' rules stay
  return lib.faults.Load(text, lib.open_error);
}

// Counts the call and answers an injected fault; for PrbOpen, malformed
// fault rules are answered as kPrbErrBoard.
std::optional<int32_t> TakeFault(Fn fn) {
  const bool rules_ok = fn != Fn::Open || StartOpen();
  const std::optional<int32_t> code = Lib().faults.Take(fn);
  return rules_ok ? code : kPrbErrBoard;
}

// The open session when h names it.
Session* Find(PrbHandle h) {
  Session* s = Lib().session.get();
  return (s && h != 0 && s->handle == h) ? s : nullptr;
}

// One library call: holds the mutex for its length, takes an injected fault
// first, and logs its arguments and result while the test log is on.
//   ApiCall call(Fn::Init, {h});
//   Session* s = call.Connect(h);
//   if (!s) return call.Refuse();
//   ...
//   return call.Answer(kPrbOk);
class ApiCall {
 public:
  // args: what the log shows, the handle first for calls that take one.
  ApiCall(Fn fn, std::initializer_list<uint32_t> args)
      : fn_(fn), refusal_(TakeFault(fn)), injected_(refusal_.has_value()) {
    for (uint32_t a : args) Note(a);
  }
  ApiCall(const ApiCall&) = delete;
  ApiCall& operator=(const ApiCall&) = delete;

  // An injected fault is to be answered.
  bool Faulted() const { return refusal_.has_value(); }
  // The session h names; nullptr when a fault was injected or there is none
  // (then the answer is kPrbErrHandle).
  Session* Connect(PrbHandle h) {
    if (refusal_) return nullptr;
    Session* s = Find(h);
    if (!s) refusal_ = kPrbErrHandle;
    return s;
  }
  // Answers the injected fault or the bad handle.
  int32_t Refuse() { return Answer(refusal_.value_or(kPrbErrHandle)); }
  // The same for a call on an address: an injected fault's text names that address.
  int32_t Refuse(uint32_t address) {
    if (Session* s = Lib().session.get(); s && injected_) s->fault_address = address;
    return Refuse();
  }
  // Logs the call with its result and answers it.
  int32_t Answer(int32_t result) {
    TestState& t = Lib().test;
    if (t.log_on) {
      if (t.log.size() == kCallLogMax) t.log.pop_front();
      t.log.push_back({fn_, argc_, args_, result});
    }
    return result;
  }
  // One more argument for the log (a value the call answers).
  void Note(uint32_t arg) {
    if (argc_ < kCallArgsMax) args_[argc_++] = arg;
  }
  Guard& guard() { return guard_; }

 private:
  Guard guard_;  // first: held from the start
  Fn fn_;
  std::optional<int32_t> refusal_;
  bool injected_;  // refusal_ is an injected fault (not a bad handle)
  uint8_t argc_ = 0;
  std::array<uint32_t, kCallArgsMax> args_{};
};

// Wakes probetest::WaitWhileRunning (mu held).
void NoteProgress() {
  Library& lib = Lib();
  {
    std::lock_guard<std::mutex> lk(lib.progress_mu);
    ++lib.progress;
  }
  lib.progress_cv.notify_all();
}

// Halts a running target with no cause bit (mu held).
void Halt(Session& s) {
  s.running = false;
  s.break_status = 0;
  NoteProgress();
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
  NoteProgress();
}

// One step (a branch with its slot), with the data channels quiet when the
// target stopped at a data break before its access (lock held).
sim::Stop StepOnce(Session& s, bool* exception) {
  const bool quiet = s.unit->OnDataBreak(s.break_status);
  s.cpu->SuppressDataBreaks(quiet);
  const sim::Stop stop = s.cpu->Step(exception);
  s.cpu->SuppressDataBreaks(false);
  return stop;
}

void WorkerMain(Session* s) {
  Library& lib = Lib();
  std::unique_lock<std::mutex> lk(lib.mu);
  for (;;) {
    lib.cv.wait(lk, [&] { return s->quit || (s->running && (lib.waiting.load() == 0 || lib.worker_turn)); });
    if (s->quit) return;
    RunSlice(*s, lib.worker_turn ? kTurnInsns : kSliceInsns);
    if (lib.worker_turn) {
      lib.worker_turn = false;
      lib.cv.notify_all();  // the callers waiting for their turn
    }
  }
}

uint32_t SpecAddress(const uint8_t* spec) { return spec ? PrbGetU32(spec, kPrbSpecAddressOff) : 0; }
uint32_t SpecSize(const uint8_t* spec) { return spec ? PrbGetU16(spec, kPrbSpecSizeOff) : 0; }
bool ValidAccessSize(uint32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// The checks of a memory transfer before anything moves: 0 or the answer.
int32_t CheckTransfer(const uint8_t* spec, const uint32_t* count, const void* buffer, uint32_t n) {
  if (!spec || !count || (!buffer && n) || n > kMaxTransfer) return kPrbErrArgument;
  if (!ValidAccessSize(SpecSize(spec))) return kPrbErrAccessSize;
  return kPrbOk;
}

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
    case kPrbErrBoard: return lib.open_error.empty() ? "Board or fault rules refused" : lib.open_error;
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
  NoteProgress();
  g.Unlock();
  Lib().cv.notify_all();
  if (s->worker.joinable()) s->worker.join();
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection.
// ---------------------------------------------------------------------------
int32_t PrbSetIFNo(uint32_t interface_no) {
  ApiCall call(Fn::SetIFNo, {interface_no});
  if (call.Faulted()) return call.Refuse();
  Lib().interface_no = interface_no;
  return call.Answer(kPrbOk);
}

PrbHandle PrbOpen(uint8_t* block) {
  ApiCall call(Fn::Open, {});
  Library& lib = Lib();
  // Handle 0, the code at byte 10.
  auto fail = [&](int32_t code) -> PrbHandle {
    if (block) PrbPutU16(block, kPrbOpenErrorOff, static_cast<uint16_t>(code));
    return 0;
  };
  if (call.Faulted()) return fail(call.Refuse());
  if (!block || PrbGetU32(block, kPrbOpenVersionOff) != 1) return fail(call.Answer(kPrbErrArgument));
  if (lib.interface_no != kPrbInterfaceSim) return fail(call.Answer(kPrbErrInterface));
  if (lib.session) return fail(call.Answer(kPrbErrAlreadyOpen));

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
    lib.open_error = "Board error: " + error;
    return fail(call.Answer(kPrbErrBoard));
  }
  s->cpu = std::make_unique<sim::Cpu>(s->board);
  if (!s->cpu->Valid()) {
    lib.open_error = "Board error: cannot allocate the board's memory";
    return fail(call.Answer(kPrbErrBoard));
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
  call.Answer(kPrbOk);
  return raw->handle;
}

int32_t PrbClose(PrbHandle h) {
  ApiCall call(Fn::Close, {h});
  if (!call.Connect(h)) return call.Refuse();
  std::unique_ptr<Session> s = std::move(Lib().session);
  Lib().faults.Clear();
  call.Answer(kPrbOk);
  StopWorker(s, call.guard());
  return kPrbOk;
}

int32_t PrbGetErrorString(PrbHandle h, int32_t code, char* buffer, uint32_t size) {
  ApiCall call(Fn::GetErrorString, {h, static_cast<uint32_t>(code), size});
  const std::string text = call.Faulted() ? std::string() : ErrorText(code);
  if (buffer && size > 0) {
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return call.Faulted() ? call.Refuse() : call.Answer(kPrbOk);
}

int32_t PrbCommand(PrbHandle h, uint8_t* buffer, uint32_t mode) {
  ApiCall call(Fn::Command, {h, mode});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!buffer) return call.Answer(kPrbErrArgument);
  if (buffer[0] == '\r') {
    std::snprintf(reinterpret_cast<char*>(buffer), kPrbCommandBufferSize, "%s\r\n", kVersionText);
    return call.Answer(kPrbOk);
  }
  if (buffer[0] == kPrbCommandText) {
    std::string text;
    for (size_t i = 1; i < kPrbCommandBufferSize && buffer[i]; ++i) text += static_cast<char>(buffer[i]);
    std::snprintf(reinterpret_cast<char*>(buffer) + 1, kPrbCommandBufferSize - 1, "%s",
                  s->unit->Command(text).c_str());
    return call.Answer(kPrbOk);
  }
  return call.Answer(kPrbErrArgument);
}

int32_t PrbInit(PrbHandle h) {
  ApiCall call(Fn::Init, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  Halt(*s);
  s->cpu->ClearBreakpoints();
  s->unit->Init();
  Lib().test.power_lost = false;
  return call.Answer(kPrbOk);
}

int32_t PrbReset(PrbHandle h) {
  ApiCall call(Fn::Reset, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  Halt(*s);
  s->cpu->Reset();
  Lib().test.power_lost = false;
  return call.Answer(kPrbOk);
}

// ---------------------------------------------------------------------------
// Memory. A call refused before anything moved says 0 bytes moved.
// ---------------------------------------------------------------------------
int32_t PrbReadMemory(PrbHandle h, const uint8_t* spec, uint32_t* count, uint8_t* buffer) {
  const uint32_t addr = SpecAddress(spec), n = count ? *count : 0;
  ApiCall call(Fn::ReadMemory, {h, SpecSize(spec), addr, n});
  if (count) *count = 0;
  Session* s = call.Connect(h);
  if (!s) return call.Refuse(addr);
  if (const int32_t refused = CheckTransfer(spec, count, buffer, n)) return call.Answer(refused);
  uint32_t done = 0;
  const int32_t code = MemCode(s->cpu->ReadVirtual(addr, buffer, n, done));
  *count = done;
  if (code) s->fault_address = addr + done;
  return call.Answer(code);
}

int32_t PrbWriteMemory(PrbHandle h, const uint8_t* spec, uint32_t* count, const uint8_t* buffer) {
  const uint32_t addr = SpecAddress(spec), n = count ? *count : 0;
  ApiCall call(Fn::WriteMemory, {h, SpecSize(spec), addr, n});
  if (count) *count = 0;
  Session* s = call.Connect(h);
  if (!s) return call.Refuse(addr);
  if (const int32_t refused = CheckTransfer(spec, count, buffer, n)) return call.Answer(refused);
  uint32_t done = 0;
  const int32_t code = MemCode(s->cpu->WriteVirtual(addr, buffer, n, done));
  *count = done;
  if (code) s->fault_address = addr + done;
  return call.Answer(code);
}

int32_t PrbFillMemory(PrbHandle h, const uint8_t* spec, uint32_t byte_count, uint32_t pattern_length,
                      const uint8_t* pattern) {
  const uint32_t addr = SpecAddress(spec);
  ApiCall call(Fn::FillMemory, {h, SpecSize(spec), addr, byte_count, pattern_length});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse(addr);
  if (!spec || !pattern || pattern_length == 0 || pattern_length > kPrbFillPatternMax ||
      byte_count > kPrbFillMax)
    return call.Answer(kPrbErrArgument);
  if (!ValidAccessSize(SpecSize(spec))) return call.Answer(kPrbErrAccessSize);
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
      return call.Answer(code);
    }
    written += n;
  }
  return call.Answer(kPrbOk);
}

// ---------------------------------------------------------------------------
// Run control.
// ---------------------------------------------------------------------------
int32_t PrbRun(PrbHandle h) {
  ApiCall call(Fn::Run, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!s->running) {
    s->step_off = true;
    if (s->unit->OnDataBreak(s->break_status)) {  // hook: step off the access first
      bool exception = false;
      const sim::Stop stop = StepOnce(*s, &exception);
      s->step_off = false;
      if (stop != sim::Stop::None) {
        s->break_status = StopBits(stop);
        return call.Answer(kPrbOk);
      }
    }
    s->break_status = 0;
    s->running = true;
  }
  return call.Answer(kPrbOk);
}

int32_t PrbStep(PrbHandle h) {
  ApiCall call(Fn::Step, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (s->running) return call.Answer(kPrbErrRunning);
  bool exception = false;
  const sim::Stop stop = StepOnce(*s, &exception);
  s->break_status = StopBits(stop);
  return call.Answer(exception ? kPrbStepInfo : kPrbOk);
}

int32_t PrbBreak(PrbHandle h) {
  ApiCall call(Fn::Break, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (s->running && !Lib().test.ignore_break) Halt(*s);
  return call.Answer(kPrbOk);
}

int32_t PrbInfo(PrbHandle h, uint8_t* buffer) {
  ApiCall call(Fn::Info, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!buffer) return call.Answer(kPrbErrArgument);
  if (s->deterministic) RunSlice(*s, s->budget);
  std::memset(buffer, 0, kPrbInfoSize);
  buffer[0] = static_cast<uint8_t>((s->running ? kPrbInfoRunning : 0) |
                                   (Lib().test.power_lost ? kPrbInfoPowerLost : 0));
  call.Note(buffer[0]);
  return call.Answer(kPrbOk);
}

int32_t PrbGetBreakStatus(PrbHandle h, uint32_t* status) {
  ApiCall call(Fn::GetBreakStatus, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!status) return call.Answer(kPrbErrArgument);
  *status = (s->running ? 0 : s->break_status) | s->unit->StatusBits();
  call.Note(*status);
  return call.Answer(kPrbOk);
}

int32_t PrbSetBreakpoint(PrbHandle h, const uint8_t* spec) {
  const uint32_t addr = SpecAddress(spec);
  ApiCall call(Fn::SetBreakpoint, {h, addr});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse(addr);
  if (!spec) return call.Answer(kPrbErrArgument);
  if (addr & 3) return call.Answer(kErrBreakAlign);
  if (!s->cpu->HasBreakpoint(addr) && s->cpu->BreakpointCount() >= s->board.sw_breakpoints)
    return call.Answer(kPrbErrBreakFull);
  s->cpu->AddBreakpoint(addr);
  return call.Answer(kPrbOk);
}

int32_t PrbRemoveBreakPoint(PrbHandle h, const uint8_t* spec) {
  const uint32_t addr = SpecAddress(spec);
  ApiCall call(Fn::RemoveBreakPoint, {h, addr});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse(addr);
  if (!spec) return call.Answer(kPrbErrArgument);
  s->cpu->RemoveBreakpoint(addr);
  return call.Answer(kPrbOk);
}

// ---------------------------------------------------------------------------
// Registers and TLB.
// ---------------------------------------------------------------------------
int32_t PrbReadAllReg64(PrbHandle h, uint8_t* buffer) {
  ApiCall call(Fn::ReadAllReg64, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!buffer) return call.Answer(kPrbErrArgument);
  if (s->running) return call.Answer(kPrbErrRunning);
  std::memset(buffer, 0, kPrbRegDumpSize);
  for (uint32_t k = 0; k < kPrbRegSlots; ++k) {
    uint32_t v;
    if (!s->cpu->GetReg(2 * k, v)) continue;
    PrbPutU32(buffer, 8 * k, v);
    PrbPutU32(buffer, 8 * k + 4, (v & 0x80000000u) ? 0xFFFFFFFFu : 0);
  }
  return call.Answer(kPrbOk);
}

int32_t PrbGetReg64(PrbHandle h, uint32_t number, uint64_t* value) {
  ApiCall call(Fn::GetReg64, {h, number});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!value) return call.Answer(kPrbErrArgument);
  if (s->running) return call.Answer(kPrbErrRunning);
  uint32_t v;
  if (!s->cpu->GetReg(number, v)) return call.Answer(kPrbErrRegister);
  *value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
  return call.Answer(kPrbOk);
}

int32_t PrbSetReg64(PrbHandle h, uint32_t number, uint32_t low, uint32_t high) {
  ApiCall call(Fn::SetReg64, {h, number, low, high});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (s->running) return call.Answer(kPrbErrRunning);
  if (!s->cpu->SetReg(number, low)) return call.Answer(kPrbErrRegister);
  return call.Answer(kPrbOk);
}

int32_t PrbGetData(PrbHandle h, uint8_t* record, uint32_t length) {
  const uint32_t index = record ? PrbGetU16(record, kPrbTlbIndexOff) : 0;
  ApiCall call(Fn::GetData, {h, index, length});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!record || length < kPrbTlbRecordSize) return call.Answer(kPrbErrArgument);
  if (s->running) return call.Answer(kPrbErrRunning);
  if (index >= kPrbTlbEntries) return call.Answer(kPrbErrTlbIndex);
  const sim::TlbEntry& e = s->cpu->Tlb(index);
  std::memset(record, 0, kPrbTlbRecordSize);
  PrbTlbRecord out;
  out.index = out.index2 = static_cast<uint16_t>(index);
  out.read = 1;
  out.page_mask = e.page_mask;
  out.entry_hi = e.entry_hi;
  out.entry_lo0 = e.entry_lo0;
  out.entry_lo1 = e.entry_lo1;
  PrbEncode(out, record);
  return call.Answer(kPrbOk);
}

int32_t PrbSetData(PrbHandle h, const uint8_t* record, uint32_t length) {
  const uint32_t index = record ? PrbGetU16(record, kPrbTlbIndexOff) : 0;
  ApiCall call(Fn::SetData, {h, index, length});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!record || length < kPrbTlbRecordSize) return call.Answer(kPrbErrArgument);
  const PrbTlbRecord in = PrbDecode<PrbTlbRecord>(record);
  if (in.read != 0) return call.Answer(kPrbErrArgument);
  if (s->running) return call.Answer(kPrbErrRunning);
  if (index >= kPrbTlbEntries) return call.Answer(kPrbErrTlbIndex);
  s->cpu->SetTlb(index, {in.page_mask, in.entry_hi, in.entry_lo0, in.entry_lo1});
  return call.Answer(kPrbOk);
}

// ---------------------------------------------------------------------------
// Data items, settings, environment, trace.
// ---------------------------------------------------------------------------
int32_t PrbGetDataEx(PrbHandle h, uint32_t code, uint8_t* buffer, uint32_t length) {
  ApiCall call(Fn::GetDataEx, {h, code, length});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!buffer) return call.Answer(kPrbErrArgument);
  return call.Answer(s->unit->GetItem(code, buffer, length));
}

int32_t PrbSetDataEx(PrbHandle h, uint32_t code, const uint8_t* buffer, uint32_t length) {
  ApiCall call(Fn::SetDataEx, {h, code, length});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!buffer) return call.Answer(kPrbErrArgument);
  return call.Answer(s->unit->SetItem(code, buffer, length));
}

int32_t PrbSetData2(PrbHandle h, const uint8_t* record, uint32_t length) {
  ApiCall call(Fn::SetData2, {h, length});
  // The log shows the record's words that the length covers: start, length.
  for (uint32_t off = 0; record && off + 4 <= std::min<uint32_t>(length, kPrbCacheRecordSize);
       off += 4)
    call.Note(PrbGetU32(record, off));
  if (!call.Connect(h)) return call.Refuse();
  if (!record || length < kPrbCacheRecordSize) return call.Answer(kPrbErrArgument);
  return call.Answer(kPrbOk);  // caches are not simulated: nothing to flush
}

int32_t PrbGetEnv(PrbHandle h, uint8_t* info, uint8_t* environment) {
  ApiCall call(Fn::GetEnv, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!info || !environment) return call.Answer(kPrbErrArgument);
  return call.Answer(s->unit->GetEnv(info, environment));
}

int32_t PrbSetEnv(PrbHandle h, const uint8_t* environment) {
  ApiCall call(Fn::SetEnv, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!environment) return call.Answer(kPrbErrArgument);
  return call.Answer(s->unit->SetEnv(environment));
}

int32_t PrbMapList(PrbHandle h, uint8_t* buffer, uint32_t entries) {
  ApiCall call(Fn::MapList, {h, entries});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!buffer) return call.Answer(kPrbErrArgument);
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
  return call.Answer(kPrbOk);
}

int32_t PrbTrace(PrbHandle h, uint32_t on) {
  ApiCall call(Fn::Trace, {h, on});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  return call.Answer(s->unit->SetTrace(on != 0));
}

int32_t PrbOpenTraceEx2(PrbHandle h, uint8_t* block) {
  ApiCall call(Fn::OpenTraceEx2, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!block) return call.Answer(kPrbErrArgument);
  return call.Answer(s->unit->OpenTrace(block));
}

int32_t PrbReadTraceEx2(PrbHandle h, uint8_t* record) {
  ApiCall call(Fn::ReadTraceEx2, {h});
  Session* s = call.Connect(h);
  if (!s) return call.Refuse();
  if (!record) return call.Answer(kPrbErrArgument);
  return call.Answer(s->unit->ReadTrace(record));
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

void RecordCalls(bool on) {
  Guard g;
  Lib().test.log_on = on;
}

std::vector<Call> CallLog() {
  Guard g;
  std::vector<Call> out;
  for (const LogEntry& e : Lib().test.log)
    out.push_back({e.fn, std::vector<uint32_t>(e.args.begin(), e.args.begin() + e.argc), e.result});
  return out;
}

std::string CallLogText(const std::vector<Fn>& skip) {
  std::string out;
  for (const Call& c : CallLog()) {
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
  Lib().faults.Inject(fn, code, times);
}

void ClearFaults() {
  Guard g;
  Lib().faults.Clear();
}

void SetPowerLost(bool lost) {
  Guard g;
  Library& lib = Lib();
  lib.test.power_lost = lost;
  if (lost && lib.session && lib.session->running) Halt(*lib.session);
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

uint64_t TraceSlotsWritten() {
  Guard g;
  Session* s = Lib().session.get();
  return s ? s->cpu->TraceSlotsWritten() : 0;
}

void Advance(uint64_t n) {
  Guard g;
  Session* s = Lib().session.get();
  if (s) RunSlice(*s, n);
}

bool WaitWhileRunning(uint64_t max_instructions, std::chrono::milliseconds failure_timeout) {
  Library& lib = Lib();
  const auto deadline = std::chrono::steady_clock::now() + failure_timeout;
  for (;;) {
    uint64_t seen;
    {
      Guard g;
      Session* s = lib.session.get();
      if (!s || !s->running) return true;
      if (s->cpu->Instructions() >= max_instructions) return false;
      if (s->deterministic) {
        RunSlice(*s, std::min(s->budget, max_instructions - s->cpu->Instructions()));
        continue;
      }
      std::lock_guard<std::mutex> lk(lib.progress_mu);
      seen = lib.progress;
    }
    std::unique_lock<std::mutex> lk(lib.progress_mu);
    if (!lib.progress_cv.wait_until(lk, deadline, [&] { return lib.progress != seen; })) return false;
  }
}

void ResetAll() {
  Guard g;
  Library& lib = Lib();
  lib.test = TestState{};
  lib.faults.Reset();
  lib.interface_no = 0;
}

}  // namespace probetest
}  // namespace zl
