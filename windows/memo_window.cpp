/*
 * Puts a plain-text editor inside a child window and keeps its text in a file between runs. Keys
 * go straight to the editor, which tries the window's Ctrl keys, then the function keys, then the
 * control characters, and leaves the rest to Qt's own editing. Menu commands reach the window
 * instead, which looks them up in a table and passes them to the editor. The flags that the
 * selection and undo enablers read are set by the editor's signals. The text is loaded while the
 * window is built and written back by CanClose() only when it was modified.
 */
#include "windows/memo_window.h"

#include <QFile>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cstdlib>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/find_dialog.h"
#include "windows/main_window.h"
#include "windows/pump.h"
#include "windows/window_rows.h"

namespace zl::win {

namespace {

// A relative name: loading and saving both resolve it against the process's current directory.
constexpr const char* kMemoFile = "Memo.ZL";

// Debug keys of PostDebugKey.
constexpr uint16_t kStepKey = 1, kTraceKey = 2, kGoKey = 3, kBreakKey = 4;

constexpr shell::CommandRow<TMemoWindow> kCommands[] = {
    {kCmdPaste, &TMemoWindow::PasteCommand, &TMemoWindow::PasteEnabler},
    {kCmdFind, &TMemoWindow::FindCommand, nullptr},
    {kCmdFindNext, &TMemoWindow::FindAgainCommand, &TMemoWindow::FindAgainEnabler},
    {kCmdUndo, &TMemoWindow::UndoCommand, &TMemoWindow::UndoEnabler},
    {kCmdCut, &TMemoWindow::CutCommand, &TMemoWindow::SelectionEnabler},
    {kCmdCopy, &TMemoWindow::CopyCommand, &TMemoWindow::SelectionEnabler},
    {kCmdDelete, &TMemoWindow::DeleteCommand, &TMemoWindow::SelectionEnabler},
    {kCmdClearAll, &TMemoWindow::ClearAllCommand, nullptr},
};

}  // namespace

// ---- the editor ----

TEditMemo::TEditMemo(TMemoWindow* window, bool has_file)
    : QPlainTextEdit(window), window_(window), has_file_(has_file) {
  // Without wrapping a text block is one line on screen, which lets MoveLines() count blocks as
  // lines.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFrameShape(QFrame::NoFrame);
  connect(this, &QPlainTextEdit::copyAvailable, this, [this](bool yes) { has_selection_ = yes; });
  connect(this, &QPlainTextEdit::undoAvailable, this, [this](bool yes) { can_undo_ = yes; });
}

void TEditMemo::Load() {
  if (!has_file_) return;
  QFile file(QString::fromLatin1(kMemoFile));
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray bytes = file.readAll();
  // The size goes along with the pointer, so a zero byte in the file does not cut the text short.
  // setPlainText() also drops the undo history, so undo cannot take back the loading.
  setPlainText(QString::fromStdString(host::FileTextToUtf8(std::string_view(bytes.constData(), bytes.size()))));
  document()->setModified(false);
}

bool TEditMemo::CanClose() {
  if (!document()->isModified()) return true;
  // Saving writes UTF-8 whatever encoding was read, so a CP932 memo changes over at its first
  // save.
  QByteArray text = toPlainText().toUtf8();
  // QSaveFile writes to a temporary file and replaces the real one only in commit(). A short write
  // or a failed commit therefore leaves the old memo whole.
  QSaveFile file(QString::fromLatin1(kMemoFile));
  // Without its file (the folder could not hold one at start-up) a changed memo is not kept:
  // said as a failed save.
  if (has_file_ && file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(text) == text.size() &&
      file.commit()) {
    // Clearing the flag makes a second call return at once; after a failure it stays set and the
    // next call tries again.
    document()->setModified(false);
  } else {
    shell::Svc().MessageBox(window_, QStringLiteral("Can't Write ") + QString::fromLatin1(kMemoFile),
                            QStringLiteral("ZELMARO ERROR"), {shell::BoxButtons::kOk, shell::BoxIcon::kStop, false});
  }
  return true;
}

void TEditMemo::Search() {
  if (search_text_.isEmpty()) return;
  // A hit becomes the selection and the next search starts from it, so repeated calls walk through
  // the text. The search does not wrap round: past the last hit it reports not found.
  if (!find(search_text_, search_down_ ? QTextDocument::FindFlags() : QTextDocument::FindBackward))
    host::ReportNotFound();
}

void TEditMemo::FindCommand() {
  uint16_t direction = search_down_ ? 1 : 0;
  QString text;
  if (!FindDialog(this, &direction, &text)) return;
  search_down_ = direction & 1;
  search_text_ = text;
  Search();
}

void TEditMemo::FindAgainCommand() {
  // Tested here as well as in the enabler, because the keys call this method directly. The string
  // comes from the front of the SearchStrings() list, while the direction stays that of this
  // editor's last find dialog.
  if (!CanFindAgain()) return;
  search_text_ = SearchStrings().front();
  Search();
}

bool TEditMemo::CanFindAgain() const {
  return !SearchStrings().isEmpty() && !SearchStrings().front().isEmpty();
}

void TEditMemo::ClearAll() {
  // QPlainTextEdit::clear() would throw away the undo history; removing a selection keeps it.
  selectAll();
  textCursor().removeSelectedText();
}

void TEditMemo::MoveLines(int delta) {
  QTextCursor cursor = textCursor();
  int column = cursor.positionInBlock();
  QTextBlock block = cursor.block();
  for (int n = std::abs(delta); n > 0; --n) {
    QTextBlock next = delta < 0 ? block.previous() : block.next();
    if (!next.isValid()) break;
    block = next;
  }
  // No line to move to: returning here keeps the selection, which setPosition() would drop.
  if (block == cursor.block()) return;
  // length() counts the block's separator, hence the 1 taken off. From column 10 to a line of 4
  // characters, min(10, 5 - 1) puts the caret at column 4, the end of that line.
  cursor.setPosition(block.position() + std::min(column, block.length() - 1));
  setTextCursor(cursor);
}

bool TEditMemo::EvChar(uint8_t character) {
  // A page leaves one line of overlap and is at least one line even in a tiny window.
  int page = std::max(1, window_->rows() - 1);
  switch (character) {
    case 'E' & 0x1F:
      MoveLines(-1);
      return true;
    case 'X' & 0x1F:
      MoveLines(1);
      return true;
    case 'S' & 0x1F:
      moveCursor(QTextCursor::Left);
      return true;
    case 'D' & 0x1F:
      moveCursor(QTextCursor::Right);
      return true;
    case 'R' & 0x1F:
      MoveLines(-page);
      return true;
    case 'C' & 0x1F:
      MoveLines(page);
      return true;
    case 'F' & 0x1F:
      FindCommand();
      return true;
    case 'L' & 0x1F:
      FindAgainCommand();
      return true;
    case 'B' & 0x1F:
      CycleChildWindow(1);
      return true;
    case 'O' & 0x1F:
      CycleChildWindow(0);
      return true;
    // Swallowed without any action, so the editor never sees it.
    case 'Q' & 0x1F:
      return true;
    default:
      return false;
  }
}

void TEditMemo::keyPressEvent(QKeyEvent* event) {
  shell::KeyStroke key = shell::TranslateKeyPress(*event);
  shell::TrackShift(key.shift);
  bool ctrl = key.shift & zl::kShiftCtrl, alt = key.shift & zl::kShiftAlt;
  if (ctrl) {
    if (window_->TZLWindow::EvKeyDown(key)) return;
    if (key.key == shell::kKeyDelete) {
      ClearAll();
      return;
    }
  }
  switch (key.key) {
    case shell::kKeyHome:
    case shell::kKeyClear:
      // With no code window the key keeps its normal meaning in the editor.
      if (!g_windows.CurrentCodeWindow) break;
      ActivateChildWindow(g_windows.CurrentCodeWindow->kind());
      return;
    case shell::kKeyF1:
      ToggleZoom();
      return;
    case shell::kKeyF1 + 1:
      CycleChildWindow(ctrl ? 1 : 0);
      return;
    case shell::kKeyF1 + 2:
      FindAgainCommand();
      return;
    case shell::kKeyF1 + 3:
      ctrl ? FindAgainCommand() : FindCommand();
      return;
    case shell::kKeyF1 + 4:
      PostDebugKey(kGoKey);
      return;
    case shell::kKeyF1 + 7:
      PostDebugKey(kTraceKey);
      return;
    case shell::kKeyF1 + 9:
      if (alt)
        window_->ShowContextMenu(QPoint(), true);
      else
        PostDebugKey(kStepKey);
      return;
    case shell::kKeyEscape:
      PostDebugKey(kBreakKey);
      // Unlike the other run keys, Escape goes on to the editor after its debug key is posted.
      break;
    default:
      // Printable characters, and also Enter, Tab and Backspace (0x0D, 0x09, 0x08), match no case
      // in EvChar() and so reach the editor.
      if (key.chars.size() == 1 && EvChar(static_cast<uint8_t>(key.chars[0]))) return;
      break;
  }
  QPlainTextEdit::keyPressEvent(event);
}

bool TEditMemo::event(QEvent* event) {
  if (InputDropped(*event)) return true;
  // The window keys and the keys taken from the editor never become the desktop's shortcuts.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press, which then
    // arrives in keyPressEvent().
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void TEditMemo::focusInEvent(QFocusEvent* event) {
  setFont(FontOf(window_->record()));
  QPlainTextEdit::focusInEvent(event);
}

void TEditMemo::contextMenuEvent(QContextMenuEvent* event) {
  window_->ShowContextMenu(mapTo(window_, event->pos()), false);
}

// ---- the window ----

TMemoWindow::TMemoWindow(QMdiArea* client, const QString& title)
    : TZLWindow(client, title, kMemoWindow), editor_(new TEditMemo(this, host::MemoFileAvailable())) {
  // Focus given to the window lands on the editor, so the editor's keyPressEvent() gets the keys
  // first.
  setFocusProxy(editor_);
  editor_->Load();
  if (title.isEmpty())
    sub_window()->setWindowTitle(editor_->has_file() ? QString::fromLatin1(kMemoFile)
                                                     : shell::String(WindowRowOf(kMemoWindow).title));
  ApplyLayoutFont();
}

void TMemoWindow::ApplyLayoutFont() {
  TZLWindow::ApplyLayoutFont();
  if (!editor_) return;
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Base, ColourOf(record().colour[0]));
  palette.setColor(QPalette::Text, ColourOf(record().colour[1]));
  editor_->setPalette(palette);
  editor_->setFont(FontOf(record()));
}

void TMemoWindow::EvSize(int size_type, QSize size) {
  // Room for a scroll arrow and a third of a line below the text rows.
  int below = editor_ ? editor_->horizontalScrollBar()->sizeHint().height() + line_height() / 3 : 0;
  // The base gets a reduced height. With a line height of 18 and a scroll bar of 15, below is 15 +
  // 6 = 21, and a height of 381 is passed on as 360.
  TZLWindow::EvSize(size_type, QSize(size.width(), std::max(0, size.height() - below)));
}

void TMemoWindow::resizeEvent(QResizeEvent* event) {
  // The editor covers the whole window, including the strip that EvSize() holds back from the text
  // rows.
  editor_->setGeometry(rect());
  TZLWindow::resizeEvent(event);
}

bool TMemoWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TMemoWindow>(kCommands, this, id) || TZLWindow::ExecuteCommand(id);
}

