// Flash areas and the flash buffer. Writes into a configured flash area go into a
// host-side copy of the area, sector by sector (the sector is then Dirty); a flush erases
// and programs the Dirty sectors through the probe. The areas are configured once, sent
// to the probe as its area table, and fixed from then on. Also the ZF command.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "target/flash_device.h"

namespace zl {

constexpr int kFlashAreaMax = 8;

enum FlashSectorState : uint8_t { kSectorInvalid = 0, kSectorValid = 1, kSectorDirty = 2 };

// FlashBufferState results.
enum : int { kFlashStateOutside = 0, kFlashStateInArea = 0x80, kFlashStateDirty = 0x80 | kSectorDirty };

// One record of the area table the probe is given.
struct FlashAreaRecord {
  uint32_t type = 0;
  uint32_t start = 0;
  uint32_t size = 0;        // bytes; 0 = free record
  uint32_t chip_width = 0;  // bytes: 1, 2
  uint32_t bus_width = 0;   // bytes: 1, 2, 4
};

// The sectors of one area, in address order.
struct FlashSectorLayoutRow {
  int32_t whole_device = 0;        // 1 when the device type is 0: ZF Erase erases it whole
  std::vector<FlashGroup> groups;  // sector sizes per chip; at most kFlashGroupsMax
};

// The host side of one area.
struct FlashArea {
  uint32_t start = 0;
  uint32_t size = 0;                 // 0 = unused
  std::unique_ptr<uint8_t[]> copy;   // size bytes in address order
  std::vector<uint8_t> sectors;      // FlashSectorState per sector
  uint8_t chip_width = 0, bus_width = 0;
};

// A sector: its number in its area, start address and size in bytes.
struct FlashSector {
  uint32_t number = 0;
  uint32_t start = 0;
  uint32_t size = 0;
};

struct FlashState {
  // What the configuration file set up; the records in use come first.
  uint32_t FlashAreaCount = 0;
  std::array<FlashAreaRecord, kFlashAreaMax> FlashAreaTable{};
  std::array<FlashSectorLayoutRow, kFlashAreaMax> FlashSectorLayout{};
  // The probe took the table: the configuration's flash keys are ignored until a send fails.
  int32_t FlashAreaTableSent = 0;
  std::array<FlashArea, kFlashAreaMax> FlashAreas{};  // built by SetUpFlashAreas
  int32_t FlashBuffersReady = 0;   // 1 once SetUpFlashAreas ran
  int32_t CurrentFlashArea = 0;    // the area of the last successful lookup
  int16_t LastAccessInFlash = 0;   // 16 when the last address looked up lay in a flash area, else 0
  uint32_t ProgressDone = 0, ProgressTotal = 0;  // the sector read in progress (bytes)
  int32_t FlashOperationStatus = 0;  // kFlash... of the last flash operation
};
extern FlashState g_flash;

void ResetFlashState();

// Configuration: adds an area of type at start with its layout (sector sizes per chip)
// and the chip and bus widths in bytes. False when 8 areas exist already or the new one
// meets an area configured before.
bool AddFlashArea(uint32_t type, uint32_t start, uint32_t size, uint32_t chip_width, uint32_t bus_width,
                  std::vector<FlashGroup> groups);

// 0 and CurrentFlashArea set when an area holds the address, else 1.
int FindFlashArea(uint32_t address);
// kFlashStateInArea | the state of the sector holding the address, or kFlashStateOutside;
// sets LastAccessInFlash.
int FlashBufferState(uint32_t address);
// The sector of CurrentFlashArea that holds the address; the sector by number.
FlashSector FlashSectorOf(uint32_t address);
FlashSector FlashSectorRange(uint32_t number);
// The first address behind the run of addresses from address that route alike: the end of
// its sector inside an area, else the start of the next area (or 2^32).
uint64_t FlashSpanEnd(uint32_t address);

// The router's access to the copies. The pieces never cross a sector or an 8 KB boundary;
// an Invalid sector is read from the target first, and when that fails the access stops
// there with its code. A write marks a sector Dirty only when it changes its bytes.
int32_t ReadFlashBuffer(uint32_t address, uint8_t* destination, uint32_t count);
int32_t WriteFlashBuffer(uint32_t address, const uint8_t* source, uint32_t count);
// A unit of 1, 2 or 4 bytes as the target's number.
uint32_t ReadFlashBufferUnit(uint32_t address, int size);
void WriteFlashBufferUnit(uint32_t address, uint32_t value, int size);

// Copies the sector holding the address from the target: 0, or 3 (cancelled), 9 or 10;
// the sector stays Invalid on failure.
int32_t ReadFlashSector(uint32_t address);
// Erases and programs every Dirty sector; forget: then every sector becomes Invalid. The
// result joins CommandErrorFlag (a code already there stays). Returns the flush's code.
int32_t FlushFlashBuffer(int forget);
int HasDirtyFlashSectors();
void ClearFlashBuffer();
void DropFlashAreas();
void SetUpFlashAreas();
// The area table to the probe (item 22): 0, or 9 with the table cleared.
int32_t SendFlashAreaTable();
// Erases the area holding the address (whole, or sector by sector); every sector becomes
// Invalid. Returns the status.
int32_t EraseFlashArea(uint32_t address);

// The memory commands' fill: count bytes from start with the pattern of units values
// (size code 0, 1, 2: 1-, 2-, 4-byte units). 0, or 1 after a probe error or a stopped
// flash operation.
int MemoryRouterFill(uint32_t start, uint32_t count, int units, const uint32_t* values, int size_code);

// Called after flash was programmed and after loads; nothing uses it yet.
void TargetMemoryChangedHook();

// ZF: Erase, Flush, Clear, Stat.
void FlashCommand();

}  // namespace zl
