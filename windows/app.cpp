/*
 * Serves the application-wide commands of the main window: it carries them out, decides when they
 * are enabled, and builds the tool bar and window bar that offer them. A command id is looked up
 * first in kCommands and then among the window rows, for both running and enabling. Run commands
 * only post a key number, while loads go through the engine as command lines. Enablers work from
 * the target's and engine's state at the moment they are asked. The bars must be built before they
 * are moved or rebuilt, and their buttons report to the event filter that handles press-to-see
 * hints.
 */
#include "windows/app.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <vector>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/frame.h"
#include "windows/layout.h"
#include "windows/main_window.h"
#include "windows/colour_dialog.h"
#include "windows/command_dialogs.h"
#include "windows/progress_dialog.h"
#include "windows/pump.h"
#include "windows/toolbar_dialog.h"
#include "windows/version.h"
#include "windows/window_rows.h"
#include "windows/zl_window.h"

namespace zl::win {

// ---- conditions ----

CommandConditions DeriveConditions(bool target_running, bool engine_busy, bool inspect_open, int active_kind) {
  CommandConditions c;
  // idle and stoppable are exact opposites, and each later condition narrows the one before. With
  // the target running, idle, run_ready and code_run_ready are false and stoppable is true; with
  // everything at rest but an Inspect window open, only idle is true.
  c.idle = !target_running && !engine_busy;
  c.run_ready = c.idle && !inspect_open;
  c.code_run_ready = c.run_ready && (active_kind == kCodeWindow || active_kind == kCode1Window);
  c.stoppable = target_running || engine_busy;
  return c;
}

// Reads the live state on each call and keeps nothing, so an enabler cannot act on an old answer.
CommandConditions CurrentConditions() {
  return DeriveConditions(host::TargetRunning(), host::Busy(), g_windows.InspectWindowChain != nullptr,
                          g_windows.ActiveWindowKind);
}

// ---- tables ----

// clang-format off
const std::array<int32_t, 29> kAvailableToolButtons = {
    kToolSeparator, kCmdLoad, kCmdReload, kCmdGo, kCmdTrace, kCmdStep, kCmdReturn, kCmdForceBreak,
    kCmdWatchFromCode, kCmdInspectFromCode, kCmdHintMode, kCmdMoveToolBar, kCmdColours, kCmdFont, kCmdFind,
    kCmdFindNext, kCmdModuleList, kCmdUserLayout1, kCmdUserLayout2, kCmdUserLayout3, kCmdCascade, kCmdTile,
    kCmdPaste, kCmdPageCopy, kCmdToolBarSetup, kCmdResizeMode, kCmdViewMode, kCmdHelpContents, kCmdExit,
};
const std::array<int32_t, 15> kDefaultToolButtons = {
    kCmdLoad, kCmdReload, kToolSeparator, kCmdGo, kCmdTrace, kCmdStep, kCmdReturn, kCmdForceBreak,
    kToolSeparator, kCmdWatchFromCode, kCmdInspectFromCode, kToolSeparator, kCmdHintMode, kToolSeparator,
    kCmdMoveToolBar,
};
// clang-format on

namespace {

constexpr int kGeneralHelp = 1401;
constexpr int kHelpContents = 1;
constexpr int kFontDialogHelp = 1042;
constexpr int kCommonDialogHelp = 1034;
constexpr int kToolchainElf = 6;
constexpr int kButtonSize = 20;

// Help contexts by engine command code − 0x80; each row holds the codes 0x80 + 16 × row.
constexpr std::array<int16_t, 128> kHelpTopicTable = {
    1401, 1282, 1277, 1224, 1260, 1236, 1236, 1236, 1229, 1242, 1248, 1218, 1207, 1401, 1401, 1276,  // 0x80
    1401, 1401, 1263, 1244, 1401, 1256, 1211, 1245, 1251, 1216, 1235, 1246, 1221, 1210, 1210, 1209,  // 0x90
    1212, 90,   1257, 1222, 1279, 1262, 1228, 1230, 1232, 1239, 1270, 1247, 1254, 1255, 1227, 1243,  // 0xA0
    1225, 1266, 1220, 95,   1252, 1234, 1208, 1401, 1401, 1273, 1238, 1274, 1401, 1401, 1401, 1261,  // 0xB0
    89,   1401, 114,  1237, 1401, 1401, 1401, 1401, 1270, 1270, 1270, 1223, 1249, 1215, 1278, 1259,  // 0xC0
    1401, 1401, 1268, 1271, 1401, 1253, 1275, 1280, 92,   1401, 100,  1401, 1401, 1401, 1401, 1226,  // 0xD0
    1401, 94,   1401, 1401, 1401, 115,  1401, 1264, 96,   93,   1250, 101,  102,  1401, 1401, 1281,  // 0xE0
    98,   98,   98,   98,   1401, 1401, 1401, 1401, 1401, 1401, 1401, 1401, 1401, 1401, 1401, 1401,  // 0xF0
};

// The picture of a command's button: a short sign on a plain face.
struct ButtonPicture {
  int id;
  const char* sign;  // UTF-8
  uint32_t colour;   // 0x00BBGGRR
};
constexpr uint32_t kBlue = kSignBlue, kGreen = kSignGreen, kRed = kSignRed, kGrey = kSignGrey, kTeal = kSignTeal,
                   kBrown = kSignBrown;
constexpr ButtonPicture kButtonPictures[] = {
    {kCmdLoad, "L", kBlue},  {kCmdReload, "R", kBlue},  {kCmdGo, "▶", kGreen},  {kCmdTrace, "↓", kGreen},  {kCmdStep, "↷", kGreen},
    {kCmdReturn, "↰", kGreen}, {kCmdForceBreak, "■", kRed},   {kCmdCome, "→", kGreen},  {kCmdBreakpoint, "●", kRed},    {kCmdWatchFromCode, "W", kTeal},
    {kCmdInspectFromCode, "I", kTeal},  {kCmdHintMode, "?", kGrey},  {kCmdMoveToolBar, "⇆", kGrey},   {kCmdMoveWindowBar, "⇆", kGrey},   {kCmdColours, "色", kBrown},
    {kCmdFont, "F", kBrown}, {kCmdFind, "検", kGrey}, {kCmdFindNext, "次", kGrey},  {kCmdModuleList, "M", kBlue},   {kCmdUserLayout1, "1", kBrown},
    {kCmdUserLayout2, "2", kBrown}, {kCmdUserLayout3, "3", kBrown}, {kCmdCascade, "▤", kGrey}, {kCmdTile, "▦", kGrey}, {kCmdPaste, "貼", kGrey},
    {kCmdPageCopy, "写", kGrey}, {kCmdToolBarSetup, "T", kBrown}, {kCmdResizeMode, "↔", kBrown},  {kCmdViewMode, "S", kBlue},   {kCmdHelpContents, "目", kGrey},
    {kCmdExit, "×", kRed}, {kCmdTraceMode, "Tr", kTeal},
};

// A sign on a clear face, or on a white tile (window icons stand on coloured title bars).
QIcon SignIcon(const QString& sign, uint32_t colour, bool tile = false) {
  QPixmap pixmap(kButtonSize, kButtonSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  if (tile) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(ColourOf(colour));
    // The half-pixel inset keeps the one-pixel outline inside the pixmap instead of cutting it at
    // the edges.
    painter.drawRoundedRect(QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
  QFont font = painter.font();
  // The size counts UTF-16 units: a single sign such as "▶" is drawn at 15 pixels, while the two
  // letters of "Tr" get 11 so that they fit the 20-pixel face.
  font.setPixelSize(sign.size() > 1 ? 11 : 15);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(ColourOf(colour));
  painter.drawText(pixmap.rect(), Qt::AlignCenter, sign);
  return QIcon(pixmap);
}

// A window-bar command's picture is its window row's sign.
QIcon ButtonIcon(int id, bool tile = false) {
  // The fixed pictures win over the window rows. An id found in neither, or a window row without a
  // sign, gives a null icon.
  for (const ButtonPicture& p : kButtonPictures)
    if (p.id == id) return SignIcon(QString::fromUtf8(p.sign), p.colour, tile);
  if (const WindowRow* row = WindowRowOfCommand(id); row && row->sign)
    return SignIcon(QString::fromUtf8(row->sign), row->sign_colour, tile);
  return QIcon();
}

// "description|patterns|...||" as Qt name filters: "description (p1 p2)".
QStringList NameFilters(const QString& text) {
  QStringList parts = text.split(QLatin1Char('|'));
  QStringList filters;
  // Takes the parts in pairs and stops at the first empty description, which is what the closing
  // "||" leaves. "Programs (*.x)|*.elf;*.out||" splits into four parts; the first pair gives
  // "Programs (*.elf *.out)" and the empty third part ends the loop.
  for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
    // Any bracketed text in the description is dropped, because the real patterns are appended in
    // brackets and would otherwise appear twice.
    QString description = parts[i].section(QLatin1Char('('), 0, 0).trimmed();
    filters << description + QStringLiteral(" (") + parts[i + 1].split(QLatin1Char(';')).join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters;
}

// Whether a name filter "description (p1 p2)" shows a file name (in any case, as the dialog does).
bool FilterMatches(const QString& filter, const QString& name) {
  // Takes what follows the last "(" up to the next ")", so "ELF files (*.elf)" gives "*.elf".
  // Brackets earlier in the description do no harm.
  const QString patterns = filter.section(QLatin1Char('('), -1).section(QLatin1Char(')'), 0, 0);
  for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The converted expression is anchored at both ends, so the whole name has to match: "*.elf"
    // accepts "PROG.ELF" but not "prog.elf.bak".
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    if (match.match(name).hasMatch()) return true;
  }
  return false;
}

// The cast is unchecked: the frame handed to TMDIApp must really be a ZLFrame.
ZLFrame* Frame(QMainWindow* frame) {
  return static_cast<ZLFrame*>(frame);
}

// ExecuteCommand and EnableCommand both read this table, so a command's action and its enabling
// rule stay together in one row. The template arguments stand in for parameters, as a handler here
// takes none: PostKeyCommand<3> is a complete handler for go.
constexpr shell::CommandRow<TMDIApp> kCommands[] = {
    {kCmdLoad, &TMDIApp::LoadProgramCommand, &TMDIApp::IdleEnabler},
    {kCmdReload, &TMDIApp::ReloadProgramCommand, &TMDIApp::ReloadEnabler},
    {kCmdGo, &TMDIApp::PostKeyCommand<3>, &TMDIApp::RunReadyEnabler},  // go
    {kCmdCome, &TMDIApp::PostKeyCommand<5>, &TMDIApp::CodeRunReadyEnabler},  // come
    {kCmdTrace, &TMDIApp::PostKeyCommand<2>, &TMDIApp::RunReadyEnabler},  // trace
    {kCmdStep, &TMDIApp::PostKeyCommand<1>, &TMDIApp::RunReadyEnabler},  // step
    {kCmdReturn, &TMDIApp::PostKeyCommand<6>, &TMDIApp::RunReadyEnabler},  // return
    {kCmdForceBreak, &TMDIApp::PostKeyCommand<4>, &TMDIApp::StoppableEnabler},  // forced break
    {kCmdBreakpoint, &TMDIApp::PostKeyCommand<7>, &TMDIApp::CodeRunReadyEnabler},  // breakpoint at the code cursor
    {kCmdCacheFlush, &TMDIApp::CacheFlushCommand, &TMDIApp::IdleEnabler},
    {kCmdEmulationRom, &TMDIApp::EmulationRomCommand, &TMDIApp::IdleEnabler},
    {kCmdCpuSettings, &TMDIApp::CpuSettingsCommand, &TMDIApp::IdleEnabler},
    // The hardware-break dialog is the Break window's: its command row serves and enables it.
    {kCmdHardwareBreak, nullptr, nullptr},
    {kCmdEventSettings, &TMDIApp::EventSettingsCommand, &TMDIApp::NotRunningEnabler},
    {kCmdTraceMode, &TMDIApp::TraceModeCommand, &TMDIApp::TraceModeEnabler},
    {kCmdColours, &TMDIApp::ColourCommand, nullptr},
    {kCmdToolBarSetup, &TMDIApp::ToolBarCustomCommand, nullptr},
    {kCmdFont, &TMDIApp::FontCommand, nullptr},
    {kCmdOptions, &TMDIApp::OptionCommand, nullptr},
    {kCmdResizeMode, &TMDIApp::ToggleResizeMode, &TMDIApp::ResizeModeEnabler},
    {kCmdSetup, &TMDIApp::RequestSetupAndExit, &TMDIApp::SetupToolEnabler},
    {kCmdCodeTimer, &TMDIApp::ToggleCodeTimer, nullptr},
    {kCmdHelpContents, &TMDIApp::HelpContentsCommand, &TMDIApp::HelpPagesEnabler},
    {kCmdHelpKeyword, &TMDIApp::HelpKeywordCommand, &TMDIApp::HelpPagesEnabler},
    {kCmdAbout, &TMDIApp::AboutCommand, nullptr},
    // Help on using help, from the system's own directory, is not offered.
    {kCmdHintMode, &TMDIApp::ToggleHintMode, &TMDIApp::HintModeEnabler},
    {kCmdMoveToolBar, &TMDIApp::MoveToolBar, nullptr},
    {kCmdMoveWindowBar, &TMDIApp::MoveWindowBar, nullptr},
    {kCmdUserLayout1, &TMDIApp::LoadUserLayout<kSectionUsr1>, nullptr},
    {kCmdUserLayout2, &TMDIApp::LoadUserLayout<kSectionUsr2>, nullptr},
    {kCmdUserLayout3, &TMDIApp::LoadUserLayout<kSectionUsr3>, nullptr},
    {kCmdSaveUserLayout1, &TMDIApp::SaveUserLayout<kSectionUsr1>, nullptr},
    {kCmdSaveUserLayout2, &TMDIApp::SaveUserLayout<kSectionUsr2>, nullptr},
    {kCmdSaveUserLayout3, &TMDIApp::SaveUserLayout<kSectionUsr3>, nullptr},
    // The window-bar commands are the window rows' (WindowRowOfCommand).
};

}  // namespace

// The index is the command code less 0x80. Code 0x92 gives index 18, the third entry of the second
// row, which is 1263. An index outside 0 to 127 gets the general topic instead of reading past the
// table.
int HelpContextOf(int index) {
  return index >= 0 && index < static_cast<int>(kHelpTopicTable.size()) ? kHelpTopicTable[static_cast<size_t>(index)]
                                                                        : kGeneralHelp;
}

void ShowHelpTopic(int index) {
  if (shell::Svc().HelpPagesExist()) {
    shell::Svc().ShowHelp(HelpContextOf(index));
    return;
  }
  // Without the help pages the engine's own text of the command, in a window.
  shell::Svc().ShowHelpText(g_windows.MainFrame, host::EnglishTexts() ? QStringLiteral("Help") : QStringLiteral("ﾍﾙﾌﾟ"),
                            shell::ToQString(host::HelpText(index)));
}

int CommonDialogHelpContext(const QString& caption) {
  // The caption is the only clue to which common dialog asks, so these two strings must stay the
  // same as those FontCommand passes; a changed caption there would bring up the general dialog
  // help.
  QString font_caption = host::EnglishTexts() ? QStringLiteral("Font") : QStringLiteral("ﾌｫﾝﾄの指定");
  return caption == font_caption ? kFontDialogHelp : kCommonDialogHelp;
}

QIcon WindowIcon(int kind) {
  // An Inspect window has no window-bar button: it shows the program's icon.
  return kind == kInspectWindow ? FrameIcon() : ButtonIcon(WindowRowOf(kind).show_command, true);
}

QIcon FrameIcon() {
  return SignIcon(QStringLiteral("Z"), kBlue, true);
}

void DecorateAction(QAction* action) {
  // The action's data must already hold its command id, since the hint text and the icon are both
  // found by it.
  int id = action->data().toInt();
  QString hint = shell::String(id);
  // A hint string has the status-bar text before the line end and the tool tip after it: "Loads a
  // program\nLoad" gives "Loads a program" as the status tip and "Load" as the tool tip. Without a
  // line end the whole string serves as both.
  qsizetype nl = hint.indexOf(QLatin1Char('\n'));
  action->setStatusTip(nl < 0 ? hint : hint.left(nl));
  action->setToolTip(nl < 0 ? hint : hint.mid(nl + 1));
  action->setIcon(ButtonIcon(id));
  // The icon is meant for the bars; menus show the same action as text only.
  action->setIconVisibleInMenu(false);
}

// ---- the application ----

TMDIApp::TMDIApp(QMainWindow* frame, shell::CommandRouter& router) : QObject(frame), frame_(frame), router_(router) {}

// The return value tells the caller whether the id was handled here. An id that is neither served
// by the table nor a window row's command gives false and has no effect.
bool TMDIApp::ExecuteCommand(int id) {
  if (shell::ExecuteFromTable<TMDIApp>(kCommands, this, id)) return true;
  const WindowRow* row = WindowRowOfCommand(id);
  if (!row) return false;
  ActivateWindowOf(*row);
  return true;
}

bool TMDIApp::EnableCommand(int id, shell::CommandEnabler& state) {
  if (shell::EnableFromTable<TMDIApp>(kCommands, this, id, state)) return true;
  const WindowRow* row = WindowRowOfCommand(id);
  if (!row) return false;
  state.enabled = true;
  WindowEnabler(*row, state);
  return true;
}

// ---- bars ----

void TMDIApp::BuildBars() {
  // Bit 1 shows the tool bar and bit 2 puts it at the left; bits 4 and 8 do the same for the
  // window bar. A value of 7 shows both, the tool bar at the left and the window bar at the top.
  uint8_t flags = g_project.BarFlags;
  tool_bar_left_ = flags & 2;
  window_bar_left_ = flags & 8;
  tool_bar_ = MakeBar(kCmdToolBar, QStringLiteral("ToolBar"), tool_bar_left_);
  RebuildToolBar();
  window_bar_ = MakeBar(kCmdWindowBar, QStringLiteral("WindowBar"), window_bar_left_);
  window_bar_->addAction(router_.Action(kCmdMoveWindowBar));
  window_bar_->addSeparator();
  // The window rows' buttons by their places on the bar; the second group behind a separator.
  std::vector<const WindowRow*> buttons;
  // A row without a show command, or with a negative rank, has no button on the bar.
  for (const WindowRow& row : WindowRows())
    if (row.show_command && row.bar_rank >= 0) buttons.push_back(&row);
  // The sort is stable, so rows of equal rank keep their order in the row table.
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const WindowRow* a, const WindowRow* b) { return a->bar_rank < b->bar_rank; });
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The separator goes in only where two neighbours lie on either side of kBarSecondGroup, so
    // there is none when either group is empty.
    if (i > 0 && buttons[i - 1]->bar_rank < kBarSecondGroup && buttons[i]->bar_rank >= kBarSecondGroup)
      window_bar_->addSeparator();
    window_bar_->addAction(router_.Action(buttons[i]->show_command));
  }
  // Hints on press need the events of the buttons themselves, not just of the bar. The window
  // bar's buttons are made once, so they are hooked here; RebuildToolBar hooks the tool bar's each
  // time it makes them.
  for (QAction* action : window_bar_->actions())
    if (QWidget* button = window_bar_->widgetForAction(action)) button->installEventFilter(this);
  tool_bar_->setVisible(flags & 1);
  window_bar_->setVisible(flags & 4);
}

