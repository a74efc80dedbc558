/*
 * Carries out the desktop services with Qt widgets, dialogs and desktop calls. Callers reach the
 * methods through Svc(), which yields the built-in object or a replacement; status calls pass on
 * to the registered status view. The dialogs live on the stack and run modally, so their results
 * are read before they are destroyed, and what is allocated with new belongs to a dialog as its
 * child. The current service object, the view and the instance lock are file-level state.
 */
#include "shell/services.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListView>
#include <QLockFile>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringListModel>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace zl::shell {

namespace {

Services g_default_services;
// Borrowed, like the view below: neither setter takes ownership, so a registered object must
// outlive its registration.
Services* g_services = &g_default_services;
StatusView* g_status_view = nullptr;
// Keeps the lock after TakeInstanceLock returns; destroying a QLockFile releases it.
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

// A Help button in a dialog's button box that opens a help context.
void AddHelpButton(QDialog* dialog, int context) {
  // Context 0 means the dialog gets no Help button.
  if (context == 0) return;
  if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
    buttons->addButton(QDialogButtonBox::Help);
    // Svc() is looked up at the click, so a replacement set meanwhile gets the call. The dialog as
    // context ends the connection with it.
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog, [context] { Svc().ShowHelp(context); });
  }
}

// Centres its dialog over a frame each time it shows, and again when it settles its size
// while shown (the file dialog does as it opens).
class CentreOverOnShow : public QObject {
 public:
  // The dialog is the parent and deletes this filter.
  CentreOverOnShow(QWidget* dialog, QWidget* frame) : QObject(dialog), frame_(frame) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    // Moving the window raises no Resize event, so centring does not trigger itself.
    if (event->type() == QEvent::Show || (event->type() == QEvent::Resize && window->isVisible()))
      CentreOverFrame(window, frame_);
    // The event still goes on to the dialog.
    return false;
  }

 private:
  QWidget* frame_;
};

QString HelpPage(const QString& name) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/") + name);
}

}  // namespace

// Expects a top-level frame: a child widget's frameGeometry is relative to its parent, not the
// screen.
void CentreOverFrame(QWidget* window, QWidget* frame) {
  if (!frame) return;
  QRect f = frame->frameGeometry();
  QSize size = window->frameGeometry().size();
  // A window wider than its frame can give a negative position: frame left 0, width 300 and window
  // width 500 give -100, raised to 0.
  int left = std::max(0, f.left() + (f.width() - size.width()) / 2);
  int top = std::max(0, f.top() + (f.height() - size.height()) / 2);
  if (QScreen* screen = frame->screen()) {
    QRect s = screen->geometry();
    // QRect::right() is the last column inside, hence the + 1. On a screen 0 to 1919, a 600 wide
    // window at 1600 would end at 2200, so it moves to 1320.
    if (left + size.width() > s.right() + 1) left = std::max(0, s.right() + 1 - size.width());
    if (top + size.height() > s.bottom() + 1) top = std::max(0, s.bottom() + 1 - size.height());
  }
  window->move(left, top);
}

void Services::Beep() { QApplication::beep(); }

void Services::SetStatusText(const QString& text, int mode) {
  if (g_status_view) g_status_view->SetText(text, mode);
}

void Services::SetStatusValue(const QString& text) {
  if (g_status_view) g_status_view->SetValue(text);
}

// Without a view no hint counts as shown.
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
  // A lone OK button stays the default even when second_default is set.
  box.setDefaultButton(style.second_default && second != QMessageBox::NoButton ? second : first);
  box.setWindowModality(Qt::ApplicationModal);
  // Escape also arrives here as a button: QMessageBox picks the sole button, Cancel or No, so a
  // Yes/No box answers kNo.
  switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::kYes;
    case QMessageBox::No: return BoxAnswer::kNo;
    case QMessageBox::Ok: return BoxAnswer::kOk;
    default: return BoxAnswer::kCancel;
  }
}

QString Services::OpenFileName(QWidget* owner, const QString& caption, const QString& directory,
                               const QStringList& filters, int help_context) {
  QFileDialog dialog(owner, caption, directory);
  // Qt's own dialog has the button box that AddHelpButton looks for.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  // With the flag cleared, a filter such as *.c also lists MAIN.C.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  AddHelpButton(&dialog, help_context);
  if (owner) {
    // The owner may be a child widget, so its top-level window serves as the frame.
    dialog.installEventFilter(new CentreOverOnShow(&dialog, owner->window()));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().front();
}

namespace {

// Whether every character of a family has one width. The font database's own mark misses
// the fixed-pitch CJK families, which carry no spacing property.
bool IsFixedPitchFamily(const QString& family) {
  if (QFontDatabase::isFixedPitch(family)) return true;
  QFont font(family);
  font.setPixelSize(32);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QLatin1Char('M'));
  // Narrow, wide and punctuation characters are compared with M; the first different advance
  // rejects the family.
  for (QChar c : QStringLiteral("iW.l_"))
    if (metrics.horizontalAdvance(c) != width) return false;
  return true;
}

}  // namespace

