// The Memory window over the real engine and the simulated board: .data as objcopy writes
// it, a two-unit write through the data dialog that D confirms, first lines that start at
// the address for any line size, the unit counts it refuses, a unit change that keeps the
// top line's address, the unit cursor painted inverted and scrolled into view sideways.
#include "windows/memory_window.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/ports.h"
#include "windows/app.h"
#include "windows/find_dialog.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

constexpr const char* kProgram = ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf";

std::string Shell(const std::string& command) {
  EXPECT_EQ(std::system((command + " > tool.out").c_str()), 0) << command;
  std::ifstream in("tool.out", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex8(uint32_t value) { return QString::number(value, 16).toUpper().rightJustified(8, '0').toStdString(); }

// Runs the next modal dialog: the texts of its controls by id, then OK (and Cancel when asked).
void WithDialog(std::vector<std::pair<int, QString>> texts, bool then_cancel = false,
                std::function<void(QDialog*)> after = nullptr) {
  QTimer::singleShot(0, [=] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    for (const auto& [id, text] : texts) {
      if (auto* box = d->findChild<QComboBox*>(QStringLiteral("ctl%1").arg(id))) box->setCurrentText(text);
      else d->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id))->setText(text);
    }
    d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    if (after) after(d);
    if (then_cancel && d->isVisible()) d->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
  });
}

class MemoryWindowTest : public WindowTest {
 protected:
  void OpenWithMemory(int width = 700) {
    Open("", QSize(600, 300),
         "Memory Window=[0,0," + std::to_string(width) +
             ",300],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
    window_ = dynamic_cast<TMemoryWindow*>(WindowOf(kMemoryWindow));
    ASSERT_NE(window_, nullptr);
    frame_->client()->setActiveSubWindow(window_->sub_window());
    frame_->app().LoadDebugFile(kProgram, false);
    ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
    data_ = static_cast<uint32_t>(std::stoul(
        Shell(std::string("mipsel-linux-gnu-objdump -h ") + kProgram + " | awk '$2==\".data\"{print $4}'"), nullptr, 16));
    image_ = Shell(std::string("mipsel-linux-gnu-objcopy -O binary -j .data ") + kProgram + " /dev/stdout");
  }
  std::string MemoryRow(int row) {
    int length = window_->FormatLine(row);
    return std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  }
  // The address dialog with an address and a unit count.
  void ShowAt(uint32_t address, int units) {
    WithDialog({{100, QString::fromStdString(Hex8(address))}, {101, QString::number(units)}}, true);
    QTest::keyClick(window_, Qt::Key_A);
  }
  static std::string HexBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += (out.empty() ? "" : " ") + QString::number(c, 16).toUpper().rightJustified(2, '0').toStdString();
    return out;
  }

  TMemoryWindow* window_ = nullptr;
  uint32_t data_ = 0;
  std::string image_;
};

TEST_F(MemoryWindowTest, ShowsDataAndWritesTwoUnitsThatDConfirms) {
  OpenWithMemory();
  ASSERT_GE(image_.size(), 32u);
  ShowAt(data_, 16);
  // Each line: the address, 8 bytes, a gap, 8 bytes; the bytes are objcopy's.
  for (int line = 0; line < 2; ++line) {
    const std::string row = MemoryRow(line);
    const std::string bytes = image_.substr(static_cast<size_t>(16 * line), 16);
    EXPECT_EQ(row.substr(0, 11), Hex8(data_ + 16 * static_cast<uint32_t>(line)) + "   ") << row;
    EXPECT_EQ(row.substr(11, 23), HexBytes(bytes.substr(0, 8))) << row;
    EXPECT_EQ(row.substr(36, 23), HexBytes(bytes.substr(8))) << row;
  }
  EXPECT_EQ(window_->UnitAddress(), data_);

  // "11,22" at the first unit: the cursor walks two units, the dialog offers the third.
  QString next_address;
  WithDialog({{102, QStringLiteral("11,22")}}, true, [&](QDialog* d) {
    next_address = d->findChild<QComboBox*>(QStringLiteral("ctl100"))->currentText();
  });
  QTest::keyClick(window_, Qt::Key_E);
  EXPECT_EQ(window_->unit_cursor(), 2);
  EXPECT_EQ(next_address.toStdString(), Hex8(data_ + 2));
  EXPECT_EQ(MemoryRow(0).substr(11, 6), "11 22 ");
  frame_->client()->setActiveSubWindow(Cmd()->sub_window());
  Command(QStringLiteral("D %1,%2").arg(data_, 0, 16).arg(data_ + 3, 0, 16));
  bool seen = false;
  for (const std::string& row : Rows()) seen |= row.find(Hex8(data_).substr(0, 8)) != std::string::npos &&
                                                 row.find("11 22") != std::string::npos;
  EXPECT_TRUE(seen);
}

