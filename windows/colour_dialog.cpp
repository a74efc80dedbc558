/*
 * Edits the windows' colours on a copy of the layout records. A list row picks a window kind and
 * one of its colour slots, Select loads that colour into the three scroll bars, and BarMoved packs
 * the bars back into the copy and repaints the sample. RunColourDialog stores Result() in
 * g_windows only after the dialog is accepted, so cancelling changes nothing. Colours are packed
 * with red in the low byte, then green, then blue.
 */
#include "windows/colour_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include "shell/engine_port.h"
#include "windows/command_dialogs.h"
#include "shell/services.h"
#include "windows/window_rows.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

constexpr int kHelpContext = 1056;

// The mask keeps the unused top byte zero after the inversion: 0x00C0C0C0 becomes 0x003F3F3F.
QColor Inverted(uint32_t value) { return ColourOf(~value & 0x00FFFFFF); }

// The list: Ctrl+C/E/R/X page down, up, page up and down.
class ColourList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->modifiers() & Qt::ControlModifier) {
      int key = 0;
      switch (event->key()) {
        case Qt::Key_C: key = Qt::Key_PageDown; break;
        case Qt::Key_E: key = Qt::Key_Up; break;
        case Qt::Key_R: key = Qt::Key_PageUp; break;
        case Qt::Key_X: key = Qt::Key_Down; break;
        default: break;
      }
      if (key) {
        // The replacement event carries no modifier, so the list moves as it would for the plain
        // key. Other Ctrl combinations leave key at 0 and go to the list unchanged.
        QKeyEvent mapped(QEvent::KeyPress, key, Qt::NoModifier);
        QListWidget::keyPressEvent(&mapped);
        return;
      }
    }
    QListWidget::keyPressEvent(event);
  }
};

// Holds no colours of its own: each paint asks the dialog, so an update() after a change is enough
// to show it.
class Sample : public QWidget {
 public:
  explicit Sample(ColourDialog* dialog) : QWidget(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("ctl104"));
    setMinimumSize(260, 150);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    dialog_->PaintSample(painter, rect());
  }

 private:
  ColourDialog* dialog_;
};

QPushButton* Button(QWidget* parent, int id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QStringLiteral("ctl%1").arg(id));
  // Push buttons in a dialog are auto-default otherwise, and the focused one would take Enter away
  // from the button set as default.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

ColourDialog::ColourDialog(QWidget* owner, const Records& records, int active_kind)
    : QDialog(owner), original_(records), copy_(records) {
  setWindowTitle(QStringLiteral("色設定"));
  // Each listed window's background (its key) and text; last the Code windows' line numbers.
  // A window without items of its own takes the Code window's.
  kind_ = kCodeWindow;
  list_ = new ColourList(this);
  list_->setObjectName(QStringLiteral("ctl103"));
  for (const WindowRow& row : WindowRows()) {
    if (!row.colour_item) continue;
    // kind_ was preset to the Code window, which remains the choice when the active window has no
    // row with colour items.
    if (row.kind == active_kind) kind_ = row.kind;
    // The second number is the index into the record's colour array: 0 background, 1 text, 2 line
    // numbers. Items must be added in step with the list, because Select uses the row number as
    // the index into items_.
    items_.push_back({row.kind, 0});
    list_->addItem(shell::String(row.key));
    items_.push_back({row.kind, 1});
    list_->addItem(shell::String(row.colour_item));
  }
  items_.push_back({kCodeWindow, 2});
  list_->addItem(shell::String(kStringColourLineNumbers));
  sample_ = new Sample(this);

  auto* grid = new QGridLayout(this);
  auto* window_label = new QLabel(QStringLiteral("ｳｲﾝﾄﾞｳ(&W)"), this);
  window_label->setBuddy(list_);
  grid->addWidget(new QLabel(QStringLiteral("表示例"), this), 0, 0);
  grid->addWidget(sample_, 1, 0, 3, 1);
  grid->addWidget(window_label, 0, 1);
  grid->addWidget(list_, 1, 1, 3, 1);
  const char* names[] = {"(&R)", "(&G)", "(&B)"};
  for (int c = 0; c < 3; ++c) {
    auto* bar = new QScrollBar(Qt::Vertical, this);
    bar->setObjectName(QStringLiteral("ctl%1").arg(100 + c));
    bar->setRange(0, 255);
    bar->setSingleStep(1);
    bar->setPageStep(16);
    auto* label = new QLabel(QString::fromLatin1(names[c]), this);
    label->setBuddy(bar);
    grid->addWidget(label, 0, 2 + c);
    grid->addWidget(bar, 1, 2 + c, 3, 1);
    bars_[c] = bar;
    connect(bar, &QScrollBar::valueChanged, this, [this] { BarMoved(); });
  }
  auto* buttons = new QVBoxLayout;
  QPushButton* ok = Button(this, 1, QStringLiteral("了解"));
  QPushButton* cancel = Button(this, 2, QStringLiteral("ｷｬﾝｾﾙ"));
  QPushButton* help = Button(this, 9, QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  ok->setDefault(true);
  for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 5, 4, 1);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { shell::Svc().ShowHelp(kHelpContext); });
  // Connected before setCurrentRow below, whose change signal runs Select and gives the bars their
  // first values.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { Select(row); });
  const int first = static_cast<int>(std::find(items_.begin(), items_.end(), Item{kind_, 0}) - items_.begin());
  list_->setCurrentRow(first);
  CentreWhenShown(this);
}

