/*
 * Builds small modal dialogs, runs them, and hands what was typed or picked to the engine or back
 * to the caller. BuildDialog makes the common part from a table: it names each control "ctl<id>"
 * and connects Cancel and Help, but leaves button 1 unconnected. Each function that runs such a
 * dialog finds its controls again through Control and connects its own OK handler; a handler that
 * returns without accept() keeps the dialog open. The combo texts live in g_combo_history, which
 * outlasts the dialogs: a box is filled from it on opening and it is updated on OK.
 */
#include "windows/command_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/engine_port.h"
#include "shell/services.h"
#include "windows/version.h"
#include "windows/window_side.h"

namespace zl::win {

ComboHistoryState g_combo_history;
void ResetComboHistoryState() { g_combo_history = ComboHistoryState{}; }

namespace {

constexpr int kBreakTextChars = 127;  // what the breakpoint operation takes
constexpr int kCommandChars = 127;

// Searches all descendants, so a control inside a group box is found too. T must be the class that
// was created for the id: a wrong type or unknown id gives null, and the callers use the result
// unchecked.
template <typename T>
T* Control(QDialog* dialog, int id) {
  return dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// Centres its dialog each time it shows (its frame's size is known by then).
class CentreOnShow : public QObject {
 public:
  using QObject::QObject;
  // Returning false lets the dialog go on to handle its own Show event. The cast needs the filter
  // to be installed on widgets only.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) CenterOnMainFrame(static_cast<QWidget*>(watched));
    return false;
  }
};

// A dialog opens with the texts of its boxes selected: what the user types replaces the
// history value or proposal shown, as the box that takes the focus holds it.
class SelectTextsOnShow : public QObject {
 public:
  using QObject::QObject;
  // The search is recursive, so it also reaches the line edit inside an editable combo box.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      for (QLineEdit* edit : static_cast<QWidget*>(watched)->findChildren<QLineEdit*>()) edit->selectAll();
    return false;
  }
};

// The combo box shows its history; the whole text typed is what runs.
QString TakeComboText(QComboBox* box, QStringList* list) {
  // The text is returned whole while the history keeps a cut copy: a 30-character expression runs
  // with all 30 characters, but its history entry has 29.
  QString text = box->currentText();
  UpdateComboHistory(list, text);
  return text;
}

}  // namespace

void UpdateComboHistory(QStringList* list, const QString& text) {
  // Cut before the comparison, so two texts that differ only after character 29 share one entry.
  // Removing the equal entry before the size check means that reusing a text in a full list drops
  // nothing: 30 entries become 29, the loop does not run, and the prepend makes 30 again. A new
  // text in a full list pushes out the last entry.
  QString entry = text.left(kComboHistoryChars);
  list->removeAll(entry);
  while (list->size() >= kComboHistoryEntries) list->removeLast();
  list->prepend(entry);
}

void CentreWhenShown(QWidget* window) {
  CenterOnMainFrame(window);
  // The filter is a child of the window and is deleted with it.
  window->installEventFilter(new CentreOnShow(window));
}

void CenterOnMainFrame(QWidget* window) { shell::CentreOverFrame(window, g_windows.MainFrame); }

