#include "windows/frame.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "windows/command_window.h"
#include "windows/pump.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

constexpr int kStringQuitQuestion = 803;
constexpr int kPcGadgetCharacters = 8;

QString StatusStyle(int mode) {
  switch (mode) {
    case shell::kStatusMessage: return QStringLiteral("QLabel { color: white; background: red; }");
    case shell::kStatusDetail: return QStringLiteral("QLabel { color: blue; background: yellow; }");
    default: return QString();
  }
}

}  // namespace

// ---- the status bar ----

StatusBarView::StatusBarView(QMainWindow* frame)
    : frame_(frame), value_(new QLabel(frame)), message_(new QLabel(frame)) {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  value_->setFont(fixed);
  message_->setFont(fixed);
  value_->setFixedWidth(QFontMetrics(fixed).horizontalAdvance(QString(kPcGadgetCharacters, QLatin1Char('0'))) + 8);
  frame->statusBar()->addWidget(value_);
  frame->statusBar()->addWidget(message_, 1);
}

void StatusBarView::SetText(const QString& text, int mode) {
  message_->setText(text);
  message_->setStyleSheet(text.isEmpty() ? QString() : StatusStyle(mode));
}

void StatusBarView::SetValue(const QString& text) { value_->setText(text); }

bool StatusBarView::HintShown() const { return !frame_->statusBar()->currentMessage().isEmpty(); }

void StatusBarView::ClearHint() { frame_->statusBar()->clearMessage(); }

// ---- the frame ----

ZLFrame::ZLFrame()
    : client_(new shell::MdiClient(this)),
      router_([]() -> shell::CommandTarget* { return ActiveWindow(); }, this, nullptr,
              [] { g_timer.EnablersCurrent = 1; }, this),
      timer_(new CodeTimer([this] { router_.RunEnablers(); }, this)),
      status_(this) {
  setWindowTitle(QStringLiteral("ZELMARO-QM32X"));
  setCentralWidget(client_);
  connect(client_, &QMdiArea::subWindowActivated, this, &ZLFrame::OnActivated);
  g_windows.MainFrame = this;
  g_windows.Commands = &router_;
  shell::SetStatusView(&status_);
  SetCodeTimer(timer_);
  resize(820, 560);
}

ZLFrame::~ZLFrame() {
  g_timer.TimerStopped = 1;
  timer_->Stop();
  SetCodeTimer(nullptr);
  shell::SetStatusView(nullptr);
  g_windows.MainFrame = nullptr;
  g_windows.Commands = nullptr;
  // The child windows go with the client.
  delete client_;
  client_ = nullptr;
}

bool ZLFrame::Start(const std::string& startup_text) {
  port::StartEngine(startup_text);
  StartCore();
  if (port::QuitFlagWord() & 1) return false;
  CreateChildWindows();
  return true;
}

// The engine runs until it first waits for a key; its messages are shown in boxes that offer
// to end the program, its other requests are dropped (no child window exists yet).
void ZLFrame::StartCore() {
  uint16_t& quit = port::QuitFlagWord();
  for (;;) {
    port::Resume();
    GuiRequestBlock& r = port::Request();
    if (r.CoreRequest == kReqMessageBox || port::PendingMessage()) {
      std::string_view bytes =
          r.CoreRequest == kReqMessageBox ? port::RequestText() : port::StringBytes(port::PendingMessage());
      while (!bytes.empty() && (bytes.front() == '\n' || bytes.front() == ' ')) bytes.remove_prefix(1);
      QString text = port::ToQString(bytes) + QLatin1Char('\n') + port::String(kStringQuitQuestion);
      bool must_end = quit & 1;
      quit = 0;
      shell::BoxStyle style{must_end ? shell::BoxButtons::kOk : shell::BoxButtons::kOkCancel, shell::BoxIcon::kStop,
                            true};
      port::ClearPendingMessage();
      if (shell::Svc().MessageBox(this, text, QStringLiteral("ZELMARO ERROR"), style) == shell::BoxAnswer::kOk) {
        quit = 1;
        return;
      }
    }
    r.CoreRequest = kReqNone;
    if (port::Waiting() || port::Parked()) return;
  }
}

void ZLFrame::CreateChildWindows() {
  command_ = new TCMDWindow(client_, port::String(kTitleStringBase + kCommandWindow));
  g_windows.WindowsCreated = 1;
  port::WindowInput().windows_exist = true;
  // The layout record's show state: minimised or maximised.
  switch (command_->record().show_state) {
    case 1: command_->sub_window()->showMinimized(); break;
    case 2: command_->sub_window()->showMaximized(); break;
    default: command_->sub_window()->show(); break;
  }
  client_->setActiveSubWindow(command_->sub_window());
  command_->setFocus();
  // The timer belongs to the first Code window once the Code windows exist.
  timer_->Start(command_);
}

void ZLFrame::OnActivated(QMdiSubWindow* sub) {
  if (!sub) return;
  if (auto* window = dynamic_cast<TZLWindow*>(sub->widget())) window->EvMDIActivate();
}

void ZLFrame::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    // The engine saves its state and parks at the exit key, from any wait.
    if (!(port::QuitFlagWord() & 1) && port::EngineStarted() && !port::Parked() && command_) {
      port::ClearPendingMessage();
      port::Input().special = kExitPseudoKey;
      RunCoreSlice(command_);
    }
  }
  g_timer.TimerStopped = 1;
  timer_->Stop();
  event->accept();
}

}  // namespace zl::win
