// The probe-fault sweep: one whole session (sweep/session.txt: a load, breakpoints,
// watches, runs, steps, K, a value, the trace, dumps, flash written by ZF Flush and by the
// flush before a run, an image written and read back) is run once as it is, and its probe
// call log gives the list of calls it makes; then it is run again once per rule
// "Function@n=code" of ZLPROBE_FAULTS, one call answered with one code. Every run must
// reach the session's end, and:
// - the stops and values it shows (runs, steps, K, ?, dumps, the trace, the watches) are
//   those of the run without faults, except values shown as unknown ("????"), a listing
//   cut short by its own probe call (its status line names the failure), a run or step
//   that did not start and says so, and everything after a message that says why the run
//   went another way;
// - at its end the breakpoints (the table and the probe's count), the watches, the
//   symbols, the definitions and the program's code in the target are as in the run
//   without faults, unless the output holds a message that says what was lost.
//
// The suite runs a fixed subset of the rules (every function's first calls, then calls at
// a fixed stride, the codes taking turns, and the first and last call of each kind of
// flash, trace and register-read call); ZL_SWEEP=full runs every call with every code
// (scripts/probe-fault-sweep). Both print their counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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

// ---- the stops and values shown ----

// What one command before the state listing showed: its lines (code-pane and cursor lines
// left out) and, apart, its status lines.
struct Shown {
  std::string echo;
  std::vector<std::string> lines;
  std::vector<std::string> status;
};
// The first entry, without an echo, is what the start-up showed.
std::vector<Shown> ShownBeforeState(const std::vector<std::string>& lines) {
  std::vector<Shown> out(1);
  for (const std::string& l : lines) {
    if (l == kStateMark) break;
    if (!l.empty() && l[0] == '>') {
      out.push_back({l, {}, {}});
      continue;
    }
    if (l.empty() || l.rfind("[code]", 0) == 0 || l.rfind("[cursor]", 0) == 0) continue;
    if (l.rfind("[status]", 0) == 0) {
      out.back().status.push_back(l);
      continue;
    }
    out.back().lines.push_back(l);
  }
  return out;
}

// The commands that show stops (runs and steps) and values.
bool StartsTarget(const std::string& echo) {
  if (echo.empty()) return false;
  const std::string word = echo.substr(1, echo.find(' ') == std::string::npos ? std::string::npos : echo.find(' ') - 1);
  return word == "G" || word == "T" || word == "P";
}
bool ShowsStopsOrValues(const std::string& echo) {
  if (echo.empty()) return false;
  const std::string word = echo.substr(1, echo.find(' ') == std::string::npos ? std::string::npos : echo.find(' ') - 1);
  return StartsTarget(echo) || word == "K" || word == "?" || word == "D" || word == "TD" || word == "W";
}

// Messages after which a faulted run may go another way: they say what did not happen.
constexpr const char* kDivergenceMessages[] = {
    "ロードの書き込みに失敗しました",    "ﾌﾞﾚｰｸﾎﾟｲﾝﾄが設定できません",
    "ﾌﾞﾚｰｸﾎﾟｲﾝﾄが解除できません",      "ウォッチの設定ができません",
    "レジスタが書き込めないため",        "フラッシュＲＯＭに書き込めないため",
    "ｽﾃｯﾌﾟ失敗",                         "バス／アドレス／マップエラー",
    "トレースデータがありません",        "[box System Error]",
    "Ｖｅｒｉｆｙエラー",
};

enum class ShownOutcome { kSame, kUnknown, kCutShort, kExplained, kWrong };
struct ShownJudgement {
  ShownOutcome outcome = ShownOutcome::kSame;
  std::string wrong;  // kWrong: what differs
};

