#include "shell/services.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace zl::shell {

namespace {

Services g_default_services;
Services* g_services = &g_default_services;
StatusView* g_status_view = nullptr;
std::unique_ptr<QLockFile> g_instance_lock;

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kNone: return QMessageBox::NoIcon;
    case BoxIcon::kInformation: return QMessageBox::Information;
    case BoxIcon::kExclamation: return QMessageBox::Warning;
    case BoxIcon::kStop: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void Services::Beep() { QApplication::beep(); }

void Services::SetStatusText(const QString& text, int mode) {
  if (g_status_view) g_status_view->SetText(text, mode);
}

void Services::SetStatusValue(const QString& text) {
  if (g_status_view) g_status_view->SetValue(text);
}

bool Services::StatusHintShown() { return g_status_view && g_status_view->HintShown(); }

void Services::ClearStatusHint() {
  if (g_status_view) g_status_view->ClearHint();
}

BoxAnswer Services::MessageBox(QWidget* owner, const QString& text, const QString& caption, BoxStyle style) {
  QMessageBox box(ToQtIcon(style.icon), caption, text, QMessageBox::NoButton, owner);
  QMessageBox::StandardButton first = QMessageBox::Ok, second = QMessageBox::NoButton;
  switch (style.buttons) {
    case BoxButtons::kOk: break;
    case BoxButtons::kOkCancel: second = QMessageBox::Cancel; break;
    case BoxButtons::kYesNo:
      first = QMessageBox::Yes;
      second = QMessageBox::No;
      break;
  }
  box.addButton(first);
  if (second != QMessageBox::NoButton) box.addButton(second);
  box.setDefaultButton(style.second_default && second != QMessageBox::NoButton ? second : first);
  box.setWindowModality(Qt::ApplicationModal);
  switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::kYes;
    case QMessageBox::No: return BoxAnswer::kNo;
    case QMessageBox::Ok: return BoxAnswer::kOk;
    default: return BoxAnswer::kCancel;
  }
}

void Services::ShowHelp(int context) {
  // Pages live in a folder "help" beside the program, one per context number.
  QString page = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/%1.html").arg(context));
  if (QFileInfo::exists(page))
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
  else
    Beep();
}

bool Services::ClipboardHasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

QString Services::ClipboardText() { return QGuiApplication::clipboard()->text(); }

void Services::SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

bool Services::StartProcess(const QString& program, const QStringList& arguments, const QString& directory) {
  if (!QFileInfo(program).isAbsolute()) return false;
  return QProcess::startDetached(program, arguments, directory);
}

bool Services::TakeInstanceLock(const QString& name) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  g_instance_lock = std::move(lock);
  return true;
}

Services& Svc() { return *g_services; }
void SetServices(Services* services) { g_services = services ? services : &g_default_services; }
void SetStatusView(StatusView* view) { g_status_view = view; }

}  // namespace zl::shell
