// Injected faults: rules that make the n-th call of a library function answer
// a code without doing anything, and the calls they count. The rules come
// from ZLPROBE_FAULTS, read by PrbOpen (README.md), or from the test
// controls of prb_test.h; both change this one set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/prb_test.h"

namespace zl {

struct FaultRule {
  probetest::Fn fn;
  uint64_t first;  // first call answered, counted from 1
  uint64_t last;   // last call answered; kFaultNoEnd: every call from first on
  int32_t code;
};
constexpr uint64_t kFaultNoEnd = UINT64_MAX;

class FaultRules {
 public:
  // Reads rule text ("ReadMemory@3=116 Info=117*"). On success the rules
  // replace the set and every function's count but Open's starts again; on
  // error the set is empty and error names the rule.
  bool Load(std::string_view text, std::string& error);

  // Counts a call of fn and answers the code of the rule covering it.
  std::optional<int32_t> Take(probetest::Fn fn) {
    const uint64_t n = ++calls_[static_cast<size_t>(fn)];
    if (rules_.empty()) return std::nullopt;  // the common case: one compare
    for (const FaultRule& r : rules_)
      if (r.fn == fn && n >= r.first && n <= r.last) return r.code;
    return std::nullopt;
  }

  // The next `times` calls of fn (-1: every call) answer code; replaces the
  // rules for fn.
  void Inject(probetest::Fn fn, int32_t code, int32_t times);
  void Clear() { rules_.clear(); }
  // No rules, every count at zero (Open's too).
  void Reset() { *this = FaultRules{}; }

 private:
  std::vector<FaultRule> rules_;  // no two cover one call of a function
  // Calls per function since the rules were last loaded; Open: opens of the
  // process since Reset.
  std::array<uint64_t, static_cast<size_t>(probetest::Fn::Count_)> calls_{};
};

}  // namespace zl
