#include "symbolic/symbol_service.h"

#include "symbolic/evaluator.h"

namespace zl {

uint32_t SymbolService::EvaluateNumber(const char** cursor) { return zl::EvaluateNumber(cursor); }

}  // namespace zl