// The frame is the bar's parent and so deletes it. The filter installed here watches the bar
// itself, and each button needs its own.
QToolBar* TMDIApp::MakeBar(int id, const QString& name, bool at_left) {
  auto* bar = new QToolBar(frame_);
  bar->setObjectName(name);
  bar->setProperty("command", id);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(kButtonSize, kButtonSize));
  QFont font = bar->font();
  font.setPointSize(10);
  bar->setFont(font);
  bar->installEventFilter(this);
  PlaceBar(bar, at_left);
  return bar;
}

void TMDIApp::PlaceBar(QToolBar* bar, bool at_left) {
  bar->setOrientation(at_left ? Qt::Vertical : Qt::Horizontal);
  // Adding a bar the frame already has moves it to the new edge, which lets MoveBar use this too.
  frame_->addToolBar(at_left ? Qt::LeftToolBarArea : Qt::TopToolBarArea, bar);
}

void TMDIApp::RebuildToolBar() {
  tool_bar_->clear();
  const QString twin_name = QStringLiteral("twin");
  // clear() takes the actions off the bar but leaves the twins alive as its children. Without this
  // deletion every rebuild would leave more of them behind, still following their commands. The
  // shared command actions carry no twin name and are not touched.
  for (QAction* twin : tool_bar_->findChildren<QAction*>(twin_name, Qt::FindDirectChildrenOnly)) delete twin;
  for (int32_t id : g_project.ToolBarDefinition) {
    if (id == kToolSeparator) {
      tool_bar_->addSeparator();
      continue;
    }
    QAction* action = router_.Action(id);
    // A widget holds an action only once, so adding the same one again would move its button
    // rather than make a second. With the definition Load, Go, Load, the last entry therefore gets
    // a twin.
    if (tool_bar_->actions().contains(action)) {
      // A command placed again gets a button of its own that follows the command's action.
      QAction* command = action;
      action = new QAction(tool_bar_);
      action->setObjectName(twin_name);
      auto follow = [twin = action, command] {
        twin->setText(command->text());
        twin->setIcon(command->icon());
        twin->setToolTip(command->toolTip());
        twin->setStatusTip(command->statusTip());
        twin->setEnabled(command->isEnabled());
      };
      follow();
      // The twin is the context object of the connection, so deleting it also disconnects the
      // lambda, which would otherwise write through a dead pointer. State flows from command to
      // twin, and a click flows from twin to command, so the command runs through its one action.
      connect(command, &QAction::changed, action, follow);
      connect(action, &QAction::triggered, command, &QAction::trigger);
    }
    tool_bar_->addAction(action);
    if (QWidget* button = tool_bar_->widgetForAction(action)) button->installEventFilter(this);
  }
}

