// The Command window with the real engine behind it: typing, painting, colours, double-byte
// characters, the scroll bar, paste, selection and the exit.
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <QFile>
#include <QInputMethodEvent>

#include <functional>
#include <random>

#include "windows/layout.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

TEST_F(WindowTest, TypedCommandShowsTheLineAndItsOutput) {
  Open();
  ASSERT_GE(RowOf(">"), 0) << "the first prompt";
  Command("PF 'x'");
  int line = RowOf(">PF 'x'");
  ASSERT_GE(line, 0);
  EXPECT_EQ(Row(line + 1), "x");
  EXPECT_EQ(Row(line + 2), ">");
  // The cells hold glyph pixels; the blank cell behind the output does not.
  QImage image = Grab();
  EXPECT_GT(PixelsOtherThan(image, CellRect(0, line + 1), Background()), 4);
  EXPECT_GT(PixelsOtherThan(image, CellRect(4, line), Background()), 4);  // the "'" of the command
  EXPECT_EQ(PixelsOtherThan(image, CellRect(1, line + 1), Background()), 0);
}

// Writes a row of cells into the ScreenBuffer as the engine does and marks it dirty.
void PutCells(int col, int row, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<int16_t>(col + static_cast<int>(i));
    size_t at = static_cast<size_t>(row * kRowBytes + c * 2);
    g_screen.cells[at] = static_cast<uint8_t>(text[i]);
    g_screen.cells[at + 1] = attribute;
    AddDirtyCell(c, static_cast<int16_t>(row));
  }
}

TEST_F(WindowTest, AttributesHaveTheirColours) {
  constexpr uint32_t kBack = 0x604020, kText = 0xE0C080, kLineNumber = 0x302010;  // 0x00BBGGRR
  Open();
  Cmd()->record().colour = {kBack, kText, kLineNumber};
  RefreshWindow(Cmd());
  int row = g_screen.SplitRow + 1;
  struct {
    uint8_t attribute;
    uint32_t centre;  // the colour at a blank cell's centre
  } cases[] = {
      {7, kBack}, {2, kBack}, {3, kBack}, {32, kLineNumber}, {48, kLineNumber}, {96, ~kBack & 0xFFFFFF}, {112, kText},
  };
  int col = 0;
  for (const auto& c : cases) {
    PutCells(col, row, "  ", c.attribute);
    col += 2;
  }
  ServiceCoreRequest();
  QImage image = Grab();
  col = 0;
  for (const auto& c : cases) {
    QRect cell = CellRect(col + 1, row - g_screen.SplitRow);
    EXPECT_EQ(image.pixelColor(cell.center()), ColourOf(c.centre)) << "attribute " << int(c.attribute);
    col += 2;
  }
  // A row whose sixth cell has attribute 15 gets a rule in the text colour along its bottom.
  int ruled = row + 1, plain = row + 2;
  PutCells(0, ruled, "abcdefgh", 7);
  PutCells(5, ruled, "f", 15);
  PutCells(0, plain, "abcdefgh", 7);
  PutCells(6, plain, "g", 15);
  ServiceCoreRequest();
  image = Grab();
  auto bottom_of = [&](int col, int buffer_row) {
    QRect cell = CellRect(col, buffer_row - g_screen.SplitRow);
    return image.pixelColor(cell.center().x(), cell.bottom());
  };
  EXPECT_EQ(bottom_of(0, ruled), ColourOf(kText));
  EXPECT_EQ(bottom_of(7, ruled), ColourOf(kText));
  EXPECT_EQ(bottom_of(0, plain), ColourOf(kBack));
  EXPECT_TRUE(CanvasMatchesFreshPaint());
}

