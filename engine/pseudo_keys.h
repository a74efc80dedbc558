// Window actions that reach the engine as pseudo-keys (special words with bit 15 set).
#pragma once

#include <cstdint>

namespace zl {

// Carries out the pseudo-key in the key record; pseudo-keys without an action do nothing.
void DispatchConsoleCode();

// Posts the close request and parks the engine for ever.
[[noreturn]] void CoreIdle();

}  // namespace zl
