// The symbolic subsystem's side of the symbol port: the evaluator, and (as they arrive)
// the debug store's look-ups and the code pane.
#pragma once

#include "engine/symbol_port.h"

namespace zl {

class SymbolService : public SymbolPort {
 public:
  uint32_t EvaluateNumber(const char** cursor) override;
  std::string CodeLineAt(uint32_t address) override;
};

}  // namespace zl
