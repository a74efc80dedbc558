// Until the frame walker is built only the innermost frame is found: the function that
// holds the PC, when the PC is past its entry, has its frame base at the SP (the base of
// DWARF programs, whose loader makes frame offsets SP-relative after the prologue); a
// function further up the stack is not found. The selected frame is always the innermost,
// whose register copies are the register file's.
#include "debuginfo/frames.h"

#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "engine/ports.h"

namespace zl {

namespace {
constexpr unsigned kRegisterSp = 29;
}  // namespace

uint32_t FindCallerFrame(uint32_t address) {
  if (Target().IsRunning()) return 0;
  StoreCurrent& cur = g_store.current;
  if (FindBlockScope(address) == 0) return 0;
  uint32_t function = cur.outermost_block;
  uint32_t pc = Target().RegisterWord(kRegisterWordPc);
  uint32_t block = FindBlockScope(pc);
  if (block == 0 || cur.outermost_block != function || function == 0) return 0;
  if (ScopeAt(function - 1).value == pc) return 0;  // at the entry: the frame is not made yet
  cur.frame_base = Target().RegisterWord(kRegisterSp);
  cur.argument_mode = false;
  return block;
}

uint32_t SelectedFrameRegister(unsigned reg) { return Target().RegisterWord(reg & 31); }

}  // namespace zl
