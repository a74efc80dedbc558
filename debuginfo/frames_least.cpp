// Until the frame walker is built no function is found on the stack (as for a program of no
// particular tool chain): frame-relative variables are not found, and the selected frame is
// always the innermost one, whose register copies are the register file's.
#include "debuginfo/frames.h"

#include "engine/ports.h"

namespace zl {

uint32_t FindCallerFrame(uint32_t) { return 0; }
uint32_t SelectedFrameRegister(unsigned reg) { return Target().RegisterWord(reg & 31); }

}  // namespace zl
