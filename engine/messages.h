// The engine's messages and the string table's numbers: message n is string n + 1 of
// resources/strings.txt. Each number is named here once and cited by its name everywhere
// (the engine, the hosts and the windows; the layer check refuses a declaration elsewhere).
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
  kMsgSourceNotOpened = 12, // a source file cannot be opened
  kMsgNoSuchEntry = 13,     // no such setting (a breakpoint number not in use)
  kMsgTableFull = 14,       // the breakpoint table is full (15 points)
  kMsgBreakpointsSet = 15,  // "%d" breakpoints set by one BP (a line's or a function's copies)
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
  kMsgReaderResultBase = 42,  // a program reader's result r is message r + 42
  kMsgNoDebugInfo = 43,     // no debugging information loaded
  kMsgDebugFormat = 44,     // the debugging information (or the program file) cannot be read
  kMsgStoreFull = 45,       // the debug-information store is full (see -B)
  kMsgProgramIncomplete = 46,  // a write of the load failed: the program in the target is
                               // incomplete (the load's end, and the runs it refuses)
  kMsgRegistersNotWritten = 47,  // the register copy could not be written back: no start
  kMsgFlashNotWritten = 48,      // the flash flush before a run or step failed: no start
  kMsgWatchTooLong = 49,    // a watch expression longer than a view line keeps (255 characters)
  kMsgTooDeep = 51,         // a cast's type or an expression nested deeper than can be shown
  kMsgStateFileHeldElsewhere = 53,  // another session of the folder holds the state file:
                                    // this one does not save its state
  kMsgNoTraceData = 65,     // "no trace data" (TD)
  kMsgNotDefined = 66,      // " is not defined" behind a macro name
  kMsgSideEffect = 73,      // an operator with a side effect where none is allowed (?)
  kMsgNoCVariable = 74,     // no C variable matches
  kMsgDivideByZero = 75,    // a C expression divides by zero (? and VAL)
  kMsgWatchDuplicate = 50,  // a watch equal to one in the list
  kMsgDefineTableFull = 52, // #DEFINE: the table holds 32 definitions
  kMsgWatchNotSet = 107,    // a watch cannot be set: the list holds 16 entries
  kMsgPanelRegister = 79,   // the right-hand panel's titles: register view,
  kMsgPanelFirstView = 83,  // and views 0 to 3 (local, memo, back-trace, stack)
  kMsgRunningNotice = 89,   // "   target running   ", the notice of a plain G
  kMsgBusError = 108,       // bus, address or map error (an access the target refused)
  kMsgInternalError = 114,
  kMsgTargetRunning = 125,  // a command refused while the target runs
  kMsgWalkRepeats = 150,    // K's last line: the walk stopped at a caller identical to its frame
  kMsgWalkNoCaller = 151,   // K's last line: the walk stopped where no caller can be found
};

// Status-bar reports of class 1 (ReportError): string 720 + n.
enum StatusMessage : int {
  kStatusCpuStop = 0,            // "*** CPU STOP ***": the target stopped on its own
  kStatusNotFound = 1,           // a search found nothing
  kStatusNotInspectable = 2,     // nothing to inspect there
  kStatusNoBreak = 3,            // a breakpoint cannot be set
  kStatusTargetRunning = 5,      // refused while the target runs
  kStatusNotAvailable = 7,       // the command cannot be used now
  kStatusNotTaken = 8,           // a report the window side could not take (string 728)
  kStatusCpuRunning = 10,        // no disassembly while the CPU runs
  kStatusPowerLost = 11,         // the target lost its power
  kStatusTraceFull = 12,         // the trace memory filled: tracing ended, a break is asked for
  kStatusNoStepBreak = 13,       // no step: its breakpoint cannot be set
  kStatusSyscallRegistered = 14, // SYSC ON registered the system-call entry
  kStatusSourceMissing = 15,     // a source file not found (%s its module name), and how to give the path
  kStatusBreakKept = 16,         // a breakpoint cannot be removed (the probe kept it)
  kStatusRegistersUnread = 17,   // a stop whose registers could not be read: their values are unknown
  kStatusStepFailed = 18,        // a step ended where the registers could not be read
  kStatusNoWatch = 4,            // a watch cannot be added
};

