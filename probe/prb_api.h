// The probe library: the calls the engine makes to reach the target.
//
// Every call but PrbSetIFNo, PrbOpen and PrbGetErrorString takes the
// connection handle first and answers 0 or a result code (prb_layout.h);
// PrbGetErrorString gives the text of any code. Records are byte arrays laid
// out in prb_layout.h. Interface 0 is the built-in simulated MIPS32 4Kc
// (board: defaults or the file named by ZLPROBE_BOARD, see probe/README.md).
//
// Calls may come from any thread; one mutex serialises them. While the
// target runs it executes on a worker thread; PrbRun returns at once and
// PrbInfo tells when the target has stopped.
#pragma once

#include <cstdint>

#include "probe/prb_layout.h"

namespace zl {

int32_t PrbSetIFNo(uint32_t interface_no);
// block: kPrbOpenBlockSize bytes, u32 1 at byte 0. Answers the handle, or 0
// with the error code in the u16 at byte 10.
PrbHandle PrbOpen(uint8_t* block);
// h may be 0 (before a connection exists). Writes a NUL-ended text of at
// most size bytes (size 0 writes nothing).
int32_t PrbGetErrorString(PrbHandle h, int32_t code, char* buffer, uint32_t size);
// buffer: kPrbCommandBufferSize bytes; mode is 1.
int32_t PrbCommand(PrbHandle h, uint8_t* buffer, uint32_t mode);
int32_t PrbInit(PrbHandle h);   // halts the target, forgets breakpoints and the stop status
int32_t PrbReset(PrbHandle h);  // resets the CPU and leaves it halted at the reset vector
int32_t PrbClose(PrbHandle h);

int32_t PrbReadMemory(PrbHandle h, const uint8_t* spec, uint32_t* count, uint8_t* buffer);
int32_t PrbWriteMemory(PrbHandle h, const uint8_t* spec, uint32_t* count, const uint8_t* buffer);
int32_t PrbFillMemory(PrbHandle h, const uint8_t* spec, uint32_t byte_count,
                      uint32_t pattern_length, const uint8_t* pattern);

// Run control. PrbRun and PrbStep first execute the instruction at the PC
// even when a breakpoint is planted there. PrbStep runs one instruction, or a
// branch together with its delay slot, and leaves the target stopped with no
// cause bit. A breakpoint stops the target before its instruction with the PC
// at its address; one in a branch delay slot stops the target before the
// branch, with the PC at the branch, which runs again (the run or step after
// it steps off the slot's breakpoint). PrbBreak halts a running target (0 when
// already stopped); the target never stops inside a delay slot.
int32_t PrbRun(PrbHandle h);
int32_t PrbStep(PrbHandle h);
int32_t PrbBreak(PrbHandle h);
int32_t PrbInfo(PrbHandle h, uint8_t* buffer);  // kPrbInfoSize bytes
int32_t PrbGetBreakStatus(PrbHandle h, uint32_t* status);

// Software breakpoints, spec {0, 0, address}: one per address (setting twice
// keeps one; removing an address without one answers 0).
int32_t PrbSetBreakpoint(PrbHandle h, const uint8_t* spec);
int32_t PrbRemoveBreakPoint(PrbHandle h, const uint8_t* spec);

// Registers: numbers and dump layout in prb_layout.h.
int32_t PrbReadAllReg64(PrbHandle h, uint8_t* buffer);  // kPrbRegDumpSize bytes
int32_t PrbGetReg64(PrbHandle h, uint32_t number, uint64_t* value);
int32_t PrbSetReg64(PrbHandle h, uint32_t number, uint32_t low, uint32_t high);

// TLB entry records (kPrbTlbRecordSize bytes, length = buffer size).
int32_t PrbGetData(PrbHandle h, uint8_t* record, uint32_t length);
int32_t PrbSetData(PrbHandle h, const uint8_t* record, uint32_t length);

// Data items by code; settings and probe environment.
int32_t PrbGetDataEx(PrbHandle h, uint32_t code, uint8_t* buffer, uint32_t length);
int32_t PrbSetDataEx(PrbHandle h, uint32_t code, const uint8_t* buffer, uint32_t length);
int32_t PrbSetData2(PrbHandle h, const uint8_t* record, uint32_t length);
int32_t PrbGetEnv(PrbHandle h, uint8_t* info, uint8_t* environment);
int32_t PrbSetEnv(PrbHandle h, const uint8_t* environment);
int32_t PrbMapList(PrbHandle h, uint8_t* buffer, uint32_t entries);

// Trace: PrbTrace answers 0 whether or not a trace recorder exists.
int32_t PrbTrace(PrbHandle h, uint32_t on);
int32_t PrbOpenTraceEx2(PrbHandle h, uint8_t* block);
int32_t PrbReadTraceEx2(PrbHandle h, uint8_t* record);

}  // namespace zl