// The dialog has owner as its Qt parent, yet the callers in this file hold it in a unique_ptr.
// That works because deleting a child removes it from its parent, so it is not freed a second
// time.
QDialog* BuildDialog(QWidget* owner, const DialogSpec& spec) {
  auto* dialog = new QDialog(owner);
  dialog->setWindowTitle(QString::fromUtf8(spec.title));
  auto* layout = new QVBoxLayout(dialog);
  QLabel* open_static = nullptr;  // a static text names the control that follows it
  for (const ControlSpec& c : spec.controls) {
    QWidget* control = nullptr;
    QString label = QString::fromUtf8(c.label);
    switch (c.kind) {
      case ControlSpec::kStatic:
        control = new QLabel(label, dialog);
        break;
      case ControlSpec::kEdit: {
        auto* edit = new QLineEdit(dialog);
        edit->setMaxLength(c.limit);
        control = edit;
        break;
      }
      case ControlSpec::kCombo: {
        auto* combo = new QComboBox(dialog);
        combo->setEditable(true);
        // Enter must not add the typed text to the items by itself; they come from the history
        // list alone.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(c.limit);
        control = combo;
        break;
      }
    }
    control->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    // Uses the static remembered from the previous pass, so it has to come before the next line
    // replaces it. The buddy link makes the label's Alt shortcut move the focus to the control.
    if (open_static) open_static->setBuddy(control);
    open_static = c.kind == ControlSpec::kStatic ? static_cast<QLabel*>(control) : nullptr;
    // A static already shows its label as its own text. An edit or combo with an empty label gets
    // no extra one, as in InsWatchString, where the static before it names the box.
    if (c.kind != ControlSpec::kStatic && !label.isEmpty()) {
      auto* buddy = new QLabel(label, dialog);
      buddy->setBuddy(control);
      layout->addWidget(buddy);
    }
    layout->addWidget(control);
  }
  auto* row = new QHBoxLayout;
  row->addStretch();
  const std::pair<int, const char*> buttons[] = {{1, "了解"}, {2, "ｷｬﾝｾﾙ"}, {9, "ﾍﾙﾌﾟ(&H)"}};
  for (const auto& [id, text] : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // Cancel or Help when one of them has the focus. With this off, Enter goes to button 1.
    button->setAutoDefault(false);
    row->addWidget(button);
    if (id == 1) button->setDefault(true);
  }
  layout->addLayout(row);
  QObject::connect(Control<QPushButton>(dialog, 2), &QPushButton::clicked, dialog, &QDialog::reject);
  // Copied because the handler runs long after this call, when spec may be gone.
  const int help = spec.help;
  QObject::connect(Control<QPushButton>(dialog, 9), &QPushButton::clicked, dialog,
                   [help] { shell::Svc().ShowHelp(help); });
  dialog->adjustSize();
  CentreWhenShown(dialog);
  dialog->installEventFilter(new SelectTextsOnShow(dialog));
  return dialog;
}

// Joins the fields with commas: "1000", "1" and no command give "1000,1"; with the command "r"
// they give "1000,1,r". The address is not checked here. The limit counts CP932 bytes, in which a
// kanji takes two: "1000,1," uses 7 of the 127, so 120 are left for the command, even though its
// field takes 127 characters.
QString BreakPointText(const QString& address, const QString& pass, const QString& command) {
  // isDigit also accepts digits of other scripts, such as full-width ones; the second test leaves
  // only 0 to 9.
  for (QChar c : pass)
    if (!c.isDigit() || c.unicode() > 0x7F) return {};
  QString text = address + QLatin1Char(',') + pass;
  if (!command.isEmpty()) text += QLatin1Char(',') + command;
  // A longer text would be cut inside the engine: refused rather than shortened.
  if (shell::ToCp932(text).size() > static_cast<size_t>(kBreakTextChars)) return {};
  return text;
}

bool BreakPointDialog(QWidget* owner) {
  const DialogSpec spec = {"ﾌﾞﾚｰｸﾎﾟｲﾝﾄの設定",
                           kBreakPointHelp,
                           {{100, ControlSpec::kCombo, "ｱﾄﾞﾚｽ(&A)"},
                            {101, ControlSpec::kEdit, "ﾊﾟｽｶｳﾝﾄ(&P)"},
                            {102, ControlSpec::kEdit, "ｺﾏﾝﾄﾞ(&M)", kCommandChars}}};
  std::unique_ptr<QDialog> dialog(BuildDialog(owner, spec));
  auto* address = Control<QComboBox>(dialog.get(), 100);
  QStringList& history = g_combo_history.lists[kBreakAddressHistory];
  address->addItems(history);
  // Filling an empty combo box selects its first item; clearing the text opens the field blank,
  // with the history in the drop-down list only.
  address->setCurrentText(QString());
  Control<QLineEdit>(dialog.get(), 101)->setText(QStringLiteral("1"));
  bool set = false;
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), [&] {
    // The history is updated before the text is checked, so a refused address is kept and can be
    // picked again.
    QString where = TakeComboText(address, &history);
    // The dialog may stay open, so its list is reloaded to match the changed history. clear() also
    // empties the edit field, hence the text is put back afterwards; the blocker keeps the box
    // from signalling these steps.
    QSignalBlocker quiet(address);
    address->clear();
    address->addItems(history);
    address->setCurrentText(where);
    QString text = BreakPointText(where, Control<QLineEdit>(dialog.get(), 101)->text(),
                                  Control<QLineEdit>(dialog.get(), 102)->text());
    if (text.isEmpty()) {
      shell::Svc().Beep();
      return;
    }
    if (host::RunGuiOperation(shell::ToCp932(text), kOpBreakpoint) != 0) return;  // the reason is in the status bar
    set = true;
    dialog->accept();
  });
  dialog->exec();
  return set;
}

