/*
 * Draws the status bar as two text gadgets: a fixed-width value on the left and a message that
 * takes the remaining width. Both read the bar's mode when they paint, so one mode colours the
 * pair. Menu hints arrive through Qt's own message signal and can clear the error word shared with
 * the timer.
 */
#include "windows/status_bar.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>

#include "windows/pump.h"

namespace zl::win {

namespace {

constexpr int kValueCharacters = 8;
constexpr int kTextMargin = 3;
// Marks the words in ShownStatusWord that a menu hint cancels.
constexpr uint16_t kDetailWordBit = 0x2000;

}  // namespace

TZLText::TZLText(TZLStatusBar* bar, Qt::Alignment alignment) : QWidget(bar), bar_(bar), alignment_(alignment) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TZLText::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

// Width for eight digits plus margins: with digits 10 pixels wide, 80 + 6 + 2 = 88.
QSize TZLText::sizeHint() const {
  QFontMetrics metrics(font());
  // The texts mix the fixed font with the Japanese font that stands in for it, whose lines are
  // taller: the gadget is as tall as such a line, so that nothing under the baseline is cut.
  const int line = std::max(metrics.height(), metrics.boundingRect(QString::fromUtf8("Ag_|ｱ漢")).height());
  return QSize(metrics.horizontalAdvance(QString(kValueCharacters, QLatin1Char('0'))) + 2 * kTextMargin + 2,
               line + 2 * kTextMargin);
}

void TZLText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor text_colour = palette().color(QPalette::ButtonText), face = palette().color(QPalette::Button);
  // An empty gadget keeps the palette colours in every mode, so no coloured box stands without
  // text.
  if (bar_->mode() != shell::kStatusLegend && !text_.isEmpty()) {
    bool message = bar_->mode() == shell::kStatusMessage;
    text_colour = message ? Qt::white : Qt::blue;
    face = message ? Qt::red : Qt::yellow;
  }
  QRect area = rect();
  painter.fillRect(area, face);
  painter.setPen(palette().color(QPalette::Mid));
  // Qt draws a rectangle's outline one pixel beyond its width and height; the -1 keeps the right
  // and bottom edges inside the widget.
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  painter.setPen(text_colour);
  painter.drawText(area.adjusted(kTextMargin, 0, -kTextMargin, 0), int(alignment_ | Qt::AlignVCenter), text_);
}

TZLStatusBar::TZLStatusBar(QWidget* parent)
    : QStatusBar(parent), value_(new TZLText(this, Qt::AlignLeft)), message_(new TZLText(this, Qt::AlignLeft)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  value_->setFixedWidth(value_->sizeHint().width());
  addWidget(value_);
  addWidget(message_, 1);
  setSizeGripEnabled(false);
  connect(this, &QStatusBar::messageChanged, this, &TZLStatusBar::HintChanged);
}

void TZLStatusBar::SetText(const QString& text, int mode) {
  mode_ = mode;
  message_->SetText(text);
  // The value's text has not changed, but its colours depend on the new mode.
  value_->update();
}

void TZLStatusBar::SetValue(const QString& text) {
  value_->SetText(text);
}

// Qt also sends this signal with an empty text when a hint goes. A new hint covers the gadgets, so
// a word with the detail bit no longer counts as shown: 0x2005 becomes 0, while 0x0005 stays.
void TZLStatusBar::HintChanged(const QString& hint) {
  hint_shown_ = !hint.isEmpty();
  if (hint_shown_ && (g_timer.ShownStatusWord & kDetailWordBit)) g_timer.ShownStatusWord = 0;
}

}  // namespace zl::win
