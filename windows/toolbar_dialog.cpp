/*
 * Edits a list of tool-bar command ids by copying entries from a list of available buttons into a
 * definition list and reordering them there. CustomizeToolBar runs the dialog modally, and until
 * it is accepted the edits live only in the list items. Each item carries its id in Qt::UserRole,
 * which Describe, Add and Definition read back. The list focused last, kept in focused_, decides
 * which buttons are enabled and whose current item is described, so the edits finish by calling
 * UpdateButtons with it.
 */
#include "windows/toolbar_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "shell/command_table.h"
#include "shell/engine_port.h"
#include "windows/command_dialogs.h"
#include "shell/services.h"
#include "windows/app.h"
#include "windows/project_file.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

constexpr int kHelpContext = 1015;
// In pixels. Row height, icon size (30 - 8 = 22) and the page step in keyPressEvent all derive
// from it, so they change together.
constexpr int kItemHeight = 30;

QString SeparatorCaption() {
  return host::EnglishTexts() ? QStringLiteral("- Separator -") : QStringLiteral("- ｾﾊﾟﾚｰﾀ -");
}

QPushButton* Button(QWidget* parent, int id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QStringLiteral("ctl%1").arg(id));
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would then take
  // Enter; this leaves Enter to the OK button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

ToolListBox::ToolListBox(ToolBarDialog* dialog, bool definition)
    : QListWidget(dialog), dialog_(dialog), definition_(definition) {
  setObjectName(QStringLiteral("ctl%1").arg(definition ? 102 : 101));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Holds because ToolBarDialog::Item gives its entries the same size hint; an item of another
  // height would break the layout.
  setUniformItemSizes(true);
  setIconSize(QSize(kItemHeight - 8, kItemHeight - 8));
}

// The Ctrl letters are first turned into navigation keys, then both forms share one path. An empty
// list hands the original event straight to the base class.
void ToolListBox::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (event->modifiers() & Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_C: key = Qt::Key_PageDown; break;
      case Qt::Key_E: key = Qt::Key_Up; break;
      case Qt::Key_R: key = Qt::Key_PageUp; break;
      case Qt::Key_X: key = Qt::Key_Down; break;
      case Qt::Key_G: key = Qt::Key_Delete; break;
      default: break;
    }
  }
  if (count() > 0) {
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      // A viewport 200 pixels high gives 200 / 30 = 6 rows; one lower than a single row still
      // moves by one. With 10 items, Page Down from row 7 aims at 13 and is clamped to 9.
      int page = std::max(1, viewport()->height() / kItemHeight);
      int row = std::max(currentRow(), 0) + (key == Qt::Key_PageDown ? page : -page);
      setCurrentRow(std::clamp(row, 0, count() - 1));
      return;
    }
    if (key == Qt::Key_Delete) {
      // In the list of available buttons the key is swallowed without effect.
      if (definition_) dialog_->Delete();
      return;
    }
    if (key != event->key()) {
      // Only Ctrl+E and Ctrl+X get this far, since paging and deletion have returned above. The
      // copy drops the Ctrl modifier so that the base class sees a plain arrow key.
      QKeyEvent mapped(QEvent::KeyPress, key, Qt::NoModifier);
      QListWidget::keyPressEvent(&mapped);
      return;
    }
  }
  QListWidget::keyPressEvent(event);
}

// Sets the dialog's focused_. A push button taking the focus does not change it, so after a click
// on Add the available list still governs the buttons.
void ToolListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  dialog_->UpdateButtons(this);
}

