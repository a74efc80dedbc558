// The target port: the services of target access and execution control (the probe
// connection, memory, registers, run control, breakpoints, flash, trace) that the
// engine calls. The target subsystem provides it; the engine reaches it through
// Target() (engine/ports.h). Layers above the target may call the target directly.
//
// Each method's body (engine/ports.cpp) is the least implementation: what the engine
// does while no target is connected. A provider overrides what it serves.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

// Words of the TargetRegisterFile read by number.
constexpr unsigned kRegisterWordGp = 28;
constexpr unsigned kRegisterWordPc = 32;

class TargetPort {
 public:
  virtual ~TargetPort() = default;

  // Start-up and exit.
  virtual void InitializeTarget(int reinit);  // configuration file and target; 0 at start-up
  virtual void PrintProbeVersion();           // the probe's version line of the banner
  virtual std::string_view ProbeErrorText();  // the text of the probe's last error (status
                                              // word 0x1000, fatal message 0xFFFF)
  virtual void FlushFlash();                  // EXIT: writes every dirty flash sector
  virtual void DropFlashCopies();             // CoreExitHook: drops the flash areas' host copies

  // Around every line and command.
  virtual void CheckTargetStopped();  // before each line: takes a stop seen meanwhile
  virtual void FinishStop();          // completes a recorded stop (command loop, macro loop)
  virtual bool StopReportPending();   // a stop is recorded whose report the command loop owes
  virtual void PollRunningTarget();   // every key wait of the line editor and each macro line:
                                      // a running target's stop for good aborts the command
  virtual void EndCommand();          // after each command: empties the read cache, clears
                                      // the lost-connection mark

  // Run state and the keyboard's run actions.
  virtual bool IsRunning();              // RunState bit 0: the target runs
  virtual uint32_t RunState();           // the RunState word (__RUN__)
  virtual void RunControl(int kind);     // run keys: go (0, 1), step (3), step with the next mode (4)
  virtual void SetEscapeWatch(int value);  // ESC typed while the target runs
  virtual void ClearHangNotice();        // at every idle key wait: the watchdog's notice
  virtual bool TakeHistoryRefresh();     // trace state 2: true once (the History window re-reads)
  virtual void ReportPendingBusError();  // a bus error a command left, shown at the next key wait
  virtual void ClearDumpContinuation();  // each line read ends a dump listing's continuation
  // Line down at the end of the Command window's scroll-back: prints the next line of a
  // dump that continues, above the prompt; false when none does (the view scrolls).
  virtual bool ContinueDump();

  // Memory and registers.
  virtual bool ReadByte(uint32_t address, uint8_t* value);   // false: unreadable
  virtual bool ReadWord(uint32_t address, uint32_t* value);  // false: unreadable
  virtual bool WriteWord(uint32_t address, uint32_t value);  // false: unwritable
  // n bytes in address order (a program's contents); false when the target refused them.
  // No memory range is checked: the target reports what it refuses.
  virtual bool WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n);
  virtual bool BigEndian();                                  // TargetByteOrder: big-endian
  virtual uint32_t RegisterWord(unsigned index);             // a TargetRegisterFile word
  // A program's start PC: into the register copy, which the target takes before it starts.
  virtual void SetPc(uint32_t pc);
  // "_name": a register-table row (R0..R31, PC, HI, LO) or an ABI name.
  virtual bool RegisterValue(std::string_view name, uint32_t* value);
  // A name=value line through the register command's assignment: true when the line named
  // a register (an error, if any, reported); false when it names none (the engine then
  // clears the error and defines a symbol instead).
  virtual bool AssignRegister(const char* line);
  // A variable's store into a register: word `index` of the register copy takes the value
  // (a general register's high half its sign extension); run control writes the changed
  // registers to the target before the next run or step. False when there is no such word.
  virtual bool SetRegisterForNextRun(unsigned index, uint32_t value);

  // Probe text commands and breakpoints.
  virtual void ProbeTextCommand(const char* text);   // an "&" line, without the "&"
  virtual const char* BreakCommandName(uint16_t n);  // the command macro of breakpoint n, or nullptr
  // A function-entry break belongs at the PC, where no BREAK word is written: run control
  // stops there itself.
  virtual void NoteFunctionBreakAtPc();
  // The Break window's action word (pseudo-key 0x8300): toggle, delete, delete all, or only
  // its refresh request.
  virtual void BreakWindowAction(uint16_t word);

  // Program loading, in the order of a load.
  // Before the store is emptied: the breakpoints are saved as text (they survive the reset).
  virtual void SaveBreakpoints();
  // After every normal load: all breakpoints cleared ("BC*"), the system-call service off
  // (" OFF"), the PendingErrorWord cleared, and the hardware-break layer called once as
  // the window side calls it (engine marked inactive).
  virtual void ClearAfterLoad();
  // A download that neither failed nor was cancelled: the flash buffer is programmed and
  // the system-call entry follows its symbol.
  virtual void DownloadDone();
  // After a load: main's symbol (record number + 1, 0 none) and address; the first step
  // by lines runs there.
  virtual void SetMainRun(uint32_t symbol, uint32_t address);
  // The end of a load that wrote the program: complete, or not (a write the target refused:
  // runs and steps are refused until a load completes or G names its start).
  virtual void ProgramWritten(bool complete);
};

}  // namespace zl