TEST_F(MemoryWindowTest, FirstLineStartsAtTheAddressAndCountsAreChecked) {
  OpenWithMemory();
  struct Case {
    const char* what;
    int kind_key;  // the letter that picks the unit
    uint32_t address;
    int units;
    bool accepted;
    uint32_t base;  // line 0's address when accepted
  } cases[] = {
      {"bytes, unaligned", Qt::Key_B, 0x80000123, 16, true, 0x80000003},
      {"three words: 12-byte lines", Qt::Key_D, 0x80000104, 3, true, 0x80000008},
      {"33 bytes", Qt::Key_B, 0x80000000, 33, false, 0},
      {"32 bytes", Qt::Key_B, 0x80000000, 32, true, 0x80000000},
      {"2 floats", Qt::Key_S, 0x80000000, 2, false, 0},
      {"1 float", Qt::Key_S, 0x80000000, 1, true, 0x80000000},
      {"129 characters", Qt::Key_C, 0x80000000, 129, false, 0},
      {"128 characters", Qt::Key_C, 0x80000000, 128, true, 0x80000000},
      {"outside every range", Qt::Key_B, 0x90000000, 16, false, 0},
  };
  for (const Case& c : cases) {
    QTest::keyClick(window_, static_cast<Qt::Key>(c.kind_key));
    const uint32_t base = window_->settings().base;
    const int units = window_->settings().units_per_line;
    EXPECT_EQ(window_->SetMemoryWindowAddress(c.address, c.units), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(window_->settings().base, c.base) << c.what;
      EXPECT_EQ(window_->UnitAddress(), c.address) << c.what;
      EXPECT_EQ(window_->cursor_row(), 0) << c.what;
      EXPECT_EQ(MemoryRow(0).substr(0, 8), Hex8(c.address)) << c.what;
    } else {
      EXPECT_EQ(window_->settings().base, base) << c.what;  // unchanged
      EXPECT_EQ(window_->settings().units_per_line, units) << c.what;
    }
  }
  // Characters have no data dialog: the item is grey and the key opens nothing.
  QTest::keyClick(window_, Qt::Key_C);
  shell::CommandEnabler state;
  window_->EnableCommand(kCmdMemoryEnter, state);
  EXPECT_FALSE(state.enabled);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      d->reject();
    }
  });
  QTest::keyClick(window_, Qt::Key_E);
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);

  // The engine's request 28 shows the Memory window at an address.
  GuiRequestBlock request;
  request.CoreRequest = kReqShowWindowKind;
  request.p1 = kMemoryWindow;
  request.p2 = data_ + 5;
  ServeWindowRequest(request);
  EXPECT_EQ(window_->UnitAddress(), data_ + 5);

  // 0 keeps the count.
  QTest::keyClick(window_, Qt::Key_B);
  ASSERT_TRUE(window_->SetMemoryWindowAddress(0x80000000, 8));
  ASSERT_TRUE(window_->SetMemoryWindowAddress(0x80000040, 0));
  EXPECT_EQ(window_->settings().units_per_line, 8);
  // The last lines of a range: the top stops at the last page, the cursor row takes the rest.
  ASSERT_TRUE(window_->SetMemoryWindowAddress(0x81FFFFF8, 8));
  EXPECT_EQ(window_->UnitAddress(), 0x81FFFFF8u);
  EXPECT_EQ(window_->top_line() + static_cast<uint32_t>(window_->rows()), window_->line_count());
}

