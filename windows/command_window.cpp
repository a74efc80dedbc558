/*
 * Turns menu commands and clipboard text into keyboard input for the engine, and lets the user
 * choose from a list the engine supplies. Ids found in kCommands are handled here, the others by
 * TMainWindow. The history and symbol commands post a shifted function key and run the engine at
 * once, while paste only stores its input and raises a timer flag. ShowHistSymExtDialog collects
 * the items, shows them and gives the engine one answer, be it an item or none.
 */
#include "windows/command_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/engine_port.h"
#include "shell/services.h"
#include "windows/command_dialogs.h"
#include "windows/pump.h"

namespace zl::win {

namespace {

constexpr uint16_t kHistoryKey = 99;       // F2
constexpr uint16_t kSymbolKey = 103;       // F6
constexpr int kHelpContextHistory = 1009;
constexpr int kHelpContextSymbols = 1012;

constexpr shell::CommandRow<TCMDWindow> kCommands[] = {
    {kCmdSymbolExtension, &TCMDWindow::SymbolExtensionCommand, nullptr},
    {kCmdCommandHistory, &TCMDWindow::CommandHistoryCommand, nullptr},
    {kCmdPaste, &TCMDWindow::PasteClipboardAsInput, &TCMDWindow::PasteEnabler},
};

// Pasted text is typed into the engine: line ends become the Enter key; other control
// characters than TAB are dropped.
std::string PasteText(const QString& text) {
  // Converted first, so the loop works on bytes. CP932 trail bytes start at 0x40, so dropping
  // control characters cannot split a double-byte character.
  std::string bytes = shell::ToCp932(text);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and fail
    // the test against 0x20.
    auto c = static_cast<uint8_t>(bytes[i]);
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one Enter: "a\r\nb" becomes "a\rb", while two bare line feeds give
      // two.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += '\r';
    } else if (c >= 0x20 || c == '\t') {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

TCMDWindow::TCMDWindow(QMdiArea* client, const QString& title) : TMainWindow(client, title, kCommandWindow) {
  setObjectName(QString::fromLatin1(GetClassName()));
  g_windows.CommandWindow = this;
}

TCMDWindow::~TCMDWindow() {
  // Clears the pointer only if it still names this window, so one registered later is kept.
  if (g_windows.CommandWindow == this) g_windows.CommandWindow = nullptr;
}

void TCMDWindow::Run() {
  // The engine runs first, because the cursor state tested below is a result of that run.
  TMainWindow::Run();
  // The engine moved its keyboard to the code pane: the current Code window takes the focus.
  TMainWindow* code = g_windows.CurrentCodeWindow;
  if (host::CodeCursorActive() && code && ActiveWindow() != code) ActivateChildWindow(code->kind());
}

bool TCMDWindow::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<TCMDWindow>(kCommands, this, id) || TMainWindow::ExecuteCommand(id);
}

bool TCMDWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<TCMDWindow>(kCommands, this, id, state) || TMainWindow::EnableCommand(id, state);
}

void TCMDWindow::PasteClipboardAsInput() {
  if (!shell::Svc().ClipboardHasText()) return;
  // The input is stored before the flag announces it.
  host::SetPendingInput(PasteText(shell::Svc().ClipboardText()));
  g_timer.PasteBuffer = true;
}

void TCMDWindow::PasteEnabler(shell::CommandEnabler& state) {
  state.Enable(shell::Svc().ClipboardHasText() && !host::Busy());
}

// Acts as Shift+F2. Key and shift state must both be set before Run. ShowHistSymExtDialog puts the
// real shift state back when its list closes.
void TCMDWindow::CommandHistoryCommand() {
  host::PostSpecialKey(kHistoryKey);
  host::SetKeyShift(zl::kShiftShift);
  Run();
}

void TCMDWindow::SymbolExtensionCommand() {
  host::PostSpecialKey(kSymbolKey);
  host::SetKeyShift(zl::kShiftShift);
  Run();
}

void ShowHistSymExtDialog(TMainWindow* window) {
  const GuiRequestBlock& r = host::Request();
  // Both values are copied before the first Resume, since r refers to the live request block.
  bool history = r.p1 != 0;
  uint32_t count = r.p2;
  // The engine hands over one item per resume.
  std::vector<std::string> items;
  {
    host::ResumeUnblock unblock;
    // The loop also ends when the engine is parked, so there may be fewer items than count; the
    // code below goes by items.size().
    for (uint32_t i = 0; i < count && !host::Parked(); ++i) {
      host::Resume();
      items.emplace_back(host::ListItem());
    }
  }
  QDialog dialog(window);
  dialog.setWindowTitle(shell::String(history ? kStringHistoryTitle : kStringSymbolTitle));
  auto* list = new QListWidget(&dialog);
  list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  for (size_t i = 0; i < items.size(); ++i) {
    QString text = shell::ToQString(items[i]);
    // Numbers count down: three items show 3, 2 and 1, and the row numbered 1 is preselected. The
    // prefix is for display only, as the answer is taken from items.
    if (history) text = QStringLiteral("%1: ").arg(items.size() - i, 3) + text;
    list->addItem(text);
  }
  if (!items.empty()) list->setCurrentRow(history ? static_cast<int>(items.size()) - 1 : 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("了解"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
  buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog,
                   [history] { shell::Svc().ShowHelp(history ? kHelpContextHistory : kHelpContextSymbols); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  list->setObjectName(QStringLiteral("ctl100"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl2"));
  buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("ctl9"));
  CentreWhenShown(&dialog);
  // Cancel and a list without a current row both give -1, which sends the engine the empty answer.
  int row = dialog.exec() == QDialog::Accepted ? list->currentRow() : -1;
  if (row >= 0 && static_cast<size_t>(row) < items.size())
    host::AnswerList(items[static_cast<size_t>(row)]);
  else
    host::AnswerList(std::nullopt);
  // A key released while the dialog was open no longer counts as held.
  host::SetKeyShift(GetShiftState());
}

}  // namespace zl::win