// Strings of the table by number (the window side's texts, the boxes' questions, the bases
// of numbered families).
enum StringId : int {
  kStringSampleTitle = 550,       // the colour dialog's sample title
  kStringColourTextItems = 551,   // the colour dialog's text items: a built-in window row's is 551 + its kind
  kStringColourLineNumbers = 563, // the colour dialog's Code line-number item
  kStringKeyBase = 600,           // the project file's window keys: a built-in window row's is 600 + its kind
  kStringKeyFrame = 613,          // the project file's key of the frame's line
  kStringKeyClient = 614,         // of the MDI client's line
  kStringKeyToolBar = 624,        // of the bar and option lines (%SYS only)
  kStringKeyStatusBar = 625,
  kStringKeyResizeStatus = 626,
  kStringKeyOptWinStatus = 627,
  kStringLegendBase = 700,        // a string-700 error word and the legends hold string - 700
  kStringStatusBase = 720,        // status reports of classes 1 and 5: string 720 + n
  kStringReinitQuestion = 802,    // re-initialise the target? (behind a System Error)
  kStringQuitQuestion = 803,      // end the program? (behind a fatal message)
  kStringTargetHang = 800,        // the target hangs: the watchdog's System Error
  kStringNotRun = 808,            // the program did not run correctly: shown alone in the System Error box
  kStringNotRunReset = 809,       // the same, the CPU is reset: shown alone
  kStringFilterOut = 900,         // the load dialog's file filters, other tool chains
  kStringFilterElf = 901,         // the load dialog's file filters, ELF
  kStringTitleBase = 950,         // child window titles: a built-in window row's is 950 + its kind
  kStringCodeAssembler = 1001,    // the code menu's view-mode item in source mode
  kStringCodeSource = 1002,       // the code menu's view-mode item in disassembly mode
  kStringCodeLineNumber = 1003,   // the code menu's go-to item in source mode
  kStringCodeAddress = 1004,      // the code menu's go-to item in disassembly mode
  kStringBreakDisable = 1005,     // the Break window's toggle item on an enabled breakpoint
  kStringBreakEnable = 1006,      // the same on a disabled one
  kStringInspectWindowTitle = 1007,  // the Inspect windows' title, before the value's place
  kStringInspectTitle = 1008,     // the expression dialog's title, inspect
  kStringWatchTitle = 1009,       // the expression dialog's title, watch
  kStringInspectLabel = 1010,     // the expression dialog's label, inspect
  kStringWatchLabel = 1011,       // the expression dialog's label, watch
  kStringLineLabel = 1012,        // the code-line dialog's label in source mode
  kStringAddressLabel = 1013,     // the code-line dialog's label in address mode
  kStringLineTitle = 1014,        // the code-line dialog's title in source mode
  kStringAddressTitle = 1015,     // the code-line dialog's title in address mode
  kStringLoadError = 1018,        // the caption of the load's error boxes
  kStringHistoryTitle = 1019,     // the command-history list's title
  kStringSymbolTitle = 1020,      // the symbol-completion list's title
  kStringExit = 1023,             // the exit question
  kStringFpuSingle = 1024,        // the Register window's precision item while double precision is shown
  kStringFpuDouble = 1025,        // the same while single precision is shown
  kStringPluginRefused = 1030,    // the head of the box naming a plug-in that cannot be kept
  kStringPluginInProject = 1031,  // that box's reason for a -PLG of the project file
  kStringTraceUnavailable = 1032,  // the History button's tips while the trace is unavailable: how to make it usable
  kStringToolCaptionBase = 1000,  // a tool button's caption: string 1000 + its command id
  kStringExitDirty = 1502,        // the exit question with flash sectors not yet written
  kStringHistorySampling = 729,   // the History window while the trace is being sampled
  kStringHistoryDisassembly = 1016,  // the History window's display-mode item in the dump form
  kStringHistoryDump = 1017,      // the History window's display-mode item in the disassembly form
  kStringHistoryStop = 1021,      // the History window's sampling item while sampling
  kStringHistoryGo = 1022,        // the History window's sampling item while the trace can be shown
  kStringTimeTagAbsolute = 1500,  // the History window's time-tag item while the flag is set
  kStringTimeTagRelative = 1501,  // the History window's time-tag item while the flag is clear
  kStringSetupQuestion = 2390,    // start the set-up tool?
  kStringSetupFailed = 2391,      // the set-up tool could not be started
};

}  // namespace zl
