/*
 * Asks for a search text and direction in a modal dialog and keeps the texts searched for in one
 * process-wide list. FindDialog fills its combo box from that list and, once a text is accepted,
 * puts it back through UpdateSearchStrings, so the next call offers it again. Callers share the
 * list through SearchStrings, which hands out a reference: a change made by one is seen by the
 * others.
 */
#include "windows/find_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/services.h"
#include "windows/command_dialogs.h"

namespace zl::win {

// The list is built on the first call and lives until the process ends, so the reference stays
// valid.
QStringList& SearchStrings() {
  static QStringList strings;
  return strings;
}

void ResetSearchState() { SearchStrings().clear(); }

void UpdateSearchStrings(const QString& text) {
  UpdateComboHistory(&SearchStrings(), text);
}

bool FindDialog(QWidget* owner, uint16_t* direction, QString* text) {
  QDialog dialog(owner);
  dialog.setWindowTitle(QStringLiteral("文字列検索"));
  auto* combo = new QComboBox(&dialog);
  combo->setEditable(true);
  combo->lineEdit()->setMaxLength(kFieldChars);
  combo->addItems(SearchStrings());
  combo->lineEdit()->selectAll();  // typing replaces the last text shown
  auto* up = new QRadioButton(QStringLiteral("先頭へ(&U)"), &dialog);
  auto* down = new QRadioButton(QStringLiteral("最後へ(&D)"), &dialog);
  // Bit 15 must be read here, before direction is cleared further down. With 0x8001 the upward
  // button is disabled and the downward one checked.
  up->setEnabled((*direction & 0x8000) == 0);
  ((*direction & 1) ? down : up)->setChecked(true);
  auto* group = new QGroupBox(QStringLiteral("方向(&X)"), &dialog);
  auto* group_layout = new QHBoxLayout(group);
  group_layout->addWidget(up);
  group_layout->addWidget(down);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("検索(&N)"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
  buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  combo->setObjectName(QStringLiteral("ctl100"));
  up->setObjectName(QStringLiteral("ctl102"));
  down->setObjectName(QStringLiteral("ctl103"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
  buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("ctl9"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog, [] { shell::Svc().ShowHelp(kFindHelp); });
  CentreWhenShown(&dialog);
  auto* label = new QLabel(QStringLiteral("文字列(&F)"), &dialog);
  label->setBuddy(combo);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(combo);
  layout->addWidget(group);
  layout->addWidget(buttons);
  *direction = 0;
  // From here a Cancel or an empty text leaves direction at 0 and text as the caller passed it.
  if (dialog.exec() != QDialog::Accepted) return false;
  QString chosen = combo->currentText();
  if (chosen.isEmpty()) return false;
  // Only an accepted, non-empty text reaches the history.
  UpdateSearchStrings(chosen);
  *direction = down->isChecked() ? 1 : 0;
  *text = chosen;
  return true;
}

}  // namespace zl::win