// Gives the same bits that BuildBars reads. A hidden bar adds none, not even its side. With both
// shown and only the window bar at the left, the result is 1 + 12 = 13. isHidden() asks about the
// bar itself, so the answer does not depend on whether the frame is on screen.
uint8_t TMDIApp::BarFlags() const {
  uint8_t flags = 0;
  if (tool_bar_ && !tool_bar_->isHidden()) flags |= tool_bar_left_ ? 3 : 1;
  if (window_bar_ && !window_bar_->isHidden()) flags |= window_bar_left_ ? 12 : 4;
  return flags;
}

// at_left must point to tool_bar_left_ or window_bar_left_, because the placing below reads those
// members after the flip. Both bars are added again, tool bar first, so that their order stays the
// same when they share an edge.
void TMDIApp::MoveBar(bool* at_left) {
  bool tool_shown = !tool_bar_->isHidden(), window_shown = !window_bar_->isHidden();
  *at_left = !*at_left;
  // Both bars go to their edges again, each as it showed before.
  PlaceBar(tool_bar_, tool_bar_left_);
  PlaceBar(window_bar_, window_bar_left_);
  tool_bar_->setVisible(tool_shown);
  window_bar_->setVisible(window_shown);
}

void TMDIApp::MoveToolBar() {
  MoveBar(&tool_bar_left_);
}
void TMDIApp::MoveWindowBar() {
  MoveBar(&window_bar_left_);
}

