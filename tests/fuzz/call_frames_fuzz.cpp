// Fuzz target of the ".debug_frame" reader: the first byte chooses the byte order (bit 0:
// big-endian), the rest is the section. It is read as a load reads it, then the rules are
// worked out at the start, in the middle and at the last word of every FDE it kept, and at
// addresses the input names.
#include <cstddef>
#include <cstdint>
#include <span>

#include "debuginfo/call_frames.h"
#include "debuginfo/object_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl;
  if (size == 0) return 0;
  ResetObjectFileState();
  const bool big = data[0] & 1;
  const std::span<const uint8_t> section(data + 1, size - 1);
  ReadCallFrames(section, big);
  FrameRule rule;
  for (const CallFrameTable::Fde& f : g_call_frames.fdes) {
    for (const uint32_t at : {f.start, f.start + f.length / 2, f.start + f.length - 1}) {
      if (FrameRuleAt(at, &rule) && (rule.cfa_register >= kFrameRegisters)) __builtin_trap();
    }
  }
  for (size_t i = 1; i + 4 <= size; i += 29) {
    const uint32_t at = uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                        uint32_t{data[i + 3]} << 24;
    FrameRuleAt(at, &rule);
  }
  ResetCallFrameState();
  return 0;
}
