// The engine's messages by number: message n is string n + 1 of resources/strings.txt.
// A message is named here once and cited by its name.
#pragma once

namespace zl {

enum Message : int {
  kMsgDetailText = -1,      // the prepared detail text (SetDetailText)
  kMsgBadAddress = 0,       // the address given is wrong
  kMsgBadData = 1,          // the data given is wrong
  kMsgBadFormat = 2,        // the command's format is wrong (RD: no name, no load address)
  kMsgBadChecksum = 3,      // a memory image record is malformed or its checksum wrong
  kMsgDefineInMacro = 4,    // no macro definition inside a macro
  kMsgKillInMacro = 5,      // no macro deletion inside a macro
  kMsgBuiltinName = 6,      // a macro name equal to a built-in command
  kMsgVerifyError = 8,      // a move, fill or verified write failed
  kMsgMacroStoreFull = 9,
  kMsgBlockNotClosed = 10,  // a definition or block without its "}"
  kMsgMacroNesting = 11,    // more than 15 nested macros
  kMsgBadWrite = 16,        // WR: a bad argument, or a file that cannot be created
  kMsgSymbolDefined = 18,
  kMsgPause = 25,           // the page pause: Ctrl-C stops, any other key goes on
  kMsgNotFound = 28,        // S found nothing
  kMsgCompareStart = 29,
  kMsgCompareEnd = 30,      // C found differences
  kMsgCompareOk = 31,       // C found none
  kMsgCommandError = 34,
  kMsgNoSuchFile = 35,
  kMsgBadFileFormat = 38,   // a file of the wrong format (memory image records without an end record)
  kMsgCannotCreateFile = 39,
  kMsgDiskFull = 40,
  kMsgNoDebugInfo = 43,     // no debugging information loaded
  kMsgDebugFormat = 44,     // the debugging information (or the program file) cannot be read
  kMsgStoreFull = 45,       // the debug-information store is full (see -B)
  kMsgNotDefined = 66,      // " is not defined" behind a macro name
  kMsgSideEffect = 73,      // an operator with a side effect where none is allowed (?)
  kMsgNoCVariable = 74,     // no C variable matches
  kMsgPanelRegister = 79,   // the right-hand panel's titles: register view,
  kMsgPanelFirstView = 83,  // and views 0 to 3 (local, memo, back-trace, stack)
  kMsgBusError = 108,       // bus, address or map error (an access the target refused)
  kMsgInternalError = 114,
  kMsgTargetRunning = 125,  // a command refused while the target runs
};

// Status-bar reports of class 1 (ReportError): string 720 + n.
enum StatusMessage : int {
  kStatusTargetRunning = 5,  // refused while the target runs
  kStatusNotAvailable = 7,   // the command cannot be used now
  kStatusNotTaken = 8,       // a report the window side could not take (string 728)
};

// Strings of the "System Error" box (the pending message word is the string's number).
enum SystemErrorString : int {
  kStringReinitQuestion = 802,  // asks whether to re-initialise the target
  kStringNotRun = 808,          // the program did not run correctly: shown alone
  kStringNotRunReset = 809,     // the same, the CPU is reset: shown alone
};

// Strings of the string table that are no engine message.
enum StringId : int {
  kStringPluginRefused = 1030,  // the head of the box naming a plug-in that cannot be kept
};

}  // namespace zl
