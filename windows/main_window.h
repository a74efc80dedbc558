// The base of the console windows (the Command window, later the Code windows): keys,
// characters, shift changes, scroll-bar actions and line scrolling become the engine's
// input words and run the engine through the pump; the caret follows the engine's cursor;
// the window's size becomes the engine's console geometry; the window paints the engine's
// ScreenBuffer.
#pragma once

#include <functional>

#include "windows/zl_window.h"

class QScrollBar;
class QTimer;

namespace zl::win {

constexpr int kMaxConsoleRows = 78;
constexpr int kMaxConsoleColumns = 200;

// Scroll-bar codes of EvVScroll.
enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
};

// The scroll code of a scroll bar's action (a drag is kScrollThumbTrack); -1 for none.
int ScrollCodeOf(int slider_action);
// Wires the bar of a window that places the thumb itself and moves only when the thumb is
// let go: each action and the release become scroll(code, position).
void ConnectScrollBar(QScrollBar* bar, QObject* owner, std::function<void(int code, int position)> scroll);

class TMainWindow : public TZLWindow {
 public:
  TMainWindow(QMdiArea* client, const QString& title, WindowKind kind);
  ~TMainWindow() override;

  QRect ClientRect() const override;
  QScrollBar* scroll_bar() const { return scroll_bar_; }

  // Runs the engine (the pump); the console windows extend it.
  virtual void Run();

  int GetLine(int row, int32_t index, std::string* text) override;
  bool LineUp() override;
  bool LineDown() override;
  void BeginSelection() override;
  void EndSelection() override;
  int FormatLine(int row) override;
  int GetMinHeight() const override { return 2 * line_height(); }
  void EvSize(int size_type, QSize size) override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  void Paint(const QRect& area) override;

  void EvKeyUp(uint8_t shift);
  void EvChar(uint8_t character);
  void EvVScroll(int code, int position);
  void EvSetFocus();
  void EvKillFocus();
  void UpdateCaret();
  void SetCaretVisible(bool show);
  // Request 22: the scroll bar's position, 0 to 1,000.
  void SetScrollPosition(int position);

  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;
  void FindStringCommand();
  void FindNextCommand();
  void FindStringEnabler(shell::CommandEnabler& state);
  void FindNextEnabler(shell::CommandEnabler& state);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void PaintOverlay(QPainter& painter) override;

 private:
  void RunKey(uint16_t special);
  bool Scroll(uint16_t pseudo_key);
  QRect CaretRect() const;

  QScrollBar* scroll_bar_;
  QTimer* blink_;
  QPoint caret_cell_{-1, -1};  // the caret cell last placed (window cell)
  bool caret_exists_ = false;  // this window owns the caret
  bool caret_shown_ = false;
  bool blink_on_ = true;
};

}  // namespace zl::win
