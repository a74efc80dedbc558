// Flash programming through the probe's flash items (erase, write, status, abort), the
// cache flush before flash is read, and the flash messages with the progress they show.
#pragma once

#include <cstdint>

namespace zl {

// FlashOperationStatus values and the result codes of the flash operations.
enum : int32_t {
  kFlashRunning = -1,
  kFlashOk = 0,
  kFlashAddressError = 1,  // the address lies in no flash area (found by the callers)
  kFlashDeviceError = 2,   // the device reported an error
  kFlashCancelled = 3,     // ESC or a blank
  kFlashProbeError = 9,
  kFlashCacheError = 10,   // the cache flush before a read failed
};


// Flash messages (the code is the entry).
enum : int {
  kFlashMsgAddressError = 1,
  kFlashMsgDeviceError = 2,
  kFlashMsgAbort = 3,
  kFlashMsgChipErase = 4,
  kFlashMsgSectorErase = 5,
  kFlashMsgSectorWrite = 6,
  kFlashMsgAllClear = 7,
  kFlashMsgSectorRead = 8,
  kFlashMsgComplete = 11,
};

// Item 24 in mode 1 (the sector holding the address) or 0 (the whole device), then the
// status polled until done; a device error or a cancel aborts the operation (item 26).
int32_t EraseFlashSector(uint32_t address);
int32_t EraseFlashDevice(uint32_t address);
// Item 23 in pieces of at most 1024 bytes, with progress; ESC or a blank aborts.
int32_t WriteFlashBlock(uint32_t address, const uint8_t* data, uint32_t count);
// Before flash is read through the cached segment (0x80000000-0x9FFFFFFF): 0 or 10.
int32_t FlushCacheForRead(uint32_t address);

// 1 when the next key is ESC or a blank.
int FlashCancelRequested();

// A flash message: on the console while ZF works; otherwise, inside the engine, as a
// status-bar notice without its leading line end.
void ShowFlashProgress(int code, uint32_t start, uint32_t end);
// The completion message (code 11) with the operation's name.
void ShowFlashDone(int code, uint32_t start, uint32_t end, const char* text);
// Work that failed without a text of its own (a probe error): a flash writer's progress
// display that it opened closes.
void EndFailedFlashProgress();
// Shows codes 1 to 3; from the window side it also leaves message 8 for the window side.
// Returns code.
int32_t ReportFlashResult(int32_t code);

}  // namespace zl