// A float unit at a code word: the inverted cell is the sign's place and the whole text
// (printf's rendering of the word), the data dialog offers that text, and OK without an edit
// leaves the word as it was and offers the next unit.
TEST_F(MemoryWindowTest, AFloatUnitIsShownAndOfferedWholeAndOkUneditedWritesNothing) {
  OpenWithMemory();
  const uint32_t main = static_cast<uint32_t>(
      std::stoul(Shell(std::string("mipsel-linux-gnu-nm ") + kProgram + " | awk '$3==\"main\"{print $1}'"), nullptr, 16));
  uint32_t word = 0;
  ASSERT_TRUE(Target().ReadWord(main, &word));
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", static_cast<double>(std::bit_cast<float>(word)));
  std::string expected = text;
  if (expected.size() - expected.find('e') == 4) expected.insert(expected.find('e') + 2, "0");  // three exponent digits
  QTest::keyClick(window_, Qt::Key_S);
  ASSERT_TRUE(window_->SetMemoryWindowAddress(main, 1));
  EXPECT_NE(MemoryRow(0).find(expected), std::string::npos) << MemoryRow(0);

  const int first = 11 + 12 + 4;  // the address column, four bytes, four blanks: the sign's place
  const int last = first + static_cast<int>(expected.size()) - (expected[0] == '-' ? 1 : 0);
  window_->setFocus();
  window_->Refresh(true);
  const QImage image = window_->grab(window_->ClientRect()).toImage();
  const QColor background = ColourOf(window_->record().colour[0]);
  auto inverted = [&](int col) {
    return image.pixelColor(col * window_->char_width() + 1, window_->cursor_row() * window_->line_height() + 1) !=
           background;
  };
  EXPECT_FALSE(inverted(first - 1));
  EXPECT_TRUE(inverted(first));
  EXPECT_TRUE(inverted(last));
  EXPECT_FALSE(inverted(last + 1));

  QString offered, next_address;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    offered = d->findChild<QComboBox*>(QStringLiteral("ctl102"))->currentText();
    d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    next_address = d->findChild<QComboBox*>(QStringLiteral("ctl100"))->currentText();
    d->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
  });
  QTest::keyClick(window_, Qt::Key_E);
  EXPECT_EQ(offered.toStdString(), expected);
  uint32_t after = 0;
  ASSERT_TRUE(Target().ReadWord(main, &after));
  EXPECT_EQ(after, word);
  EXPECT_EQ(next_address.toStdString(), Hex8(main + 4));
}

// Lines that start off the word boundary: the last one runs past the end of RAM and shows
// the bytes that exist (no "????"), the rest blank, and no probe text in the status bar.
TEST_F(MemoryWindowTest, TheLastLineOfRamShowsTheBytesThatExist) {
  OpenWithMemory();
  ASSERT_TRUE(Target().WriteWord(0x81FFFFFC, 0x44332211));
  services_.status.clear();
  ASSERT_TRUE(window_->SetMemoryWindowAddress(0x81FFFFF3, 16));
  const int row = window_->cursor_row();
  ASSERT_EQ(window_->UnitAddress(), 0x81FFFFF3u);
  std::string bytes;
  for (uint32_t a = 0x81FFFFF3; a <= 0x81FFFFFF; ++a) {
    uint8_t b = 0;
    ASSERT_TRUE(Target().ReadByte(a, &b));
    bytes += static_cast<char>(b);
  }
  const std::string line = MemoryRow(row);
  EXPECT_EQ(line.substr(0, 11), "81FFFFF3   ") << line;
  EXPECT_EQ(line.substr(11, 23), HexBytes(bytes.substr(0, 8))) << line;
  EXPECT_EQ(line.substr(36, 14), HexBytes(bytes.substr(8))) << line;
  EXPECT_EQ(line.find("????"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(".\"3D")) << line;  // the character column ends with the last bytes
  for (const auto& [text, style] : services_.status) EXPECT_EQ(text.indexOf(QStringLiteral("No memory")), -1) << text.toStdString();
}

// Decimal units show and take decimal values; a click picks the unit under the pointer.
TEST_F(MemoryWindowTest, DecimalUnitsAndAClickOnAUnit) {
  OpenWithMemory();
  ASSERT_TRUE(window_->SetMemoryWindowAddress(data_, 8));
  QTest::keyClick(window_, Qt::Key_1);
  EXPECT_EQ(window_->settings().radix, 3);
  // Bytes in decimal are signed, as D shows them.
  EXPECT_EQ(window_->UnitText(), std::to_string(static_cast<signed char>(image_[0])));
  std::string next_address, next_unit;
  ASSERT_EQ(window_->WriteMemoryWindowData(data_, "255,16", &next_address, &next_unit), 0);
  EXPECT_EQ(next_address, Hex8(data_ + 2));
  EXPECT_EQ(next_unit, std::to_string(static_cast<signed char>(image_[2])));
  uint8_t byte = 0;
  ASSERT_TRUE(Target().ReadByte(data_ + 1, &byte));
  EXPECT_EQ(byte, 16);
  // A value list the engine refuses writes nothing and the cursor stays.
  EXPECT_EQ(window_->WriteMemoryWindowData(data_ + 2, "zz", &next_address, &next_unit), 1);
  EXPECT_EQ(window_->unit_cursor(), 2);
  QTest::keyClick(window_, Qt::Key_H);
  EXPECT_EQ(window_->settings().radix, 0);

  // A click on the fifth unit of the second row.
  const int column = 11 + 4 * 3 + 1;
  QTest::mouseClick(window_, Qt::LeftButton, {},
                    QPoint(column * window_->char_width() + 2, window_->line_height() + 2));
  EXPECT_EQ(window_->cursor_row(), 1);
  EXPECT_EQ(window_->unit_cursor(), 4);
  // The radix change went back to the kind's default units per line.
  EXPECT_EQ(window_->UnitAddress(), data_ + static_cast<uint32_t>(window_->settings().units_per_line) + 4);
}

// The two dialogs' titles and help contexts; Cancel changes nothing.
TEST_F(MemoryWindowTest, DialogsNameTheirHelp) {
  OpenWithMemory();
  struct Case {
    Qt::Key key;
    const char* title;
    int help;
  } cases[] = {{Qt::Key_A, "ｱﾄﾞﾚｽ指定", 1066}, {Qt::Key_E, "ﾃﾞｰﾀ設定", 1027}};
  const uint32_t base = window_->settings().base;
  for (const Case& c : cases) {
    QString title;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      title = d->windowTitle();
      d->findChild<QPushButton*>(QStringLiteral("ctl9"))->click();
      d->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
    });
    services_.help.clear();
    QTest::keyClick(window_, c.key);
    EXPECT_EQ(title, QString::fromUtf8(c.title));
    EXPECT_EQ(services_.help, std::vector<int>{c.help}) << c.title;
  }
  EXPECT_EQ(window_->settings().base, base);
}

