// Fault rules from ZLPROBE_FAULTS: which call of which function answers
// which code, how the rules live from one open to the next, how malformed
// rules make the open fail, and that hostile texts cannot harm the reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

using probetest::Fn;

// 64K of RAM at physical 0, which the tests reach through 0x80000000.
constexpr const char* kSmallBoard = "ram 0 64K\n";

// Sets ZLPROBE_FAULTS for one test; unsets it and resets the library after.
class FaultsVariable {
 public:
  explicit FaultsVariable(const std::string& rules) { Set(rules); }
  // Runs also when an ASSERT leaves the test early, so rules and counts do not reach the next
  // test.
  ~FaultsVariable() {
    unsetenv("ZLPROBE_FAULTS");
    probetest::ResetAll();
  }
  // Changes only the variable. The library reads it at the next open, so this does not touch rules
  // already loaded.
  void Set(const std::string& rules) { setenv("ZLPROBE_FAULTS", rules.c_str(), 1); }
};

struct OpenResult {
  PrbHandle h;
  int32_t code;  // byte 10 when h is 0
};
// Opens the small board with whatever rules the variable holds at this moment. On failure the
// handle is 0 and the code comes from the open block, since there is no connection to ask.
OpenResult Open() {
  probetest::SetBoardText(kSmallBoard);
  probetest::SetDeterministic(true);
  std::array<uint8_t, kPrbOpenBlockSize> block{};
  PrbPutU32(block.data(), 0, 1);
  const PrbHandle h = PrbOpen(block.data());
  return {h, h ? 0 : PrbGetU16(block.data(), kPrbOpenErrorOff)};
}

std::string ErrorText(PrbHandle h, int32_t code) {
  std::array<char, kPrbErrorTextSize> buf;
  // The fill makes the returned text depend on what the call writes: even a refused call has to
  // put a terminating zero in the buffer, or the X characters would show.
  buf.fill('X');
  PrbGetErrorString(h, code, buf.data(), buf.size());
  return buf.data();
}

// The calls the rules of the table name, each answering its result.
std::map<Fn, std::function<int32_t(PrbHandle)>> Calls() {
  // Each entry makes one valid call, so without a rule it answers 0. That holds for
  // RemoveBreakPoint too, although no breakpoint was set at the address.
  return {
      {Fn::ReadMemory,
       [](PrbHandle h) {
         auto spec = PrbMakeSpec(4, 0x80000000);
         std::array<uint8_t, 4> b;
         uint32_t n = 4;
         return PrbReadMemory(h, spec.data(), &n, b.data());
       }},
      {Fn::Info,
       [](PrbHandle h) {
         std::array<uint8_t, kPrbInfoSize> b;
         return PrbInfo(h, b.data());
       }},
      {Fn::GetReg64,
       [](PrbHandle h) {
         uint64_t v;
         return PrbGetReg64(h, kPrbRegPc, &v);
       }},
      {Fn::RemoveBreakPoint,
       [](PrbHandle h) {
         auto spec = PrbMakeSpec(0, 0x80000000);
         return PrbRemoveBreakPoint(h, spec.data());
       }},
  };
}

// ---------------------------------------------------------------------------
TEST(FaultRules, WhichCallAnswersWhichCode) {
  struct Step {
    Fn fn;
    int32_t result;
  };
  struct Case {
    const char* rules;
    std::vector<Step> steps;  // calls in order, counted per function from the open
  };
  const Fn R = Fn::ReadMemory, I = Fn::Info, G = Fn::GetReg64;
  // Counts for the mixed text below: read calls 1 to 4 answer 0, 116, 0 and 101, the last from the
  // default code; register calls 2 and 3 answer 117 because *2 covers two calls from @2 on; Info
  // answers 101 once. Calls of other functions in between do not move a count.
  const Case cases[] = {
      {"ReadMemory@3=116", {{R, 0}, {R, 0}, {R, 116}, {R, 0}, {R, 0}}},
      {"GetReg64", {{G, 101}, {G, 0}, {G, 0}}},                  // @1, =101, *1
      {"readmemory@2*2", {{R, 0}, {R, 101}, {R, 101}, {R, 0}}},  // any case
      {"INFO=117*", {{I, 117}, {I, 117}, {I, 117}, {I, 117}}},   // every call
      {"Info@3=117*", {{I, 0}, {I, 0}, {I, 117}, {I, 117}, {I, 117}}},
      {"removebreakpoint=117", {{Fn::RemoveBreakPoint, 117}, {Fn::RemoveBreakPoint, 0}}},
      // Each function counts its own calls; blanks and ';' separate rules.
      {" ReadMemory@2=116;\tInfo ;;GetReg64@2=117*2 ReadMemory@4 ",
       {{I, 101}, {R, 0}, {G, 0}, {R, 116}, {I, 0}, {G, 117}, {R, 0}, {G, 117}, {R, 101}, {G, 0}}},
      // Rules for one function that do not overlap.
      {"Info@2=116 Info@4=117*2", {{I, 0}, {I, 116}, {I, 0}, {I, 117}, {I, 117}, {I, 0}}},
  };
  const auto calls = Calls();
  for (const Case& c : cases) {
    // Made anew for each case: the variable must be set before the open, and the destructor resets
    // the library before the next case.
    FaultsVariable faults(c.rules);
    const OpenResult open = Open();
    ASSERT_NE(open.h, 0u) << c.rules << ": " << ErrorText(0, open.code);
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(calls.at(c.steps[i].fn)(open.h), c.steps[i].result)
          << c.rules << ", call " << i + 1 << ": " << probetest::FnName(c.steps[i].fn);
    PrbClose(open.h);
  }
}

