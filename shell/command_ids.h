// The window commands by id: the one place where their numbers are written. The menus
// (resources/menus.txt) name their items by the names of this table, the command tables
// {id, handler, enabler}, the tool bar and the window bar by the kCmd... constants. A
// command's hint is string id (its tool-bar hint and status-bar text), and the project
// file keeps the tool bar's buttons by id.
//
// Ordered by id; each row: X(name, id).
#pragma once

#include <string_view>

namespace zl {

// clang-format off
#define ZL_WINDOW_COMMANDS(X)                                                              \
  X(Colours, 400)          /* the colour dialog */                                         \
  X(CodeTimer, 401)        /* the Code window's timer on or off */                         \
  X(ToolBarSetup, 402)     /* the tool-bar customisation */                                \
  X(Font, 403)             /* the font dialog */                                           \
  X(Options, 404)          /* the option dialog */                                         \
  X(ResizeMode, 405)       /* the window resize mode */                                    \
  X(Load, 406)             /* load a program */                                            \
  X(Reload, 407)           /* load the last program again */                               \
  X(Paste, 409)            /* paste */                                                     \
  X(PageCopy, 410)         /* copy the window's page */                                    \
  X(Go, 411)               /* run */                                                       \
  X(Come, 412)             /* run to the code cursor */                                    \
  X(Trace, 413)            /* trace (step into) */                                         \
  X(Step, 414)             /* step (over) */                                               \
  X(Return, 415)           /* run to the return */                                         \
  X(ForceBreak, 416)       /* stop the target */                                           \
  X(Breakpoint, 417)       /* breakpoint at the code cursor */                             \
  X(HintMode, 419)         /* hints when the pointer rests or on press */                  \
  X(MoveToolBar, 420)      /* the tool bar to the other edge */                            \
  X(MoveWindowBar, 421)    /* the window bar to the other edge */                          \
  X(WatchFromCode, 422)    /* watch the expression at the code cursor */                   \
  X(InspectFromCode, 423)  /* inspect the expression at the code cursor */                 \
  X(UserLayout1, 424)      /* load user layout 1 to 3 */                                   \
  X(UserLayout2, 425)                                                                      \
  X(UserLayout3, 426)                                                                      \
  X(SaveUserLayout1, 427)  /* save user layout 1 to 3 */                                   \
  X(SaveUserLayout2, 428)                                                                  \
  X(SaveUserLayout3, 429)                                                                  \
  X(MemoryByte, 430)       /* the Memory window: byte units */                             \
  X(MemoryWord, 431)       /* 16-bit units */                                              \
  X(MemoryDouble, 432)     /* 32-bit units */                                              \
  X(MemoryShortFloat, 433) /* 4-byte floats */                                             \
  X(MemoryLongFloat, 434)  /* 8-byte floats */                                             \
  X(MemoryAscii, 436)      /* characters */                                                \
  X(MemoryHex, 437)        /* hexadecimal units */                                         \
  X(MemoryDecimal, 438)    /* decimal units */                                             \
  X(MemoryAddress, 439)    /* the address dialog */                                        \
  X(MemoryEnter, 440)      /* the data dialog */                                           \
  X(ViewLine, 441)         /* print the line's text in the Command window */               \
  X(InspectRange, 442)     /* the Inspect window's element range */                        \
  X(ChangeValue, 443)      /* change the line's value */                                   \
  X(SwitchRadix, 444)      /* the Inspect windows: decimal or hexadecimal */               \
  X(ViewMode, 445)         /* the code pane: source or disassembly */                      \
  X(CodeLine, 446)         /* the code pane: go to a line or an address */                 \
  X(ModuleList, 447)       /* the code pane: the module list */                            \
  X(CodeTop, 448)          /* the code pane: the top of the file */                        \
  X(CodeEnd, 449)          /* the code pane: the end of the file */                        \
  X(CodePc, 450)           /* the code pane: the code at the PC */                         \
  X(LockFile, 451)         /* the Code window keeps the source file at the PC */           \
  X(LockFunction, 452)     /* the Code window keeps the function at the PC */              \
  X(FlipMode, 453)         /* the two Code windows take turns */                           \
  X(RegChange, 454)        /* the Register window: change the cursor's register */         \
  X(RegZero, 455)          /* initialise it */                                             \
  X(RegIncrement, 456)     /* add one */                                                   \
  X(RegDecrement, 457)     /* take one away */                                             \
  X(RegDecimal, 458)       /* values in decimal */                                         \
  X(RegMemory, 459)        /* memory at the values */                                      \
  X(RegSymbol, 460)        /* symbols of the values */                                     \
  X(BreakAdd, 461)         /* the Break window: add a breakpoint */                        \
  X(BreakToggle, 462)      /* enable or disable the cursor line's */                       \
  X(BreakDelete, 463)      /* delete the cursor line's */                                  \
  X(BreakDeleteAll, 464)   /* delete all */                                                \
  X(HardwareBreak, 465)    /* the hardware-break dialog */                                 \
  X(BreakLoad, 466)        /* restore the saved breakpoints */                             \
  X(BreakSave, 467)        /* save the breakpoints */                                      \
  X(BtSource, 468)         /* the Back-trace window: the source column */                  \
  X(BtAddress, 469)        /* the address word */                                          \
  X(StackSymbol, 470)      /* the Stack window: symbols of the words */                    \
  X(StackAddress, 471)     /* the words' addresses */                                      \
  X(WatchDelete, 472)      /* the Watch window: delete the cursor line's watch */          \
  X(WatchDeleteAll, 473)   /* delete every watch */                                        \
  X(WatchAdd, 474)         /* the watch expression dialog */                               \
  X(WatchExpand, 475)      /* expand or collapse the cursor line */                        \
  X(LocalOffset, 476)      /* the Local window: each local's location shown or not */      \
  X(LocalExpand, 477)      /* expand or collapse the cursor line */                        \
  X(HistoryView, 478)      /* the History window: dump or disassembly form */              \
  X(HistoryJump, 479)      /* the History window: go to a frame number */                  \
  X(HistorySampling, 480)  /* the History window: trace sampling on or off */              \
  X(TraceMode, 481)        /* the trace mode */                                            \
  X(Find, 482)             /* find */                                                      \
  X(FindNext, 483)         /* find next */                                                 \
  X(CommandHistory, 484)   /* the Command window's history list */                         \
  X(SymbolExtension, 485)  /* the Command window's symbol completion */                    \
  X(HelpContents, 486)     /* help: contents */                                            \
  X(HelpKeyword, 487)      /* help: search by keyword */                                   \
  X(RegCp0, 489)           /* the Register window: the CP0 section */                      \
  X(RegFpuDouble, 491)     /* double precision (always disabled) */                        \
  X(RegTlb, 492)           /* the TLB section */                                           \
  X(HistoryTimeTag, 503)   /* the History window: absolute or relative time tags */        \
  X(EventSettings, 510)    /* the event and trace settings */                              \
  X(Setup, 511)            /* the set-up tool, then end */                                 \
  X(EmulationRom, 512)     /* the emulation-ROM dialog */                                  \
  X(CpuSettings, 513)      /* the CPU environment dialog */                                \
  X(TraceModeSettings, 514) /* the trace mode settings */                                  \
  X(Reg64Bit, 515)         /* the Register window: 64-bit values */                        \
  X(CacheFlush, 518)       /* the cache-flush dialog */                                    \
  X(About, 530)            /* the about box */                                             \
  X(ShowWatch, 531)        /* activate a window (its row names it); a new kind's is free */ \
  X(ShowMemory, 532)                                                                       \
  X(ShowRegister, 533)                                                                     \
  X(ShowStack, 534)                                                                        \
  X(ShowLocal, 535)                                                                        \
  X(ShowBacktrace, 536)                                                                    \
  X(ShowBreak, 537)                                                                        \
  X(ShowMemo, 538)                                                                         \
  X(ShowHistory, 539)                                                                      \
  X(ShowCommand, 541)                                                                      \
  X(ShowCode, 542)                                                                         \
  X(ShowCode1, 543)                                                                        \
  X(RegFpu, 1100)          /* the Register window: the FPU section (always disabled) */    \
  X(Exit, 24310)           /* end the program */                                           \
  X(Undo, 24321)           /* the memo's edit commands */                                  \
  X(Cut, 24322)                                                                            \
  X(Copy, 24323)                                                                           \
  X(Delete, 24325)                                                                         \
  X(ClearAll, 24326)                                                                       \
  X(Cascade, 24361)        /* the MDI client's arrangements */                             \
  X(Tile, 24362)                                                                           \
  X(ArrangeIcons, 24364)                                                                   \
  X(StatusBar, 32040)      /* the bars shown or hidden */                                  \
  X(ToolBar, 32041)                                                                        \
  X(WindowBar, 32042)
// clang-format on

#define ZL_COMMAND_ENUM(name, id) kCmd##name = id,
enum CommandId : int { ZL_WINDOW_COMMANDS(ZL_COMMAND_ENUM) };
#undef ZL_COMMAND_ENUM

struct CommandIdName {
  CommandId id;
  std::string_view name;
};

#define ZL_COMMAND_ROW(name, id) {kCmd##name, #name},
inline constexpr CommandIdName kCommandIds[] = {ZL_WINDOW_COMMANDS(ZL_COMMAND_ROW)};
#undef ZL_COMMAND_ROW

// The id of a command by its name in the menus; 0 for a name the table does not hold.
constexpr int CommandIdByName(std::string_view name) {
  for (const CommandIdName& row : kCommandIds)
    if (row.name == name) return row.id;
  return 0;
}

}  // namespace zl
