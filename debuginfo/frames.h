// What the scope look-ups need of the frame walker.
#pragma once

#include <cstdint>

namespace zl {

// The innermost block (number + 1) of the function that holds `address` when that
// function is on the stack, with g_store.current.frame_base set to its frame; 0 otherwise.
uint32_t FindCallerFrame(uint32_t address);
// The selected frame's copy of general register `reg` (0 to 31).
uint32_t SelectedFrameRegister(unsigned reg);

}  // namespace zl
