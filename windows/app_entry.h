// The program's entry on the window side: the single-instance guard, the window side's own
// options (-D a working directory, @ a response file), the engine's start-up command
// string, and the main window's set-up up to the frame on the screen.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zl::win {

class ZLFrame;

// The window side's options, each a whole argument ("-Ddir" or "-D dir", "@file" or "@ file",
// -d as -D); the first of each counts. A value in double quotes must close them.
struct WindowOptions {
  std::string directory;  // -D ("" none)
  std::optional<std::string> response_file;
  std::vector<std::string> engine_arguments;  // the others, in order
  bool quote_error = false;                   // a value opened a double quote and did not close it
};
WindowOptions TakeWindowOptions(const std::vector<std::string>& arguments);

// A response file's text for the start-up string: line ends (LF, CR LF, CR) become blanks,
// one Ctrl-Z at the end is dropped; CP932 for the engine.
std::string ResponseFileText(std::string_view bytes);

// Builds the frame (project file, probe), its menu and bars, runs the engine to its first
// key wait and shows the frame. Nothing is shown when the program is to end (nullptr).
std::unique_ptr<ZLFrame> OpenMainWindow();

// The entry: arguments without the program's name; run gets the frame on the screen and
// returns the exit status (the message loop). -1 for a second instance or an option error.
int RunApplication(const QStringList& arguments, const std::function<int(ZLFrame&)>& run);

}  // namespace zl::win
