// The configuration file: every line through the reader as a re-initialisation reads it,
// so that bad lines are reported and passed over; flash areas with built-in devices only.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "target/config_file.h"
#include "target/flash_area.h"
#include "target/flash_device.h"
#include "target/memory_layer.h"
#include "tests/fuzz/fuzz_support.h"
#include "wiring/state_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl;
  static fuzz::SilentWindow window;
  ResetAllState(&window);
  g_flash_devices.folder = "/nonexistent";
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  ReadConfigText(in, 1);
  // Every configured area fits the limits the buffer relies on.
  for (uint32_t i = 0; i < g_flash.FlashAreaCount; ++i) {
    const FlashAreaRecord& r = g_flash.FlashAreaTable[i];
    if (r.size == 0 || uint64_t{r.start} + r.size > (uint64_t{1} << 32) || r.bus_width < r.chip_width ||
        g_flash.FlashSectorLayout[i].groups.size() > kFlashGroupsMax)
      __builtin_trap();
  }
  if (g_memory.MemoryRangeCount > kMemoryRangeWords) __builtin_trap();
  return 0;
}
