// The Inspect windows: each shows one inspected expression, a head line (row 0) and one line
// per element or member, from a view of its own that the inspect code made from its snapshot
// of the expression, with the Inspect radix in place of the engine's. They form a chain of at most 21
// nested inspections: inspecting a line opens the next window; closing or activating a
// window ends the windows after it, and activating any other child window ends them all.
// The range dialog chooses the elements shown; the change dialog assigns a value.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "shell/engine_port.h"
#include "windows/list_window.h"

class QDialog;

namespace zl::win {

inline constexpr int kMaxInspectWindows = 21;
inline constexpr int kInspectRows = 20;       // rows of a new window at most
inline constexpr int kInspectRangeRows = 10;  // rows after a range change at most
inline constexpr int kInspectColumns = 80;
inline constexpr int kInspectRangeHelp = 1031, kInspectChangeHelp = 1024;

struct InspectWindowState {
  int16_t InspectRadix = 16;       // 10 or 16: every Inspect window's radix; taken from the engine by the first of a chain
  bool InspectCreating = false;    // set while the chain changes: the activation it causes closes nothing
};
extern InspectWindowState g_inspect_windows;
void ResetInspectWindowState();

class TInsWindow : public TListWindow {
 public:
  // A window over an inspection's view.
  TInsWindow(QMdiArea* client, const QString& title, std::unique_ptr<InspectViewSource> view);
  ~TInsWindow() override;

  TInsWindow* next() const { return next_; }
  InspectViewSource& inspection() const { return static_cast<InspectViewSource&>(view()); }
  int32_t range_start() const { return inspection().FirstElement(); }
  std::string expression() const { return inspection().Expression(0); }
  uint32_t lines() const { return inspection().LineCount(); }

  int GetLine(int row, int32_t index, std::string* text) override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  void Repaint() override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // The cursor line's expression and its text (row 0: the window's own).
  std::string CursorExpression(std::string* line_text = nullptr);
  // Opens the next window of the chain on the cursor line; false when refused.
  bool InspectCursorLine();
  // The range text of the range dialog: 1 applied, 0 refused.
  int ApplyInspectRange(const QString& text);
  // A new value for the cursor line: 1 assigned, 0 refused.
  int ApplyInspectValue(const QString& text);
  void RangeCommand();
  void ChangeCommand();
  void WatchCommand();
  void ViewCommand();
  void RadixCommand();
  void InspectCommand();

 protected:
  // The head line is built again only when the chain is repainted.
  uint32_t RefreshLineCount() override { return lines(); }
  // The cursor row is inverted only while the window has the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // A double click on a line below the head line inspects it.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend void CloseInspectWindow(TInsWindow* window);
  void Resize(int rows);

  TInsWindow* next_ = nullptr;
  TZLWindow* owner_ = nullptr;
};

// Request 1 and the inspection from a window: a new Inspect window over view at point
// (MDI-client coordinates); nullptr with a beep when 21 exist.
TInsWindow* OpenInspectWindow(QPoint at, std::unique_ptr<InspectViewSource> view);
// The chain, first window first.
int InspectWindowCount();
TInsWindow* InspectWindowAt(int index);
// Ends window and every window after it.
void CloseInspectWindow(TInsWindow* window);
// An Inspect window was activated: the windows after it end (not while the chain changes).
void CloseInspectWindowsAfter(TZLWindow* window);
// The activations the chain's own changes cause close no Inspect window.
bool InspectChainChanging();

// The range and change dialogs (not yet shown; the caller owns them). OK hands the text to
// the window and closes the dialog only when the window took it.
QDialog* BuildInspectRangeDialog(TInsWindow* window);
QDialog* BuildInspectChangeDialog(TInsWindow* window);

}  // namespace zl::win
