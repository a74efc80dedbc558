/*
 * Carries the main window from start-up to the end of the engine. The constructor publishes the
 * frame, client and router through g_windows; InitMainWindow, StartCore and the first show event
 * then build on them, and WindowsCreated marks the point from which resizes, forwarded keys and
 * the exit question take effect. While it runs, each activation of a child window rebuilds the
 * menu bar from the frame's and the child's pop-ups. On closing, ConfirmExit may refuse; otherwise
 * EvDestroy shuts the engine down, guarded by destroyed_ so that it acts once.
 */
#include "windows/frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/menu_resource.h"
#include "shell/services.h"
#include "windows/app.h"
#include "windows/code_window.h"
#include "windows/command_window.h"
#include "windows/history_window.h"
#include "windows/layout.h"
#include "windows/memo_window.h"
#include "windows/pump.h"
#include "windows/status_bar.h"
#include "windows/tiling.h"
#include "windows/window_rows.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

constexpr int kFrameMenu = 100;
// Upper bound on the exit keys EvDestroy posts, so an engine that does not ask to close cannot
// hold up the end for good.
constexpr int kExitKeyTries = 10;
// The set-up tool: a program of its own beside this one.
constexpr const char* kSetupTool = "zlxsetup";
constexpr const char* kSetupModelSwitch = "/QM4X";
// Menu 100's pop-ups by group: file, edit, container, (the child's object group), window, help.
constexpr size_t kFileGroup = 1, kEditGroup = 2, kContainerGroup = 2, kWindowGroup = 2, kHelpGroup = 1;
// The sum is 8. MenuBarPopups cuts the frame's pop-ups by these group sizes and does so only when
// menu 100 gave exactly this many.
constexpr size_t kFramePopups = kFileGroup + kEditGroup + kContainerGroup + kWindowGroup + kHelpGroup;

constexpr shell::CommandRow<ZLFrame> kCommands[] = {
    {kCmdExit, &ZLFrame::ExitCommand, nullptr},
    {kCmdStatusBar, &ZLFrame::StatusBarCommand, &ZLFrame::StatusBarEnabler},
    {kCmdToolBar, &ZLFrame::ToolBarCommand, &ZLFrame::ToolBarEnabler},
    {kCmdWindowBar, &ZLFrame::WindowBarCommand, &ZLFrame::WindowBarEnabler},
    {kCmdCascade, &ZLFrame::CascadeCommand, nullptr},
    {kCmdTile, &ZLFrame::TileCommand, nullptr},
    {kCmdArrangeIcons, &ZLFrame::ArrangeIconsCommand, nullptr},
};

// A show state other than minimised or maximised is shown as a normal window.
void ShowAsRecorded(TZLWindow* window) {
  switch (window->record().show_state) {
    case kShowMinimized:
      window->sub_window()->showMinimized();
      break;
    case kShowMaximized:
      window->sub_window()->showMaximized();
      break;
    default:
      window->sub_window()->show();
      break;
  }
}

}  // namespace

// ---- construction ----

ZLFrame::ZLFrame()
    : client_(new shell::MdiClient(this)),
      router_([]() -> shell::CommandTarget* { return ActiveWindow(); }, this, nullptr,
              [] { g_timer.EnablersCurrent = 1; }, this),
      timer_(new CodeTimer([this] { router_.RunEnablers(); }, this)),
      status_(new TZLStatusBar(this)),
      app_(new TMDIApp(this, router_)) {
  setWindowTitle(QStringLiteral("ZELMARO-QM32X"));
  QApplication::setWindowIcon(FrameIcon());
  setCentralWidget(client_);
  setStatusBar(status_);
  // The router is built before app_, which takes a reference to it, so the application can only be
  // made known to it here.
  router_.set_application(app_);
  router_.SetActionDecorator(DecorateAction);
  connect(client_, &QMdiArea::subWindowActivated, this, &ZLFrame::OnActivated);
  client_->installEventFilter(this);
  g_windows.MainFrame = this;
  g_windows.Client = client_;
  g_windows.Commands = &router_;
  g_windows.WindowsCreated = 0;
  shell::SetStatusView(status_);
  SetCodeTimer(timer_);

  // Place used when the frame's record has no positive width and height, or when reading the
  // project file ended the program.
  QRect place(0, 50, 1000, 700);
  g_windows.CommandLineOptions = g_windows.StartupText;
  LoadProjectSection(kSectionOpt, true);
  // The second section is read only if the first did not end the program.
  if (!host::ProgramEnding()) LoadProjectSection(kSectionSys, true);
  const WindowLayoutRecord& r = g_windows.LayoutRecords[kFrameRecord];
  if (!host::ProgramEnding() && r.width() > 0 && r.height() > 0) {
    place = QRect(r.left, r.top, r.width(), r.height());
    first_show_state_ =
        r.show_state == kShowMinimized || r.show_state == kShowMaximized ? r.show_state : uint8_t{kShowNormal};
    // A maximised frame keeps its restored edges in the first two colour fields.
    if (r.show_state == kShowMaximized)
      place.setCoords(static_cast<int32_t>(r.colour[0]), r.top, static_cast<int32_t>(r.colour[1]) - 1, r.bottom - 1);
    // The record may come from a larger screen, so the place is fitted to the space available on
    // the primary screen now.
    QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    place = ClampFrameGeometry(place, screen, 2 * style()->pixelMetric(QStyle::PM_TitleBarHeight));
  }
  setGeometry(place);
}

