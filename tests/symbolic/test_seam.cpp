#include "tests/symbolic/test_seam.h"

#include "engine/args.h"
#include "engine/ports.h"
#include "symbolic/disassembler.h"
#include "symbolic/evaluator.h"
#include "wiring/state_registry.h"

namespace zl::test {

namespace {

TestSeam g_seam;

// name or name+offset in upper-case hex, as the symbol store writes references.
std::string Reference(const std::string& name, uint32_t offset) {
  if (offset == 0) return name;
  std::string hex;
  AppendHex(hex, offset);
  return name + "+" + hex;
}

// Steps back from the first symbol above the address to the nearest one at or below it: with only
// "main" at 0x1000, address 0x1014 gives offset 0x14 and "main+14". When no symbol lies that low,
// it returns false and leaves out untouched.
bool AtOrBelow(const std::map<uint32_t, std::string>& symbols, uint32_t address, SymbolLabel* out) {
  auto it = symbols.upper_bound(address);
  if (it == symbols.begin()) return false;
  --it;
  out->offset = address - it->first;
  out->text = Reference(it->second, out->offset);
  return true;
}

// The evaluator stays the symbolic subsystem's own; the look-ups come from the seam.
class SeamSymbols : public SymbolPort {
 public:
  uint32_t EvaluateNumber(const char** cursor) override { return zl::EvaluateNumber(cursor); }
  bool GlobalLabel(uint32_t address, SymbolLabel* out) override {
    return AtOrBelow(g_seam.globals, address, out);
  }
  bool StaticLabel(uint32_t, uint32_t address, SymbolLabel* out) override {
    return AtOrBelow(g_seam.statics, address, out);
  }
  bool LocalLabel(uint32_t, uint32_t address, SymbolLabel* out) override {
    return AtOrBelow(g_seam.locals, address, out);
  }
  bool RegisterVariable(uint32_t, unsigned reg, std::string* name) override {
    auto it = g_seam.register_variables.find(reg);
    if (it == g_seam.register_variables.end()) return false;
    *name = it->second;
    return true;
  }
};

class SeamTarget : public TargetPort {
 public:
  uint32_t RegisterWord(unsigned index) override {
    // Every index other than gp reads as 0.
    return index == kRegisterWordGp ? g_seam.gp : 0;
  }
};

SeamSymbols g_symbols;
SeamTarget g_target;

}  // namespace

TestSeam& InstallTestSeam() {
  // Assigned in place, so a reference from an earlier call still refers to the live seam, now
  // emptied.
  g_seam = TestSeam{};
  ResetAllState();
  ConnectSymbols(&g_symbols);
  ConnectTarget(&g_target);
  return g_seam;
}

}  // namespace zl::test
