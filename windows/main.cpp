// zelmaro: the debugger with its windows. The arguments are the engine's start-up options
// (and a program to load), as for zelmaro-cli, and the window side's -D (working directory)
// and @ (response file). "--screenshot FILE" (for tests) saves the screen's picture of the
// frame as PNG once the Command window shows the engine's first prompt, writes the places of
// the frame's parts in that picture to FILE.txt (one "name x y width height" line each), and
// ends.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTextStream>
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

namespace {

// Waits for the frame to be on the screen with the Command window painted, then grabs it.
bool SaveScreenshot(zl::win::ZLFrame& frame, const QString& path) {
  zl::win::TCMDWindow* command = frame.command_window();
  while (!(frame.windowHandle() && frame.windowHandle()->isExposed() && command->painted_once()))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  QGuiApplication::sync();
  QCoreApplication::processEvents();
  QRect area = frame.frameGeometry();
  QPixmap shot = frame.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  if (!shot.save(path, "PNG")) return false;
  QFile places(path + QStringLiteral(".txt"));
  if (!places.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  QTextStream out(&places);
  auto place = [&](const char* name, QWidget* widget, QRect rect) {
    QPoint at = widget->mapToGlobal(rect.topLeft()) - area.topLeft();
    out << name << ' ' << at.x() << ' ' << at.y() << ' ' << rect.width() << ' ' << rect.height() << '\n';
  };
  place("command", command, command->ClientRect());
  place("menubar", frame.menuBar(), frame.menuBar()->rect());
  place("toolbar", frame.app().tool_bar(), frame.app().tool_bar()->rect());
  place("windowbar", frame.app().window_bar(), frame.app().window_bar()->rect());
  place("statusbar", &frame.status(), frame.status().rect());
  return true;
}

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
  return zl::win::RunApplication(arguments, [&](zl::win::ZLFrame& frame) {
    if (screenshot.isEmpty()) return QApplication::exec();
    bool saved = SaveScreenshot(frame, screenshot);
    frame.EvDestroy();
    if (!saved) std::cerr << "zelmaro: cannot save " << screenshot.toStdString() << "\n";
    return saved ? 0 : 1;
  });
}