void TMDIApp::SetHintMode(int mode) {
  hint_mode_ = mode;
}

void TMDIApp::ToggleHintMode() {
  // Any mode other than on-press switches to on-press. The message is cleared as well, so a hint
  // from the old mode does not linger.
  SetHintMode(hint_mode_ == kHintOnPress ? kHintOnRest : kHintOnPress);
  frame_->statusBar()->clearMessage();
}

// Returning true swallows an event. Outside the on-press mode everything passes, and Qt shows its
// usual hints.
bool TMDIApp::eventFilter(QObject* watched, QEvent* event) {
  if (hint_mode_ != kHintOnPress) return false;
  switch (event->type()) {
    case QEvent::ToolTip:
    case QEvent::StatusTip:
      // Hints show only while a button is held; a disabled button, which cannot be pressed,
      // shows why it is disabled.
      if (auto* button = qobject_cast<QWidget*>(watched); button && !button->isEnabled()) return false;
      // With no mouse button down the hint event is swallowed; while one is held it goes through.
      return !QGuiApplication::mouseButtons();
    case QEvent::MouseButtonPress:
      // The pressed widget is looked up among both bars' buttons to find its action and status
      // tip. The bars are watched too, but a press on a bare bar matches no action and shows
      // nothing. The event passes on, so the button still works.
      if (auto* button = qobject_cast<QWidget*>(watched))
        for (QToolBar* bar : {tool_bar_, window_bar_})
          for (QAction* action : bar->actions())
            if (bar->widgetForAction(action) == button) frame_->statusBar()->showMessage(action->statusTip());
      return false;
    case QEvent::MouseButtonRelease:
      frame_->statusBar()->clearMessage();
      return false;
    default:
      return false;
  }
}