TEST_F(WindowTest, DoubleByteCharactersAreNeverSplit) {
  // Wide enough for all 200 columns.
  Open("", QSize(210 * 9 + 40, 300));
  ASSERT_EQ(Cmd()->columns(), 200);
  int row = g_screen.SplitRow + 1;
  const std::string kanji = "\x8a\xbf";  // 漢
  PutCells(0, row, std::string(198, ' ') + kanji, 7);
  PutCells(0, row + 1, "ab" + kanji + "cd" + "\xb1\xb2", 7);  // half-width katakana take one cell each
  ServiceCoreRequest();
  QImage image = Grab();
  int window_row = row - g_screen.SplitRow;
  EXPECT_GT(PixelsOtherThan(image, CellRect(198, window_row), Background()), 4);
  EXPECT_GT(PixelsOtherThan(image, CellRect(199, window_row), Background()), 4);
  EXPECT_GT(PixelsOtherThan(image, CellRect(6, window_row + 1), Background()), 4);
  EXPECT_GT(PixelsOtherThan(image, CellRect(7, window_row + 1), Background()), 4);

  // A dirty rectangle on the trail cell alone repaints the character from its lead cell.
  for (int r : {row, row + 1}) {
    int trail = r == row ? 199 : 3;
    QRect pair = CellRect(trail - 1, r - g_screen.SplitRow).united(CellRect(trail, r - g_screen.SplitRow));
    {
      QPainter scribble(&Cmd()->canvas());
      scribble.fillRect(pair, Qt::red);
    }
    AddDirtyCell(static_cast<int16_t>(trail), static_cast<int16_t>(r));
    ServiceCoreRequest();
    image = Cmd()->canvas().toImage();
    EXPECT_EQ(PixelsOtherThan(image, CellRect(trail - 1, r - g_screen.SplitRow), Qt::red),
              CellRect(0, 0).width() * CellRect(0, 0).height())
        << "row " << r;
  }
  EXPECT_TRUE(CanvasMatchesFreshPaint());
}

TEST_F(WindowTest, GeometryIsCutToWhatTheEngineHolds) {
  Open("", QSize(310 * 8, 110 * 22));
  EXPECT_EQ(g_screen.CommandWindowColumns, 200);
  EXPECT_EQ(g_screen.CommandRows, 78);
  EXPECT_EQ(g_screen.ConsoleLastRow, g_screen.SplitRow + 78);
  // The prompt stands on the pane's last row.
  EXPECT_EQ(Row(77), ">");
}

// Whatever the engine draws reaches the screen at once, not only what scrolls: the scroll
// keys, the wheel and the scroll bar, a paste before its Enter, a key typed after a click.
TEST_F(WindowTest, WhatTheEngineDrawsReachesTheScreen) {
  Open();
  PrintLines(0, 40);
  Settle();
  QScrollBar* bar = Cmd()->scroll_bar();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string expected;  // a row that must show it (empty: any)
  } steps[] = {
      {"PageUp", [&] { QTest::keyClick(Cmd(), Qt::Key_PageUp); }, ""},
      {"wheel", [&] {
         QWheelEvent wheel(QPointF(10, 10), Cmd()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(Cmd(), &wheel);
       }, ""},
      {"scroll bar", [&] { bar->triggerAction(QAbstractSlider::SliderToMinimum); }, ">PF 'L0'"},
      {"paste", [&] {
         services_.SetClipboardText(QStringLiteral("PF 'pasted'"));
         Cmd()->PasteClipboardAsInput();
         Cmd()->Run();
       }, ">PF 'pasted'"},
      {"click, then a key", [&] {
         QTest::mouseClick(Cmd(), Qt::LeftButton, {}, QPoint(5, 5));
         QTest::keyClicks(Cmd(), QStringLiteral("X"));
       }, ">PF 'pasted'X"},
  };
  for (const Step& step : steps) {
    step.act();
    QImage shown = Shown();
    ASSERT_EQ(shown.size(), Painted().size()) << step.what;
    EXPECT_TRUE(shown == Painted()) << step.what << ": the screen lags what the window draws";
    if (!step.expected.empty()) {
      EXPECT_NE(RowOf(step.expected), -1) << step.what;
    }
  }
}

// Output or a key while the Command pane is scrolled back brings the view back to the end:
// the new line follows the last lines, never the old page.
TEST_F(WindowTest, OutputAndKeysReturnAScrolledBackViewToTheEnd) {
  Open();
  PrintLines(0, 40);
  const int input = Cmd()->rows() - 1;
  for (const char* what : {"key", "output"}) {
    QTest::keyClick(Cmd(), Qt::Key_PageUp);
    ASSERT_NE(Row(input - 1), "L39") << what;  // scrolled back
    if (std::string(what) == "key") {
      QTest::keyClicks(Cmd(), QStringLiteral("P"));
      EXPECT_EQ(Row(input - 1), "L39") << what;
      EXPECT_EQ(Row(input), ">P") << what;
      QTest::keyClick(Cmd(), Qt::Key_Backspace);
    } else {
      // A macro that prints after a pause: the page is scrolled back when its output comes.
      PrintLines(40, 1);
      EXPECT_EQ(Row(input - 1), "L40") << what;
      EXPECT_EQ(Row(input - 2), ">PF 'L40'") << what;
      EXPECT_EQ(Row(input - 3), "L39") << what;
    }
    EXPECT_TRUE(Shown() == Painted()) << what;
  }
}

