/*
 * Builds the engine's option dialogs from fixed tables of controls and carries events and values
 * between the Qt widgets and the engine's half. ShowOptionDialog makes a TOptDialog, whose
 * constructor looks up the table and lays the widgets out; Run then lets the engine's half fill
 * them and shows the dialog. A click or a new combo choice goes through Command to the engine's
 * half, and the step it returns closes the dialog or leaves it open. Controls are addressed by
 * number through controls_, and busy_ keeps changes made by the engine's half from coming back as
 * commands.
 */
#include "windows/option_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

#include "shell/services.h"
#include "windows/command_dialogs.h"
#include "windows/pump.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

using C = OptionControl;

constexpr int kGeneralHelp = 1401;   // the help file's general topic
constexpr int kValueChars = 31;      // what the engine's half reads back of a text
constexpr int kRowLabelChars = 10;   // the width of a label in front of a row of radio buttons

// Hardware breaks: the channel chosen in the combo box is the one edited.
constexpr OptionControl kHardwareBreakControls[] = {
    {107, C::kCombo, "ﾁｬﾈﾙ(&C)", 0, 0},
    {108, C::kCheck, "有効(&E)", 0, 2},
    {111, C::kEdit, "ｱﾄﾞﾚｽ(&A)", 1, 0},
    {140, C::kEdit, "ｱﾄﾞﾚｽﾏｽｸ(&M)", 1, 2},
    {112, C::kEdit, "ﾃﾞｰﾀ(&D)", 2, 0},
    {141, C::kEdit, "ﾃﾞｰﾀﾏｽｸ(&K)", 2, 2},
    {109, C::kCombo, "ｱｸｾｽ(&T)", 3, 0},
    {114, C::kCombo, "ｻｲｽﾞ(&S)", 3, 2},
    {1114, C::kCheck, "ASID指定(&I)", 4, 0},
    {1111, C::kEdit, "ASID", 4, 2},
};

// The fields of an entry are the control's number, kind, label, row and column, then the group for
// radio buttons. Number 0 marks a label that cannot be addressed later.
constexpr OptionControl kEnvironmentControls[] = {
    {111, C::kCheck, "ｵｰﾄﾗﾝ(&A)", 0, 0},
    {115, C::kCheck, "ﾍﾞﾘﾌｧｲ(&V)", 0, 2},
    {109, C::kCombo, "JTAGｸﾛｯｸ(&J)", 1, 0},
    {0, C::kStatic, "信号ﾏｽｸ", 2, 0},
    {105, C::kCheck, "INT(&I)", 3, 0},
    {114, C::kCheck, "NMI(&N)", 3, 1},
    {113, C::kCheck, "RESET(&R)", 3, 2},
};

// Radio groups go by the last number, not by the row: the sizes fill rows 3 and 4 but are all
// group 1, so choosing 32M in row 4 clears a size chosen in row 3.
constexpr OptionControl kEmulationRomControls[] = {
    {120, C::kCombo, "ｽﾛｯﾄ(&O)", 0, 0},
    {121, C::kCheck, "使用する(&U)", 0, 2},
    {122, C::kEdit, "開始ｱﾄﾞﾚｽ(&A)", 1, 0},
    {123, C::kEdit, "長さ(&L)", 1, 2},
    {0, C::kStatic, "ROMｻｲｽﾞ", 2, 0},
    {101, C::kRadio, "512K", 3, 0, 1},
    {102, C::kRadio, "1M", 3, 1, 1},
    {103, C::kRadio, "2M", 3, 2, 1},
    {104, C::kRadio, "4M", 3, 3, 1},
    {105, C::kRadio, "8M", 3, 4, 1},
    {106, C::kRadio, "16M", 4, 0, 1},
    {114, C::kRadio, "32M", 4, 1, 1},
    {115, C::kRadio, "64M", 4, 2, 1},
    {116, C::kRadio, "128M", 4, 3, 1},
    {117, C::kRadio, "256M", 4, 4, 1},
    {0, C::kStatic, "ROM幅", 5, 0},
    {112, C::kRadio, "8ﾋﾞｯﾄ", 5, 1, 2},
    {113, C::kRadio, "16ﾋﾞｯﾄ", 5, 2, 2},
    {0, C::kStatic, "ﾊﾞｽ幅", 6, 0},
    {109, C::kRadio, "8ﾋﾞｯﾄ", 6, 1, 3},
    {110, C::kRadio, "16ﾋﾞｯﾄ", 6, 2, 3},
    {111, C::kRadio, "32ﾋﾞｯﾄ", 6, 3, 3},
    {118, C::kRadio, "64ﾋﾞｯﾄ", 6, 4, 3},
    {0, C::kStatic, "ｴﾝﾃﾞｨｱﾝ", 7, 0},
    {108, C::kRadio, "ﾘﾄﾙ(&L)", 7, 1, 4},
    {107, C::kRadio, "ﾋﾞｯｸﾞ(&B)", 7, 2, 4},
    {124, C::kCheck, "書込み許可(&W)", 8, 0},
};

