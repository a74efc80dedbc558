// Memory image files as RD reads them: the input is taken for S-records when its lines say
// so (as for a file of another extension), else for a binary image, and loaded into the
// simulated target. The first byte picks the offset or load address among a few, so that
// records also land outside memory and at the end of the address space.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/args.h"
#include "probe/prb_test.h"
#include "target/errors.h"
#include "target/memory_image.h"
#include "target/memory_layer.h"
#include "target/probe_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl;
  static const bool opened = [] {
    g_fatal_box.show = [](const char*, const std::string&, BoxKind) { return 0u; };
    probetest::SetDeterministic(true);
    return OpenProbe("") == 0;
  }();
  if (!opened || size == 0) return 0;
  constexpr uint32_t kPlaces[] = {0x80000000, 0x807FFF00, 0xFFFFFF00, 0x00000000};
  const uint32_t place = kPlaces[data[0] % 4];
  ResetParseStateForTests();
  g_memory.TransferCancel = 0;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (!file) return 0;
  if (LooksLikeSRecords(file))
    LoadSRecordFile(file, place);
  else
    LoadBinaryFile(file, place);
  std::fclose(file);
  return 0;
}
