// The MDI frame of the program: an MDI client hosting the child windows, a status bar with
// the message and the PC, the command routing with its enablers, and the 55 ms timer. The
// application entry, the project file, the menus and bars of the frame come with the frame's
// whole life cycle; this frame starts the engine and hosts the Command window.
#pragma once

#include <QLabel>
#include <QMainWindow>

#include <string>

#include "shell/command_table.h"
#include "shell/services.h"

class QMdiArea;
class QMdiSubWindow;

namespace zl::win {

class CodeTimer;
class TCMDWindow;

// The status bar's message gadget and PC gadget.
class StatusBarView : public shell::StatusView {
 public:
  explicit StatusBarView(QMainWindow* frame);
  void SetText(const QString& text, int mode) override;
  void SetValue(const QString& text) override;
  bool HintShown() const override;
  void ClearHint() override;

 private:
  QMainWindow* frame_;
  QLabel* value_;
  QLabel* message_;
};

class ZLFrame : public QMainWindow, public shell::CommandTarget {
 public:
  ZLFrame();
  ~ZLFrame() override;

  // Runs the engine to its first key wait (its messages shown as boxes), then creates the
  // child windows and starts the timer. False when the program is to end.
  bool Start(const std::string& startup_text);
  QMdiArea* client() const { return client_; }
  TCMDWindow* command_window() const { return command_; }
  shell::CommandRouter& router() { return router_; }
  CodeTimer& timer() { return *timer_; }
  StatusBarView& status() { return status_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartCore();
  void CreateChildWindows();
  void OnActivated(QMdiSubWindow* sub);

  QMdiArea* client_;
  shell::CommandRouter router_;
  CodeTimer* timer_;
  StatusBarView status_;
  TCMDWindow* command_ = nullptr;
  QMenu* child_menu_ = nullptr;
  bool closing_ = false;
};

}  // namespace zl::win
