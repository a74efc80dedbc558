// Memory image files as RD reads them: the input is taken for S-records when its lines say
// so (as for a file of another extension), else for a binary image, and loaded into the
// simulated target. The first byte picks the offset or load address among a few, so that
// records also land outside memory and at the end of the address space.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "probe/prb_test.h"
#include "target/memory_image.h"
#include "target/probe_link.h"
#include "tests/fuzz/fuzz_support.h"
#include "wiring/state_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl;
  static fuzz::SilentWindow window;
  if (size == 0) return 0;
  ResetAllState(&window);
  probetest::SetDeterministic(true);
  if (OpenProbe("") != 0) __builtin_trap();
  constexpr uint32_t kPlaces[] = {0x80000000, 0x807FFF00, 0xFFFFFF00, 0x00000000};
  const uint32_t place = kPlaces[data[0] % 4];
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (file) {
    if (LooksLikeSRecords(file))
      LoadSRecordFile(file, place);
    else
      LoadBinaryFile(file, place);
    std::fclose(file);
  }
  ResetAllState(&window);  // closes the probe
  return 0;
}