ToolBarDialog::ToolBarDialog(QWidget* owner, const std::vector<int32_t>& definition) : QDialog(owner) {
  setWindowTitle(QStringLiteral("ﾂｰﾙﾊﾞｰの設定"));
  available_ = new ToolListBox(this, false);
  definition_ = new ToolListBox(this, true);
  add_ = Button(this, 104, QStringLiteral("追加 →(&A)"));
  delete_ = Button(this, 105, QStringLiteral("← 削除(&D)"));
  up_ = Button(this, 106, QStringLiteral("上へ(&U)"));
  down_ = Button(this, 107, QStringLiteral("下へ(&W)"));
  QPushButton* reset = Button(this, 103, QStringLiteral("ﾘｾｯﾄ(&R)"));
  QPushButton* ok = Button(this, 1, QStringLiteral("了解"));
  QPushButton* cancel = Button(this, 2, QStringLiteral("ｷｬﾝｾﾙ"));
  QPushButton* help = Button(this, 9, QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  ok->setDefault(true);
  description_ = new QLabel(QStringLiteral("説明"), this);
  description_->setObjectName(QStringLiteral("ctl100"));
  auto* available_label = new QLabel(QStringLiteral("ﾎﾞﾀﾝﾘｽﾄ(&L)"), this);
  available_label->setBuddy(available_);
  auto* definition_label = new QLabel(QStringLiteral("ﾂｰﾙﾊﾞｰ定義(&T)"), this);
  definition_label->setBuddy(definition_);

  auto* grid = new QGridLayout(this);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  for (QPushButton* b : {add_, delete_, up_, down_, reset}) middle->addWidget(b);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  for (QPushButton* b : {ok, cancel, help}) right->addWidget(b);
  right->addStretch();
  grid->addWidget(available_label, 0, 0);
  grid->addWidget(definition_label, 0, 2);
  grid->addWidget(available_, 1, 0);
  grid->addLayout(middle, 1, 1);
  grid->addWidget(definition_, 1, 2);
  grid->addLayout(right, 1, 3);
  grid->addWidget(description_, 2, 0, 1, 4);

  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  connect(up_, &QPushButton::clicked, this, [this] { Up(); });
  connect(down_, &QPushButton::clicked, this, [this] { Down(); });
  connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [] { shell::Svc().ShowHelp(kHelpContext); });
  // Connected before the lists are filled: focused_ is still null then, so the rows selected by
  // Fill neither describe anything nor enable a button.
  for (ToolListBox* list : {available_, definition_}) {
    connect(list, &QListWidget::currentItemChanged, this, [this, list](QListWidgetItem* item) {
      if (list == focused_) Describe(item);
      UpdateButtons(focused_);
    });
  }

  Fill(available_, std::vector<int32_t>(kAvailableToolButtons.begin(), kAvailableToolButtons.end()));
  Fill(definition_, definition);
  // Neither list has had the focus yet; the first focusInEvent sets the proper state.
  for (QPushButton* b : {add_, delete_, up_, down_}) b->setEnabled(false);
  CentreWhenShown(this);
}

// The new item belongs to no list: the caller must insert it into one, which then owns it.
QListWidgetItem* ToolBarDialog::Item(int32_t id) const {
  auto* item = new QListWidgetItem;
  if (id == kToolSeparator) {
    item->setText(SeparatorCaption());
  } else {
    // The caption is the string at the id plus an offset; the string at the id itself is the
    // longer description used by Describe.
    item->setText(shell::String(id + kStringToolCaptionBase));
    if (g_windows.Commands)
      if (QAction* action = g_windows.Commands->Action(id)) item->setIcon(action->icon());
  }
  item->setData(Qt::UserRole, id);
  item->setSizeHint(QSize(kItemHeight * 5, kItemHeight));
  return item;
}

// Clearing deletes the old items, so no pointer to one may be kept across a call.
void ToolBarDialog::Fill(QListWidget* list, const std::vector<int32_t>& ids) {
  list->clear();
  for (int32_t id : ids) list->addItem(Item(id));
  if (list->count() > 0) list->setCurrentRow(0);
}

// A null item, as when a list is emptied, leaves the last description standing.
void ToolBarDialog::Describe(QListWidgetItem* item) {
  if (!item) return;
  int32_t id = item->data(Qt::UserRole).toInt();
  if (id == kToolSeparator) {
    description_->setText(host::EnglishTexts() ? QStringLiteral("Separator") : QStringLiteral("ｾﾊﾟﾚｰﾀ"));
    return;
  }
  QString text = shell::String(id);
  // Keeps the text before the first line break. Without a break indexOf gives -1, and left(-1)
  // returns the whole string.
  description_->setText(text.left(text.indexOf(QLatin1Char('\n'))));
}

