// The probe-fault sweep: one whole session (sweep/session.txt: a load, breakpoints,
// watches, runs, steps, K, a dump, a flash write, an image written and read back) is run
// once as it is, and its probe call log gives the list of calls it makes; then it is run
// again once per rule "Function@n=code" of ZLPROBE_FAULTS, one call answered with one code.
// Every run must reach the session's end, and at its end the breakpoints (the table and
// the probe's count), the watches, the symbols, the definitions and the program's code in
// the target must be as in the run without faults, unless the output holds a message that
// says what was lost.
//
// The suite runs a fixed subset of the rules (every function's first calls, then calls at
// a fixed stride, the codes taking turns); ZL_SWEEP=full runs every call with every code
// (scripts/probe-fault-sweep).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/host.h"
#include "engine/core_main.h"
#include "engine/settings.h"
#include "probe/prb_layout.h"
#include "probe/prb_test.h"
#include "tests/cli/run_session.h"
#include "wiring/state_registry.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;
using probetest::Fn;

constexpr const char* kStartup = "-XG -B40000";
constexpr const char* kStateMark = "--- state";
constexpr const char* kEndMark = "end of session";

// The state the session lists at its end: the command that lists it and what it is.
enum class Kind { kBreakpoints, kWatches, kDefinitions, kSymbols, kProbeBreaks, kProgram };
struct StateCommand {
  const char* echo;  // the command line as echoed
  Kind kind;
};
constexpr StateCommand kStateCommands[] = {
    {">BP", Kind::kBreakpoints},
    {">W ?counter+0", Kind::kWatches},
    {">DEF", Kind::kDefinitions},
    {">PF '&08X &08X', main, twice", Kind::kSymbols},
    {">&nsbpd", Kind::kProbeBreaks},
    {">D 80001000,8000110F", Kind::kProgram},
};

// Messages that say what a fault took away, and the state each accounts for.
struct LossMessage {
  const char* text;  // UTF-8, a part of an output line
  std::vector<Kind> kinds;
};
const std::vector<LossMessage>& LossMessages() {
  static const std::vector<LossMessage> table = {
      // A failed load: the store is emptied, so symbols, and the breakpoints and watches
      // that name them, are gone.
      {"ロードの書き込みに失敗しました",
       {Kind::kSymbols, Kind::kBreakpoints, Kind::kWatches, Kind::kProbeBreaks, Kind::kProgram}},
      {"ﾌﾞﾚｰｸﾎﾟｲﾝﾄが設定できません", {Kind::kBreakpoints, Kind::kProbeBreaks}},
      {"ﾌﾞﾚｰｸﾎﾟｲﾝﾄが解除できません", {Kind::kBreakpoints, Kind::kProbeBreaks}},
      {"ウォッチの設定ができません", {Kind::kWatches}},
  };
  return table;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// What one state command listed: its lines up to the next echo, status lines apart, a
// watch line without its value. own_error: the listing's own probe call failed.
struct Listing {
  std::vector<std::string> lines;
  bool own_error = false;
};
std::map<Kind, Listing> StateListings(const std::vector<std::string>& lines) {
  std::map<Kind, Listing> out;
  size_t i = 0;
  while (i < lines.size() && lines[i] != kStateMark) ++i;
  for (; i < lines.size(); ++i) {
    for (const StateCommand& c : kStateCommands) {
      if (lines[i] != c.echo) continue;
      Listing& l = out[c.kind];
      for (size_t k = i + 1; k < lines.size() && (lines[k].empty() || lines[k][0] != '>'); ++k) {
        std::string line = lines[k];
        if (line.rfind("[status]", 0) == 0) {
          l.own_error = true;
          continue;
        }
        if (line.rfind("[watch]", 0) == 0) line = line.substr(0, line.find(" = "));
        l.lines.push_back(line);
      }
    }
  }
  return out;
}

struct Rule {
  Fn fn;
  uint32_t call;  // the n-th call of fn
  int32_t code;
  std::string Text() const {
    return std::string(probetest::FnName(fn)).substr(3) + "@" + std::to_string(call) + "=" + std::to_string(code);
  }
};

class ProbeFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(FixturePath("sweep.elf"))) GTEST_SKIP() << "fixtures not built (no cross tools)";
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("zl_sweep_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(FixturePath("sweep.elf"), dir_ / "sweep.elf");
    fs::copy_file(fs::path(ZL_TEST_SOURCE_DIR) / "resources/sample/ZLXQM32X.CFG", dir_ / "ZLXQM32X.CFG");
    fs::current_path(dir_);
    script_ = ReadFile(std::string(ZL_TEST_SOURCE_DIR) + "/tests/cli/sweep/session.txt");
  }
  void TearDown() override {
    ::unsetenv("ZLPROBE_FAULTS");
    ResetAllState();
    probetest::ResetAll();
    if (!old_dir_.empty()) fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // One session, in a folder emptied of what the last one wrote; rules: ZLPROBE_FAULTS.
  std::string Run(const std::string& rules, std::vector<probetest::Call>* log = nullptr) {
    for (const char* written : {"img.s", "ZLXQM32X.DAT", "ZLXQM32X.ZPJ"}) fs::remove(dir_ / written);
    ResetAllState();
    probetest::ResetAll();
    probetest::SetDeterministic(true);
    g_settings.StartupText = kStartup;
    if (rules.empty()) ::unsetenv("ZLPROBE_FAULTS");
    else ::setenv("ZLPROBE_FAULTS", rules.c_str(), 1);
    probetest::RecordCalls(log != nullptr);
    std::istringstream in(script_);
    std::ostringstream out;
    HostOptions options;
    options.open_probe = true;
    HeadlessHost host(in, out, options);
    host.Run(CoreMain);
    if (log) *log = probetest::CallLog();
    ::unsetenv("ZLPROBE_FAULTS");
    return out.str();
  }

  fs::path old_dir_, dir_;
  std::string script_;
};