// A progress line overwritten in place after carriage returns ("  1 %", "100 %", then the
// closing word) looks the same when its row is drawn again from the scroll-back.
TEST_F(WindowTest, ARowOverwrittenAfterACarriageReturnIsRedrawnAsShown) {
  Open();
  PrintLines(0, 40);
  Command("PF '  1 %\\r100 %\\rDone'");
  const int row = RowOf("Done%");
  ASSERT_GE(row, 0);
  QTest::keyClick(Cmd(), Qt::Key_PageUp);
  ASSERT_NE(Row(row), "Done%");
  QTest::keyClick(Cmd(), Qt::Key_PageDown);
  EXPECT_EQ(Row(row), "Done%");
  EXPECT_EQ(Row(row - 1), ">PF '  1 %\\r100 %\\rDone'");
  EXPECT_TRUE(Shown() == Painted());
  // Copy page takes the row as shown, without the carriage returns.
  CopyPage(Cmd());
  EXPECT_TRUE(services_.clipboard.split(QLatin1Char('\n')).contains(QStringLiteral("Done%"))) << services_.clipboard.toStdString();
  EXPECT_FALSE(services_.clipboard.contains(QLatin1Char('\r')));
}

// Every character stands at its own cell: at 16 points a run of 60 zeros drifts off the
// grid when drawn as one text, so the last zero's cell would differ from the first's.
TEST_F(WindowTest, EveryCharacterIsDrawnInItsOwnCell) {
  Open();
  SetWindowFont(Cmd(), QFont(QStringLiteral("Noto Sans Mono CJK JP"), 16));
  Command(QStringLiteral("PF '") + QString(60, QLatin1Char('0')) + QStringLiteral("'"));
  Settle();
  int row = RowOf(std::string(60, '0'));
  ASSERT_NE(row, -1);
  QImage image = Grab();
  QImage first = image.copy(CellRect(0, row));
  ASSERT_GT(PixelsOtherThan(image, CellRect(0, row), Background()), 0);
  for (int col : {1, 9, 30, 59}) EXPECT_TRUE(image.copy(CellRect(col, row)) == first) << "column " << col;
}

// The scroll bar's actions reach the engine as pseudo-keys 0x8001 to 0x8008 and move the
// scroll-back; the engine places the thumb.
TEST_F(WindowTest, ScrollBarMovesTheScrollBack) {
  Open();
  PrintLines(0, 60);
  QScrollBar* bar = Cmd()->scroll_bar();
  EXPECT_EQ(bar->value(), 1000);
  const int above = Cmd()->rows() - 1;  // rows above the input row
  const int lines = static_cast<int>(g_screen.ring.lines);
  const int end_top = lines - above;
  auto line_text = [](int index) {
    std::string text;
    EXPECT_TRUE(ScrollbackLineAt(index, &text));
    return text;
  };
  auto thumb = [&](int position) {
    bar->setSliderDown(true);
    bar->setSliderPosition(position);  // thumb track: nothing moves yet
    bar->setSliderDown(false);         // thumb position
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int top;  // index of the ring line on the first row
  } steps[] = {
      {"top", [&] { bar->triggerAction(QAbstractSlider::SliderToMinimum); }, 0},
      {"line down", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 1},
      {"page down", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, 1 + above},
      {"line up", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, above},
      {"page up", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }, 0},
      {"bottom", [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }, end_top},
      {"thumb 0", [&] { thumb(0); }, 0},
      {"thumb 500", [&] { thumb(500); }, std::max(lines / 2, above) - above},
      {"thumb 1000", [&] { thumb(1000); }, end_top},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(Row(0), line_text(step.top)) << step.what;
    EXPECT_EQ(Row(above), ">") << step.what;  // the input row stays
  }
  // At the end the thumb is at the bottom again; scrolled back it is not.
  EXPECT_EQ(bar->value(), 1000);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_LT(bar->value(), 1000);
  EXPECT_EQ(Row(0), line_text(end_top - above));
}

