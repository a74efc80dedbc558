// Software breakpoints: the table of up to 15 user breakpoints (and the temporary break of
// the run commands in slot 16), each with a pass count and an optional command that runs
// when it is hit; the commands BP, BE, BD, BC, BS and BL; the saved breakpoint text (BL,
// the project file's %BRK section); the hit rule applied at every stop; the Break window's
// rows. Breakpoints reach the target only through the probe's breakpoint calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

constexpr int kUserBreakpoints = 15;
constexpr int kBreakpointSlots = 16;
constexpr uint16_t kNoModule = 0xFFFF;
constexpr uint8_t kBreakEnabled = 1;
constexpr uint8_t kBreakMarkedForDelete = 2;  // inside BC only
// The Break window's symbol column.
constexpr size_t kBreakSymbolColumn = 15;

struct BreakpointEntry {
  uint32_t address = 0;
  uint16_t module = kNoModule;  // source module whose line starts at the address
  uint16_t line = 0;
  uint16_t pass = 1;            // reported when hit with a count below 2; earlier hits count down
  uint8_t flags = 0;            // kBreakEnabled: planted in the target
  std::string command;          // the command line run at a hit; empty: none
};

struct BreakpointState {
  std::array<BreakpointEntry, kBreakpointSlots> table{};
  int16_t count = 0;          // entries in use (16 while the temporary break exists)
  int16_t temporary = -1;     // index of the temporary break, -1 none
  uint16_t HitNumber = 0;     // entry (1-based) that caused the last stop; 0 none
  bool has_saved_text = false;
  std::string saved_text;     // the last text of BS, BreakpointListText or the project file
  bool replaying = false;     // BL feeds the saved lines through BP
  std::vector<uint32_t> last_set;  // the addresses the last BP set (all copies of its place)
};
extern BreakpointState g_breaks;
void ResetBreakpointState();

// Probe breakpoints; CommandErrorFlag carries the probe's result.
int32_t InsertTargetBreak(uint32_t address);
int32_t RemoveTargetBreak(uint32_t address);
// Plants every enabled entry; an entry the probe refuses is disabled and reported.
void InsertAllTargetBreaks();
// Removes every enabled entry's breakpoint; the addresses the probe kept.
std::vector<uint32_t> RemoveAllTargetBreaks();
// Removes a breakpoint of the table from the target (false: the probe kept it); the
// system-call entry's own breakpoint stays planted.
bool ReleaseTargetBreak(uint32_t address);
// A breakpoint the probe kept when it was to be removed, reported in the Command pane.
void ReportKeptBreak(uint32_t address);

// Table operations. A breakpoint the probe refuses is not kept (reported in the Command
// pane); one it does not let go stays in the table, enabled (reported).
void AddBreakpoint(uint32_t address, uint16_t pass, const char* command);
// A breakpoint at each address (the copies of a line or a function), each an entry of its
// own: refused whole with message 14 when the new entries do not all fit; more than one set
// is said (message 15) by the BP command (not by BL's replay, not by quiet callers such as the
// code pane's key). The addresses set go to last_set. The copies of a line place keep its
// module and line (kNoModule: none).
void AddBreakpoints(const std::vector<uint32_t>& addresses, uint16_t pass, const char* command,
                    uint16_t module = kNoModule, uint32_t line = 0, bool quiet = false);
enum : int { kBreakDeleted = 0, kBreakNone = 1, kBreakKept = 2 };
int DeleteBreakpointAt(uint32_t address);  // kBreakDeleted, kBreakNone or kBreakKept
bool EnabledBreakpointAt(uint32_t address);
// A user's entry (enabled or not) has the address.
bool BreakpointEntryAt(uint32_t address);
// The temporary break of the run commands: appended (slot 16 when the user has 15),
// planted unless an enabled breakpoint has the address already. false: the probe refused.
bool AddTemporaryBreak(uint32_t address);
void RemoveTemporaryBreak();
bool HitWasTemporary();

// The hit rule after a run stopped: 1 run on, 0 stay stopped.
int CheckBreakpointHit();
// After a single step: entries with the PC taken in table order. 1 stop.
int CheckStepBreakpoint(uint32_t pc);
// The command text of breakpoint n (1-based), or nullptr (also for a number outside the table).
const char* BreakpointCommandText(uint16_t n);

// Saved text.
void SaveBreakpoints(bool quiet);
void LoadBreakpoints();
// With a nonempty text (the project file's %BRK lines) it becomes the saved text; with
// none the table is saved quietly. Returns the saved text, nullptr when there is none.
const std::string* BreakpointListText(const std::string* text);
// The project file's breakpoint text: read at start-up as the saved text (BL restores it);
// written at the end as the table's breakpoints, or while none are set the saved text (so
// breakpoints read and never restored are not lost); none: the section is written empty.
void LoadBreakpointText(std::string_view text);
std::optional<std::string> BreakpointSaveText();

// The name of the function or symbol that starts at the address (SymbolPort::AddressLabel),
// without the display's marker bytes.
bool SymbolStartingAt(uint32_t address, std::string* name);

// Address texts: mode 1 the forms the evaluator reads back, mode 2 the same with
// " (address)", mode 0 the Break window's symbol column.
std::string FormatSymbolicAddress(uint32_t address, int mode);

// Break window: line 0 the heading, lines 1..N the entries, line N + 1 the hardware
// channels' heading, then one line per hardware channel.
int CountBreakpointRows();
std::string FormatBreakpointRow(int row);

// The Break window's action word (pseudo-key 0x8300).
enum : uint16_t {
  kBreakWordLine = 0x0FFF,     // the window's line
  kBreakWordRefresh = 0x2000,  // no change: request 7 with the low bits (1: cursor to the last line)
  kBreakWordDelete = 0x4000,   // delete the line's entry (else toggle it)
  kBreakWordAll = 0x8000,      // delete every software breakpoint and every hardware channel
};
// Carries out the word: toggles or deletes the line's breakpoint or hardware channel, or
// deletes all; then request 7 and a yield. The heading lines change nothing.
void BreakWindowAction(uint16_t word);

// Commands.
void BreakpointCommand();      // BP
void BreakpointListCommand();  // BE, BD, BC, BS, BL

}  // namespace zl