// The labels here have numbers of their own, so SetText and Enable can reach them like any other
// control.
constexpr OptionControl kCacheControls[] = {
    {109, C::kStatic, "ﾌﾗｯｼｭする範囲", 0, 0},
    {1201, C::kStatic, "開始ｱﾄﾞﾚｽ", 1, 0},
    {101, C::kEdit, "", 1, 1},
    {1202, C::kStatic, "長さ", 2, 0},
    {102, C::kEdit, "", 2, 1},
    {103, C::kCheck, "ｷｬｯｼｭ全体を初期化(&I)", 3, 0},
};

constexpr OptionControl kRegisterControls[] = {
    {101, C::kEdit, "値(&V)", 0, 0},
};

constexpr OptionControl kTlbControls[] = {
    {101, C::kEdit, "PageMask(&M)", 0, 0},
    {102, C::kEdit, "EntryHi(&H)", 1, 0},
    {103, C::kEdit, "EntryLo0(&0)", 2, 0},
    {104, C::kEdit, "EntryLo1(&1)", 3, 0},
};

// A title here is used when the engine's dialog brings none.
const OptionResource kResources[] = {
    {130, "ﾊｰﾄﾞｳｪｱﾌﾞﾚｰｸ", kGeneralHelp, kHardwareBreakControls},
    {131, "ﾚｼﾞｽﾀ値の変更", kGeneralHelp, kRegisterControls},
    {132, "TLBｴﾝﾄﾘの変更", kGeneralHelp, kTlbControls},
    {134, "CPU環境設定", kGeneralHelp, kEnvironmentControls},
    {137, "ｴﾐｭﾚｰｼｮﾝROM設定", kGeneralHelp, kEmulationRomControls},
    {223, "ｷｬｯｼｭﾌﾗｯｼｭ", kGeneralHelp, kCacheControls},
};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// The result points into the static table, so it stays valid and is not the caller's to free. An
// unknown number gives null, which the caller must handle.
const OptionResource* FindOptionResource(uint16_t resource) {
  for (const OptionResource& r : kResources)
    if (r.resource == resource) return &r;
  return nullptr;
}

TOptDialog::TOptDialog(QWidget* owner, host::OptionDialog& dialog) : QDialog(owner), dialog_(dialog) {
  setObjectName(QStringLiteral("OptionDialog%1").arg(dialog.resource()));
  const OptionResource* resource = FindOptionResource(dialog.resource());
  // An unknown number still gives a working dialog: Build adds the OK, Cancel and Help buttons
  // whatever the table holds.
  static const OptionResource kEmpty{0, "", kGeneralHelp, {}};
  if (!resource) resource = &kEmpty;
  setWindowTitle(dialog.title().empty() ? Utf8(resource->title) : shell::ToQString(dialog.title()));
  Build(*resource);
}

