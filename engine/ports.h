// The engine's ports: one interface per subsystem that serves the engine from above
// (the target, the symbol store and evaluator, the code pane, the window side) and the view
// sources of the windows. Engine code calls Target(), Symbols(), CodePane() and Window(), the
// window side View(); the providers are connected in one place, by the hosts through
// ConnectSubsystems (wiring/subsystems.h). Until a provider is connected
// its port answers with the least implementation written in engine/ports.cpp.
#pragma once

#include "engine/code_pane_port.h"
#include "engine/symbol_port.h"
#include "engine/target_port.h"
#include "engine/view_port.h"
#include "engine/window_port.h"

namespace zl {

TargetPort& Target();
SymbolPort& Symbols();
CodePanePort& CodePane();
WindowPort& Window();
// A view source (engine/view_port.h); an id out of range, or one without a provider, has
// the least answer: an empty view.
ViewSource& View(int id);

// Connects a provider; nullptr puts the port back to its least implementation.
void ConnectTarget(TargetPort* target);
void ConnectSymbols(SymbolPort* symbols);
void ConnectCodePane(CodePanePort* pane);
void ConnectWindow(WindowPort* window);
void ConnectView(int id, ViewSource* source);
// Whether a view has a provider (the least answer otherwise).
bool HasViewProvider(int id);
// Every port back to its least implementation.
void ResetPortsState();

// Window side, after each ResumeCore: when the engine left a request, the window port
// serves it and the code is cleared. True when there was one.
bool ServeEngineRequest();

}  // namespace zl