void ColourDialog::Select(int item) {
  // Qt reports row -1 when the list has no current item.
  if (item < 0 || item >= static_cast<int>(items_.size())) return;
  kind_ = items_[static_cast<size_t>(item)].kind;
  part_ = items_[static_cast<size_t>(item)].part;
  uint32_t value = colour();
  for (int c = 0; c < 3; ++c) {
    // Without the blocker, setValue would call BarMoved and write a mix of the new item's and the
    // previous item's components into the colour just chosen.
    QSignalBlocker quiet(bars_[c]);
    // The value 0x00804020 sets the bars to 32, 64 and 128 for red, green and blue.
    bars_[c]->setValue(static_cast<int>((value >> (8 * c)) & 0xFF));
  }
  sample_->update();
}

void ColourDialog::BarMoved() {
  uint32_t value = 0;
  // The bars' range of 0 to 255 keeps each component within its own byte.
  for (int c = 0; c < 3; ++c) value |= static_cast<uint32_t>(bars_[c]->value()) << (8 * c);
  copy_[kind_].colour[part_] = value;
  sample_->update();
}

ColourDialog::Records ColourDialog::Result() const {
  Records result = copy_;
  // The second Code window, the Command window and the History window follow the Code
  // window's colours whenever they changed (not only when Code is the kind chosen last).
  const auto& code = result[kCodeWindow].colour;
  // Compares all of the Code window's slots with those the dialog started from. If any differs,
  // the second Code window takes background and text, overriding what its own record held, while
  // the Command and History windows take only slot 2.
  if (code != original_[kCodeWindow].colour) {
    result[kCode1Window].colour[0] = code[0];
    result[kCode1Window].colour[1] = code[1];
    for (int kind : {kCode1Window, kCommandWindow, kHistoryWindow}) result[kind].colour[2] = code[2];
  }
  return result;
}

void ColourDialog::PaintSample(QPainter& painter, const QRect& area) const {
  const QString title = shell::String(kStringSampleTitle);
  QFontMetrics caption_metrics(painter.font());
  // The caption band is one and a half text lines high: a height of 16 gives 24, and the title
  // starts 4 pixels down.
  int band = caption_metrics.height() * 3 / 2;
  QRect caption(area.left(), area.top(), area.width(), band);
  painter.fillRect(caption, palette().color(QPalette::Active, QPalette::Highlight));
  painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
  painter.drawText(caption.adjusted(0, band / 6, 0, 0), Qt::AlignHCenter | Qt::AlignTop, title);

  QRect body = area.adjusted(1, band + 1, -1, -1);
  painter.save();
  painter.setClipRect(body);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  painter.setFont(fixed);
  QFontMetrics metrics(fixed);
  const int height = metrics.height(), width = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
  // Read from the edited copy, so the sample shows colours that are not yet accepted.
  const auto& colours = copy_[kind_].colour;
  // One column more than fits, so that the padding also covers a partly visible cell at the right
  // edge.
  const int columns = body.width() / width + 1;
  int y = body.top();
  // Only whole rows are drawn; the strip left below them is filled after the loop. The third row
  // stands for the cursor line and shows the colours inverted.
  for (int i = 0; y + height <= body.bottom() + 1; ++i, y += height) {
    bool cursor = i == 2;
    QColor back = cursor ? Inverted(colours[0]) : ColourOf(colours[0]);
    QColor text = cursor ? Inverted(colours[1]) : ColourOf(colours[1]);
    int x = body.left();
    if (kind_ == kCodeWindow) {
      QRect number(x, y, 5 * width, height);
      painter.fillRect(number, back);
      painter.setPen(cursor ? Inverted(colours[2]) : ColourOf(colours[2]));
      // Four digits and the bar fill the five cells reserved, as in "0001|" for the first row.
      painter.drawText(number, Qt::AlignLeft | Qt::AlignVCenter, QString::asprintf("%04d|", i + 1));
      x += 5 * width;
    }
    QRect line(x, y, body.right() + 1 - x, height);
    painter.fillRect(line, back);
    painter.setPen(text);
    // Each row is indented one blank more than the one above, then padded to the full width.
    QString shown = QString(i, QLatin1Char(' ')) + title;
    shown += QString(std::max(0, columns - static_cast<int>(shown.size())), QLatin1Char(' '));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
  // The rest in blanks.
  if (y <= body.bottom()) painter.fillRect(QRect(body.left(), y, body.width(), body.bottom() + 1 - y), ColourOf(colours[0]));
  painter.restore();
}

// Returns the window kind chosen last, or -1 when the dialog was cancelled.
int RunColourDialog(QWidget* owner, int active_kind) {
  ColourDialog dialog(owner, g_windows.LayoutRecords, active_kind);
  if (dialog.exec() != QDialog::Accepted) return -1;
  g_windows.LayoutRecords = dialog.Result();
  return dialog.kind();
}

}  // namespace zl::win