// The timer is stopped and taken out of the global state before the windows go, since its callback
// runs the router's enablers, which look up the active window. Deleting the client by hand also
// removes it from the frame's children, so Qt does not delete it a second time.
ZLFrame::~ZLFrame() {
  g_timer.TimerStopped = 1;
  timer_->Stop();
  SetCodeTimer(nullptr);
  shell::SetStatusView(nullptr);
  g_windows.MainFrame = nullptr;
  g_windows.Client = nullptr;
  g_windows.Commands = nullptr;
  // The child windows go with the client, before the frame's other parts.
  delete client_;
  client_ = nullptr;
}

// The frame's pop-ups must exist before BuildMenuBar, which arranges them. They are built once and
// kept in frame_menus_ for later rebuilds of the bar.
void ZLFrame::InitMainWindow() {
  if (const shell::MenuResource* menu = shell::FindMenu(kFrameMenu))
    for (const shell::MenuNode& node : menu->popups) {
      auto* popup = new QMenu(QString::fromStdString(node.text), this);
      shell::BuildMenu(popup, node, router_);
      WatchPopup(popup);
      frame_menus_.push_back(popup);
    }
  BuildMenuBar();
  app_->BuildBars();
  app_->SetHintMode(kHintOnRest);
  status_->setVisible(g_project.StatusBarShown != 0);
  host::StartPlugin(this, g_windows.CommandLineOptions, g_windows.ProjectOptions);
}

// Resumes the engine again and again, answering or dropping what it asks for, until the program
// ends, the engine waits for a key or it is parked. Does nothing if the constructor's reads
// already ended the program.
void ZLFrame::StartCore() {
  if (host::ProgramEnding()) return;
  host::StartEngine(g_windows.StartupText);
  for (;;) {
    host::Resume();
    const GuiRequestBlock& r = host::Request();
    // A message can come as a request or as a pending message; the request's text is taken when
    // both are there.
    if (r.CoreRequest == kReqMessageBox || host::PendingMessage()) {
      std::string_view bytes =
          r.CoreRequest == kReqMessageBox ? host::RequestText() : host::StringBytes(host::PendingMessage());
      // One leading newline and then all leading spaces are cut: "\n  Error" is shown as "Error".
      if (!bytes.empty() && bytes.front() == '\n') bytes.remove_prefix(1);
      while (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
      QString text = shell::ToQString(bytes) + QLatin1Char('\n') + shell::String(kStringQuitQuestion);
      // Read before CancelProgramEnd, because it decides the buttons: a program that was already
      // ending gets OK alone, otherwise Cancel lets the user go on.
      bool must_end = host::ProgramEnding();
      host::CancelProgramEnd();
      g_windows.SetupOnExit = 0;
      shell::BoxStyle style{must_end ? shell::BoxButtons::kOk : shell::BoxButtons::kOkCancel, shell::BoxIcon::kStop,
                            true};
      // bytes is only a view and may look into the pending message, so the text was copied into a
      // QString before this clears it.
      host::ClearPendingMessage();
      if (shell::Svc().MessageBox(this, text, QStringLiteral("ZELMARO ERROR"), style) == shell::BoxAnswer::kOk) {
        // The end was cancelled above while the box was up; OK puts it into effect again and asks
        // for the set-up tool, which EvDestroy starts.
        host::EndProgram();
        g_windows.SetupOnExit = 1;
        return;
      }
    }
    // The engine asks to close before any window exists: the program ends.
    if (r.CoreRequest == kReqClose) host::EndProgram();
    // The request is dropped before the loop checks whether to resume again, so the same one is
    // not answered twice.
    host::DropRequest();
    if (host::ProgramEnding() || host::WaitingForKey() || host::Parked()) return;
  }
}

void ZLFrame::ShowFirst() {
  switch (first_show_state_) {
    case kShowMinimized:
      showMinimized();
      break;
    case kShowMaximized:
      showMaximized();
      break;
    default:
      show();
      break;
  }
}

// Qt sends a show event each time the frame is shown again, so WindowsCreated keeps the children
// from being created twice.
void ZLFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!g_windows.WindowsCreated && !host::ProgramEnding()) CreateChildWindows();
}