bool TMemoWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TMemoWindow>(kCommands, this, id, state) || TZLWindow::EnableCommand(id, state);
}

void TMemoWindow::PasteCommand() {
  editor_->insertPlainText(shell::Svc().ClipboardText());
}
void TMemoWindow::PasteEnabler(shell::CommandEnabler& state) {
  state.Enable(shell::Svc().ClipboardHasText());
}
void TMemoWindow::FindCommand() {
  editor_->FindCommand();
}
void TMemoWindow::FindAgainCommand() {
  editor_->FindAgainCommand();
}
void TMemoWindow::FindAgainEnabler(shell::CommandEnabler& state) {
  state.Enable(editor_->CanFindAgain());
}
void TMemoWindow::UndoCommand() {
  editor_->undo();
}
void TMemoWindow::UndoEnabler(shell::CommandEnabler& state) {
  state.Enable(editor_->can_undo());
}
void TMemoWindow::CutCommand() {
  // The copy has to come first, since deleting removes the selection it reads.
  CopyCommand();
  DeleteCommand();
}
void TMemoWindow::CopyCommand() {
  // Qt separates selected lines with U+2029, which other programs would not take as a line end, so
  // each one becomes a newline.
  shell::Svc().SetClipboardText(editor_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
}
void TMemoWindow::DeleteCommand() {
  editor_->textCursor().removeSelectedText();
}
void TMemoWindow::SelectionEnabler(shell::CommandEnabler& state) {
  state.Enable(editor_->has_selection());
}
void TMemoWindow::ClearAllCommand() {
  editor_->ClearAll();
}

}  // namespace zl::win
