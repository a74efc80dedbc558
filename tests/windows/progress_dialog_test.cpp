// The download progress dialog of a load from the file dialog, on the offscreen platform:
// what its bar and text paint, Esc on the bar, and the loaded memory against objcopy.
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "debuginfo/load_progress.h"
#include "engine/ports.h"
#include "windows/memory_window.h"
#include "windows/progress_dialog.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

// Records what the dialog's controls paint; with escape set, types Esc on the bar as soon
// as the dialog shows, before the first percentage.
struct ProgressWatch : QObject {
  QStringList texts;        // the text control, as painted
  std::vector<int> values;  // the bar, as painted
  QStringList titles;
  bool escape = false;
  QImage mid_load;  // the dialog while the bar stood between 1 and 99

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* dialog = dynamic_cast<ProgressDialog*>(watched)) {
        titles << dialog->windowTitle();
        if (escape) {
          QWidget* bar = dialog->findChild<QWidget*>(QStringLiteral("ctl101"));
          QCoreApplication::postEvent(bar, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
      }
    }
    if (event->type() == QEvent::Paint) {
      // Other dialogs' controls (the Memory window's data box) share the ids.
      auto* label = qobject_cast<QLabel*>(watched);
      auto* bar = qobject_cast<QProgressBar*>(watched);
      if (label && watched->objectName() == QStringLiteral("ctl102")) {
        QString text = label->text();
        if (texts.isEmpty() || texts.back() != text) texts << text;
      } else if (bar && watched->objectName() == QStringLiteral("ctl101")) {
        if (values.empty() || values.back() != bar->value()) values.push_back(bar->value());
      }
    }
    return false;
  }
};

class ProgressTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    qApp->installEventFilter(&watch_);
  }
  void TearDown() override {
    qApp->removeEventFilter(&watch_);
    WindowTest::TearDown();
  }
  ProgressWatch watch_;
};

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ProgressTest, ALoadFromTheFileDialogShowsRisingPercentagesThenComplete) {
  Open();
  const char* program = ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf";
  services_.file_name = QString::fromUtf8(program);
  frame_->router().Execute(406);
  ASSERT_EQ(services_.boxes.size(), 0u) << BoxTexts();
  EXPECT_EQ(watch_.titles, QStringList{QStringLiteral("gcc-el.elf")});
  ASSERT_GE(watch_.texts.size(), 3) << watch_.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(watch_.texts.back(), QStringLiteral("Complete"));
  EXPECT_EQ(watch_.texts[watch_.texts.size() - 2], QStringLiteral("100 %"));
  int last = -1;
  for (qsizetype i = 0; i + 1 < watch_.texts.size(); ++i) {
    QString t = watch_.texts[i];
    ASSERT_TRUE(t.endsWith(QStringLiteral(" %"))) << t.toStdString();
    int value = t.chopped(2).toInt();
    EXPECT_GE(value, last) << watch_.texts.join(QLatin1Char('|')).toStdString();
    last = value;
  }
  ASSERT_FALSE(watch_.values.empty());
  for (size_t i = 1; i < watch_.values.size(); ++i) EXPECT_GE(watch_.values[i], watch_.values[i - 1]);
  EXPECT_EQ(watch_.values.back(), 100);
  // Closed, and the windows take their input again.
  EXPECT_EQ(OpenProgress(), nullptr);
  EXPECT_FALSE(g_windows.DownloadRunning);
  EXPECT_EQ(g_progress.mode, kProgressIdle);

  // The memory holds the program's loadable image as objcopy writes it.
  ASSERT_EQ(std::system((std::string("mipsel-linux-gnu-objcopy -O binary -j .text ") + program + " text.bin && " +
                         "mipsel-linux-gnu-objdump -h " + program + " | awk '$2==\".text\"{print $4}' > text.adr")
                            .c_str()),
            0);
  std::string image = ReadAll("text.bin");
  uint32_t address = static_cast<uint32_t>(std::stoul(ReadAll("text.adr"), nullptr, 16));
  ASSERT_GT(image.size(), 16u);
  for (size_t i = 0; i < image.size(); ++i) {
    uint8_t byte = 0;
    ASSERT_TRUE(Target().ReadByte(address + static_cast<uint32_t>(i), &byte));
    ASSERT_EQ(byte, static_cast<uint8_t>(image[i])) << "at offset " << i;
  }
}

TEST_F(ProgressTest, EscBeforeTheFirstPercentageCancelsWithoutFlashProgramming) {
  Open();
  ASSERT_EQ(std::system("printf '.text\\n.globl _start\\n_start: .word 0x12345678\\n' | mipsel-linux-gnu-as -o flash.o - && "
                        "mipsel-linux-gnu-ld -Ttext=0xBFE00000 -e _start -o flash.elf flash.o"),
            0);
  uint8_t before = 0;
  ASSERT_TRUE(Target().ReadByte(0xBFE00000, &before));
  watch_.escape = true;
  services_.file_name = QDir::current().absoluteFilePath(QStringLiteral("flash.elf"));
  frame_->router().Execute(406);
  EXPECT_EQ(watch_.texts.back(), QStringLiteral("Cancel")) << watch_.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(watch_.texts.contains(QStringLiteral("100 %")));
  EXPECT_EQ(OpenProgress(), nullptr);
  EXPECT_FALSE(g_windows.DownloadRunning);
  // Nothing reached the flash: a new start reads it as it was.
  uint32_t word = 0;
  ASSERT_TRUE(Target().ReadWord(0xBFE00000, &word));
  EXPECT_NE(word, 0x12345678u);
}

