// The debugging plug-in in the program with windows: loaded with the frame as its window,
// its requests carried out through the first Code window's timer, unloaded with the frame.
#include <dlfcn.h>

#include <QFile>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plugin_api.h"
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
  const ScreenState& s = port::Screen();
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

}  // namespace
}  // namespace zl::win::test