// ---- commands ----

void TMDIApp::LoadProgramCommand() {
  // A load is refused while a download runs, even if the command arrives by a way that skips the
  // enabler.
  if (g_windows.DownloadRunning) return;
  CloseInspectWindows();
  QStringList filters =
      NameFilters(shell::String(host::ToolchainKind() == kToolchainElf ? kStringFilterElf : kStringFilterOut));
  // Beside the configured filters: the cross compilers' ELF files, and any file at all.
  bool english = host::EnglishTexts();
  const QString elf = english ? QStringLiteral("ELF files (*.elf)") : QStringLiteral("ELF ﾌｧｲﾙ (*.elf)");
  filters << elf;
  // The dialog opens on the first filter that shows the last program loaded, else on ELF files.
  const QString last = QFileInfo(shell::ToQString(std::string(host::LastProgramFile()))).fileName();
  // Starts from the ELF filter's place, which stands if no program was loaded before or no filter
  // shows its name. With two configured filters that do not match "prog.elf", first stays 2 and
  // the ELF filter moves to the front.
  qsizetype first = filters.indexOf(elf);
  for (qsizetype i = 0; i < filters.size() && !last.isEmpty(); ++i)
    if (FilterMatches(filters[i], last)) {
      first = i;
      break;
    }
  filters.move(first, 0);
  // Added only after the search: its "*" matches any name and would take the place of the ELF
  // fallback.
  filters << (english ? QStringLiteral("All files (*)") : QStringLiteral("すべてのﾌｧｲﾙ (*)"));
  QString saved = QDir::currentPath();
  QString hint = shell::String(kCmdLoad);
  // With no line end in the hint indexOf gives -1, so mid(0) takes the whole string as the
  // caption.
  QString caption = hint.mid(hint.indexOf(QLatin1Char('\n')) + 1);
  QString name = shell::Svc().OpenFileName(frame_, caption, QString::fromStdString(g_project.DebugFileDirectory),
                                           filters, kCommonDialogHelp);
  // Browsing in the dialog may change the current directory, so it is put back before the test for
  // a cancelled choice.
  QDir::setCurrent(saved);
  if (name.isEmpty()) return;
  // A line end in the name would split the engine's command line.
  if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'))) {
    QString shown = name;
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    shell::Svc().MessageBox(frame_, QStringLiteral("Can't Open ") + shown, shell::String(kStringLoadError),
                            {shell::BoxButtons::kOk, shell::BoxIcon::kExclamation, false});
    return;
  }
  LoadDebugFile(shell::ToCp932(name), false);
  host::NotifyPluginStatus(80);
}