// A range of fewer lines than the window has rows: the top stays at line 0 and the cursor
// row goes to the address's line.
TEST_F(MemoryWindowTest, ARangeShorterThanTheWindowKeepsTheTopAtItsFirstLine) {
  {
    std::ofstream config("ZLXQM32X.CFG", std::ios::app);
    config << "MAP 00000100,0000013F\r\n";
  }
  OpenWithMemory();
  ASSERT_GT(window_->rows(), 4);
  ASSERT_TRUE(window_->SetMemoryWindowAddress(0x134, 16));
  EXPECT_EQ(window_->line_count(), 4u);
  EXPECT_EQ(window_->top_line(), 0u);
  EXPECT_EQ(window_->cursor_row(), 3);
  EXPECT_EQ(window_->settings().base, 0x104u);
  EXPECT_EQ(window_->UnitAddress(), 0x134u);
  EXPECT_EQ(MemoryRow(3).substr(0, 8), "00000134");
}

TEST_F(MemoryWindowTest, UnitChangeKeepsTheTopAddressAndTheCursorScrollsSideways) {
  OpenWithMemory(360);
  ASSERT_TRUE(window_->SetMemoryWindowAddress(data_, 16));
  QTest::keyClick(window_, Qt::Key_Right);
  QTest::keyClick(window_, Qt::Key_W);
  EXPECT_EQ(window_->settings().unit_size, 2);
  EXPECT_EQ(window_->settings().base + window_->top_line() * 16, data_);
  EXPECT_EQ(window_->unit_cursor(), 0);
  EXPECT_EQ(MemoryRow(0).substr(0, 8), Hex8(data_));
  // Also from 3-byte lines to 16-byte lines of words: the top line keeps its address exactly.
  QTest::keyClick(window_, Qt::Key_B);
  ASSERT_TRUE(window_->SetMemoryWindowAddress(data_ + 1, 3));
  QTest::keyClick(window_, Qt::Key_D);
  EXPECT_EQ(window_->settings().base + window_->top_line() * 16, data_ + 1);
  EXPECT_EQ(MemoryRow(0).substr(0, 8), Hex8(data_ + 1));

  // Bytes again, in a window too narrow for a line: the unit cursor moved past the visible
  // units scrolls the line by a third of them; the address column stays.
  QTest::keyClick(window_, Qt::Key_B);
  ASSERT_TRUE(window_->SetMemoryWindowAddress(data_, 32));
  const std::string whole = MemoryRow(0);
  for (int i = 0; i < 31 && window_->horizontal_offset() == 0; ++i) QTest::keyClick(window_, Qt::Key_Right);
  ASSERT_GT(window_->horizontal_offset(), 0);
  const std::string shifted = MemoryRow(0);
  EXPECT_EQ(shifted.substr(0, 8), Hex8(data_));
  const size_t from = 11 + 3 * static_cast<size_t>(window_->horizontal_offset()) +
                      (window_->horizontal_offset() >= 16 ? 1 : 0);
  EXPECT_EQ(shifted.substr(11, 12), whole.substr(from, 12));

  // Widening the window shows the whole line again.
  window_->sub_window()->resize(1000, window_->sub_window()->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->horizontal_offset(), 0);
  window_->sub_window()->resize(360, window_->sub_window()->height());
  QCoreApplication::processEvents();
  EXPECT_GT(window_->horizontal_offset(), 0);

  // The unit under the cursor is painted inverted, the rest of the row in the plain colours.
  window_->setFocus();
  window_->Refresh(true);
  QImage image = window_->grab(window_->ClientRect()).toImage();
  const int unit = window_->unit_cursor() - window_->horizontal_offset();
  const int column = 11 + 3 * unit;
  const QColor background = ColourOf(window_->record().colour[0]);
  auto cell_background = [&](int col) {
    return image.pixelColor(col * window_->char_width() + 1, window_->cursor_row() * window_->line_height() + 1);
  };
  EXPECT_NE(cell_background(column), background);
  EXPECT_EQ(cell_background(2), background);
}