TEST_F(WindowTest, ExitSavesTheStateFileAndParksTheEngine) {
  Open();
  Command("PF 'remembered'");
  services_.answers.push_back(shell::BoxAnswer::kOk);  // "ＺＥＬＭＡＲＯを終了します"
  frame_->close();
  EXPECT_TRUE(QFile::exists(QStringLiteral("ZLXQM32X.DAT")));
  EXPECT_TRUE(host::Parked());
  QFile state(QStringLiteral("ZLXQM32X.DAT"));
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  EXPECT_TRUE(state.readAll().contains("PF 'remembered'"));  // the history went with it
}

// ESC ends a WAIT at once, and a command file that loops with the macro running in it.
TEST_F(WindowTest, EscEndsAWaitAndALoopingCommandFile) {
  WriteFile(QStringLiteral("loop.mcr"), "WHILE{ 1\nPF 'x'\n}\nPF 'loop done'\n");
  Open();
  g_fake_ms_step = 1;  // the engine's clock moves as it is read: its polls come
  Command("WAIT -1");
  Tick(2);
  QTest::keyClick(Cmd(), Qt::Key_Escape);
  Tick(2);
  Command("PF 'after wait'");
  EXPECT_GE(RowOf("after wait"), 0);
  Command("<loop.mcr");
  Tick(2);
  QTest::keyClick(Cmd(), Qt::Key_Escape);
  Tick(2);
  Command("PF 'after loop'");
  EXPECT_GE(RowOf("after loop"), 0);
  EXPECT_LT(RowOf("loop done"), 0);
}

TEST_F(WindowTest, PasteTypesTheClipboardLineByLine) {
  Open();
  services_.SetClipboardText(QStringLiteral("PF 'p1'\r\n\x01PF 'p2'\nPF 'p3'"));
  frame_->router().Execute(409);
  Cmd()->Run();
  int first = RowOf(">PF 'p1'");
  ASSERT_GE(first, 0);
  EXPECT_EQ(Row(first + 1), "p1");
  EXPECT_EQ(Row(first + 2), ">PF 'p2'");  // the control byte was dropped
  EXPECT_EQ(Row(first + 3), "p2");
  EXPECT_EQ(Row(first + 4), ">PF 'p3'");  // the last line waits for its Enter

  // A key while pasted text is still pending throws the text away, and the key too.
  Enter();
  services_.SetClipboardText(QStringLiteral("PF 'never'\n"));
  Cmd()->PasteClipboardAsInput();
  Type(QStringLiteral("z"));
  EXPECT_FALSE(host::PendingInputActive());
  Cmd()->Run();
  EXPECT_EQ(RowOf(">PF 'never'"), -1);
  EXPECT_EQ(Row(Cmd()->rows() - 1), ">");
}

// Keys reach the engine as its key records: the key log shows them.
TEST_F(WindowTest, KeysReachTheEngineInTheirPhases) {
  Open("-LOGkeys.log");
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(Cmd(), k, m); };
  key(Qt::Key_Left);
  key(Qt::Key_A);
  QTest::keyClick(Cmd(), 'A', Qt::ShiftModifier);
  key(Qt::Key_S, Qt::ControlModifier);
  key(Qt::Key_Escape);
  key(Qt::Key_Home);
  key(Qt::Key_F10);
  QInputMethodEvent composed;
  composed.setCommitString(QString::fromUtf8("ｱ漢"));
  QCoreApplication::sendEvent(Cmd(), &composed);
  QFile log(QStringLiteral("keys.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  QByteArray expected(
      "\x00\x3b\x00"   // Left: special 59
      "\x00\x00" "a"    // a
      "\x01\x00" "A"    // Shift+A
      "\x10\x00\x13"   // Ctrl+S: the control character
      "\x00\x00\x1b"   // ESC, once
      "\x00\x3e\x00"   // Home: 62
      "\x00\x6b\x00"   // F10: 107
      "\x00\x00\xb1"   // half-width katakana, one byte
      "\x00\x00\x8a\x00\x00\xbf",  // a kanji as its two bytes
      3 * 10);
  EXPECT_EQ(log.readAll().toHex(' '), expected.toHex(' '));
}