bool InsWatchString(QWidget* owner, bool inspect, QString* text) {
  text->clear();
  // These byte arrays must live until BuildDialog has run, since the spec holds bare pointers into
  // them.
  const QByteArray title = shell::String(inspect ? kStringInspectTitle : kStringWatchTitle).toUtf8();
  const QByteArray label = shell::String(inspect ? kStringInspectLabel : kStringWatchLabel).toUtf8();
  const DialogSpec spec = {title.constData(),
                           inspect ? kInspectHelp : kWatchHelp,
                           {{100, ControlSpec::kStatic, label.constData()}, {101, ControlSpec::kCombo, ""}}};
  std::unique_ptr<QDialog> dialog(BuildDialog(owner, spec));
  auto* box = Control<QComboBox>(dialog.get(), 101);
  // Inspect and watch expressions share this one history.
  QStringList& history = g_combo_history.lists[kExpressionHistory];
  box->addItems(history);
  box->setCurrentText(QString());
  // OK accepts an empty text as well, so the return value, not the text, tells OK from Cancel.
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), [&] {
    *text = TakeComboText(box, &history);
    dialog->accept();
  });
  if (dialog->exec() != QDialog::Accepted) {
    text->clear();
    return false;
  }
  return true;
}

// The same engine operation serves both modes; source changes only the wording and the help topic.
bool CodeLineDialog(QWidget* owner, bool source) {
  const QByteArray title = shell::String(source ? kStringLineTitle : kStringAddressTitle).toUtf8();
  const QByteArray label = shell::String(source ? kStringLineLabel : kStringAddressLabel).toUtf8();
  const DialogSpec spec = {title.constData(),
                           source ? kSourceLineHelp : kAddressHelp,
                           {{100, ControlSpec::kStatic, label.constData()}, {101, ControlSpec::kEdit, ""}}};
  std::unique_ptr<QDialog> dialog(BuildDialog(owner, spec));
  bool ran = false;
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), [&] {
    QString text = Control<QLineEdit>(dialog.get(), 101)->text();
    // An empty field does nothing: the dialog stays open and the engine is not called.
    if (text.isEmpty()) return;
    if (host::RunGuiOperation(shell::ToCp932(text), kOpCodeLine) != 0) return;
    ran = true;
    dialog->accept();
  });
  dialog->exec();
  return ran;
}

bool HistoryFrameDialog(QWidget* owner, int32_t* frame) {
  const DialogSpec spec = {"ﾌﾚｰﾑ番号へｼﾞｬﾝﾌﾟ", kHistoryFrameHelp, {{100, ControlSpec::kEdit, "ﾌﾚｰﾑ番号(&F)"}}};
  std::unique_ptr<QDialog> dialog(BuildDialog(owner, spec));
  bool chosen = false;
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), [&] {
    QString text = Control<QLineEdit>(dialog.get(), 100)->text();
    if (text.isEmpty()) return;
    // Typing 25 sends "0,25", and the number comes back in p2 of the request block. *frame is
    // written only after a zero result, so Cancel leaves it as it was.
    if (host::RunGuiOperation(shell::ToCp932(QStringLiteral("0,") + text), kOpEvalAddress) != 0) return;
    *frame = static_cast<int32_t>(host::Request().p2);
    chosen = true;
    dialog->accept();
  });
  dialog->exec();
  return chosen;
}