TEST(FaultRules, AnAnsweredCallDoesNothingElseAndIsLogged) {
  FaultsVariable faults("WriteMemory=117 GetErrorString=116");
  const OpenResult open = Open();
  ASSERT_NE(open.h, 0u);
  probetest::RecordCalls(true);
  auto spec = PrbMakeSpec(4, 0x80000000);
  std::array<uint8_t, 4> word = {1, 2, 3, 4}, back{};
  uint32_t n = 4;
  EXPECT_EQ(PrbWriteMemory(open.h, spec.data(), &n, word.data()), kPrbErrTimeout);
  // The count is both input and output: the refused call reports 0 bytes done, so it must be set
  // to 4 again before the read.
  EXPECT_EQ(n, 0u);
  n = 4;
  ASSERT_EQ(PrbReadMemory(open.h, spec.data(), &n, back.data()), kPrbOk);
  // Still zero, so the bytes 1, 2, 3, 4 never reached the RAM.
  EXPECT_EQ(back, (std::array<uint8_t, 4>{}));
  const auto log = probetest::CallLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].fn, Fn::WriteMemory);
  EXPECT_EQ(log[0].result, kPrbErrTimeout);
  // The text of a refused PrbGetErrorString is empty; the next one has it.
  EXPECT_EQ(ErrorText(open.h, kPrbErrLost), "");
  EXPECT_EQ(ErrorText(open.h, kPrbErrLost), "Connection to the probe lost");
  PrbClose(open.h);
}

// Other functions count from the open of their connection. PrbOpen has no connection yet, so its
// calls are counted across opens, refused ones included.
TEST(FaultRules, OpenIsCountedOverTheProcess) {
  FaultsVariable faults("Open=12");
  OpenResult open = Open();
  EXPECT_EQ(open.h, 0u);
  EXPECT_EQ(open.code, kPrbErrInterface);
  EXPECT_EQ(ErrorText(0, open.code), "No probe on this interface");
  open = Open();  // the rules are read again; this is the second open
  ASSERT_NE(open.h, 0u);
  PrbClose(open.h);

  // The next open is the third and passes, because the count goes on while the rules are replaced;
  // the fourth and fifth, in the loop, are refused.
  faults.Set("Open@4=117*");
  open = Open();
  ASSERT_NE(open.h, 0u);
  PrbClose(open.h);
  for (int i = 0; i < 2; ++i) {
    open = Open();
    EXPECT_EQ(open.h, 0u);
    EXPECT_EQ(open.code, kPrbErrTimeout);
  }
  // A refused second open leaves the open connection's rules and counts.
  probetest::ResetAll();
  faults.Set("Info@2");
  open = Open();
  ASSERT_NE(open.h, 0u);
  // A copy of the function object, since the map that Calls() returns is gone at the end of this
  // statement.
  const auto info = Calls().at(Fn::Info);
  EXPECT_EQ(info(open.h), kPrbOk);
  faults.Set("Bogus");
  // The answer is kPrbErrAlreadyOpen and not kPrbErrBoard, so the bad text does not come into play
  // while a connection is open.
  EXPECT_EQ(Open().code, kPrbErrAlreadyOpen);
  // This is the second Info call since the open that succeeded, answered with the default code
  // 101.
  EXPECT_EQ(info(open.h), kPrbErrLost);
  PrbClose(open.h);
}

