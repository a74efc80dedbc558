/*
 * Turns fault rule text into ranges of call numbers per library function, and swaps in ranges set
 * directly by a test. Load cuts the text at separators, has each piece parsed into one rule and
 * stores the rules only once all have passed. Inject replaces one function's rules with a single
 * range starting at its next call. Both depend on the per-function counters that Take advances,
 * since a rule matches by call number.
 */
#include "probe/prb_faults.h"

#include "probe/prb_layout.h"

namespace zl {

using probetest::Fn;

namespace {

constexpr size_t kMaxRulesText = 4096;
constexpr size_t kMaxShown = 32;  // characters of a bad rule its message repeats
constexpr uint64_t kMaxCount = 0xFFFFFFFF;
constexpr uint64_t kMaxCode = 0xFFFF;  // PrbOpen's block holds a u16

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
  // Setting bit 0x20 folds upper case onto lower case.
  return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The rule as a message shows it: printable ASCII, cut to kMaxShown.
std::string Shown(std::string_view rule) {
  std::string out;
  for (char c : rule.substr(0, kMaxShown)) out += (c > ' ' && c < 0x7F) ? c : '?';
  if (rule.size() > kMaxShown) out += "...";
  return out;
}

// The library function named without its "Prb", in any case.
std::optional<Fn> FindFunction(std::string_view name) {
  for (size_t i = 0; i < static_cast<size_t>(Fn::Count_); ++i) {
    const std::string_view full = probetest::FnName(static_cast<Fn>(i));
    const std::string_view bare = full.substr(3);
    if (bare.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = (bare[k] | 0x20) == (name[k] | 0x20);
    if (same) return static_cast<Fn>(i);
  }
  return std::nullopt;
}

// A decimal number from 1 to max at the front of s, taken off it.
bool TakeNumber(std::string_view& s, uint64_t max, uint64_t& out) {
  size_t i = 0;
  uint64_t v = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    // Checked after every digit, so v stays far below 64-bit overflow however long the number is.
    // On failure s keeps its digits.
    if (v > max) return false;
  }
  if (i == 0 || v == 0) return false;
  s.remove_prefix(i);
  out = v;
  return true;
}

// One rule "Function[@n][=code][*times]": nullptr, or what is wrong with it.
const char* ParseRule(std::string_view s, FaultRule& rule) {
  constexpr const char* kForm = "expected Function[@n][=code][*times]";
  size_t name_end = 0;
  while (name_end < s.size() && IsAlnum(s[name_end])) ++name_end;
  if (name_end == 0) return kForm;
  const std::optional<Fn> fn = FindFunction(s.substr(0, name_end));
  if (!fn) return "unknown function";
  s.remove_prefix(name_end);

  // A bare "Info" therefore answers kPrbErrLost on the first call only.
  uint64_t first = 1, code = kPrbErrLost, times = 1;
  bool no_end = false;
  if (!s.empty() && s[0] == '@') {
    s.remove_prefix(1);
    if (!TakeNumber(s, kMaxCount, first)) return "call number after @ must be 1 to 4294967295";
  }
  if (!s.empty() && s[0] == '=') {
    s.remove_prefix(1);
    if (!TakeNumber(s, kMaxCode, code)) return "code after = must be 1 to 65535";
  }
  if (!s.empty() && s[0] == '*') {
    s.remove_prefix(1);
    // A star with nothing behind it means every call from first on.
    no_end = s.empty();
    if (!no_end && !TakeNumber(s, kMaxCount, times))
      return "count after * must be 1 to 4294967295 or none";
  }
  // The parts are taken in fixed order, so "Info*2=5" leaves "=5" over and is refused here.
  if (!s.empty()) return kForm;
  // Both ends are inclusive: "@3*2" gives 3 + 2 - 1 = 4, covering calls 3 and 4.
  rule = {*fn, first, no_end ? kFaultNoEnd : first + times - 1, static_cast<int32_t>(code)};
  return nullptr;
}

}  // namespace

bool FaultRules::Load(std::string_view text, std::string& error) {
  rules_.clear();
  if (text.size() > kMaxRulesText) {
    error = "ZLPROBE_FAULTS is longer than 4096 characters";
    return false;
  }
  std::vector<FaultRule> rules;
  while (!text.empty()) {
    if (IsSeparator(text[0])) {
      text.remove_prefix(1);
      continue;
    }
    size_t end = 0;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string_view s = text.substr(0, end);
    text.remove_prefix(end);
    FaultRule rule;
    const char* wrong = ParseRule(s, rule);
    // The test of wrong must come first, because a failed parse leaves rule unset. Calls 1-3 and
    // 3-5 overlap; 1-3 and 4-5 do not.
    for (const FaultRule& r : rules)
      if (!wrong && r.fn == rule.fn && r.first <= rule.last && rule.first <= r.last)
        wrong = "overlaps an earlier rule for the function";
    if (wrong) {
      error = "ZLPROBE_FAULTS rule '" + Shown(s) + "': " + wrong;
      return false;
    }
    rules.push_back(rule);
  }
  rules_ = std::move(rules);
  // Open's count survives the reload; restarting it at each open would keep a rule such as
  // "Open@2" from ever matching.
  const uint64_t opens = calls_[static_cast<size_t>(Fn::Open)];
  calls_ = {};
  calls_[static_cast<size_t>(Fn::Open)] = opens;
  return true;
}

void FaultRules::Inject(Fn fn, int32_t code, int32_t times) {
  std::erase_if(rules_, [fn](const FaultRule& r) { return r.fn == fn; });
  if (times == 0) return;
  // After 5 calls, times 2 covers calls 6 and 7.
  const uint64_t first = calls_[static_cast<size_t>(fn)] + 1;
  rules_.push_back(
      {fn, first, times < 0 ? kFaultNoEnd : first + static_cast<uint64_t>(times) - 1, code});
}

}  // namespace zl
