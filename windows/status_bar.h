// The frame's status bar: the PC gadget (eight characters) and the message gadget, painted
// in the status mode of the last text (a legend in the bar's colours, a message white on
// red, an engine detail text blue on yellow); a menu or tool-bar hint stands in for them
// while it shows.
#pragma once

#include <QStatusBar>
#include <QWidget>

#include "shell/services.h"

namespace zl::win {

class TZLStatusBar;

// A text gadget of the status bar.
class TZLText : public QWidget {
 public:
  TZLText(TZLStatusBar* bar, Qt::Alignment alignment);
  void SetText(const QString& text);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  // The status bar gives its gadgets their least height: a whole line of the text.
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TZLStatusBar* bar_;
  QString text_;
  Qt::Alignment alignment_;
};

class TZLStatusBar : public QStatusBar, public shell::StatusView {
 public:
  explicit TZLStatusBar(QWidget* parent);

  void SetText(const QString& text, int mode) override;
  void SetValue(const QString& text) override;
  bool HintShown() const override { return hint_shown_; }
  void ClearHint() override { clearMessage(); }
  int mode() const { return mode_; }
  TZLText* value_gadget() const { return value_; }
  TZLText* message_gadget() const { return message_; }

 private:
  // The library's hint setter: a hint ends an engine detail text shown by the timer.
  void HintChanged(const QString& hint);

  TZLText* value_;
  TZLText* message_;
  int mode_ = shell::kStatusLegend;
  bool hint_shown_ = false;
};

}  // namespace zl::win