bool Services::ChooseFont(QWidget* owner, const QString& caption, QFont* font, int help_context) {
  // The dialog lists sizes in points: a font sized in pixels is offered at its size in points.
  QFont shown = *font;
  // pixelSize() is -1 for a font sized in points, which stays as it is. At 96 dpi, 16 pixels
  // become 12 points; the minimum of 1 keeps setPointSize valid.
  if (shown.pixelSize() > 0) shown.setPointSize(std::max(1, qRound(QFontInfo(*font).pointSizeF())));
  QFontDialog dialog(shown, owner);
  dialog.setWindowTitle(caption);
  dialog.setOptions(QFontDialog::DontUseNativeDialog);
  // Only fixed-pitch families stay in the family list, also when the dialog fills it again.
  const QString family = QFontInfo(*font).family();
  for (QListView* list : dialog.findChildren<QListView*>()) {
    auto* model = qobject_cast<QStringListModel*>(list->model());
    // The current family's name tells the family list from the dialog's other lists. If no list
    // holds it, the dialog runs unfiltered.
    if (model && model->stringList().contains(family)) {
      auto keep_fixed = [model] {
        const QStringList all = model->stringList();
        QStringList fixed;
        for (const QString& name : all)
          if (IsFixedPitchFamily(name)) fixed << name;
        // setStringList resets the model and so calls this again through the connection below; the
        // equal sizes on that second pass end the recursion.
        if (fixed.size() != all.size()) model->setStringList(fixed);
      };
      keep_fixed();
      // The dialog chose the font's row before the filter shortened the list: the family is
      // chosen again in the list as shown, which selects its style and size too.
      if (const qsizetype row = model->stringList().indexOf(family); row >= 0)
        list->setCurrentIndex(model->index(static_cast<int>(row)));
      QObject::connect(model, &QAbstractItemModel::modelReset, &dialog, keep_fixed);
      break;
    }
  }
  AddHelpButton(&dialog, help_context);
  // On Cancel the caller's font is left untouched.
  if (dialog.exec() != QDialog::Accepted) return false;
  *font = dialog.selectedFont();
  return true;
}

void Services::ShowHelp(int context) {
  // Pages live in a folder "help" beside the program, one per context number.
  QString page = HelpPage(QStringLiteral("%1.html").arg(context));
  // Context 12 opens help/12.html.
  if (QFileInfo::exists(page))
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
  else
    Beep();
}

bool Services::HelpPagesExist() { return QFileInfo::exists(HelpPage(QStringLiteral("index.html"))); }

void Services::ShowHelpText(QWidget* owner, const QString& title, const QString& text) {
  QDialog dialog(owner);
  dialog.setWindowTitle(title);
  auto* view = new QPlainTextEdit(text, &dialog);
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setMinimumSize(480, 240);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // Close has the reject role, so clicking it emits rejected, not accepted.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(view);
  layout->addWidget(buttons);
  dialog.exec();
}

void Services::ShowHelpKeyword(const QString& key) {
  QString page = HelpPage(QStringLiteral("index.html"));
  if (!QFileInfo::exists(page)) {
    Beep();
    return;
  }
  QUrl url = QUrl::fromLocalFile(page);
  // The key travels as the URL fragment: "step" opens index.html#step.
  if (!key.isEmpty()) url.setFragment(key);
  QDesktopServices::openUrl(url);
}

bool Services::ClipboardHasText() {
  // mimeData() can be null, which counts as no text.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

QString Services::ClipboardText() { return QGuiApplication::clipboard()->text(); }

void Services::SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

bool Services::StartProcess(const QString& program, const QStringList& arguments, const QString& directory) {
  // A bare name would be searched for in PATH, and a relative path would depend on the working
  // directory; both are refused.
  if (!QFileInfo(program).isAbsolute()) return false;
  // True means the program was started, not that it succeeded; it runs on independently of this
  // process.
  return QProcess::startDetached(program, arguments, directory);
}

bool Services::TakeInstanceLock(const QString& name) {
  // A directory of the user's own, never one that others can write to.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The runtime location can be empty on some systems.
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  QDir().mkpath(dir);
  auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
  // Age alone must not make the lock stale, since it is held as long as the program runs; the
  // default is 30 seconds. QLockFile still detects an owner that has died by its process id.
  lock->setStaleLockTime(0);
  // Does not wait. A lock file that cannot be created also gives false.
  if (!lock->tryLock(0)) return false;
  // Stored after success, so a failed call leaves an earlier lock in place.
  g_instance_lock = std::move(lock);
  return true;
}

Services& Svc() { return *g_services; }
void SetServices(Services* services) { g_services = services ? services : &g_default_services; }
void SetStatusView(StatusView* view) { g_status_view = view; }

}  // namespace zl::shell