void ToolBarDialog::UpdateButtons(ToolListBox* focused) {
  focused_ = focused;
  if (!focused) return;
  Describe(focused->currentItem());
  if (!focused->definition()) {
    add_->setEnabled(available_->currentRow() >= 0);
    for (QPushButton* b : {delete_, up_, down_}) b->setEnabled(false);
    return;
  }
  // With three entries, row 0 allows only Down, row 1 both directions, and row 2 only Up, as 2 + 1
  // < 3 fails.
  int row = definition_->currentRow(), n = definition_->count();
  add_->setEnabled(false);
  delete_->setEnabled(row >= 0);
  up_->setEnabled(row > 0);
  down_->setEnabled(row >= 0 && row + 1 < n);
}

std::vector<int32_t> ToolBarDialog::Definition() const {
  std::vector<int32_t> ids;
  for (int i = 0; i < definition_->count(); ++i) ids.push_back(definition_->item(i)->data(Qt::UserRole).toInt());
  return ids;
}

void ToolBarDialog::Add() {
  QListWidgetItem* chosen = available_->currentItem();
  if (!chosen) return;
  // The project file keeps at most this many entries: a longer tool bar is refused.
  if (static_cast<size_t>(definition_->count()) >= kToolBarSlots) {
    shell::Svc().Beep();
    return;
  }
  int row = definition_->currentRow();
  // The entry goes in after the current one, or at the end when none is current. It then becomes
  // current itself, so repeated additions follow each other in order.
  int at = row >= 0 ? row + 1 : definition_->count();
  definition_->insertItem(at, Item(chosen->data(Qt::UserRole).toInt()));
  definition_->setCurrentRow(at);
  UpdateButtons(focused_);
}

void ToolBarDialog::Delete() {
  int row = definition_->currentRow();
  // The last remaining entry cannot be deleted.
  if (definition_->count() <= 1 || row < 0) return;
  // takeItem hands ownership back, so the item must be deleted here.
  delete definition_->takeItem(row);
  // Selects the entry that moved up into the gap, or the new last one: deleting row 4 of 5 selects
  // row 3.
  definition_->setCurrentRow(std::min(row, definition_->count() - 1));
  UpdateButtons(focused_);
}

void ToolBarDialog::Up() {
  int row = definition_->currentRow();
  if (row <= 0) return;
  // The item is taken out before insertion, so the index refers to the shortened list: C in A, B,
  // C leaves A, B and goes in at 1, giving A, C, B. Taking it also moves the current row, which is
  // why that is set again.
  definition_->insertItem(row - 1, definition_->takeItem(row));
  definition_->setCurrentRow(row - 1);
  UpdateButtons(focused_);
}

void ToolBarDialog::Down() {
  int row = definition_->currentRow();
  if (row < 0 || row + 1 >= definition_->count()) return;
  // Again an index in the shortened list: A in A, B, C leaves B, C and goes in at 1, giving B, A,
  // C.
  definition_->insertItem(row + 1, definition_->takeItem(row));
  definition_->setCurrentRow(row + 1);
  UpdateButtons(focused_);
}

// Replaces the entries in the dialog only; Cancel still keeps the caller's definition.
void ToolBarDialog::Reset() {
  Fill(definition_, std::vector<int32_t>(kDefaultToolButtons.begin(), kDefaultToolButtons.end()));
  UpdateButtons(focused_);
}

bool CustomizeToolBar(QWidget* owner, std::vector<int32_t>* definition) {
  ToolBarDialog dialog(owner, *definition);
  if (dialog.exec() != QDialog::Accepted) return false;
  *definition = dialog.Definition();
  return true;
}

}  // namespace zl::win