void TMDIApp::ReloadProgramCommand() {
  if (g_windows.DownloadRunning) return;
  CloseInspectWindows();
  LoadDebugFile(std::string(host::LastProgramFile()), true);
}

void TMDIApp::LoadDebugFile(const std::string& name, bool reload) {
  // The wait cursor is stacked, so each path out of this function must reach the restore at the
  // end; an early return would leave it on.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The engine gets the same command line a user could type, "L " for a new load and "LP " for a
  // reload, followed by the name. A nonzero result means failure.
  const bool failed = host::RunGuiOperation((reload ? "LP " : "L ") + name, host::kOpLoad) != 0;
  CloseProgressLeftOpen();
  // Only a load that failed gets the box; what a good load reports (the system-call entry
  // it registered) stays for the status bar, as after L typed in the Command window.
  uint16_t word = host::ErrorWord();
  // The box needs a failed load, a nonzero word and a clear top bit: 0x0012 is shown, 0x8012 is
  // not. The word is taken only when the box reports it and otherwise stays where it is.
  if (failed && word != 0 && !(word & 0x8000)) {
    QString message = host::FlashDeviceError() ? QStringLiteral("Flash ROM Device Error!")
                                               : shell::StatusTextOf(word).text;
    host::TakeErrorWord();
    shell::Svc().MessageBox(frame_, message, shell::String(kStringLoadError),
                            {shell::BoxButtons::kOk, shell::BoxIcon::kExclamation, false});
    // The download display ends as failed once the download progress exists.
  }
  // The Code windows' lock modes are reset here once the Code windows exist.
  RefreshDataWindows();
  if (TZLWindow* breaks = WindowOf(kBreakWindow)) breaks->Repaint();
  // The key is only posted, so the thumbs are worked out later, when the key is handled, and not
  // inside this call.
  PostDebugKey(kRecomputeThumbsKey);
  QGuiApplication::restoreOverrideCursor();
}

