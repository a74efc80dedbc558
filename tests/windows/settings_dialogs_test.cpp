// The settings dialogs over the real engine and the simulated probe: the hardware-break
// dialog from the Break window (F7 on a channel's row opens that channel; an address set in
// it is what BH lists), a bad value keeps the dialog open with the message on the status
// bar, the cache dialog's INIT box disables the range, the CPU environment's clock list
// follows the probe's unit kind, and a TLB entry edited from the command line.
#include "windows/option_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "windows/app.h"
#include "windows/break_window.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

constexpr const char* kProgram = ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf";

uint32_t NmAddress(const std::string& symbol) {
  const std::string command =
      std::string("mipsel-linux-gnu-nm ") + kProgram + " | awk '$3==\"" + symbol + "\"{print $1}' > tool.out";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in("tool.out");
  std::string text;
  in >> text;
  return text.empty() ? 0 : static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

QString Hex8(uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

template <typename T>
T* Control(QDialog* d, int id) {
  auto* c = d->findChild<T*>(QStringLiteral("ctl%1").arg(id));
  EXPECT_NE(c, nullptr) << "control " << id;
  return c;
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Pixels of the widget's picture that differ from its first pixel: text or a frame drawn.
int Ink(QWidget* w) {
  const QImage image = w->grab().toImage();
  int n = 0;
  const QRgb ground = image.pixel(image.width() / 2, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != ground ? 1 : 0;
  return n;
}

class OptionDialogTest : public WindowTest {
 protected:
  void OpenWithBreak() {
    Open("", QSize(600, 300),
         "Break Window=[0,0,640,300],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
    break_ = dynamic_cast<TBreakWindow*>(WindowOf(kBreakWindow));
    ASSERT_NE(break_, nullptr);
    frame_->client()->setActiveSubWindow(break_->sub_window());
    frame_->app().LoadDebugFile(kProgram, false);
    ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
    break_->Refresh(true);
  }

  // Runs body on the modal dialog the next action opens; fails when none opens.
  void WhenOpen(std::function<void(QDialog*)> body) {
    opened_ = false;
    QTimer::singleShot(0, [this, body] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      opened_ = true;
      body(d);
      if (d->isVisible()) Control<QPushButton>(d, kOptionCancelButton)->click();
    });
  }

  std::string BreakRow(int row) {
    int length = break_->FormatLine(row);
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }

  // The Command window's rows after the last one that begins with ">" + typed.
  std::string Output(const std::string& typed) {
    Settle();
    std::string text;
    int at = -1;
    for (int r = Cmd()->rows() - 1; r >= 0 && at < 0; --r)
      if (Row(r).rfind(">" + typed, 0) == 0) at = r;
    for (int r = at + 1; at >= 0 && r < Cmd()->rows(); ++r) text += Row(r) + "\n";
    return text;
  }

  void RunApp(int id) { frame_->app().ExecuteCommand(id); }

  TBreakWindow* break_ = nullptr;
  bool opened_ = false;
};

// Break window lines with no software breakpoints: 0 heading, 1 hardware heading, 2 IBP1,
// 3 IBP2.
TEST_F(OptionDialogTest, F7OnAChannelRowSetsThatChannelAndBhListsIt) {
  OpenWithBreak();
  const uint32_t main = NmAddress("main");
  ASSERT_NE(main, 0u);
  while (break_->cursor_line() < 3) QTest::keyClick(break_, Qt::Key_Down);
  ASSERT_EQ(BreakRow(3), "IBP2 Disable");
  ASSERT_EQ(break_->cursor_line(), 3u);

  WhenOpen([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ﾊｰﾄﾞｳｪｱﾌﾞﾚｰｸ"));
    auto* channel = Control<QComboBox>(d, 107);
    EXPECT_EQ(channel->currentText(), QStringLiteral("IBP2"));
    EXPECT_EQ(Items(channel).size(), 6) << Items(channel).join(',').toStdString();  // 4 + 2 on the board
    // An instruction channel has no data, data mask, kind or size.
    EXPECT_FALSE(Control<QLineEdit>(d, 112)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(d, 114)->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(d, 111)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(d, 111)->text(), QStringLiteral("00000000"));
    EXPECT_GT(Ink(Control<QLineEdit>(d, 111)), 0);
    EXPECT_GT(Ink(Control<QComboBox>(d, 107)), 0);
    Control<QCheckBox>(d, 108)->click();
    Control<QLineEdit>(d, 111)->setText(Hex8(main));
    Control<QLineEdit>(d, 140)->setText(QStringLiteral("FFFFFFFF"));
    Control<QPushButton>(d, kOptionOkButton)->click();
    EXPECT_FALSE(d->isVisible());
  });
  QTest::keyClick(break_, Qt::Key_F7);
  Tick(2);
  ASSERT_TRUE(opened_);
  const std::string listed = "IBP2  --  " + Hex8(main).toStdString() + "/FFFFFFFF";
  Command(QStringLiteral("BH"));
  EXPECT_NE(Output("BH").find(listed), std::string::npos) << Output("BH");
  EXPECT_EQ(BreakRow(3).substr(0, listed.size()), listed);

  // Off the hardware rows F7 opens the first channel; choosing another fills its values.
  // (OK left the cursor on the last line, as the refresh after BH does.)
  while (break_->cursor_line() > 1) QTest::keyClick(break_, Qt::Key_Up);
  WhenOpen([&](QDialog* d) {
    auto* channel = Control<QComboBox>(d, 107);
    EXPECT_EQ(channel->currentText(), QStringLiteral("IBP1"));
    EXPECT_FALSE(Control<QCheckBox>(d, 108)->isChecked());
    channel->setCurrentText(QStringLiteral("IBP2"));
    EXPECT_TRUE(Control<QCheckBox>(d, 108)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(d, 111)->text(), Hex8(main));
    // A data channel offers its kind and size.
    channel->setCurrentText(QStringLiteral("ABP1"));
    EXPECT_TRUE(Control<QComboBox>(d, 114)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(d, 109)->currentText(), QStringLiteral("ACC"));
  });
  break_->ExecuteCommand(kCmdHardwareBreak);
  ASSERT_TRUE(opened_);
}

TEST_F(OptionDialogTest, ABadValueKeepsTheDialogOpenWithTheMessageOnTheStatusBar) {
  OpenWithBreak();
  QRect placed, frame;
  const char* const bad_values[] = {"80G00000", "P:", "P:no_such_symbol", "P:(1", "12 34", "@10X2"};
  WhenOpen([&](QDialog* d) {
    placed = d->frameGeometry();
    frame = frame_->frameGeometry();
    for (const char* bad : bad_values) {
      Control<QLineEdit>(d, 111)->setText(QString::fromLatin1(bad));
      services_.status.clear();
      Control<QPushButton>(d, kOptionOkButton)->click();
      EXPECT_TRUE(d->isVisible()) << bad;
      Tick();  // the timer shows the error word while the dialog is open
      ASSERT_FALSE(services_.status.empty()) << bad;
      EXPECT_TRUE(services_.status.back().first.contains(QStringLiteral("データ指定が誤りです")))
          << bad << ": " << services_.status.back().first.toStdString();
    }
    Control<QPushButton>(d, kOptionHelpButton)->click();
  });
  QTest::keyClick(break_, Qt::Key_F7);
  ASSERT_TRUE(opened_);
  EXPECT_EQ(services_.help, std::vector<int>{46});
  EXPECT_LE(std::abs(placed.center().x() - frame.center().x()), 1);
  EXPECT_LE(std::abs(placed.center().y() - frame.center().y()), 1);
  // Cancel left the channels as they were.
  Command(QStringLiteral("BH"));
  EXPECT_NE(Output("BH").find("IBP1 Disable"), std::string::npos) << Output("BH");
}

TEST_F(OptionDialogTest, TheCacheDialogsInitBoxDisablesTheRange) {
  OpenWithBreak();
  // No record sent yet: INIT is checked and the range disabled. Unchecked, a range goes.
  WhenOpen([&](QDialog* d) {
    auto* init = Control<QCheckBox>(d, 103);
    EXPECT_TRUE(init->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(d, 101)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(d, 102)->isEnabled());
    init->click();
    EXPECT_TRUE(Control<QLineEdit>(d, 101)->isEnabled());
    Control<QLineEdit>(d, 101)->setText(QStringLiteral("80001000"));
    Control<QLineEdit>(d, 102)->setText(QStringLiteral("200"));
    Control<QPushButton>(d, kOptionOkButton)->click();
  });
  RunApp(kCmdCacheFlush);
  ASSERT_TRUE(opened_);
  Command(QStringLiteral("CACHE"));  // sends the last record again and reports it
  EXPECT_NE(Output("CACHE").find("Start Address = 80001000"), std::string::npos) << Output("CACHE");
  EXPECT_NE(Output("CACHE").find("Length        = 00000200"), std::string::npos) << Output("CACHE");

  WhenOpen([&](QDialog* d) {
    auto* init = Control<QCheckBox>(d, 103);
    EXPECT_FALSE(init->isChecked());
    EXPECT_EQ(Control<QLineEdit>(d, 101)->text(), QStringLiteral("80001000"));
    init->click();
    EXPECT_FALSE(Control<QLineEdit>(d, 101)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(d, 102)->isEnabled());
    Control<QPushButton>(d, kOptionOkButton)->click();
  });
  RunApp(kCmdCacheFlush);
  ASSERT_TRUE(opened_);
  Command(QStringLiteral("CACHE"));
  EXPECT_NE(Output("CACHE").find("Cache initialyzed."), std::string::npos) << Output("CACHE");
}

TEST_F(OptionDialogTest, TheEnvironmentsClockListFollowsTheUnitKind) {
  struct Case {
    const char* board;
    QStringList clocks;
  } cases[] = {
      {"unit_kind 2\n",
       {"25MHz", "12.5MHz", "5MHz", "2.5MHz", "1MHz", "500KHz", "250KHz", "100KHz"}},
      {"unit_kind 0\n", {"25MHz", "12.5MHz"}},
  };
  for (const Case& c : cases) {
    frame_.reset();
    host::ReleaseEngine();
    ResetEverything();
    probetest::SetBoardText(c.board);  // for the probe the frame opens
    Open("", QSize(760, 640));  // room for ENV's whole report
    WhenOpen([&](QDialog* d) {
      auto* clock = Control<QComboBox>(d, 109);
      EXPECT_EQ(Items(clock), c.clocks) << c.board;
      clock->setCurrentText(QStringLiteral("12.5MHz"));
      Control<QCheckBox>(d, 111)->setChecked(true);  // AUTO
      Control<QPushButton>(d, kOptionOkButton)->click();
    });
    RunApp(kCmdCpuSettings);
    ASSERT_TRUE(opened_);
    Command(QStringLiteral("ENV"));
    std::string env;
    for (const std::string& r : Rows()) env += r + "\n";
    EXPECT_NE(env.find("12.5MHz (JTAG12)"), std::string::npos) << env;
    EXPECT_NE(env.find("ON (AUTO)"), std::string::npos) << env;
  }
}

// The ROM dialog lists a slot per emulation-memory entry; its enable box switches the range
// and sizes; OK writes the slot, as ROM then lists it.
TEST_F(OptionDialogTest, TheRomDialogWritesTheChosenSlot) {
  Open("", QSize(760, 640));
  WhenOpen([&](QDialog* d) {
    auto* slot = Control<QComboBox>(d, 120);
    EXPECT_EQ(Items(slot).size(), 8) << Items(slot).join(',').toStdString();
    slot->setCurrentText(QStringLiteral("ROM2"));
    auto* enable = Control<QCheckBox>(d, 121);
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(d, 122)->isEnabled());
    enable->click();
    EXPECT_TRUE(Control<QLineEdit>(d, 122)->isEnabled());
    Control<QLineEdit>(d, 122)->setText(QStringLiteral("9FC00000"));
    Control<QLineEdit>(d, 123)->setText(QStringLiteral("00100000"));
    Control<QRadioButton>(d, 102)->click();  // 1M
    EXPECT_FALSE(Control<QRadioButton>(d, 101)->isChecked());
    Control<QRadioButton>(d, 110)->click();  // a 16-bit bus
    Control<QPushButton>(d, kOptionOkButton)->click();
    EXPECT_FALSE(d->isVisible());
  });
  RunApp(kCmdEmulationRom);
  ASSERT_TRUE(opened_);
  Command(QStringLiteral("ROM"));
  std::string rom;
  for (const std::string& r : Rows()) rom += r + "\n";
  EXPECT_NE(rom.find("  2 9FC00000 00100000  8bit   1M 16bit"), std::string::npos) << rom;
}

// The trace settings have nothing to set: with the trace unavailable (as the frame starts)
// the event settings give the command error on the status bar, and the trace mode is off.
TEST_F(OptionDialogTest, TheTraceSettingsRefuseWhileTheTraceIsUnavailable) {
  Open();
  ASSERT_FALSE(host::TraceAvailable());
  services_.status.clear();
  RunApp(kCmdEventSettings);
  Tick();
  ASSERT_FALSE(services_.status.empty());
  EXPECT_TRUE(services_.status.back().first.contains(QStringLiteral("コマンド エラー")))
      << services_.status.back().first.toStdString();
  shell::CommandEnabler state;
  frame_->app().EnableCommand(kCmdTraceMode, state);
  EXPECT_FALSE(state.enabled);
  frame_->app().EnableCommand(kCmdEventSettings, state);
  EXPECT_TRUE(state.enabled);
}

// The TLB editor of "TLB n =" runs the dialog from inside a command.
TEST_F(OptionDialogTest, ATlbEntryEditedFromTheCommandLine) {
  Open();
  Type(QStringLiteral("TLB 3 ="));
  WhenOpen([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("TLB3"));
    Control<QLineEdit>(d, 101)->setText(QStringLiteral("00006000"));
    Control<QLineEdit>(d, 102)->setText(QStringLiteral("40008000"));
    Control<QPushButton>(d, kOptionOkButton)->click();
  });
  Enter();
  ASSERT_TRUE(opened_);
  Command(QStringLiteral("TLB 3"));
  const std::string tlb = Output("TLB 3");
  EXPECT_NE(tlb.find("M:00006000"), std::string::npos) << tlb;
  EXPECT_NE(tlb.find("HI:40008000"), std::string::npos) << tlb;
}

}  // namespace
}  // namespace zl::win::test
