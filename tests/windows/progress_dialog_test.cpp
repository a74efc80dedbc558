// The download progress dialog of a load from the file dialog, on the offscreen platform:
// what its bar and text paint, Esc on the bar, and the loaded memory against objcopy.
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "debuginfo/load_progress.h"
#include "engine/ports.h"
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
      if (watched->objectName() == QStringLiteral("ctl102")) {
        QString text = static_cast<QLabel*>(watched)->text();
        if (texts.isEmpty() || texts.back() != text) texts << text;
      } else if (watched->objectName() == QStringLiteral("ctl101")) {
        auto* bar = static_cast<QProgressBar*>(watched);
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