// A find in a window too narrow for a line: the unit cursor goes onto the unit that holds
// the found column (also a hit that begins inside a unit behind the middle gap), the line
// scrolls sideways to show it, and the found text is drawn in the swapped colours where it
// is shown; a hit in the address column puts the cursor on the first unit.
TEST_F(MemoryWindowTest, AFindPutsTheUnitCursorOnTheFoundUnitAndMarksTheText) {
  OpenWithMemory(300);
  frame_->client()->setActiveSubWindow(Cmd()->sub_window());
  Command(QStringLiteral("EB %1,A5,5A,C3").arg(data_ + 0x40 + 12, 0, 16));
  Command(QStringLiteral("EB %1,96,69").arg(data_ + 0x80 + 3, 0, 16));
  frame_->client()->setActiveSubWindow(window_->sub_window());
  ASSERT_TRUE(window_->SetMemoryWindowAddress(data_, 16));
  const uint32_t first = window_->cursor_line();  // data_'s line in the range
  window_->setFocus();
  ASSERT_LT(window_->columns(), 11 + 3 * 13);
  const auto& colour = window_->record().colour;
  struct Case {
    const char* text;
    uint32_t line;  // lines from data_
    int unit;
  } cases[] = {
      {"A5 5A C3", 4, 12},
      {"5 5A C3", 4, 12},  // begins in the unit's second digit
      {"96 69", 8, 3},
      {nullptr, 8, 0},     // the line's own address
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(window_->SetMemoryWindowAddress(data_, 16));
    const std::string text = c.text ? c.text : Hex8(data_ + 0x80);
    SearchStrings().prepend(QString::fromStdString(text));
    ASSERT_TRUE(window_->FindString(true)) << text;
    EXPECT_EQ(window_->cursor_line(), first + c.line) << text;
    EXPECT_EQ(window_->unit_cursor(), c.unit) << text;
    EXPECT_EQ(window_->UnitAddress(), data_ + 16 * c.line + static_cast<uint32_t>(c.unit)) << text;
    // The hit as shown: in view, its first cell in the swapped colours of the row there (the
    // found unit is the cursor's, inverted; the address column is plain).
    const std::string row = MemoryRow(window_->cursor_row());
    const size_t shown = row.find(text);
    ASSERT_NE(shown, std::string::npos) << text << ": " << row;
    ASSERT_LT(static_cast<int>(shown), window_->columns()) << text;
    const QImage image = window_->grab(window_->ClientRect()).toImage();
    EXPECT_EQ(image.pixelColor(static_cast<int>(shown) * window_->char_width() + 1,
                               window_->cursor_row() * window_->line_height() + 1),
              ColourOf(c.text ? Complement(colour[1]) : colour[1]))
        << text;
  }
}

}  // namespace
}  // namespace zl::win::test

