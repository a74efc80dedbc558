// zelmaro: the debugger with its windows. The arguments are the engine's start-up options
// (and a program to load), as for zelmaro-cli, and the window side's -D (working directory)
// and @ (response file). "--screenshot FILE" (for tests) saves the screen's picture of the
// frame as PNG once the Command window shows the engine's first prompt, writes the places of
// the frame's parts in that picture to FILE.txt (one "name x y width height" line each), and
// ends. A box that the start-up shows is in the picture (its place as "box"), and every box
// is answered with its default button, so that the start-up ends.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <iostream>

#include "shell/engine_port.h"
#include "windows/app.h"
#include "windows/app_entry.h"
#include "windows/command_window.h"
#include "windows/frame.h"
#include "windows/pump.h"
#include "windows/status_bar.h"
#include "windows/window_side.h"

namespace {

bool Exposed(QWidget* widget) { return widget->windowHandle() && widget->windowHandle()->isExposed(); }

void WaitUntilExposed(QWidget* widget) {
  while (!Exposed(widget)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The picture of the frame, once its Command window is painted, or of a box with the frame
// behind it as far as the frame is on the screen (a box of the frame's first showing stands
// before the frame is).
bool SaveScreenshot(const QString& path, QWidget* box) {
  auto* frame = dynamic_cast<zl::win::ZLFrame*>(zl::win::g_windows.MainFrame);
  if (box) WaitUntilExposed(box);
  else if (frame) WaitUntilExposed(frame);
  if (frame && !Exposed(frame)) frame = nullptr;
  zl::win::TCMDWindow* command = frame ? frame->command_window() : nullptr;
  while (command && !box && !command->painted_once()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  QGuiApplication::sync();
  QCoreApplication::processEvents();
  QRect area = frame ? frame->frameGeometry() : QRect();
  if (box) area = area.united(box->frameGeometry());
  QWidget* shown = frame ? static_cast<QWidget*>(frame) : box;
  if (!shown) return false;
  QPixmap shot = shown->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  if (!shot.save(path, "PNG")) return false;
  QFile places(path + QStringLiteral(".txt"));
  if (!places.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  QTextStream out(&places);
  auto place = [&](const char* name, QWidget* widget, QRect rect) {
    QPoint at = widget->mapToGlobal(rect.topLeft()) - area.topLeft();
    out << name << ' ' << at.x() << ' ' << at.y() << ' ' << rect.width() << ' ' << rect.height() << '\n';
  };
  if (command && command->painted_once()) place("command", command, command->ClientRect());
  if (frame) {
    place("menubar", frame->menuBar(), frame->menuBar()->rect());
    place("toolbar", frame->app().tool_bar(), frame->app().tool_bar()->rect());
    place("windowbar", frame->app().window_bar(), frame->app().window_bar()->rect());
    place("statusbar", &frame->status(), frame->status().rect());
  }
  if (box) out << "box " << box->frameGeometry().x() - area.x() << ' ' << box->frameGeometry().y() - area.y() << ' '
               << box->frameGeometry().width() << ' ' << box->frameGeometry().height() << '\n';
  return true;
}

// With --screenshot: the first box shown is photographed; each box is answered with its
// default button once it is on the screen.
class BoxAnswerer : public QObject {
 public:
  explicit BoxAnswerer(QString path) : path_(std::move(path)) {}
  bool taken() const { return taken_; }
  bool saved() const { return saved_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
      const bool first = !taken_;
      taken_ = true;
      QTimer::singleShot(0, box, [this, box, first] {
        if (first) saved_ = SaveScreenshot(path_, box);
        if (QPushButton* button = box->defaultButton()) button->click();
      });
    }
    return false;
  }

 private:
  QString path_;
  bool taken_ = false;
  bool saved_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zl::shell::ConnectWindowSide(zl::win::ProgramAdapter());
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  QString screenshot;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
      screenshot = arguments[i + 1];
      arguments.remove(i, 2);
      --i;
    } else if (arguments[i].startsWith(QLatin1String("--"))) {
      std::cerr << "zelmaro: unknown option " << arguments[i].toStdString() << "\n";
      return 2;
    }
  }
  if (screenshot.isEmpty()) return zl::win::RunApplication(arguments, [](zl::win::ZLFrame&) { return QApplication::exec(); });
  BoxAnswerer boxes(screenshot);
  app.installEventFilter(&boxes);
  int status = zl::win::RunApplication(arguments, [&](zl::win::ZLFrame& frame) {
    bool saved = boxes.taken() ? boxes.saved() : SaveScreenshot(screenshot, nullptr);
    frame.EvDestroy();
    return saved ? 0 : 1;
  });
  // A start-up that ended at its box: the picture of the box is what was asked for.
  if (boxes.taken()) status = boxes.saved() ? 0 : 1;
  if (status != 0) std::cerr << "zelmaro: cannot save " << screenshot.toStdString() << "\n";
  return status;
}