template <uint16_t kCode>
void TMDIApp::PostKeyCommand() {
  // Only posts the key number; the run itself starts when that key is handled, after this command
  // has returned.
  PostDebugKey(kCode);
}

void TMDIApp::AboutCommand() { AboutDialog(frame_, ZLVer()); }

void TMDIApp::OptionCommand() { OptionDialog(frame_); }

void TMDIApp::CacheFlushCommand() { host::RunSettingsDialog(host::SettingsDialog::kCache); }
void TMDIApp::EmulationRomCommand() { host::RunSettingsDialog(host::SettingsDialog::kEmulationRom); }
void TMDIApp::CpuSettingsCommand() { host::RunSettingsDialog(host::SettingsDialog::kCpuEnvironment); }

void TMDIApp::EventSettingsCommand() {
  // The enabler already disables this while the target runs, but the handler tests again for a
  // call that comes without it.
  if (host::TargetRunning()) {
    host::ReportNotAvailable();
    return;
  }
  host::RunTraceSettings();
}

void TMDIApp::TraceModeCommand() { host::RunTraceSettings(); }

void TMDIApp::ToolBarCustomCommand() {
  // The dialog edits the project's definition in place, and the buttons are made anew only when it
  // reports a change.
  if (CustomizeToolBar(frame_, &g_project.ToolBarDefinition)) RebuildToolBar();
}

void TMDIApp::ColourCommand() {
  TZLWindow* window = ActiveWindow();
  // With no active window the dialog starts on the Command window's colours. A negative result
  // means nothing was chosen.
  int kind = window ? window->kind() : kCommandWindow;
  int chosen = RunColourDialog(frame_, kind);
  if (chosen < 0) return;
  if (TZLWindow* shown = WindowOf(chosen)) shown->Repaint();
  // A change to the Code window's colours also repaints the Command window, if it is open.
  if (chosen == kCodeWindow)
    if (TZLWindow* command = WindowOf(kCommandWindow)) command->Repaint();
}

void TMDIApp::FontCommand() {
  TZLWindow* window = ActiveWindow();
  if (!window) return;
  QFont font = FontOf(window->record());
  QString caption = host::EnglishTexts() ? QStringLiteral("Font") : QStringLiteral("ﾌｫﾝﾄの指定");
  if (!shell::Svc().ChooseFont(frame_, caption, &font, CommonDialogHelpContext(caption))) return;
  SetWindowFont(window, font);
  // Only the Memo and console windows need the focus taken away and given back. The window to
  // visit is the one whose creation_order is the highest slot, for example 11 when LayoutSlots()
  // is 12; if no other open window has it, the window is simply activated.
  if (window->kind() == kMemoWindow || (WindowRowOf(window->kind()).traits & kConsoleWindow)) {
    // The window used before comes up and goes again, so the caret and focus are right.
    for (const WindowRow& row : WindowRows())
      if (TZLWindow* before = WindowOf(row.kind);
          before && before != window && before->record().creation_order == LayoutSlots() - 1) {
        if (QMdiArea* area = before->sub_window()->mdiArea()) area->setActiveSubWindow(before->sub_window());
        break;
      }
    if (QMdiArea* area = window->sub_window()->mdiArea()) area->setActiveSubWindow(window->sub_window());
    window->set_click_state(kClickNone);
  }
}