TEST_F(WindowTest, DraggingSelectsWholeWordsAndCopyPageCopiesTheRows) {
  Open();
  Command("PF 'alpha_beta gamma'");
  int row = RowOf("alpha_beta gamma");
  ASSERT_GE(row, 0);
  Tick(2);  // the press right after the activation is over
  auto at = [&](int col) { return CellRect(col, row).center(); };
  QTest::mousePress(Cmd(), Qt::LeftButton, {}, at(3));
  Tick(5);  // the selection starts after 5 ticks
  QTest::mouseMove(Cmd(), at(12));
  QTest::mouseRelease(Cmd(), Qt::LeftButton, {}, at(12));
  EXPECT_EQ(services_.clipboard, QStringLiteral("alpha_beta gamma"));
  // A press released before 5 ticks selects nothing.
  services_.clipboard.clear();
  QTest::mousePress(Cmd(), Qt::LeftButton, {}, at(3));
  Tick(2);
  QTest::mouseRelease(Cmd(), Qt::LeftButton, {}, at(12));
  EXPECT_TRUE(services_.clipboard.isEmpty());

  CopyPage(Cmd());
  QStringList copied = services_.clipboard.split(QLatin1Char('\n'));
  EXPECT_EQ(copied.size(), Cmd()->rows() + 1);  // each row ends with a line end
  EXPECT_EQ(copied[copied.size() - 2], QStringLiteral(">"));
  EXPECT_EQ(copied[row], QStringLiteral("alpha_beta gamma"));
}

// ---- the painting invariant ----

std::mt19937 g_rng;
int Random(int n) { return static_cast<int>(g_rng() % static_cast<uint32_t>(n)); }

// Random engine output: text with colour escapes, tabs, kanji and half-width katakana, lines
// longer than the screen, lines without their end.
void PrintRandomLine() {
  static const char* const kPieces[] = {"abc", " ", "  ", "x_y", "\t", "\x8a\xbf", "\x88\x9f", "\xb1\xb2",
                                        "\xfe", "\xff\x01", "\xff\x02", "\xff\x03", "\xff\x04",
                                        "\xff\x05", "\xff\x06", "\xff\x07", "0123456789"};
  int pieces = Random(40);
  for (int i = 0; i < pieces; ++i) OutString(kPieces[Random(std::size(kPieces))]);
  if (Random(8) != 0) OutChar('\n');
}

// The engine of this test: at each key it prints some lines, now and then yielding in the
// middle as long commands do; scroll pseudo-keys move the scroll-back.
void RandomOutputMain() {
  SelectCommandPane();
  LocateCursor(0, static_cast<int16_t>(g_screen.ConsoleLastRow - 1));
  g_output.ConsoleOutputOn = 1;
  MarkAbortPointValid();
  for (;;) {
    RunAbortable([] {
      if (GetKey() == 0) return;
      for (int n = Random(6); n > 0; --n) {
        PrintRandomLine();
        if (Random(3) == 0) {
          g_core.CoreStatus = kCoreRunning;
          YieldToGui();
        }
      }
    });
  }
}

// After every request service, under random output, scrolls and resizes, the window shows
// exactly what a fresh paint of the ScreenBuffer shows. (Right after a scroll request the
// pixels lead the buffer by the one-row move the engine makes next; the next service sees
// both in step.)
TEST_F(WindowTest, PixelsAfterEveryServiceEqualAFreshPaint) {
  Open();
  g_rng.seed(2207);
  SeedEngine(RandomOutputMain);
  host::Resume();
  ASSERT_TRUE(host::Waiting());
  int services = 0, scrolls = 0;
  for (int step = 0; step < 150; ++step) {
    switch (Random(6)) {
      case 0:
      case 1:
      case 2: {
        CoreInputEvent.character = 'k';
        do {
          host::Resume();
          uint16_t request = host::Request().CoreRequest;
          ServiceCoreRequest();
          ++services;
          if (request == kReqScrollConsole) {
            ++scrolls;
            continue;
          }
          ASSERT_TRUE(CanvasMatchesFreshPaint()) << "step " << step;
        } while (!host::Waiting());
        break;
      }
      case 3:
        Cmd()->sub_window()->resize(200 + Random(900), 100 + Random(700));
        QCoreApplication::processEvents();
        ASSERT_TRUE(CanvasMatchesFreshPaint()) << "step " << step << " after a resize";
        break;
      default:
        Cmd()->EvVScroll(Random(8), Random(1001));
        ASSERT_TRUE(CanvasMatchesFreshPaint()) << "step " << step << " after a scroll-bar action";
        break;
    }
  }
  EXPECT_GT(scrolls, 20);  // the one-row pixel scroll was exercised
  EXPECT_GT(services, 200);
}

}  // namespace
}  // namespace zl::win::test

