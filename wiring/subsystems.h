// The one place where the engine's ports are connected to the subsystems that provide
// them. Both hosts (zelmaro-cli and the Qt shell) call it with their window side.
#pragma once

namespace zl {

class WindowPort;

// Installs the built-in commands and connects the target and symbol ports to their
// providers and the window port to `window` (nullptr: its least implementation).
void ConnectSubsystems(WindowPort* window);

}  // namespace zl
