#include "symbolic/symbol_service.h"

#include "engine/format_text.h"
#include "symbolic/disassembler.h"
#include "symbolic/evaluator.h"
#include "target/memory_layer.h"

namespace zl {

uint32_t SymbolService::EvaluateNumber(const char** cursor) { return zl::EvaluateNumber(cursor); }

// "address label<TAB>instruction"; nothing when the word cannot be read.
std::string SymbolService::CodeLineAt(uint32_t address) {
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  const uint32_t word = ReadTargetWord(address);
  const bool valid = g_memory.AccessErrorWord == 0;
  g_memory.AccessErrorWord = kept;
  if (!valid) return {};
  std::string out = FormatToString("%08lX", {address});
  FormatSymbolLabel(out, address, false);
  out += '\t';
  gDisasm.instructionWord = word;
  DisassembleInstruction(address, out);
  return out;
}

}  // namespace zl
