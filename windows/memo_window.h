// The Memo window: a free-text notepad on the file Memo.ZL, saved at the end when it was
// changed. Its editor takes WordStar keys (so the editor's own Ctrl+C, Ctrl+X and
// Ctrl+Delete mean other things here), the window keys of every child window and the run
// keys.
#pragma once

#include <QPlainTextEdit>

#include "windows/zl_window.h"

namespace zl::win {

class TMemoWindow;

class TEditMemo : public QPlainTextEdit {
 public:
  TEditMemo(TMemoWindow* window, bool has_file);
  bool has_file() const { return has_file_; }
  // Reads the memo file: UTF-8 when it is valid UTF-8, else CP932.
  void Load();
  // At the frame's close: saves a changed memo; a save that fails is reported. Never
  // refuses the close.
  bool CanClose();
  void FindCommand();
  void FindAgainCommand();
  bool CanFindAgain() const;
  // Clears the whole text as one edit that undo takes back.
  void ClearAll();
  bool has_selection() const { return has_selection_; }
  bool can_undo() const { return can_undo_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // A WordStar control character; true when it was one.
  bool EvChar(uint8_t character);
  // Moves the caret by lines, keeping its column where the line is long enough.
  void MoveLines(int delta);
  void Search();

  TMemoWindow* window_;
  bool has_file_;
  bool search_down_ = true;
  QString search_text_;
  bool has_selection_ = false;
  bool can_undo_ = false;
};

class TMemoWindow : public TZLWindow {
 public:
  TMemoWindow(QMdiArea* client, const QString& title);
  TEditMemo* editor() const { return editor_; }

  void ApplyLayoutFont() override;
  void EvSize(int size_type, QSize size) override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  void PasteCommand();
  void PasteEnabler(shell::CommandEnabler& state);
  void FindCommand();
  void FindAgainCommand();
  void FindAgainEnabler(shell::CommandEnabler& state);
  void UndoCommand();
  void UndoEnabler(shell::CommandEnabler& state);
  void CutCommand();
  void CopyCommand();
  void DeleteCommand();
  void SelectionEnabler(shell::CommandEnabler& state);
  void ClearAllCommand();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TEditMemo* editor_;
};

}  // namespace zl::win