void TMDIApp::ToggleResizeMode() {
  g_project.ResizeMode = g_project.ResizeMode ? 0 : 1;
  // Sizes kept under the old mode do not apply to the new one, so every window's record drops its
  // own.
  for (const WindowRow& row : WindowRows()) g_windows.LayoutRecords[row.kind].kept_size = 0;
}

void TMDIApp::RequestSetupAndExit() {
  shell::BoxStyle style{shell::BoxButtons::kOkCancel, shell::BoxIcon::kInformation, false};
  if (shell::Svc().MessageBox(frame_, shell::String(kStringSetupQuestion), QStringLiteral("ZELMARO"), style) !=
      shell::BoxAnswer::kOk)
    return;
  // Set before close(), so that code run by the closing already sees the request. Any answer but
  // OK leaves it unset.
  g_windows.SetupOnExit = 1;
  frame_->close();
}

void TMDIApp::ToggleCodeTimer() {
  CodeTimer& timer = Frame(frame_)->timer();
  if (timer.running())
    timer.Stop();
  else
    timer.Start(timer.owner());
}

void TMDIApp::HelpContentsCommand() {
  shell::Svc().ShowHelp(kHelpContents);
}
void TMDIApp::HelpKeywordCommand() {
  shell::Svc().ShowHelpKeyword(QString());
}

// The section is a template argument so that the three user layouts fit the command table as
// handlers without parameters; SaveUserLayout writes the same section.
template <int kSection>
void TMDIApp::LoadUserLayout() {
  ReloadProjectSection(kSection);
}

template <int kSection>
void TMDIApp::SaveUserLayout() {
  SaveProjectSection(kSection);
}

void TMDIApp::ActivateWindowOf(const WindowRow& row) {
  // Activation comes first; only the Code window then has its click state reset, and only if there
  // is a current one.
  ActivateChildWindow(row.kind);
  if (row.kind == kCodeWindow && g_windows.CurrentCodeWindow) g_windows.CurrentCodeWindow->set_click_state(kClickNone);
}

// ---- enablers ----

void TMDIApp::IdleEnabler(shell::CommandEnabler& state) {
  state.Enable(CurrentConditions().idle);
}
void TMDIApp::RunReadyEnabler(shell::CommandEnabler& state) {
  state.Enable(CurrentConditions().run_ready);
}
void TMDIApp::CodeRunReadyEnabler(shell::CommandEnabler& state) {
  state.Enable(CurrentConditions().code_run_ready);
}
void TMDIApp::StoppableEnabler(shell::CommandEnabler& state) {
  state.Enable(CurrentConditions().stoppable);
}
// Unlike IdleEnabler this ignores a busy engine: only a running target disables the command.
void TMDIApp::NotRunningEnabler(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning());
}
void TMDIApp::TraceModeEnabler(shell::CommandEnabler& state) {
  state.Enable(host::TraceAvailable() && !host::TargetRunning());
}
void TMDIApp::ReloadEnabler(shell::CommandEnabler& state) {
  state.Enable(CurrentConditions().idle && host::ProgramFileNamed());
}
void TMDIApp::ResizeModeEnabler(shell::CommandEnabler& state) {
  // Sets the check mark only and leaves the enabled state alone.
  state.SetCheck(g_project.ResizeMode != 0);
}
void TMDIApp::HintModeEnabler(shell::CommandEnabler& state) {
  state.SetCheck(hint_mode_ == kHintOnRest);
}
void TMDIApp::SetupToolEnabler(shell::CommandEnabler& state) {
  // Without the set-up tool beside the program the program would end for nothing.
  state.Enable(SetupToolExists());
}
void TMDIApp::WindowEnabler(const WindowRow& row, shell::CommandEnabler& state) {
  // A window that is not there cannot be activated.
  const bool there = WindowOf(row.kind) != nullptr;
  state.Enable(there);
  if (!(row.traits & kTraceWindow)) return;
  // For a trace window there are three outcomes: not there, plainly disabled; there without trace,
  // disabled with the reason given; there with trace, enabled. Other windows have returned by now.
  state.Enable(there && host::TraceAvailable());
  if (there && !host::TraceAvailable()) state.DisableBecause(shell::String(kStringTraceUnavailable));
}
// These commands have no text to fall back on as ShowHelpTopic does, so without the help pages
// they are disabled.
void TMDIApp::HelpPagesEnabler(shell::CommandEnabler& state) {
  state.Enable(shell::Svc().HelpPagesExist());
}

}  // namespace zl::win
