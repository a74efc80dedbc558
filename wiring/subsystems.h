// The one place where the engine's ports are connected to the subsystems that provide
// them. Both hosts (zelmaro-cli and the Qt shell) call it with their window side.
//
// A host's life: OpenProgram(window, startup options) connects the subsystems and opens the
// probe before the engine is seeded (false: the open failed, a box said why, the engine is
// never started); the optional debugging plug-in is loaded with StartPlugin (the Qt frame at
// its set-up) and unloaded (UnloadPlugin, which writes the engine's state file before the
// plug-in's exit runs) before the engine is given its exit; CloseProgram ends the probe
// session after the engine parked. The fuzz sessions start the same way.
#pragma once

#include <span>
#include <string_view>

#include "engine/view_port.h"

namespace zl {

class WindowPort;

// A view source by its id (nullptr: the least answer, an empty view).
struct ViewRow {
  ViewId id;
  ViewSource* source;
};
// Every view's row, in id order: the one place the views are connected.
std::span<const ViewRow> ViewRows();

// Installs the built-in commands and connects the target and symbol ports to their
// providers, the view sources by id (ViewRows) and the window port to `window`
// (nullptr: its least implementation).
void ConnectSubsystems(WindowPort* window);

// The program's start as every host makes it, before the engine is seeded: the
// subsystems connected with `window` as the window side, then the probe opened on the
// interface the start-up options name. False when the probe cannot be opened: the
// library's text was shown in a box, and the program ends without starting the engine.
bool OpenProgram(WindowPort* window, std::string_view startup_options);
// Loads the optional debugging plug-in (engine/plugin_host.h) with the services: from the
// file the start-up option -PLG names, else qexdbg.so in the program's own folder; `window`
// is handed to the plug-in. A library that is there but cannot be kept, or a file the
// option names that is not there, is named in an error box. `startup_options` are the
// command line's and a response file's; a -PLG of the project file's options
// (`project_options`) is not followed (a project file may come with any folder), and the
// box says so. After OpenProgram, before the engine is seeded; UnloadPlugin ends it.
void StartPlugin(void* window, std::string_view startup_options, std::string_view project_options = {});
// The program's end, after the engine parked: the probe closed and the window side
// disconnected.
void CloseProgram();

}  // namespace zl