void TOptDialog::Build(const OptionResource& resource) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  // A row of radio buttons is laid out on its own, its controls side by side.
  std::unordered_map<int, QHBoxLayout*> radio_rows;
  // The radio rows must exist before any control is placed, because a label can precede the
  // buttons of its row: the label in row 5 of the ROM table comes before button 112 and has to
  // land in the same box.
  for (const OptionControl& c : resource.controls)
    if (c.kind == C::kRadio && !radio_rows.count(c.row)) {
      radio_rows[c.row] = new QHBoxLayout;
      grid->addLayout(radio_rows[c.row], c.row, 0, 1, -1);
    }
  for (const OptionControl& c : resource.controls) {
    const QString label = Utf8(c.label);
    // Each table column takes two grid columns, one for the label and one for the field: table
    // column 2 puts the label in grid column 4 and the field in 5.
    const int column = c.column * 2;
    QWidget* widget = nullptr;
    // The count test matters: indexing alone would insert a null entry for a plain row, and the
    // loop that adds the stretches would then dereference it.
    QHBoxLayout* radio_row = radio_rows.count(c.row) ? radio_rows[c.row] : nullptr;
    // In a radio row the table's order sets the position and the column is not used; elsewhere the
    // control spans both grid columns of its table column.
    auto place = [&](QWidget* w) {
      if (radio_row) radio_row->addWidget(w);
      else grid->addWidget(w, c.row, column, 1, 2);
    };
    switch (c.kind) {
      case C::kStatic:
        widget = new QLabel(label, this);
        // The labels in front of radio rows line their first buttons up.
        if (radio_row) widget->setMinimumWidth(widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kRowLabelChars);
        place(widget);
        break;
      case C::kCheck: {
        auto* box = new QCheckBox(label, this);
        // The clicked signal comes from the user and not from setChecked, so values set by the
        // engine's half raise no command here.
        connect(box, &QCheckBox::clicked, this, [this, id = c.id] { Command(id); });
        widget = box;
        place(widget);
        break;
      }
      case C::kRadio: {
        auto* button = new QRadioButton(label, this);
        // The engine's half may show a group with no button chosen: the group's exclusion
        // is kept here, not by the buttons.
        button->setAutoExclusive(false);
        connect(button, &QRadioButton::clicked, this, [this, id = c.id] { RadioClicked(id); });
        groups_[c.id] = c.group;
        widget = button;
        place(widget);
        break;
      }
      case C::kEdit:
      // Edit fields and combo boxes go straight onto the grid, so they cannot share a row with
      // radio buttons. An edit field sends no command while it is typed in; its text is fetched
      // through Text.
      case C::kCombo: {
        if (c.kind == C::kEdit) {
          auto* edit = new QLineEdit(this);
          edit->setMaxLength(kValueChars);
          edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18);
          widget = edit;
        } else {
          auto* combo = new QComboBox(this);
          // Unlike clicked, this signal also fires when code changes the index, hence the test of
          // busy_.
          connect(combo, &QComboBox::currentIndexChanged, this, [this, id = c.id] {
            if (!busy_) Command(id);
          });
          widget = combo;
        }
        if (label.isEmpty()) {
          grid->addWidget(widget, c.row, column, 1, 2);
        } else {
          auto* buddy = new QLabel(label, this);
          // Besides giving the field its shortcut key, the buddy link is how Enable finds the
          // label that belongs to a field.
          buddy->setBuddy(widget);
          grid->addWidget(buddy, c.row, column);
          grid->addWidget(widget, c.row, column + 1);
        }
        break;
      }
    }
    // Controls numbered 0 stay out of controls_, where they would all share one key.
    if (c.id != 0) {
      widget->setObjectName(QStringLiteral("ctl%1").arg(c.id));
      controls_[c.id] = widget;
    }
  }

  // The stretch takes up the spare width, so the buttons stay together at the left.
  for (const auto& [r, radio_row] : radio_rows) radio_row->addStretch();
  auto* row = new QHBoxLayout;
  row->addStretch();
  const std::pair<uint16_t, const char*> buttons[] = {
      {kOptionOkButton, "了解"}, {kOptionCancelButton, "ｷｬﾝｾﾙ"}, {kOptionHelpButton, "ﾍﾙﾌﾟ(&H)"}};
  for (const auto& [id, text] : buttons) {
    auto* button = new QPushButton(Utf8(text), this);
    button->setObjectName(QStringLiteral("ctl%1").arg(id));
    // With auto-default on, a focused Cancel or Help button would take the Enter key from OK.
    button->setAutoDefault(false);
    button->setDefault(id == kOptionOkButton);
    if (id == kOptionHelpButton) {
      // The dialog's own help topic goes first; 0 means none and falls back to the table's.
      const int help = dialog_.help_context() ? dialog_.help_context() : resource.help;
      connect(button, &QPushButton::clicked, this, [help] { shell::Svc().ShowHelp(help); });
    } else {
      // OK and Cancel are put to the engine's half like other controls, and its answer decides
      // whether the dialog closes.
      connect(button, &QPushButton::clicked, this, [this, id = id] { Command(id); });
    }
    row->addWidget(button);
  }
  layout->addLayout(row);
}

// The widgets are filled before the size is fixed, so the dialog fits the texts and items set by
// Open. busy_ is up meanwhile, since filling a combo box changes its index. True means the dialog
// ended with OK.
bool TOptDialog::Run() {
  busy_ = true;
  dialog_.Open(*this);
  busy_ = false;
  adjustSize();
  CentreWhenShown(this);
  return exec() == QDialog::Accepted;
}

