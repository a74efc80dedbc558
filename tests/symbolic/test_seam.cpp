#include "tests/symbolic/test_seam.h"

#include "symbolic/disassembler.h"

namespace zl::test {

namespace {

TestSeam gSeam;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// name or name+offset in upper-case hex, as the symbol store writes references.
std::string Reference(const std::string& name, uint32_t offset) {
  if (offset == 0) return name;
  std::string hex;
  AppendHex(hex, offset);
  return name + "+" + hex;
}

bool AtOrBelow(const std::map<uint32_t, std::string>& symbols, uint32_t address,
               LabelCandidate* out) {
  auto it = symbols.upper_bound(address);
  if (it == symbols.begin()) return false;
  --it;
  out->offset = address - it->first;
  out->text = Reference(it->second, out->offset);
  return true;
}

}  // namespace

bool TestEvaluate(const char* text, uint32_t* value) {
  uint32_t total = 0;
  const char* p = text;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  for (;;) {
    int radix = gSeam.radix;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      radix = 16;
      p += 2;
    }
    uint32_t term = 0;
    const char* start = p;
    while (DigitValue(*p) < radix) term = term * static_cast<uint32_t>(radix) + DigitValue(*p++);
    if (p == start) return false;
    total = negative ? total - term : total + term;
    if (*p == '\0') break;
    if (*p != '+' && *p != '-') return false;
    negative = *p++ == '-';
  }
  *value = total;
  return true;
}

TestSeam& InstallTestSeam() {
  gSeam = TestSeam{};
  ResetDisasmState();
  gSymbolicSeam = SymbolicSeam{};
  gSymbolicSeam.commandErrorFlag = &gSeam.errorFlag;
  gSymbolicSeam.evaluateNumber = TestEvaluate;
  gSymbolicSeam.currentGp = [] { return gSeam.gp; };
  gSymbolicSeam.globalAtOrBelow = [](uint32_t address, LabelCandidate* out) {
    return AtOrBelow(gSeam.globals, address, out);
  };
  gSymbolicSeam.staticAtOrBelow = [](uint32_t, uint32_t address, LabelCandidate* out) {
    return AtOrBelow(gSeam.statics, address, out);
  };
  gSymbolicSeam.localAt = [](uint32_t, uint32_t address, LabelCandidate* out) {
    return AtOrBelow(gSeam.locals, address, out);
  };
  gSymbolicSeam.registerVariable = [](uint32_t, unsigned reg, std::string* text) {
    auto it = gSeam.registerVariables.find(reg);
    if (it == gSeam.registerVariables.end()) return false;
    *text = it->second;
    return true;
  };
  return gSeam;
}

}  // namespace zl::test