namespace zl::win::test {
namespace {

// The address dialog used as a user uses it, five times in a row: each time the address is
// typed over the last one shown (the box's text selected when the dialog opens), and Enter
// moves the window there. The data dialog's box likewise takes typed text whole.
TEST_F(MemoryWindowTest, TypedAddressesReplaceTheLastOneShown) {
  OpenWithMemory();
  for (int i = 0; i < 5; ++i) {
    const uint32_t address = data_ + 0x10 * static_cast<uint32_t>(i) + 4;
    QString typed_into;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QWidget* focus = DialogFocus(d);
      if (focus) {
        for (QWidget* w = focus; w && w != d && typed_into.isEmpty(); w = w->parentWidget())
          if (w->objectName().startsWith(QLatin1String("ctl"))) typed_into = w->objectName();
        QTest::keyClicks(focus, QString::fromStdString(Hex8(address)));
        QTest::keyClick(focus, Qt::Key_Return);
      }
      if (d && d->isVisible()) d->reject();  // refused: closed
    });
    QTest::keyClick(window_, Qt::Key_A);
    EXPECT_EQ(typed_into, QStringLiteral("ctl100")) << "use " << i;
    EXPECT_EQ(window_->UnitAddress(), address) << "use " << i;
    EXPECT_EQ(MemoryRow(0).substr(0, 8), Hex8(address)) << "use " << i;
  }
  QString data_text;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    if (QWidget* focus = DialogFocus(d)) QTest::keyClicks(focus, QStringLiteral("5A"));
    data_text = d->findChild<QComboBox*>(QStringLiteral("ctl102"))->currentText();
    d->reject();
  });
  QTest::keyClick(window_, Qt::Key_E);
  EXPECT_EQ(data_text, QStringLiteral("5A"));
}

}  // namespace
}  // namespace zl::win::test

namespace zl::win::test {
namespace {

// The mouse wheel scrolls the Memory window as it scrolls the Command window: three lines a
// notch, down and back up; the rows show the lines' addresses.
TEST_F(MemoryWindowTest, TheMouseWheelScrollsTheLines) {
  OpenWithMemory();
  ShowAt(data_, 16);
  auto wheel = [&](int notches) {
    QWheelEvent event(QPointF(20, 20), window_->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_, &event);
    QCoreApplication::processEvents();
  };
  auto top_row_shows = [&](uint32_t address) {
    const QImage shown = window_->grab(window_->ClientRect()).toImage();
    window_->FormatLine(0);
    return PictureRowShows(window_, shown, 0, Hex8(address), g_line.attr[0]);
  };
  ASSERT_TRUE(top_row_shows(data_));
  wheel(-1);
  EXPECT_TRUE(top_row_shows(data_ + 3 * 16));
  wheel(-2);
  EXPECT_TRUE(top_row_shows(data_ + 9 * 16));
  wheel(1);
  EXPECT_TRUE(top_row_shows(data_ + 6 * 16));
}

// A block written at the prompt (fill, move, an image read, an assembled word) shows in the window at once, as
// a fresh paint shows it.
TEST_F(MemoryWindowTest, BlockWritesAtThePromptShowInTheWindow) {
  OpenWithMemory();
  ShowAt(data_, 16);
  WriteFile(QStringLiteral("ones.bin"), std::string(4, '\x01'));
  const QString ones = QDir::current().absoluteFilePath(QStringLiteral("ones.bin"));
  const uint32_t d = data_;
  struct Case {
    QString command;
    std::string first_bytes;  // the first line's first units after it
    std::vector<QString> more = {};  // the lines it reads
  } cases[] = {
      {QStringLiteral("F %1,%2,AA").arg(d, 0, 16).arg(d + 3, 0, 16), "AA AA AA AA"},
      {QStringLiteral("F %1,%2,5").arg(d, 0, 16).arg(d + 1, 0, 16), "05 05 AA AA"},
      {QStringLiteral("M %1,%2,%3").arg(d, 0, 16).arg(d + 1, 0, 16).arg(d + 2, 0, 16), "05 05 05 05"},
      {QStringLiteral("RD %1,%2").arg(ones).arg(d, 0, 16), "01 01 01 01"},
      {QStringLiteral("A %1").arg(d, 0, 16), "00 00 00 00", {QStringLiteral("NOP"), QStringLiteral(".")}},
  };
  for (const Case& c : cases) {
    frame_->client()->setActiveSubWindow(Cmd()->sub_window());
    Command(c.command);
    for (const QString& line : c.more) Command(line);
    FlushDataRefresh();  // the refresh a request asks for waits for the display frame
    Settle();
    EXPECT_EQ(MemoryRow(0).substr(11, 11), c.first_bytes) << c.command.toStdString();
    const QImage shown = window_->grab().toImage();
    window_->Refresh(true);
    EXPECT_TRUE(shown == window_->grab().toImage()) << c.command.toStdString() << ": the window shows the bytes before it";
  }
}

}  // namespace
}  // namespace zl::win::test