// The order matters: windows first, then the Code twins and the timer that need them, then
// WindowsCreated, and only after that the layout and the remaining project sections.
void ZLFrame::CreateChildWindows() {
  // Bit 0 of BarFlags shows the tool bar and bit 2 the window bar: 5 shows both, 4 the window bar
  // alone.
  app_->tool_bar()->setVisible(g_project.BarFlags & 1);
  app_->window_bar()->setVisible(g_project.BarFlags & 4);
  TZLWindow* last = nullptr;
  // last ends up as the window created last; it gets the focus at the end unless it is minimised.
  for (int kind : PlanCreationOrder(g_windows.LayoutRecords))
    if (TZLWindow* window = CreateWindowOfKind(client_, kind)) {
      ShowAsRecorded(window);
      last = window;
    }
  // A layout that gives the Command window no place still gets it, after the others.
  if (!WindowOf(kCommandWindow)) {
    last = CreateWindowOfKind(client_, kCommandWindow);
    ShowAsRecorded(last);
  }
  command_ = static_cast<TCMDWindow*>(WindowOf(kCommandWindow));
  memo_ = static_cast<TMemoWindow*>(WindowOf(kMemoWindow));
  // The Code windows are twins; the primary one owns the timer.
  auto* code = dynamic_cast<TCODEWindow*>(WindowOf(kCodeWindow));
  // dynamic_cast gives null for a window that was not created, so either twin may be missing from
  // here on.
  auto* code1 = dynamic_cast<TCODEWindow*>(WindowOf(kCode1Window));
  if (code && code1) {
    code->set_twin(code1);
    code1->set_twin(code);
  }
  // The first Code window shown is the current one (the twin when the first is minimised).
  if (code && code1 && code->iconic() && !code1->iconic())
    SetCurrentCodeWindow(code1);
  else
    SetCurrentCodeWindow(code ? code : code1);
  // Without a primary Code window the timer runs on the Command window, which exists by now
  // because it was created above if the layout left it out.
  timer_->Start(code ? static_cast<TMainWindow*>(code) : command_);
  // Until this is set, resizes and state changes of the frame do not lay out the client; the call
  // to ApplyClientLayout below makes up for those passed over.
  g_windows.WindowsCreated = 1;
  host::NoteWindowsCreated();
  ApplyClientLayout();
  // The trace is unavailable until the History window's display-mode command: the window
  // is minimised and hidden (Ctrl+Alt+H brings it back).
  host::SetTraceUnavailable();
  if (TZLWindow* history = WindowOf(kHistoryWindow)) {
    history->sub_window()->showMinimized();
    history->sub_window()->hide();
  }
  LoadProjectSection(kSectionBrk, false);
  LoadProjectSection(kSectionDir, false);
  LoadProjectSection(kSectionPrj, false);
  if (g_project.DecimalRadixFlag & 1) host::SetInputRadix(10);
  app_->SetHintMode(g_project.HintFlag ? kHintOnPress : kHintOnRest);
  if (host::LoadProgramAtStart()) app_->LoadDebugFile("", false);
  // A minimised window is not activated.
  if (last && !last->sub_window()->isMinimized()) {
    client_->setActiveSubWindow(last->sub_window());
    last->setFocus();
  }
}