namespace zl::win::test {
namespace {

// A line typed into the Command window while a command runs the target (G with the
// system-call service on, the program parked in its last loop) is kept, not lost: typed at
// the prompt after the stop, it runs there, as zelmaro-cli runs it at a terminal. The keys
// before ESC do not hold it up: ESC stops the run as it is pressed.
TEST_F(WindowTest, ALineTypedWhileTheTargetRunsRunsAfterTheStop) {
  const QString program = QStringLiteral(ZL_TEST_BINARY_DIR "/tests/fixtures/run/hello.elf");
  if (!QFile::exists(program)) GTEST_SKIP() << "fixtures not built (no cross tools)";
  Open();
  g_fake_ms_step = 1;  // the engine's clock moves as it is read: its polls come
  Command(QStringLiteral("L ") + program);
  Command(QStringLiteral("G"));
  Tick(20);
  ASSERT_TRUE(host::TargetRunning());
  ASSERT_TRUE(host::Busy());
  const uint64_t typing_from = g_fake_ms;
  Command(QStringLiteral("? sum"));
  EXPECT_LT(g_fake_ms - typing_from, 20u) << "the typed keys were handed to the running command";
  EXPECT_TRUE(host::TargetRunning());
  // ESC stops the run within the time it takes alone (the engine's polls, under 0.5 s).
  const uint64_t esc_at = g_fake_ms;
  QTest::keyClick(Cmd(), Qt::Key_Escape);
  for (int tick = 0; tick < 100 && host::TargetRunning(); ++tick) Tick();
  EXPECT_FALSE(host::TargetRunning());
  EXPECT_LT(g_fake_ms - esc_at, 500u) << "ESC did not stop the run at once";
  Tick(3);
  Settle();
  const int row = RowOf(">? sum");
  ASSERT_GE(row, 0) << "the line typed while the target ran did not run";
  EXPECT_NE(Row(row + 1).find("31 (0x1f)"), std::string::npos) << Row(row + 1);
  const QImage shown = Painted();
  EXPECT_TRUE(PictureRowShows(Cmd(), shown, row, ">? sum"));
  EXPECT_TRUE(PictureRowShows(Cmd(), shown, row + 1, Row(row + 1)));
}

// A program that reads the console through the get-character call (keys.elf echoes each key,
// CR as CR LF, and stops at 'q') takes the keys typed into the Command window while G runs
// it, oldest first, Enter as CR; the keys it leaves behind its stop run at the prompt.
TEST_F(WindowTest, TheRunningProgramTakesTheKeysTypedAndTheRestRunsAfterItsStop) {
  const QString program = QStringLiteral(ZL_TEST_BINARY_DIR "/tests/fixtures/run/keys.elf");
  if (!QFile::exists(program)) GTEST_SKIP() << "fixtures not built (no cross tools)";
  Open();
  g_fake_ms_step = 1;
  Command(QStringLiteral("L ") + program);
  Command(QStringLiteral("G"));
  Tick(20);
  ASSERT_TRUE(host::TargetRunning()) << "the program waits for a key";
  Command(QStringLiteral("ab"));
  Command(QStringLiteral("cq? keys"));
  for (int tick = 0; tick < 100 && host::TargetRunning(); ++tick) Tick();
  ASSERT_FALSE(host::TargetRunning()) << "the program did not get its 'q'";
  Tick(3);
  Settle();
  const int echo = RowOf("ab");
  ASSERT_GE(echo, 0) << "the program's echo";
  EXPECT_EQ(Row(echo - 1), ">G");
  EXPECT_EQ(Row(echo + 1), "cq");
  const int row = RowOf(">? keys");
  ASSERT_GE(row, 0) << "the keys the program left did not run at the prompt";
  EXPECT_NE(Row(row + 1).find("5 (0x5)"), std::string::npos) << Row(row + 1);
  const QImage shown = Painted();
  EXPECT_TRUE(PictureRowShows(Cmd(), shown, echo, "ab"));
  EXPECT_TRUE(PictureRowShows(Cmd(), shown, echo + 1, "cq"));
  EXPECT_TRUE(PictureRowShows(Cmd(), shown, row, ">? keys"));
}

}  // namespace
}  // namespace zl::win::test