TEST(FaultRules, RulesLastFromOneOpenToTheClose) {
  FaultsVariable faults("ReadMemory=116*");
  const auto read = Calls().at(Fn::ReadMemory), info = Calls().at(Fn::Info);
  OpenResult open = Open();
  ASSERT_NE(open.h, 0u);
  EXPECT_EQ(read(open.h), kPrbWarning);
  EXPECT_EQ(read(open.h), kPrbWarning);
  PrbClose(open.h);

  // The next open's rules replace them, and its counts start again.
  faults.Set("ReadMemory@2=117 Info");
  open = Open();
  ASSERT_NE(open.h, 0u);
  EXPECT_EQ(read(open.h), kPrbOk);
  EXPECT_EQ(read(open.h), kPrbErrTimeout);
  EXPECT_EQ(read(open.h), kPrbOk);
  // A refused close keeps them; the close clears them.
  probetest::InjectFault(Fn::Close, kPrbErrLost);
  // The handle stays valid after a refused close, and the injected fault covers one call, so the
  // second close goes through.
  EXPECT_EQ(PrbClose(open.h), kPrbErrLost);
  // Info is not called before the close, so this rule is still unspent when the close has to clear
  // it.
  probetest::InjectFault(Fn::Info, kPrbErrTimeout, -1);
  EXPECT_EQ(PrbClose(open.h), kPrbOk);
  // With the variable gone the next open brings no rules, so a refusal by Info could only be left
  // over from before.
  unsetenv("ZLPROBE_FAULTS");
  open = Open();
  ASSERT_NE(open.h, 0u);
  EXPECT_EQ(info(open.h), kPrbOk);
  PrbClose(open.h);
}

TEST(FaultRules, TestControlsActOnTheSameRules) {
  FaultsVariable faults("ReadMemory@3=116 Info*");
  const auto read = Calls().at(Fn::ReadMemory), info = Calls().at(Fn::Info);
  const OpenResult open = Open();
  ASSERT_NE(open.h, 0u);
  EXPECT_EQ(read(open.h), kPrbOk);
  // Injected from the next call on, in place of the variable's rule for the function.
  probetest::InjectFault(Fn::ReadMemory, kPrbErrTimeout, 2);
  // These are read calls 2 and 3 of the connection. Call 3 would have answered 116 under the
  // variable's rule, so 117 shows that the injected rule replaced it.
  EXPECT_EQ(read(open.h), kPrbErrTimeout);
  EXPECT_EQ(read(open.h), kPrbErrTimeout);
  EXPECT_EQ(read(open.h), kPrbOk);
  EXPECT_EQ(info(open.h), kPrbErrLost);
  // Drops the Info rule although it has no end, and leaves the connection open.
  probetest::ClearFaults();
  EXPECT_EQ(info(open.h), kPrbOk);
  PrbClose(open.h);
}

// ---------------------------------------------------------------------------
TEST(FaultRules, MalformedRulesRefuseTheOpen) {
  struct Case {
    std::string rules;
    std::string text;  // PrbGetErrorString for code 14
  };
  const std::string p = "ZLPROBE_FAULTS rule '";
  // Form is checked apart from range: Info=1x has the wrong form, while Info=0 has the right form
  // and a bad value. 4294967296 must be refused and not wrap to 0 in 32 bits. A blank splits
  // rules, so "Info=117 7" is reported for a second rule named 7. Info@2*3 covers calls 2 to 4 and
  // so overlaps Info@4. The message quotes only the refused rule, with ? for an unprintable byte
  // and a cut to 32 characters plus dots.
  const Case cases[] = {
      {"ReadMemroy@3", p + "ReadMemroy@3': unknown function"},
      {"PrbReadMemory", p + "PrbReadMemory': unknown function"},
      {"Info=117 7", p + "7': unknown function"},
      {"@3=116", p + "@3=116': expected Function[@n][=code][*times]"},
      {"Info=1x", p + "Info=1x': expected Function[@n][=code][*times]"},
      {"Info=117*3*3", p + "Info=117*3*3': expected Function[@n][=code][*times]"},
      {"Info*2@3", p + "Info*2@3': expected Function[@n][=code][*times]"},
      {"Info-Run", p + "Info-Run': expected Function[@n][=code][*times]"},
      {"Info\xff", p + "Info?': expected Function[@n][=code][*times]"},
      {"Info@", p + "Info@': call number after @ must be 1 to 4294967295"},
      {"Info@0", p + "Info@0': call number after @ must be 1 to 4294967295"},
      {"Info@4294967296", p + "Info@4294967296': call number after @ must be 1 to 4294967295"},
      {"Info@99999999999999999999999",
       p + "Info@99999999999999999999999': call number after @ must be 1 to 4294967295"},
      {"Info=", p + "Info=': code after = must be 1 to 65535"},
      {"Info=0", p + "Info=0': code after = must be 1 to 65535"},
      {"Info=-1", p + "Info=-1': code after = must be 1 to 65535"},
      {"Info=65536", p + "Info=65536': code after = must be 1 to 65535"},
      {"Info*0", p + "Info*0': count after * must be 1 to 4294967295 or none"},
      {"Info**", p + "Info**': count after * must be 1 to 4294967295 or none"},
      {"Info@2*3 Info@4", p + "Info@4': overlaps an earlier rule for the function"},
      {"info* INFO@1000", p + "INFO@1000': overlaps an earlier rule for the function"},
      {"Run " + std::string(100, 'A'), p + std::string(32, 'A') + "...': unknown function"},
      {std::string(4097, ';'), "ZLPROBE_FAULTS is longer than 4096 characters"},
  };
  for (const Case& c : cases) {
    FaultsVariable faults(c.rules);
    const OpenResult open = Open();
    EXPECT_EQ(open.h, 0u) << c.rules;
    EXPECT_EQ(open.code, kPrbErrBoard) << c.rules;
    // Handle 0 asks for the text of the last refused open.
    EXPECT_EQ(ErrorText(0, kPrbErrBoard), c.text);
  }
  // A refused text leaves no rules: neither its good ones nor an earlier open's.
  FaultsVariable faults("Open=12 Info*");
  // The rule on Open refuses with code 12, yet the text itself is well formed, so Info* could stay
  // behind if the library did not drop it.
  EXPECT_EQ(Open().code, kPrbErrInterface);
  // One good rule before a bad one: the GetReg64 rule must not take effect either.
  faults.Set("GetReg64 Bogus");
  EXPECT_EQ(Open().code, kPrbErrBoard);
  unsetenv("ZLPROBE_FAULTS");
  const OpenResult open = Open();
  ASSERT_NE(open.h, 0u);
  EXPECT_EQ(Calls().at(Fn::Info)(open.h), kPrbOk);
  EXPECT_EQ(Calls().at(Fn::GetReg64)(open.h), kPrbOk);
  EXPECT_EQ(ErrorText(0, kPrbErrBoard), "Board or fault rules refused")
      << "an open forgets the last text";
  PrbClose(open.h);
}