// ---- menus ----

void ZLFrame::WatchPopup(QMenu* menu) {
  router_.WatchMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, &ZLFrame::EvInitMenuPopup);
}

// Builds the pop-ups of a window kind on the first call and returns the same ones afterwards. The
// reference stays valid when other kinds are added, because std::map does not move its elements. A
// kind without a row or menu gets an empty list, which is kept too.
const std::vector<QMenu*>& ZLFrame::ChildMenus(int kind) {
  auto it = child_menus_.find(kind);
  if (it != child_menus_.end()) return it->second;
  std::vector<QMenu*>& popups = child_menus_[kind];
  const WindowRow* row = FindWindowRow(kind);
  if (const shell::MenuResource* menu = row ? shell::FindMenu(row->menu) : nullptr)
    for (const shell::MenuNode& node : menu->popups) {
      auto* popup = new QMenu(QString::fromStdString(node.text), this);
      shell::BuildMenu(popup, node, router_);
      WatchPopup(popup);
      popups.push_back(popup);
    }
  return popups;
}

// Puts the child's pop-ups between the frame's groups. With 8 frame pop-ups and a child that has
// 3, the bar is file, the child's first 2, container (2), the child's last, then window and help
// (3): 9 in all. A child with 1 keeps the frame's edit group and adds its own after the container
// group, again 9. Without an active child the frame's 8 stay in order.
std::vector<QMenu*> ZLFrame::MenuBarPopups() const {
  if (frame_menus_.size() != kFramePopups) return frame_menus_;
  std::vector<QMenu*> child;
  if (TZLWindow* active = ActiveWindow()) child = const_cast<ZLFrame*>(this)->ChildMenus(active->kind());
  auto frame = frame_menus_.begin();
  std::vector<QMenu*> bar(frame, frame + kFileGroup);
  frame += kFileGroup;
  // A child window with more than one pop-up brings its own edit group.
  if (child.size() > 1)
    bar.insert(bar.end(), child.begin(), child.end() - 1);
  else
    bar.insert(bar.end(), frame, frame + kEditGroup);
  // The frame's edit group is stepped over whether it was used or replaced, so the iterator stands
  // at the container group in both cases.
  frame += kEditGroup;
  bar.insert(bar.end(), frame, frame + kContainerGroup);
  frame += kContainerGroup;
  if (!child.empty()) bar.push_back(child.back());
  bar.insert(bar.end(), frame, frame_menus_.end());
  return bar;
}

// The pop-ups belong to the frame, not to the bar, so clearing the bar leaves them alive to be
// added again.
void ZLFrame::BuildMenuBar() {
  menuBar()->clear();
  for (QMenu* popup : MenuBarPopups()) menuBar()->addMenu(popup);
}

// Runs just before a watched pop-up opens, so items whose wording depends on the current mode are
// right when seen. It goes by the active window kind, not by which pop-up opens.
void ZLFrame::EvInitMenuPopup() {
  if (g_windows.ActiveWindowKind == kHistoryWindow) {
    router_.Action(kCmdHistoryView)->setText(THistoryWindow::DisplayModeText());
    router_.Action(kCmdHistoryTimeTag)->setText(THistoryWindow::TimeTagText());
    router_.Action(kCmdHistorySampling)->setText(THistoryWindow::SamplingText());
    return;
  }
  if (g_windows.ActiveWindowKind != kCodeWindow && g_windows.ActiveWindowKind != kCode1Window) return;
  bool source = host::CodePaneSourceMode();
  router_.Action(kCmdViewMode)->setText(shell::String(source ? kStringCodeAssembler : kStringCodeSource));
  router_.Action(kCmdCodeLine)->setText(shell::String(source ? kStringCodeLineNumber : kStringCodeAddress));
}

void ZLFrame::OnActivated(QMdiSubWindow* sub) {
  // Qt reports a null window when none is active any more; the menu bar then stays as it is.
  if (!sub) return;
  // Taken before EvMDIActivate is called on the new window, so that it still names the window
  // being left.
  TZLWindow* previous = ActiveWindow();
  auto* window = dynamic_cast<TZLWindow*>(sub->widget());
  if (window) window->EvMDIActivate();
  // The window left shows its cursor row plain again.
  if (previous && previous != window && !previous->iconic() && previous->painted_once()) {
    // Both steps are needed: Paint draws the whole client area again and ShowCanvas then brings it
    // to the screen. Minimised windows and those not painted yet are passed over.
    previous->Paint(previous->ClientRect());
    previous->ShowCanvas(previous->ClientRect());
  }
  BuildMenuBar();
}

