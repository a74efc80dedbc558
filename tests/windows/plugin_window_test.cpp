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