// Mutated rule texts, some very long: an open either succeeds or fails with
// a code; a refusal's text is bounded and printable.
TEST(FaultRules, HostileTextsAreReadSafely) {
  // Together the seeds use each part of a rule, a separator, an Open rule and the largest numbers
  // allowed, so that a few edits land near the limits.
  const std::vector<std::string> seeds = {"ReadMemory@3=116", "Open=12", "Info=117*",
                                          "GetReg64@2*3;Step",
                                          "readmemory@4294967295=65535*4294967295"};
  const std::string alphabet =
      "@=*; \t\r\n0123456789-+xX"
      "InfoReadMemory\x80\xff\x01";
  // The fixed seed repeats the same sequence of numbers on each run. Where one expression calls
  // pick twice, the compiler chooses which call comes first, so the texts can differ between
  // builds.
  std::mt19937 rng(20240613);
  // n must not be 0; callers pass size() + 1 where the text may be empty.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  int opened = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = seeds[pick(seeds.size())];
    for (size_t edits = 1 + pick(6); edits > 0; --edits) {
      // Can equal the text's size, which is a valid place to insert but not to erase or overwrite;
      // hence the checks in cases 1 and 2.
      const size_t at = pick(text.size() + 1);
      switch (pick(4)) {
        case 0:
          text.insert(at, 1, alphabet[pick(alphabet.size())]);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        case 2:
          if (at < text.size()) text[at] = alphabet[pick(alphabet.size())];
          break;
        case 3:
          // Inserts a copy of the text's own start, with or without a separator, which can give
          // repeated and overlapping rules.
          text.insert(at, text.substr(0, pick(text.size() + 1)) + (pick(2) ? ";" : ""));
          break;
      }
      // Up to 5999 equal characters, enough to pass the limit of 4096.
      if (pick(50) == 0) text.append(std::string(pick(6000), "9A;"[pick(3)]));
    }
    FaultsVariable faults(text);
    const OpenResult open = Open();
    if (open.h) {
      ++opened;
      // Dropped first so that no surviving rule can answer the close.
      probetest::ClearFaults();
      EXPECT_EQ(PrbClose(open.h), kPrbOk) << text;
      continue;
    }
    ++refused;
    ASSERT_NE(open.code, 0) << text;
    if (open.code != kPrbErrBoard) continue;  // an Open rule's code
    const std::string message = ErrorText(0, kPrbErrBoard);
    ASSERT_EQ(message.rfind("ZLPROBE_FAULTS ", 0), 0u) << text << " -> " << message;
    EXPECT_LT(message.size(), kPrbErrorTextSize - 1) << message;
    // Bytes from 0x80 up fail this check whether char is signed (negative) or unsigned (above
    // 0x7E).
    for (char c : message) ASSERT_TRUE(c >= ' ' && c < 0x7F) << message;
  }
  // If either count were 0, the loop would have tried only one of the two outcomes.
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zl::test