bool OptionDialog(QWidget* owner) {
  // With no controls in the spec the layout holds just the button row, so the inserts at 0 and 1
  // below put the group and the check box above it.
  std::unique_ptr<QDialog> dialog(BuildDialog(owner, {"各種状態の設定", kOptionHelp, {}}));
  auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
  auto* group = new QGroupBox(QStringLiteral("実行ﾓｰﾄﾞ(&M)"), dialog.get());
  group->setObjectName(QStringLiteral("ctl100"));
  auto* modes = new QHBoxLayout(group);
  // The execution mode is shown, not chosen: none of the buttons is checked.
  const std::pair<int, const char*> buttons[] = {{103, "ﾓｰﾄﾞ0(&0)"}, {102, "ﾓｰﾄﾞ1(&1)"}, {101, "ﾓｰﾄﾞ2(&2)"}};
  for (const auto& [id, text] : buttons) {
    auto* button = new QRadioButton(QString::fromUtf8(text), group);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    button->setEnabled(false);
    modes->addWidget(button);
  }
  auto* names = new QCheckBox(QStringLiteral("大文字/小文字判別(&C)"), dialog.get());
  names->setObjectName(QStringLiteral("ctl105"));
  names->setChecked(host::CaseSensitiveNames());
  layout->insertWidget(0, group);
  layout->insertWidget(1, names);
  // BuildDialog sized the dialog for its buttons alone; the added controls need a new size before
  // it is shown and centred.
  dialog->adjustSize();
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), &QDialog::accept);
  if (dialog->exec() != QDialog::Accepted) return false;
  // Written only after OK, so Cancel leaves the engine's setting alone.
  host::SetCaseSensitiveNames(names->isChecked());
  return true;
}

bool ModuleDialog(QWidget* owner) {
  std::unique_ptr<QDialog> dialog(
      BuildDialog(owner, {"ﾓｼﾞｭｰﾙ", kModuleHelp, {{101, ControlSpec::kStatic, "ﾓｼﾞｭｰﾙ名(&M)"}}}));
  auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
  auto* list = new QListWidget(dialog.get());
  list->setObjectName(QStringLiteral("ctl100"));
  for (const std::string& name : host::OfferedModules()) list->addItem(shell::ToQString(name));
  list->setCurrentRow(host::OfferedModuleSelection());
  // Index 1 lies between the label, which is item 0, and the button row.
  layout->insertWidget(1, list);
  Control<QLabel>(dialog.get(), 101)->setBuddy(list);
  dialog->adjustSize();
  // The answer for "no module" is given first, so it stands if the dialog is cancelled or no row
  // is current; a choice replaces it below.
  host::AnswerModuleChoice(0xFFFF);
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), &QDialog::accept);
  QObject::connect(list, &QListWidget::itemDoubleClicked, dialog.get(), &QDialog::accept);
  if (dialog->exec() != QDialog::Accepted || list->currentRow() < 0) return false;
  host::AnswerModuleChoice(static_cast<uint16_t>(list->currentRow()));
  return true;
}

QDialog* BuildAboutDialog(QWidget* owner, const ZLVer& version) {
  auto* dialog = new QDialog(owner);
  dialog->setWindowTitle(QStringLiteral("ZELMAROについて"));
  auto* layout = new QVBoxLayout(dialog);
  // The three labels are created in any case, so a missing text leaves an empty label rather than
  // a missing control.
  const std::optional<std::string> texts[] = {version.GetProductName(), version.GetFileVersion(),
                                              version.GetLegalCopyright()};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("ctl%1").arg(100 + i));
    if (texts[i]) label->setText(QString::fromStdString(*texts[i]));  // set only when present
    layout->addWidget(label);
  }
  auto* ok = new QPushButton(QStringLiteral("了解"), dialog);
  ok->setObjectName(QStringLiteral("ctl1"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  dialog->adjustSize();
  CentreWhenShown(dialog);
  return dialog;
}

void AboutDialog(QWidget* owner, const ZLVer& version) {
  std::unique_ptr<QDialog> dialog(BuildAboutDialog(owner, version));
  dialog->exec();
}

}  // namespace zl::win