// ---- size ----

void ZLFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (g_windows.WindowsCreated) ApplyClientLayout();
}

void ZLFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && g_windows.WindowsCreated) ApplyClientLayout();
}

bool ZLFrame::eventFilter(QObject* watched, QEvent* event) {
  // Keys typed while the MDI client itself has the focus go to the active child window (keys
  // a child window leaves pass through the client on their way up: those are not sent back).
  if (watched == client_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      g_windows.WindowsCreated && QApplication::focusWidget() == client_)
    if (TZLWindow* active = ActiveWindow()) {
      QCoreApplication::sendEvent(active, event);
      // The key counts as used even if the child ignored it, so the client does not handle it as
      // well.
      return true;
    }
  return QMainWindow::eventFilter(watched, event);
}

// ---- the end ----

bool ZLFrame::ConfirmExit() {
  // Without windows, or when the program is ending anyway, there is no question and the settings
  // are not saved; the engine is still told to exit below.
  if (g_windows.WindowsCreated && !host::ProgramEnding()) {
    host::MarkExitQuestion(true);
    QString text = shell::String(host::HasDirtyFlashSectors() ? kStringExitDirty : kStringExit);
    shell::BoxStyle style{shell::BoxButtons::kOkCancel, shell::BoxIcon::kInformation, false};
    if (shell::Svc().MessageBox(this, text, QStringLiteral("Exit ZELMARO"), style) != shell::BoxAnswer::kOk) {
      // The mark set before the box is taken back only on a refusal; after OK it stays set through
      // the rest of the close.
      host::MarkExitQuestion(false);
      return false;
    }
    SaveAllSettings();
  }
  host::CoreExit();
  if (memo_) memo_->editor()->CanClose();
  return true;
}

// Writes the frame's place to its record and then the project sections in a fixed order, stopping
// at the first that fails.
void ZLFrame::SaveAllSettings() {
  WindowLayoutRecord& f = g_windows.LayoutRecords[kFrameRecord];
  // A minimised or maximised frame keeps the edges already in its record. right and bottom are
  // stored exclusive: left 10 and width 1000 give 1010, where QRect::right() would say 1009.
  if (f.show_state == kShowNormal) {
    QRect g = geometry();
    f.left = g.left();
    f.top = g.top();
    f.right = g.left() + g.width();
    f.bottom = g.top() + g.height();
  }
  // One box says it when the file cannot be written; the sections after it are not tried.
  for (int section : {kSectionSys, kSectionBrk, kSectionOpt, kSectionDir, kSectionPrj, kSectionEnd})
    if (!SaveProjectSection(section)) break;
  host::CloseProbeSession();
}

void ZLFrame::closeEvent(QCloseEvent* event) {
  // Once EvDestroy has run, a further close event is accepted without asking again.
  if (!destroyed_ && !ConfirmExit()) {
    event->ignore();
    return;
  }
  event->accept();
  EvDestroy();
}

