// The Memo window on Memo.ZL: reading it in either encoding, the WordStar keys in place of
// the editor's own Ctrl+C, Ctrl+X and Ctrl+Delete, clearing that undo takes back, and the
// save at the end (a failed one is reported).
#include "windows/memo_window.h"

#include <QClipboard>
#include <QTextBlock>

#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

class MemoTest : public WindowTest {
 protected:
  void OpenWithMemo(const std::string& memo_bytes) {
    WriteFile(QStringLiteral("Memo.ZL"), memo_bytes);
    Open("", QSize(500, 300),
         "Memo Window=[0,0,400,300],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
    memo_ = frame_->memo_window();
    ASSERT_NE(memo_, nullptr);
    frame_->client()->setActiveSubWindow(memo_->sub_window());
    editor_ = memo_->editor();
  }
  // Caret line and column.
  std::pair<int, int> Caret() const {
    QTextCursor c = editor_->textCursor();
    return {c.blockNumber(), c.positionInBlock()};
  }
  void Place(int line, int column) {
    QTextCursor c(editor_->document()->findBlockByNumber(line));
    c.setPosition(c.position() + column);
    editor_->setTextCursor(c);
  }
  void Ctrl(Qt::Key key) { QTest::keyClick(editor_, key, Qt::ControlModifier); }

  TMemoWindow* memo_ = nullptr;
  TEditMemo* editor_ = nullptr;
};

TEST_F(MemoTest, ReadsUtf8OrCp932) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"UTF-8", "メモ\xef\xbd\xb1\n"}, {"CP932", "\x83\x81\x83\x82\xb1\r\n"}};
  for (const Case& c : cases) {
    ResetEverything();
    OpenWithMemo(c.bytes);
    EXPECT_EQ(editor_->toPlainText(), QStringLiteral("メモｱ\n")) << c.what;
    EXPECT_EQ(memo_->sub_window()->windowTitle(), QStringLiteral("Memo.ZL"));
    frame_.reset();
    host::ReleaseEngine();
  }
}

TEST_F(MemoTest, WordStarKeysMoveTheCaret) {
  OpenWithMemo("abcdef\nxy\nlong line here\nlast\n");
  struct Step {
    Qt::Key key;
    std::pair<int, int> caret;
  } steps[] = {
      {Qt::Key_X, {1, 2}},  // down: the short line takes the caret to its end
      {Qt::Key_X, {2, 2}}, {Qt::Key_D, {2, 3}}, {Qt::Key_S, {2, 2}},
      {Qt::Key_E, {1, 2}}, {Qt::Key_C, {4, 0}},  // a page down ends at the last line
      {Qt::Key_X, {4, 0}},                       // Ctrl+X on the last line keeps the caret
      {Qt::Key_R, {0, 0}}, {Qt::Key_Q, {0, 0}},  // swallowed
  };
  Place(0, 4);
  for (const Step& s : steps) {
    Ctrl(s.key);
    EXPECT_EQ(Caret(), s.caret) << "Ctrl+" << char(s.key);
  }
  EXPECT_EQ(editor_->toPlainText(), QStringLiteral("abcdef\nxy\nlong line here\nlast\n"));
}

TEST_F(MemoTest, TheEditorsOwnCopyCutAndDeleteKeysAreOff) {
  OpenWithMemo("keep this\nand this\n");
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  editor_->selectAll();
  Ctrl(Qt::Key_C);
  Ctrl(Qt::Key_X);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_EQ(editor_->toPlainText(), QStringLiteral("keep this\nand this\n"));
  // Ctrl+Delete clears the memo; undo brings it back.
  Ctrl(Qt::Key_Delete);
  EXPECT_EQ(editor_->toPlainText(), QString());
  Ctrl(Qt::Key_Z);
  EXPECT_EQ(editor_->toPlainText(), QStringLiteral("keep this\nand this\n"));
  // Ctrl+Alt keys choose windows from the memo too.
  QTest::keyClick(editor_, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(frame_->client()->activeSubWindow(), Cmd()->sub_window());
}

TEST_F(MemoTest, AChangedMemoIsSavedAtTheEndAndAFailureIsReported) {
  OpenWithMemo("old\n");
  QTest::keyClicks(editor_, QStringLiteral("new "));
  services_.answers = {shell::BoxAnswer::kOk};  // the exit question only
  EXPECT_TRUE(frame_->close());
  EXPECT_EQ(ReadFile(QStringLiteral("Memo.ZL")), "new old\n");
  EXPECT_EQ(services_.boxes.size(), 1u);

  frame_.reset();
  ResetEverything();
  services_.boxes.clear();
  OpenWithMemo("old\n");
  QTest::keyClicks(editor_, QStringLiteral("lost "));
  QFile::remove(QStringLiteral("Memo.ZL"));
  QDir().mkdir(QStringLiteral("Memo.ZL"));  // the file can no longer be written
  services_.answers = {shell::BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
  ASSERT_EQ(services_.boxes.size(), 2u);
  EXPECT_EQ(services_.boxes[1].text, QStringLiteral("Can't Write Memo.ZL"));
  EXPECT_FALSE(frame_->isVisible());  // the frame closed all the same

  // A memo that had no file from the start (the folder could hold none): what was typed is
  // not kept, and that is said once as well.
  frame_.reset();
  ResetEverything();
  services_.boxes.clear();
  QDir(QStringLiteral("Memo.ZL")).removeRecursively();
  QFile::link(QStringLiteral("no/such/folder/Memo.ZL"), QStringLiteral("Memo.ZL"));  // neither read nor created
  Open("", QSize(500, 300),
       "Memo Window=[0,0,400,300],0,11,[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n");
  memo_ = frame_->memo_window();
  ASSERT_NE(memo_, nullptr);
  ASSERT_FALSE(memo_->editor()->has_file());
  QTest::keyClicks(memo_->editor(), QStringLiteral("typed "));
  services_.answers = {shell::BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
  int reports = 0;
  for (const auto& box : services_.boxes) reports += box.text == QStringLiteral("Can't Write Memo.ZL");
  EXPECT_EQ(reports, 1) << BoxTexts();
}

}  // namespace
}  // namespace zl::win::test