TEST_F(ProgressTest, TheFlashWritersTextsShowInTheDialogBeforeComplete) {
  Open();
  ASSERT_EQ(std::system("printf '.text\\n.globl _start\\n_start: .word 0x12345678\\n' | mipsel-linux-gnu-as -o flash.o - && "
                        "mipsel-linux-gnu-ld -Ttext=0xBFE00000 -e _start -o flash.elf flash.o"),
            0);
  services_.file_name = QDir::current().absoluteFilePath(QStringLiteral("flash.elf"));
  frame_->router().Execute(406);
  const std::string shown = watch_.texts.join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(watch_.texts.back(), QStringLiteral("Complete")) << shown;
  const qsizetype flash = watch_.texts.indexOf(QRegularExpression(QStringLiteral("^Flash ROM \\[BFE00000-[0-9A-F]{8}\\] .*")));
  EXPECT_NE(flash, -1) << shown;
  uint32_t word = 0;
  ASSERT_TRUE(Target().ReadWord(0xBFE00000, &word));
  EXPECT_EQ(word, 0x12345678u);
}

// A flash sector read from the window side (the Memory window's data dialog writing into the
// boot ROM's flash area, whose sector is read into the flash buffer first) shows the flash
// writer's own display: titled "Flash ROM Read", rising percentages, the writer's text, then
// "Complete"; it closes and the windows take input again. A sector read once is not read
// (nor shown) again.
TEST_F(ProgressTest, AFlashReadOutsideADownloadShowsItsOwnProgressDisplay) {
  Open("", QSize(700, 400),
       "Memory Window=[0,0,600,200],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
  auto* memory = dynamic_cast<TMemoryWindow*>(WindowOf(kMemoryWindow));
  ASSERT_NE(memory, nullptr);
  frame_->client()->setActiveSubWindow(memory->sub_window());
  QCoreApplication::processEvents();
  watch_.titles.clear();
  watch_.texts.clear();
  watch_.values.clear();
  ASSERT_TRUE(memory->SetMemoryWindowAddress(0xBFE00000, 16));
  uint8_t old_second = 0;
  ASSERT_TRUE(Target().ReadByte(0xBFE00001, &old_second));
  EXPECT_TRUE(watch_.titles.isEmpty()) << "painting reads the flash itself";
  auto write_at_cursor = [](const QString& data) {
    QTimer::singleShot(0, [data] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->findChild<QComboBox*>(QStringLiteral("ctl102"))->setCurrentText(data);
      d->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
      if (d->isVisible()) d->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
    });
  };
  write_at_cursor(QStringLiteral("5A"));
  QTest::keyClick(memory, Qt::Key_E);
  QCoreApplication::processEvents();
  const std::string shown = watch_.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(watch_.titles, QStringList{QStringLiteral("Flash ROM Read")});
  ASSERT_FALSE(watch_.texts.isEmpty());
  EXPECT_EQ(watch_.texts.back(), QStringLiteral("Complete")) << shown;
  EXPECT_NE(watch_.texts.indexOf(QRegularExpression(QStringLiteral("^Flash ROM \\[BFE00000-[0-9A-F]{8}\\] Sect\\.Read\\. Complete\\. *"))),
            -1)
      << shown;
  int last = -1;
  for (const QString& t : watch_.texts) {
    if (!t.endsWith(QStringLiteral(" %"))) continue;
    const int value = t.chopped(2).toInt();
    EXPECT_GE(value, last) << shown;
    last = value;
  }
  ASSERT_FALSE(watch_.values.empty());
  for (size_t i = 1; i < watch_.values.size(); ++i) EXPECT_GE(watch_.values[i], watch_.values[i - 1]);
  EXPECT_EQ(watch_.values.back(), 100);
  EXPECT_EQ(OpenProgress(), nullptr);
  EXPECT_FALSE(g_windows.DownloadRunning);
  EXPECT_EQ(g_progress.mode, kProgressIdle);

  // The window shows the byte written into the buffer beside the sector's byte as read; a
  // second write into the same sector reads nothing again.
  const int length = memory->FormatLine(0);
  const std::string row(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length));
  EXPECT_EQ(row.substr(0, 17),
            "BFE00000   5A " + QString::number(old_second, 16).toUpper().rightJustified(2, '0').toStdString() + " ")
      << row;
  write_at_cursor(QStringLiteral("A5"));
  QTest::keyClick(memory, Qt::Key_E);
  QCoreApplication::processEvents();
  EXPECT_EQ(watch_.titles.size(), 1);
}

TEST(ProgressTitle, TheFileNameAfterEitherSeparator) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\work\\prog.elf", "prog.elf"},
      {"/home/u/prog.elf", "prog.elf"},
      {"dir\\sub/prog", "prog"},
      {"prog", "prog"},
      {"dir/", ""},
      // A CP932 trail byte 0x5C is no separator: "表" is 0x95 0x5C.
      {"dir/\x95\x5C.elf", "\x95\x5C.elf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressTitle(c.path), c.title) << c.path;
}

}  // namespace
}  // namespace zl::win::test
