// The X command: lists the store (symbols, scope records, type descriptors, line tables).
#pragma once

namespace zl {

// X [%%LOCAL%% | %%CHAIN%% | %%LINE%% | [%%GLOBAL%%] [pattern]]
void SymbolCommand();

}  // namespace zl