// The faulted run's stops and values against the clean run's.
ShownJudgement JudgeShown(const std::string& clean_output, const std::string& output) {
  const std::vector<Shown> clean = ShownBeforeState(Lines(clean_output));
  const std::vector<Shown> faulted = ShownBeforeState(Lines(output));
  ShownJudgement j;
  auto note = [&](ShownOutcome o) { j.outcome = std::max(j.outcome, o); };
  std::string said;  // the faulted run's lines up to the command judged
  for (size_t i = 0; i < clean.size() && i < faulted.size(); ++i) {
    const Shown& c = clean[i];
    Shown f = faulted[i];
    // A message printed without a line break of its own stands behind the echo.
    if (f.echo != c.echo && f.echo.rfind(c.echo, 0) == 0 && !c.echo.empty()) {
      f.lines.insert(f.lines.begin(), f.echo.substr(c.echo.size()));
      f.echo = c.echo;
    }
    for (const std::string& l : f.lines) said += l + "\n";
    for (const std::string& l : f.status) said += l + "\n";
    if (c.echo != f.echo) return {ShownOutcome::kWrong, "the commands run differ at '" + c.echo + "'"};
    // A failure the start-up names (the probe's settings unread) may change what later
    // commands show.
    if (c.echo.empty() && !f.status.empty() && c.status != f.status) {
      note(ShownOutcome::kExplained);
      return j;
    }
    if (!ShowsStopsOrValues(c.echo) || c.lines == f.lines) continue;
    for (const char* m : kDivergenceMessages) {
      if (said.find(m) == std::string::npos) continue;
      note(ShownOutcome::kExplained);
      return j;
    }
    // Values the target did not give, shown as unknown.
    bool unknown = c.lines.size() == f.lines.size();
    for (size_t k = 0; unknown && k < c.lines.size(); ++k)
      unknown = c.lines[k] == f.lines[k] || f.lines[k].find("????") != std::string::npos;
    if (unknown) {
      note(ShownOutcome::kUnknown);
      continue;
    }
    // Cut short by the command's own probe call, whose failure the status line names (a
    // listing's closing lines, as the end of TD's prompt, still come); a run or step that
    // shows nothing did not start, and the rest of the run may differ.
    size_t tail = 0;
    while (tail < f.lines.size() && tail < c.lines.size() &&
           f.lines[f.lines.size() - 1 - tail] == c.lines[c.lines.size() - 1 - tail])
      ++tail;
    if (!f.status.empty() && f.lines.size() < c.lines.size() &&
        std::equal(f.lines.begin(), f.lines.end() - static_cast<std::ptrdiff_t>(tail), c.lines.begin())) {
      if (f.lines.size() == tail && StartsTarget(c.echo)) {
        note(ShownOutcome::kExplained);
        return j;
      }
      note(ShownOutcome::kCutShort);
      continue;
    }
    // A back-trace whose walk a failed read ended: its inner frames, the outer ones left
    // out, with values the walk could not give shown as unknown.
    if (!f.status.empty() && f.lines.size() < c.lines.size() && c.echo == ">K") {
      bool suffix = true;
      const size_t skip = c.lines.size() - f.lines.size();
      for (size_t k = 0; suffix && k < f.lines.size(); ++k)
        suffix = f.lines[k] == c.lines[skip + k] || f.lines[k].find("????") != std::string::npos;
      if (suffix) {
        note(ShownOutcome::kCutShort);
        continue;
      }
    }
    std::string wrong = "'" + c.echo.substr(1) + "' shows another stop or value and nothing says why:";
    for (size_t k = 0; k < std::max(c.lines.size(), f.lines.size()); ++k) {
      const std::string a = k < c.lines.size() ? c.lines[k] : "(none)", b = k < f.lines.size() ? f.lines[k] : "(none)";
      if (a == b) continue;
      wrong += " expected [" + a + "], shown [" + b + "]";
      break;
    }
    return {ShownOutcome::kWrong, wrong};
  }
  return j;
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

// The kinds of call the sweep counts apart: flash programming (the flash data items and
// the cache flush before a flash read), the trace, and the register reads at a stop.
enum class CallKind { kOther, kFlash, kTrace, kRegisterRead };
CallKind KindOf(const probetest::Call& c) {
  switch (c.fn) {
    case Fn::SetDataEx:
    case Fn::GetDataEx:
      return c.args.size() > 1 && c.args[1] >= kPrbItemFlashAreas && c.args[1] <= kPrbItemFlashSectors
                 ? CallKind::kFlash
                 : CallKind::kOther;
    case Fn::SetData2: return CallKind::kFlash;
    case Fn::Trace:
    case Fn::OpenTraceEx2:
    case Fn::ReadTraceEx2: return CallKind::kTrace;
    case Fn::ReadAllReg64:
    case Fn::GetReg64: return CallKind::kRegisterRead;
    default: return CallKind::kOther;
  }
}

// Every call: its function, its number among the function's calls and its kind (a flash
// call with its item).
struct CallPlace {
  Fn fn;
  uint32_t n;
  CallKind kind;
  uint32_t item;
};
std::vector<CallPlace> CallPlaces(const std::vector<probetest::Call>& log) {
  std::map<Fn, uint32_t> counts;
  std::vector<CallPlace> places;
  for (const probetest::Call& c : log) {
    if (c.fn == Fn::Open || c.fn == Fn::SetIFNo || c.fn == Fn::Close) continue;
    const CallKind kind = KindOf(c);
    places.push_back({c.fn, ++counts[c.fn], kind, kind == CallKind::kFlash && c.args.size() > 1 ? c.args[1] : 0});
  }
  return places;
}

// The rules of the sweep from the clean run's calls: every call of every function with each
// code, or the suite's subset of them. The open and the close stay out: a failed open ends
// the program before the session, and the close's answer is not looked at (the program
// ends), while here it would keep the library open for the next run.
std::vector<Rule> SweepRules(const std::vector<probetest::Call>& log, bool full) {
  constexpr int32_t kCodes[] = {kPrbErrLost, kPrbErrTimeout, kPrbWarning};
  constexpr uint32_t kFirstCalls = 3, kStride = 7;
  const std::vector<CallPlace> places = CallPlaces(log);
  std::map<Fn, uint32_t> counts;
  for (const CallPlace& p : places) counts[p.fn] = p.n;
  // The first and last call of each kind of flash, trace and register-read call.
  std::map<std::pair<Fn, uint32_t>, std::pair<uint32_t, uint32_t>> ends;
  for (const CallPlace& p : places) {
    if (p.kind == CallKind::kOther) continue;
    auto [it, added] = ends.try_emplace({p.fn, p.item}, p.n, p.n);
    if (!added) it->second.second = p.n;
  }
  std::vector<Rule> rules;
  size_t turn = 0;
  for (const CallPlace& p : places) {
    if (full) {
      for (int32_t code : kCodes) rules.push_back({p.fn, p.n, code});
      continue;
    }
    const auto end = ends.find({p.fn, p.item});
    const bool kind_end = p.kind != CallKind::kOther && end != ends.end() &&
                          (p.n == end->second.first || p.n == end->second.second);
    if (p.n > kFirstCalls && p.n % kStride != 0 && p.n != counts[p.fn] && !kind_end) continue;
    rules.push_back({p.fn, p.n, kCodes[turn++ % std::size(kCodes)]});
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
  // The kind of each rule's call, from the clean run's log.
  std::map<std::pair<Fn, uint32_t>, CallKind> kinds;
  for (const CallPlace& p : CallPlaces(log)) kinds[{p.fn, p.n}] = p.kind;
  for (CallKind k : {CallKind::kFlash, CallKind::kTrace, CallKind::kRegisterRead}) {
    bool covered = false;
    for (const Rule& r : rules) covered = covered || kinds[{r.fn, r.call}] == k;
    EXPECT_TRUE(covered) << "no rule for a call of kind " << static_cast<int>(k);
  }
  std::cerr << "probe-fault sweep: " << log.size() << " calls, " << rules.size() << " rules\n";
  std::map<CallKind, int> per_kind;
  std::map<ShownOutcome, int> outcomes;
  int failures = 0;
  for (const Rule& rule : rules) {
    std::cerr << "rule " << rule.Text() << "\n";  // names the rule a hang stops at
    ++per_kind[kinds[{rule.fn, rule.call}]];
    const std::string output = Run(rule.Text());
    const ShownJudgement shown = JudgeShown(clean_output, output);
    ++outcomes[shown.outcome];
    const std::string wrong = Judge(output, clean) + shown.wrong;
    if (wrong.empty()) continue;
    ++failures;
    ADD_FAILURE() << rule.Text() << ": " << wrong << "\n" << output;
  }
  std::cerr << "probe-fault sweep: rules on flash calls " << per_kind[CallKind::kFlash] << ", trace calls "
            << per_kind[CallKind::kTrace] << ", register reads " << per_kind[CallKind::kRegisterRead]
            << ", other calls " << per_kind[CallKind::kOther] << "\n";
  std::cerr << "probe-fault sweep: stops and values as without the fault " << outcomes[ShownOutcome::kSame]
            << ", with values shown unknown " << outcomes[ShownOutcome::kUnknown] << ", with a listing cut short "
            << outcomes[ShownOutcome::kCutShort] << ", going another way after saying why "
            << outcomes[ShownOutcome::kExplained] << ", wrong " << outcomes[ShownOutcome::kWrong] << "\n";
  std::cerr << "probe-fault sweep: " << failures << " of " << rules.size() << " rules failed\n";
}

}  // namespace
}  // namespace zl::test
