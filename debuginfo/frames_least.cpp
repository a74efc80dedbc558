// Until the frame walker is built no function is found on the stack (as for a program of no
// particular tool chain): frame-relative variables are not found and no register copies exist.
#include "debuginfo/frames.h"

namespace zl {

uint32_t FindCallerFrame(uint32_t) { return 0; }
uint32_t SelectedFrameRegister(unsigned) { return 0; }

}  // namespace zl
