// A flash device file: the input's first line is the device name looked for, the rest is
// the file; a layout found is completed as for a 4 MB area of two chips.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "target/flash_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t line_end = std::min(text.find('\n'), text.size());
  std::string name = text.substr(0, std::min(line_end, kFlashDeviceNameMax));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::istringstream in(text.substr(std::min(line_end + 1, text.size())));
  FlashDeviceRecord record;
  if (!ReadFlashDeviceFile(in, name, &record)) return 0;
  uint64_t sectors = 0;
  for (const FlashGroup& g : record.groups) sectors += g.count;
  if (record.groups.size() > kFlashGroupsMax || sectors > kFlashSectorsMax) __builtin_trap();
  if (record.complete) CompleteSectorGroups(record.groups, record.type, 2, 0x400000);
  return 0;
}
