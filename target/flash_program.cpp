/*
 * Erases and writes flash by sending request records to the probe, and shows the progress and the
 * outcome as text. Erase and write keep their outcome in g_flash.FlashOperationStatus while they
 * work and return the same value. A message goes through ShowFlashMessage to ShowFlashText, which
 * picks the console, a progress display or a notice by the engine's state. ReportFlashResult can
 * pass a result code straight on as a message code because 1 to 3 stand for the same events in
 * both tables.
 */
#include "target/flash_program.h"

#include <algorithm>
#include <string>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/input.h"
#include "engine/interpreter.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "probe/prb_layout.h"
#include "engine/errors.h"
#include "target/flash_area.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"
#include "target/run_control.h"

namespace zl {

namespace {

constexpr size_t kProgressLineChars = 200;
constexpr size_t kNoticeChars = 96;
constexpr uint32_t kCacheFlushStart = 0x80000000, kCacheFlushLength = 0x4000;

// These values go to the probe as the first word of the erase record, so they must not be
// renumbered.
enum : uint32_t { kEraseWholeDevice = 0, kEraseSector = 1 };

// The flash messages by code.
const char* FlashMessage(int code) {
  // Each text must begin with a line control and a blank, since ShowFlashText drops exactly two
  // characters when it shows the text off the console. The "\r" entries overwrite the current
  // console line, so repeated write progress does not scroll.
  switch (code) {
    case kFlashMsgAddressError: return "\n Flash ROM Address Error!";
    case kFlashMsgDeviceError: return "\n Flash ROM Device Error!";
    case kFlashMsgAbort: return "\n Flash ROM Operation abort!";
    case kFlashMsgChipErase: return "\n Flash ROM [%08x-%08x] CHIP-Erase. Please wait.";
    case kFlashMsgSectorErase: return "\n Flash ROM [%08x-%08x] Sect.Erase. Please wait.";
    case kFlashMsgSectorWrite: return "\r Flash ROM [%08x-%08x] Sect.Write. Please wait.";
    case kFlashMsgAllClear: return "\n Flash ROM buffer all clear!";
    case kFlashMsgSectorRead: return "\n Flash ROM [%08x-%08x] Sect.Read. Please wait.";
    case kFlashMsgComplete: return "\r Flash ROM [%08x-%08x] %s Complete.   ";
    default: return nullptr;
  }
}

// A code without an entry shows nothing. The console is used only for a flash command inside the
// active engine, and a sector read message takes the other route even then.
void ShowFlashText(int code, uint32_t start, uint32_t end, const char* text) {
  const char* format = FlashMessage(code);
  if (!format) return;
  if (g_core.CoreActive && g_parse.InterpreterState == kInterpFlashCommand && code != kFlashMsgSectorRead) {
    PrintMessage(format, {start, end, text});
    return;
  }
  // Elsewhere the text goes without its leading line end: as the running download's text
  // line, else outside the engine in the flash writer's own progress display, else inside
  // the engine as a notice.
  std::string line = FormatToString(format + 2, std::initializer_list<FormatValue>{start, end, text});
  line.resize(std::min(line.size(), kProgressLineChars));
  const FlashState& f = g_flash;
  // The product is formed in 64 bits because a size times 100 can pass 32 bits: 0x04000000 bytes
  // done would already overflow. A total of 0 gives 0 percent instead of a division by zero.
  const uint32_t percentage =
      f.ProgressTotal ? static_cast<uint32_t>(uint64_t{f.ProgressDone} * 100 / f.ProgressTotal) : 0;
  // An error or an abort ends the work as much as its completion does.
  const FlashStep step = code == kFlashMsgComplete                                    ? FlashStep::kDone
                         : code == kFlashMsgAbort                                      ? FlashStep::kCancelled
                         : code == kFlashMsgAddressError || code == kFlashMsgDeviceError ? FlashStep::kFailed
                                                                                         : FlashStep::kWorking;
  // The display call stands first so that it runs whether or not the engine is active; the notice
  // follows only when the display returns false and the engine is active.
  if (Symbols().ShowFlashWriterProgress(line, percentage, step) || !g_core.CoreActive) return;
  line.resize(std::min(line.size(), kNoticeChars));
  SetMessageText(line);
  ReportError(0, kReportTextIdle);
}

// The text, then run control counts a notice as shown: no running notice covers it, and the
// next stop lays the console out afresh.
void ShowFlashMessage(int code, uint32_t start, uint32_t end, const char* text) {
  ShowFlashText(code, start, end, text);
  g_run.RunningNoticeState = 1;
}

// Every failure of the probe call is reduced to kFlashProbeError, so callers need to compare with
// kFlashOk only.
int32_t SetFlashItem(uint32_t item, const uint8_t* bytes, uint32_t length) {
  return CheckProbeResult(CallPrbSetDataEx(g_probe.ProbeHandle, item, bytes, length)) == kPrbOk ? kFlashOk
                                                                                                 : kFlashProbeError;
}

// The address belongs in the second word of the record; the first stays 0.
int32_t AbortFlashOperation(uint32_t address) {
  uint8_t record[8] = {};
  PrbPutU32(record, 4, address);
  return SetFlashItem(kPrbItemFlashAbort, record, sizeof record);
}

// Sends the erase record, then polls the probe until the status leaves kFlashRunning. A request
// that fails to go out returns at once, without the abort that follows a failed wait.
int32_t EraseFlash(uint32_t mode, uint32_t address) {
  int32_t& status = g_flash.FlashOperationStatus;
  status = kFlashRunning;
  uint8_t erase[12] = {};
  PrbPutU32(erase, 0, mode);
  PrbPutU32(erase, 8, address);
  if (SetFlashItem(kPrbItemFlashErase, erase, sizeof erase) != kFlashOk) return status = kFlashProbeError;
  while (status == kFlashRunning) {
    uint8_t word[4] = {};
    if (CheckProbeResult(CallPrbGetDataEx(g_probe.ProbeHandle, kPrbItemFlashStatus, word, 0)) != kPrbOk) {
      status = kFlashProbeError;
      break;
    }
    switch (PrbGetU32(word, 0)) {
      case kPrbFlashDone:
        status = kFlashOk;
        break;
      case kPrbFlashFailed:
        status = kFlashDeviceError;
        break;
      case kPrbFlashBusy:
        // Keys are polled only while the probe reports busy, so an erase already reported done
        // cannot turn into a cancelled one.
        if (FlashCancelRequested()) status = kFlashCancelled;
        break;
      default:
        status = kFlashProbeError;
        break;
    }
  }
  // Whatever ends the wait but the erase's completion (a device error, a cancel, a poll the
  // probe did not answer or answered with no status) aborts it: no erase is left running in
  // the probe to refuse every later flash operation.
  if (status != kFlashOk && AbortFlashOperation(address) != kFlashOk) status = kFlashProbeError;
  return status;
}

}  // namespace

int32_t EraseFlashSector(uint32_t address) { return EraseFlash(kEraseSector, address); }
int32_t EraseFlashDevice(uint32_t address) { return EraseFlash(kEraseWholeDevice, address); }

int32_t WriteFlashBlock(uint32_t address, const uint8_t* data, uint32_t count) {
  // One less than a power of two, chosen once from the whole count, serves as both alignment mask
  // and length of the range shown. A count of 0x8000 gives 0x7FFF, so a message appears only at
  // addresses that are multiples of 32 KB, not for each piece.
  const uint32_t step = count >= 0x7FFF ? 0x7FFF : count >= 0x3FFF ? 0x3FFF : count >= 0x1FFF ? 0x1FFF : 0xFFF;
  int32_t& status = g_flash.FlashOperationStatus;
  uint8_t item[kPrbFlashWriteHeader + kPrbFlashWriteMax];
  while (count > 0) {
    const uint32_t n = std::min<uint32_t>(count, kPrbFlashWriteMax);
    PrbPutU32(item, 0, n);
    PrbPutU32(item, 4, 0);
    PrbPutU32(item, 8, address);
    std::copy(data, data + n, item + kPrbFlashWriteHeader);
    status = kFlashOk;
    if ((address & step) == 0) ShowFlashProgress(kFlashMsgSectorWrite, address, address + step);
    if (SetFlashItem(kPrbItemFlashWrite, item, kPrbFlashWriteHeader + n) != kFlashOk)
      return status = kFlashProbeError;
    // The address moves on before the key is polled, so the start of the piece just sent is kept
    // for the abort.
    const uint32_t piece = address;
    address += n;
    data += n;
    count -= n;
    if (FlashCancelRequested())
      return status = AbortFlashOperation(piece) == kFlashOk ? kFlashCancelled : kFlashProbeError;
  }
  return status;
}

int32_t FlushCacheForRead(uint32_t address) {
  const uint32_t segment = address >> 28;
  // The top four bits select the segment: 0x9FC00000 gives 9 and is flushed, 0xBFC00000 gives 0xB
  // and succeeds without a probe call. The flushed range is fixed and does not depend on the
  // address.
  if (segment != 8 && segment != 9) return kFlashOk;
  uint8_t record[8];
  PrbPutU32(record, 0, kCacheFlushStart);
  PrbPutU32(record, 4, kCacheFlushLength);
  return CheckProbeResult(CallPrbSetData2(g_probe.ProbeHandle, record, sizeof record)) == kPrbOk ? kFlashOk
                                                                                                 : kFlashCacheError;
}

int FlashCancelRequested() {
  const uint8_t c = PollKey();
  return c == kEsc || c == ' ' ? 1 : 0;
}

void ShowFlashProgress(int code, uint32_t start, uint32_t end) { ShowFlashMessage(code, start, end, ""); }

void ShowFlashDone(int code, uint32_t start, uint32_t end, const char* text) {
  ShowFlashMessage(code, start, end, text);
}

// The text is empty because only the kFailed step matters here; the return value is ignored, so no
// notice takes the display's place.
void EndFailedFlashProgress() { Symbols().ShowFlashWriterProgress("", 0, FlashStep::kFailed); }

int32_t ReportFlashResult(int32_t code) {
  // Success and the probe and cache errors (9 and 10) pass through without a message.
  if (code >= kFlashAddressError && code <= kFlashCancelled) {
    ShowFlashProgress(code, 0, 0);
    // A pending message is stored as its number plus one, since 0 means none; one already waiting
    // is not overwritten.
    if (!g_core.CoreActive && g_output.pending_message == 0) g_output.pending_message = kMsgVerifyError + 1;
  }
  return code;
}

}  // namespace zl
