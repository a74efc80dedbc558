// The debugging plug-in in the program with windows: loaded with the frame as its window,
// its requests carried out through the first Code window's timer, unloaded with the frame.
#include <dlfcn.h>

#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plugin_api.h"
#include "shell/command_ids.h"
#include "windows/app.h"
#include "windows/code_window.h"
#include "windows/list_window.h"
#include "windows/pump.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

const std::string kPlugin = ZL_TEST_PLUGIN_DIR "/qexdbg.so";

const QexServiceTable* PluginServices() {
  void* library = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  auto get = reinterpret_cast<const QexServiceTable* (*)()>(dlsym(library, "TestPluginServices"));
  const QexServiceTable* table = get ? get() : nullptr;
  dlclose(library);
  return table;
}

TEST_F(WindowTest, APlugInWritesMemoryThatTheCommandWindowThenShows) {
  const std::string log =
      QDir::current().absoluteFilePath(QStringLiteral("plugin.log")).toStdString();
  ::setenv("ZL_TEST_PLUGIN_LOG", log.c_str(), 1);
  Open("-PLG" + kPlugin);
  EXPECT_EQ(ReadFile(QString::fromStdString(log)), "init 1 0\n");
  const QexServiceTable* services = PluginServices();
  ASSERT_NE(services, nullptr);
  const uint8_t word[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  uint16_t written = 0;
  EXPECT_EQ(services->WriteMemory(0x80003000, 4, word, &written), 0u);  // request 9, carried out
  EXPECT_EQ(written, 4u);
  Command(QStringLiteral("D 80003000,80003003"));
  Settle();
  const int row = RowOf(
      "80003000  DE AD BE EF 00 00 00 00  00 00 00 00 00 00 00 00  \xDE\xAD\xBE.............");
  EXPECT_GE(row, 0);
  services_.answers = {shell::BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
  ::unsetenv("ZL_TEST_PLUGIN_LOG");
  const std::string noted = ReadFile(QString::fromStdString(log));
  EXPECT_NE(noted.find("\nexit r33="), std::string::npos) << noted;
}

// The code pane's rows as the Code window shows them (rows 1 up to the Command pane):
// their text and whether the row carries the PC mark.
struct PaneRow {
  std::string text;
  bool pc = false;
};
std::vector<PaneRow> CodePaneRows() {
  const ScreenState& s = host::Screen();
  std::vector<PaneRow> rows;
  for (int r = 1; r < s.SplitRow - 1; ++r) {
    const size_t base = static_cast<size_t>(r) * kRowBytes;
    PaneRow row;
    for (int c = 0; c < 60; ++c) row.text += static_cast<char>(s.cells[base + 2 * static_cast<size_t>(c)]);
    row.pc = s.cells[base + 2 * 5 + 1] == 96;
    rows.push_back(row);
  }
  return rows;
}

TEST_F(WindowTest, APlugInShowsAnAddressInThePaneAndAPcWriteMarksTheNewPc) {
  Open("-PLG" + kPlugin);
  const QexServiceTable* services = PluginServices();
  ASSERT_NE(services, nullptr);
  EXPECT_EQ(services->ShowCodeAt(0x80000100), 0u);  // request 2, carried out
  std::vector<PaneRow> rows = CodePaneRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text.substr(0, 9), "80000100 ");
  EXPECT_EQ(rows[1].text.substr(0, 9), "80000104 ");
  EXPECT_EQ(services->WriteRegister(QEX_REG_PC, 0x80000108), 0u);  // request 10
  rows = CodePaneRows();
  std::vector<std::string> marked;
  for (const PaneRow& r : rows)
    if (r.pc) marked.push_back(r.text.substr(0, 9));
  EXPECT_EQ(marked, std::vector<std::string>{"80000108 "});
  services_.answers = {shell::BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
}

// A go from the plug-in's timer with the system-call service on comes back while the target
// runs (the run waits for its stop inside the engine), within a second of the engine's own
// clock; the stop notice then reads the PC the target stopped at.
TEST_F(WindowTest, APlugInsGoWithSystemCallsComesBackWhileTheTargetRunsAndTheStopNoticeReadsThePc) {
  const char* program = ZL_TEST_BINARY_DIR "/tests/fixtures/run/sysc.elf";
  if (!QFile::exists(QString::fromLatin1(program))) GTEST_SKIP() << "fixtures not built (no cross tools)";
  const std::string log =
      QDir::current().absoluteFilePath(QStringLiteral("plugin.log")).toStdString();
  ::setenv("ZL_TEST_PLUGIN_LOG", log.c_str(), 1);
  Open("-PLG" + kPlugin);
  frame_->app().LoadDebugFile(program, false);  // the system-call service follows velda_syscall
  const QexServiceTable* services = PluginServices();
  ASSERT_NE(services, nullptr);
  g_fake_ms_step = 1;  // the engine's clock moves as it is read
  uint32_t go = 0xFFFF;
  uint64_t took = 0;
  QTimer::singleShot(0, [&] {
    const uint64_t from = g_fake_ms;
    go = services->Go();
    took = g_fake_ms - from;
  });
  QCoreApplication::processEvents();
  EXPECT_EQ(go, 0u);
  EXPECT_LT(took, 1000u);
  EXPECT_TRUE(host::TargetRunning());  // the program spins in done() once its calls are served

  frame_->router().Execute(kCmdForceBreak);
  for (int i = 0; i < 50 && host::TargetRunning(); ++i) Tick();
  ASSERT_FALSE(host::TargetRunning());
  ::unsetenv("ZL_TEST_PLUGIN_LOG");
  const std::string noted = ReadFile(QString::fromStdString(log));
  char pc[16];
  std::snprintf(pc, sizeof pc, "%08x", host::TargetPc());
  const size_t last = noted.rfind("notice ");
  ASSERT_NE(last, std::string::npos) << noted;
  EXPECT_EQ(noted.substr(last, 30), std::string("notice 104 read-pc=0:") + pc + " ") << noted;
  services_.answers = {shell::BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
}

// A stop is a stop whoever started the run: a go the plug-in asks from a window-side timer
// (with the system-call service on, and off), or a run it started that ESC ends, leaves the
// Code window's PC row and the Register window's PC line at the new PC, as after a typed G.
class PlugInGoTest : public WindowTest {
 protected:
  static constexpr const char* kProgram = ZL_TEST_BINARY_DIR "/tests/fixtures/run/hello.elf";

  void SetUp() override {
    if (!QFile::exists(QString::fromLatin1(kProgram))) GTEST_SKIP() << "fixtures not built (no cross tools)";
    WindowTest::SetUp();
    const std::string look = ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
    Open("-PLG" + kPlugin, QSize(700, 200),
         "Code Window=[0,0,700,300],0,10" + look + "Register Window=[700,0,1100,560],0,2" + look);
    code_ = dynamic_cast<TCODEWindow*>(WindowOf(kCodeWindow));
    regs_ = dynamic_cast<TListWindow*>(WindowOf(kRegisterWindow));
    ASSERT_NE(code_, nullptr);
    ASSERT_NE(regs_, nullptr);
    services_plugin_ = PluginServices();
    ASSERT_NE(services_plugin_, nullptr);
    Command(QString::fromLatin1("L ") + QString::fromLatin1(kProgram));
    Command(QStringLiteral("G main"));
    Settle(200);
    ASSERT_FALSE(host::TargetRunning());
    // The Register window's cursor on its PC line, which then stays in sight.
    for (uint32_t at = regs_->cursor_line(); RowText(regs_, regs_->cursor_row()).find("PC") == std::string::npos;
         at = regs_->cursor_line()) {
      regs_->DownKey();
      ASSERT_NE(regs_->cursor_line(), at) << "no PC line";
    }
  }

  static std::string RowText(TListWindow* window, int row) {
    const int length = window->FormatLine(row);
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }

  // Whether the Register window's picture shows pc on its PC line.
  bool RegisterWindowShowsPc(uint32_t pc) {
    const QImage regs = regs_->grab(regs_->ClientRect()).toImage();
    char pc_text[16];
    std::snprintf(pc_text, sizeof pc_text, "%08X", pc);
    for (int row = 0; row < regs_->rows(); ++row) {
      const std::string text = RowText(regs_, row);
      const size_t at = text.find(pc_text);
      if (text.find("PC") != std::string::npos && at != std::string::npos &&
          PictureRowShows(regs_, regs, row, text.substr(0, at + 8), g_line.attr[0]))
        return true;
    }
    return false;
  }

  // Ticks until the engine waits for a command with the target stopped, then a display frame
  // and, on a loaded machine whose timers run late, until the data windows' refresh is done.
  void Settle(int ticks) {
    for (int i = 0; i < ticks && (host::TargetRunning() || host::Busy()); ++i) Tick();
    Tick();
    QTest::qWait(static_cast<int>(kDisplayFrameMs) * 2);
    for (int i = 0; i < 500 && g_timer.DataRefreshPending; ++i) QTest::qWait(static_cast<int>(kDisplayFrameMs));
    QCoreApplication::processEvents();
  }

  // The plug-in's breakpoint and go, from a timer of the window side.
  void PlugInGoesTo(uint32_t address) {
    uint32_t set = 0xFFFF, go = 0xFFFF;
    QTimer::singleShot(0, [&] {
      set = services_plugin_->SetBreakpoint(address);
      go = services_plugin_->Go();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(set, 0u);
    EXPECT_EQ(go, 0u);
  }

  // The Code window shows the PC row on the source line, and the Register window's PC line
  // names pc, in the windows' pictures.
  void ExpectWindowsAt(uint32_t pc, int source_line) {
    const QImage code = code_->grab(code_->ClientRect()).toImage();
    const QColor pc_band = ColourOf(Complement(code_->record().colour[0]));
    const int pc_row = PictureRowColoured(code_, code, pc_band);
    ASSERT_GE(pc_row, 0) << "no PC row in the Code window";
    char head[8];
    std::snprintf(head, sizeof head, "%04d|", source_line);
    EXPECT_TRUE(PictureRowShows(code_, code, pc_row, head, 0x60)) << "the PC row is not line " << source_line;

    EXPECT_TRUE(RegisterWindowShowsPc(pc)) << "the Register window does not show the PC";
  }

  TCODEWindow* code_ = nullptr;
  TListWindow* regs_ = nullptr;
  const QexServiceTable* services_plugin_ = nullptr;
};

constexpr uint32_t kFormatNumber = 0x80001204;  // hello.c:17
constexpr int kFormatNumberLine = 17;

TEST_F(PlugInGoTest, WithTheSystemCallServiceOnTheWindowsFollowTheStop) {
  PlugInGoesTo(kFormatNumber);
  Settle(2000);
  ASSERT_EQ(host::TargetPc(), kFormatNumber);
  ExpectWindowsAt(kFormatNumber, kFormatNumberLine);
}

TEST_F(PlugInGoTest, WithTheSystemCallServiceOffTheWindowsFollowTheStop) {
  Command(QStringLiteral("SYSC OFF"));
  Settle(10);
  PlugInGoesTo(kFormatNumber);
  Settle(2000);
  ASSERT_EQ(host::TargetPc(), kFormatNumber);
  ExpectWindowsAt(kFormatNumber, kFormatNumberLine);
}

TEST_F(PlugInGoTest, AfterEscEndsTheRunThePlugInStartedTheWindowsFollowTheStop) {
  // The program parks in _exit's loop after main: the run goes on until ESC.
  g_fake_ms_step = 1;  // the engine's clock moves as it is read
  PlugInGoesTo(0x80001000);  // _start: never met again
  for (int i = 0; i < 50; ++i) Tick();
  ASSERT_TRUE(host::TargetRunning());
  frame_->router().Execute(kCmdForceBreak);
  Settle(2000);
  ASSERT_FALSE(host::TargetRunning());
  const uint32_t pc = host::TargetPc();
  EXPECT_NE(pc, kFormatNumber);
  EXPECT_TRUE(RegisterWindowShowsPc(pc)) << "the Register window does not show the PC";
}

// A project file cannot name a plug-in: its -PLG is not followed (the library in the working
// folder is never loaded), and a box says so.
TEST_F(WindowTest, APlugInNamedByTheProjectFileIsNotLoadedAndABoxSaysSo) {
  ASSERT_TRUE(QFile::copy(QString::fromStdString(kPlugin), QStringLiteral("qexdbg.so")));
  const std::string log =
      QDir::current().absoluteFilePath(QStringLiteral("plugin.log")).toStdString();
  ::setenv("ZL_TEST_PLUGIN_LOG", log.c_str(), 1);
  std::string project = TestProjectFile(QSize(760, 420), QSize(860, 680));
  project.replace(project.find("%OPT\r\n"), 6, "%OPT\r\n-PLGqexdbg.so\r\n-XG\r\n");
  WriteFile(QString::fromLatin1(kProjectFileName), project);
  g_windows.StartupText = "  ";
  frame_ = OpenMainWindow();
  ASSERT_NE(frame_, nullptr) << BoxTexts();
  Settle();
  Tick();
  ::unsetenv("ZL_TEST_PLUGIN_LOG");
  EXPECT_EQ(ReadFile(QString::fromStdString(log)), "");
  ASSERT_EQ(services_.boxes.size(), 1u) << BoxTexts();
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("ZELMARO ERROR"));
  EXPECT_EQ(services_.boxes[0].text,
            QString::fromUtf8("デバッグ プラグインを組み込めません\nqexdbg.so\n-PLGはプロジェクトファイルでは指定できません"));
  services_.answers = {shell::BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
}

}  // namespace
}  // namespace zl::win::test
