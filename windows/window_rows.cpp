#include "windows/window_rows.h"

#include <cassert>
#include <iterator>

#include "shell/engine_port.h"
#include "windows/break_window.h"
#include "windows/code_window.h"
#include "windows/variable_windows.h"
#include "windows/command_window.h"
#include "windows/history_window.h"
#include "windows/memory_window.h"
#include "windows/memo_window.h"
#include "windows/register_windows.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

TZLWindow* MakeMemo(QMdiArea* client, const QString&) { return new TMemoWindow(client, QString()); }
TZLWindow* MakeCommand(QMdiArea* client, const QString& title) { return new TCMDWindow(client, title); }
TZLWindow* MakeCode(QMdiArea* client, const QString& title) { return new TCODEWindow(client, title); }
TZLWindow* MakeHistory(QMdiArea* client, const QString& title) { return new THistoryWindow(client, title); }
TZLWindow* MakeMemory(QMdiArea* client, const QString& title) { return new TMemoryWindow(client, title); }
TZLWindow* MakeBreak(QMdiArea* client, const QString& title) { return new TBreakWindow(client, title); }
TZLWindow* MakeRegister(QMdiArea* client, const QString& title) { return new TRegWindow(client, title); }
TZLWindow* MakeStack(QMdiArea* client, const QString& title) { return new TStackWindow(client, title); }
TZLWindow* MakeBacktrace(QMdiArea* client, const QString& title) { return new TBtraceWindow(client, title); }
TZLWindow* MakeWatch(QMdiArea* client, const QString& title) { return new TWatchWindow(client, title); }
TZLWindow* MakeLocal(QMdiArea* client, const QString& title) { return new TLocalWindow(client, title); }

constexpr int Menu(int kind) { return kChildMenuBase + kind; }
constexpr int Title(int kind) { return kStringTitleBase + kind; }

// Kinds whose window is not built yet have no maker: their list windows (TListWindow over
// the kind's view source) come with their own work.
constexpr WindowRow kRows[] = {
    {kWatchWindow, Title(kWatchWindow), Menu(kWatchWindow), kCmdShowWatch, &MakeWatch},
    {kMemoryWindow, Title(kMemoryWindow), Menu(kMemoryWindow), kCmdShowMemory, &MakeMemory},
    {kRegisterWindow, Title(kRegisterWindow), Menu(kRegisterWindow), kCmdShowRegister, &MakeRegister},
    {kStackWindow, Title(kStackWindow), Menu(kStackWindow), kCmdShowStack, &MakeStack},
    {kLocalWindow, Title(kLocalWindow), Menu(kLocalWindow), kCmdShowLocal, &MakeLocal},
    {kBacktraceWindow, Title(kBacktraceWindow), Menu(kBacktraceWindow), kCmdShowBacktrace, &MakeBacktrace},
    {kBreakWindow, Title(kBreakWindow), Menu(kBreakWindow), kCmdShowBreak, &MakeBreak},
    {kMemoWindow, Title(kMemoWindow), Menu(kMemoWindow), kCmdShowMemo, &MakeMemo},
    {kHistoryWindow, Title(kHistoryWindow), Menu(kHistoryWindow), kCmdShowHistory, &MakeHistory},
    {kInspectWindow, Title(kInspectWindow), Menu(kInspectWindow), 0, nullptr},  // made by request 1 and by another Inspect window, never by a layout
    {kCommandWindow, Title(kCommandWindow), Menu(kCommandWindow), kCmdShowCommand, &MakeCommand},
    {kCodeWindow, Title(kCodeWindow), Menu(kCodeWindow), kCmdShowCode, &MakeCode},
    {kCode1Window, Title(kCode1Window), Menu(kCode1Window), kCmdShowCode1, &MakeCode},
};
static_assert(std::size(kRows) == kWindowKinds);

}  // namespace

std::span<const WindowRow> WindowRows() { return kRows; }

const WindowRow& WindowRowOf(int kind) {
  assert(kind >= 0 && kind < kWindowKinds);
  return kRows[kind];
}

TZLWindow* CreateWindowOfKind(QMdiArea* client, int kind) {
  if (kind < 0 || kind >= kWindowKinds) return nullptr;
  const WindowRow& row = kRows[kind];
  return row.create ? row.create(client, shell::String(row.title)) : nullptr;
}

}  // namespace zl::win
