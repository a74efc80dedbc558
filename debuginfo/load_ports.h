// What a program load needs of the other subsystems, as two interfaces: the target side
// (memory, byte order, PC, run control's breakpoints) and the views (code pane, watches,
// plug-in). Each provider implements its interface and installs it; until then the least
// implementations serve: the least target reaches the probe library directly (the
// connection of the -PRB interface, opened at the first use), the least views do nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

class LoadTarget {
 public:
  virtual ~LoadTarget() = default;
  // The target runs: L is refused.
  virtual bool Running() = 0;
  // TargetByteOrder: the program file's byte order must be this one.
  virtual bool BigEndian() = 0;
  // WriteTargetBlock: n bytes in address order (as they stand in the file); false when
  // the target refused them. The loader checks no memory ranges; the memory layer does.
  virtual bool WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t n) = 0;
  virtual uint32_t Pc() = 0;
  // The start PC goes into the register file (and to the target).
  virtual void SetPc(uint32_t pc) = 0;
  // Before the store is emptied: the breakpoints are saved as text (they survive the reset).
  virtual void SaveBreakpoints() = 0;
  // After every normal load, in this order: all breakpoints cleared ("BC*"), the
  // system-call service off (" OFF"), the PendingErrorWord cleared, and the hardware-break
  // layer called once as the window side calls it (engine marked inactive).
  virtual void ClearAfterLoad() = 0;
  // At the end of a download that neither failed nor was cancelled: the flash buffer is
  // programmed and the system-call entry follows its symbol.
  virtual void DownloadDone() = 0;
};

class LoadViews {
 public:
  virtual ~LoadViews() = default;
  // The code pane goes into source mode (a line table was read).
  virtual void EnterSourceMode() = 0;
  virtual bool InSourceMode() = 0;
  // The code pane shows a module's source file from its start.
  virtual void ShowSourceFile(std::string_view module_name) = 0;
  // The code pane returns to its first mode, its address becomes the PC and the code at
  // the PC is shown.
  virtual void ShowCodeAtPc() = 0;
  // Every watch is deleted (the watch-delete command with "*").
  virtual void DeleteWatches() = 0;
  // The plug-in is told that a program-only load starts (status code 80).
  virtual void NotifyProgramOnlyLoad() = 0;
};

LoadTarget& CurrentLoadTarget();
void InstallLoadTarget(LoadTarget* target);  // nullptr: the least target again
LoadViews& CurrentLoadViews();
void InstallLoadViews(LoadViews* views);  // nullptr: the least views again

}  // namespace zl
