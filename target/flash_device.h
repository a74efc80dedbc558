// Flash devices: a device name turned into a sector layout, from the built-in table or
// from flash device files (*.FDT in the FROM folder beside the program's folder), and the
// completion of a layout's open-ended group from the size of its area.
//
// Device file: text lines (LF, CR LF or CR end a line; at most 1024 characters, longer
// text goes on as the next line) of the form KEY = value, keys FORMAT, NAME, ALIAS, ATYPE,
// INFO, SECTOR (any case). Tokens are separated by blanks, tabs, "=" or ","; "#" or "//"
// begins a comment (one cut directly into a token voids the line); numbers are decimal
// with an optional "-" or hexadecimal after "0x" (a malformed one reads 0). The first
// keyed line must be FORMAT = FROM Data File Format 1.00; an entry is NAME (or ALIAS)
// marker, name, then ATYPE type, then SECTOR size, count lines.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

constexpr int kFlashGroupsMax = 128;
constexpr uint32_t kFlashSectorsMax = 32768;
constexpr size_t kFlashDeviceNameMax = 128;
constexpr size_t kFlashDeviceLineMax = 1024;

// A group of sectors of one size; a count of 0 in a built-in layout marks the
// open-ended group that is completed from the area's size.
struct FlashGroup {
  uint32_t size = 0;   // bytes per chip
  uint32_t count = 0;
  bool operator==(const FlashGroup&) const = default;
};

struct FlashDeviceRecord {
  uint32_t type = 0;           // handed to the probe; type 0 is erased as a whole
  uint32_t largest = 4096;     // largest sector size per chip
  uint32_t complete = 0;       // 1: the layout is completed from the area size
  std::vector<FlashGroup> groups;  // at most kFlashGroupsMax
};

struct FlashDeviceState {
  // The folder of the device files; found from the program's location when empty.
  std::string folder;
};
extern FlashDeviceState g_flash_devices;

void ResetFlashDeviceState();

// Reads the device name at ParseCursor (at most 128 characters, ended by a blank, a
// control character, a byte of 0x80 or above, or ","; upper-cased) and looks it up:
// built-in devices first, then the device files in name order. 0 found, else 1.
int FindFlashDevice(FlashDeviceRecord* record);
bool FindBuiltinFlashDevice(std::string_view name, FlashDeviceRecord* record);
// One device file: true when it holds an entry for the (upper-case) name.
bool ReadFlashDeviceFile(std::istream& in, std::string_view name, FlashDeviceRecord* record);

// Completes the open-ended group of a layout for an area of size bytes with chips side by
// side ratio times.
void CompleteSectorGroups(std::vector<FlashGroup>& groups, uint32_t type, uint32_t ratio, uint64_t size);
// The same for the layout row of a configured area.
void CompleteSectorLayout(int area, uint32_t type);

}  // namespace zl
