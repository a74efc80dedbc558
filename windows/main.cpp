// zelmaro: the debugger with its windows. The arguments are the engine's start-up options
// (and a program to load), as for zelmaro-cli. "--screenshot FILE" (for tests) saves the
// screen's picture of the frame as PNG once the Command window shows the engine's first
// prompt, writes the Command window's rectangle in that picture to FILE.txt, and ends.
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QTextStream>
#include <QWindow>

#include <iostream>
#include <string>

#include "shell/engine_port.h"
#include "windows/command_window.h"
#include "windows/frame.h"
#include "windows/window_side.h"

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
  QFile box(path + QStringLiteral(".txt"));
  if (!box.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  QPoint at = command->mapToGlobal(QPoint(0, 0)) - area.topLeft();
  QRect client = command->ClientRect();
  QTextStream(&box) << at.x() << ' ' << at.y() << ' ' << client.width() << ' ' << client.height() << '\n';
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::string engine_options;
  QString screenshot;
  QStringList arguments = QCoreApplication::arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
      screenshot = arguments[++i];
    } else if (arguments[i].startsWith(QLatin1String("--"))) {
      std::cerr << "zelmaro: unknown option " << arguments[i].toStdString() << "\n";
      return 2;
    } else {
      if (!engine_options.empty()) engine_options += ' ';
      engine_options += zl::port::ToCp932(arguments[i]);
    }
  }
  zl::win::SetDefaultLayoutRecords();
  zl::win::ZLFrame frame;
  frame.show();
  if (!frame.Start(engine_options)) return 1;
  if (!screenshot.isEmpty()) {
    bool saved = SaveScreenshot(frame, screenshot);
    frame.close();
    if (!saved) {
      std::cerr << "zelmaro: cannot save " << screenshot.toStdString() << "\n";
      return 1;
    }
    return 0;
  }
  int status = app.exec();
  return (zl::port::QuitFlagWord() & 1) ? 1 : status;
}