void ZLFrame::EvDestroy() {
  // The flag is set before anything else, so a close event that arrives while the boxes below are
  // open does not run the end twice.
  if (destroyed_) return;
  destroyed_ = true;
  host::UnloadPlugin();
  g_timer.TimerStopped = 1;
  timer_->Stop();
  // Read once, before the engine runs again, so the choice of set-up start below rests on the
  // state at the moment of closing.
  uint16_t quit = host::QuitFlagWord();
  if (!(quit & 1) && host::EngineStarted() && !host::Parked() && !host::ResumeBlocked()) {
    // A message still waiting to be shown does not keep the engine from saving its state.
    host::ClearPendingMessage();
    // Each round frees the request slot, posts the exit key and lets the engine run; the loop ends
    // when the engine asks to close or is parked, or after the last try.
    for (int i = 0; i < kExitKeyTries && host::Request().CoreRequest != kReqClose && !host::Parked(); ++i) {
      host::DropRequest();
      host::PostSpecialKey(kExitPseudoKey);
      host::Resume();
    }
    host::DropRequest();
    // The folder may not be writable: a state file that could not be saved is said once.
    if (host::StateFileSaveFailed())
      shell::Svc().MessageBox(this, QStringLiteral("Can't Write ") + shell::ToQString(host::StateFileName()),
                              QStringLiteral("ZELMARO ERROR"), {shell::BoxButtons::kOk, shell::BoxIcon::kStop, false});
  }
  host::CloseProbeSession();
  // Stays true when no tool is to be started, so the failure box appears only after a real
  // attempt. With bit 0 of quit set, the tool starts without the model switch and needs the
  // set-up-on-failure option; with the bit clear it starts with the switch. Both need SetupOnExit.
  bool started = true;
  if (host::SetupOnFailureOption() && g_windows.SetupOnExit && (quit & 1))
    started = LaunchSetupTool(false);
  else if (g_windows.SetupOnExit && !(quit & 1))
    started = LaunchSetupTool(true);
  if (!started)
    shell::Svc().MessageBox(this, shell::String(kStringSetupFailed), QStringLiteral("ZELMARO ERROR"),
                            {shell::BoxButtons::kOk, shell::BoxIcon::kStop, false});
}

// No separator is put between the two, so ProgramDirectory has to end with one.
QString SetupToolPath() {
  return QString::fromStdString(g_windows.ProgramDirectory) + QString::fromLatin1(kSetupTool);
}

bool SetupToolExists() {
  QFileInfo tool(SetupToolPath());
  return tool.isFile() && tool.isExecutable();
}

bool ZLFrame::LaunchSetupTool(bool model_switch) {
  QString directory = QString::fromStdString(g_windows.ProgramDirectory);
  QStringList arguments;
  if (model_switch) arguments << QString::fromLatin1(kSetupModelSwitch);
  // Made absolute from this process's current directory, so the tool finds the project file
  // whatever directory it runs in.
  arguments << QDir::current().absoluteFilePath(QString::fromLatin1(kProjectFileName));
  return shell::Svc().StartProcess(SetupToolPath(), arguments, directory);
}

// ---- commands ----

bool ZLFrame::ExecuteCommand(int id) {
  return shell::ExecuteFromTable<ZLFrame>(kCommands, this, id);
}

bool ZLFrame::EnableCommand(int id, shell::CommandEnabler& state) {
  return shell::EnableFromTable<ZLFrame>(kCommands, this, id, state);
}

// Goes through closeEvent, so the menu command asks the same question as closing the window.
void ZLFrame::ExitCommand() {
  close();
}
// isHidden tells whether the bar itself was hidden, whereas isVisible would also be false while
// the frame is not shown.
void ZLFrame::StatusBarCommand() {
  status_->setVisible(status_->isHidden());
}
void ZLFrame::ToolBarCommand() {
  app_->tool_bar()->setVisible(app_->tool_bar()->isHidden());
}
void ZLFrame::WindowBarCommand() {
  app_->window_bar()->setVisible(app_->window_bar()->isHidden());
}
void ZLFrame::StatusBarEnabler(shell::CommandEnabler& state) {
  state.SetCheck(!status_->isHidden());
}
// A tool bar that does not exist yet is shown as unchecked.
void ZLFrame::ToolBarEnabler(shell::CommandEnabler& state) {
  state.SetCheck(app_->tool_bar() && !app_->tool_bar()->isHidden());
}
void ZLFrame::WindowBarEnabler(shell::CommandEnabler& state) {
  state.SetCheck(app_->window_bar() && !app_->window_bar()->isHidden());
}
void ZLFrame::CascadeCommand() {
  CascadeChildWindows();
}
void ZLFrame::TileCommand() {
  TileChildWindows();
}
void ZLFrame::ArrangeIconsCommand() {
  ArrangeIcons();
}

// Leaves state untouched when there is no frame. As isHidden is used, a bar counts as shown even
// while the frame itself is not on screen.
void StoreBarState(ProjectState& state) {
  auto* frame = dynamic_cast<ZLFrame*>(g_windows.MainFrame);
  if (!frame) return;
  state.BarFlags = frame->app().BarFlags();
  state.StatusBarShown = frame->status().isHidden() ? 0 : 1;
  state.HintFlag = frame->app().hint_mode() == kHintOnPress ? 1 : 0;
}

}  // namespace zl::win