// The rules of the sweep from the clean run's calls: every call of every function with each
// code, or the suite's subset of them. The open and the close stay out: a failed open ends
// the program before the session, and the close's answer is not looked at (the program
// ends), while here it would keep the library open for the next run.
std::vector<Rule> SweepRules(const std::vector<probetest::Call>& log, bool full) {
  constexpr int32_t kCodes[] = {kPrbErrLost, kPrbErrTimeout, kPrbWarning};
  constexpr uint32_t kFirstCalls = 3, kStride = 7;
  std::map<Fn, uint32_t> counts;
  for (const probetest::Call& c : log)
    if (c.fn != Fn::Open && c.fn != Fn::SetIFNo && c.fn != Fn::Close) ++counts[c.fn];
  std::vector<Rule> rules;
  size_t turn = 0;
  for (const auto& [fn, count] : counts) {
    for (uint32_t n = 1; n <= count; ++n) {
      if (full) {
        for (int32_t code : kCodes) rules.push_back({fn, n, code});
        continue;
      }
      if (n > kFirstCalls && n % kStride != 0 && n != count) continue;
      rules.push_back({fn, n, kCodes[turn++ % std::size(kCodes)]});
    }
  }
  return rules;
}

// What is wrong with a faulted run's output (empty: nothing).
std::string Judge(const std::string& output, const std::map<Kind, Listing>& clean) {
  const std::vector<std::string> lines = Lines(output);
  bool ended = false;
  for (const std::string& l : lines) ended = ended || l == kEndMark;
  if (!ended) return "the session did not reach its end";
  const std::map<Kind, Listing> state = StateListings(lines);
  std::string wrong;
  for (const StateCommand& c : kStateCommands) {
    const auto seen = state.find(c.kind);
    const Listing& expected = clean.at(c.kind);
    if (seen != state.end() && seen->second.lines == expected.lines) continue;
    if (seen != state.end() && seen->second.own_error) continue;  // the listing said its probe failed
    bool explained = false;
    for (const LossMessage& m : LossMessages())
      for (Kind k : m.kinds)
        if (k == c.kind && output.find(m.text) != std::string::npos) explained = true;
    if (!explained) wrong += std::string("'") + (c.echo + 1) + "' lists another state and no message says why; ";
  }
  return wrong;
}

TEST_F(ProbeFaultSweep, EveryRunEndsAndKeepsItsStateOrSaysWhatWasLost) {
  std::vector<probetest::Call> log;
  const std::string clean_output = Run("", &log);
  const std::map<Kind, Listing> clean = StateListings(Lines(clean_output));
  ASSERT_EQ(clean.size(), std::size(kStateCommands)) << clean_output;
  ASSERT_NE(clean_output.find(kEndMark), std::string::npos) << clean_output;
  // The session makes the calls a session is for.
  std::map<Fn, uint32_t> counts;
  for (const probetest::Call& c : log) ++counts[c.fn];
  for (Fn fn : {Fn::WriteMemory, Fn::ReadMemory, Fn::Run, Fn::Step, Fn::Info, Fn::SetBreakpoint,
                Fn::RemoveBreakPoint, Fn::SetReg64, Fn::ReadAllReg64, Fn::SetDataEx, Fn::GetDataEx})
    EXPECT_GT(counts[fn], 0u) << probetest::FnName(fn) << "\n" << clean_output;

  const char* mode = std::getenv("ZL_SWEEP");
  const bool full = mode && std::string(mode) == "full";
  const std::vector<Rule> rules = SweepRules(log, full);
  std::cerr << "probe-fault sweep: " << log.size() << " calls, " << rules.size() << " rules\n";
  int failures = 0;
  for (const Rule& rule : rules) {
    std::cerr << "rule " << rule.Text() << "\n";  // names the rule a hang stops at
    const std::string output = Run(rule.Text());
    const std::string wrong = Judge(output, clean);
    if (wrong.empty()) continue;
    ++failures;
    ADD_FAILURE() << rule.Text() << ": " << wrong << "\n" << output;
  }
  std::cerr << "probe-fault sweep: " << failures << " of " << rules.size() << " rules failed\n";
}

}  // namespace
}  // namespace zl::test