// busy_ also guards against re-entry: while the engine's half handles one command it may change
// other controls, and the signals from those changes return at once.
void TOptDialog::Command(uint16_t control) {
  if (busy_) return;
  busy_ = true;
  const host::OptionDialog::Step step = dialog_.Command(control);
  busy_ = false;
  switch (step) {
    case host::OptionDialog::Step::kEndOk:
      accept();
      break;
    case host::OptionDialog::Step::kEndCancel:
      reject();
      break;
    case host::OptionDialog::Step::kHelp:  // the Help button opens the help file itself
    case host::OptionDialog::Step::kStay:
      break;  // a refused OK left its reason on the status bar
  }
}

void TOptDialog::RadioClicked(uint16_t control) {
  // A click chooses the button (a second click does not take it back) and clears the others
  // of its group.
  const int group = groups_[control];
  // The buttons are set before the command goes out, so the engine's half already reads the new
  // choice through Checked. Clicking 103 sets it and clears the other buttons of group 1;
  // setChecked raises no clicked signal, so this does not recurse.
  for (const auto& [id, other] : groups_)
    if (other == group) ControlOf<QRadioButton>(id)->setChecked(id == control);
  Command(control);
}

// Gives null both for an unknown number and for a widget of another type, so the accessors below
// simply do nothing or return an empty value.
template <typename T>
T* TOptDialog::ControlOf(uint16_t control) const {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : qobject_cast<T*>(it->second);
}

// An edit field cuts a longer text to kValueChars characters.
void TOptDialog::SetText(uint16_t control, std::string_view text) {
  if (auto* edit = ControlOf<QLineEdit>(control)) edit->setText(shell::ToQString(text));
  else if (auto* label = ControlOf<QLabel>(control)) label->setText(shell::ToQString(text));
}

std::string TOptDialog::Text(uint16_t control) {
  if (auto* edit = ControlOf<QLineEdit>(control)) return shell::ToCp932(edit->text());
  return {};
}

void TOptDialog::SetChecked(uint16_t control, bool checked) {
  if (auto* button = ControlOf<QAbstractButton>(control)) button->setChecked(checked);
}

// Serves check boxes and radio buttons alike; a number with no such button reads as unchecked.
bool TOptDialog::Checked(uint16_t control) {
  auto* button = ControlOf<QAbstractButton>(control);
  return button && button->isChecked();
}

void TOptDialog::ClearItems(uint16_t control) {
  if (auto* combo = ControlOf<QComboBox>(control)) {
    // The former value is put back rather than false, because this also runs inside Open or
    // Command, where busy_ must stay up until the outer call ends.
    const bool was_busy = std::exchange(busy_, true);
    combo->clear();
    busy_ = was_busy;
  }
}

// Each call also drops the current choice, so SelectItem has to come after the last item is added.
// Qt would otherwise choose the first item added to an empty box by itself.
void TOptDialog::AddItem(uint16_t control, std::string_view text) {
  if (auto* combo = ControlOf<QComboBox>(control)) {
    const bool was_busy = std::exchange(busy_, true);
    combo->addItem(shell::ToQString(text));
    // Items are added without choosing one; SelectItem chooses.
    combo->setCurrentIndex(-1);
    busy_ = was_busy;
  }
}

void TOptDialog::SelectItem(uint16_t control, std::string_view text) {
  if (auto* combo = ControlOf<QComboBox>(control)) {
    const bool was_busy = std::exchange(busy_, true);
    // The whole text must match, so "1" does not choose "16". A text that is not in the list gives
    // -1 from findText and leaves nothing chosen.
    combo->setCurrentIndex(text.empty() ? -1 : combo->findText(shell::ToQString(text), Qt::MatchExactly));
    busy_ = was_busy;
  }
}

// An empty result stands for no choice as well as for a number that is not a combo box.
std::string TOptDialog::SelectedItem(uint16_t control) {
  auto* combo = ControlOf<QComboBox>(control);
  return combo && combo->currentIndex() >= 0 ? shell::ToCp932(combo->currentText()) : std::string();
}

void TOptDialog::Enable(uint16_t control, bool enabled) {
  auto it = controls_.find(control);
  if (it == controls_.end()) return;
  it->second->setEnabled(enabled);
  // A box's label follows it.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->buddy() == it->second) label->setEnabled(enabled);
}

int WindowSideAdapter::ShowOptionDialog(host::OptionDialog& dialog) {
  // The engine waits for the dialog's end: nothing resumes it meanwhile.
  host::ResumeBlock block;
  // Declared after the block, the window is destroyed first, so the block holds for the dialog's
  // whole life.
  TOptDialog window(g_windows.MainFrame, dialog);
  // The engine gets 1 for a dialog ended with OK and 0 for any other end.
  return window.Run() ? 1 : 0;
}

}  // namespace zl::win
