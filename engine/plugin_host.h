// The host side of the optional debugging plug-in (engine/plugin_api.h): loading and
// unloading the library, its entry points, the status notices, the busy rule of its
// services and the request channel back into the engine.
//
// A service posts a request (PostPluginRequest) and has it carried out at once
// (RunPluginRequest): the window side is asked to tick (Window().RunTimerTick()), which
// resumes the waiting engine; the engine's key wait runs the request (ServicePluginRequest),
// whose effects the symbol port's CarryOutPluginRequest provides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/plugin_api.h"

namespace zl {

// The library's file in the program's own folder.
constexpr const char* kPluginFileName = "qexdbg.so";

// Plug-in requests (PluginRequest.code).
enum PluginRequestCode : int32_t {
  kPluginRequestNone = 0,
  kPluginShowSourceLine = 1,  // arg1 line, text the module's file name
  kPluginShowCode = 2,        // arg1 address: disassembly
  kPluginShowMemory = 3,      // arg1 address: the Memory window
  kPluginGo = 4,              // the run key "go"
  kPluginTrace = 5,           // machine level, then the run key "trace"
  kPluginStatusReport = 6,    // the plug-in is told the current status
  kPluginSetBreak = 7,        // arg1 address
  kPluginDeleteBreak = 8,     // arg1 address
  kPluginRefreshData = 9,     // the data windows
  kPluginRedrawCode = 10,     // the code at the PC and the data windows
  kPluginRequestRunning = 255,
};

struct PluginRequest {
  int32_t code = kPluginRequestNone;  // 0 none, 255 being carried out
  int32_t arg1 = 0, arg2 = 0;
  std::string text;  // request 1: the module's file name
};

struct PluginHostState {
  bool running_mark = false;  // set by run control while the plug-in's target runs
  void* library = nullptr;    // the dlopen handle; null without a plug-in
  // The entry points; null without a plug-in (every call then answers -1).
  QexInitFn init = nullptr;
  QexExitFn exit = nullptr;
  QexGetImpLvlFn level = nullptr;
  QexNtcStsChgFn notice = nullptr;
  PluginRequest request;         // posted by a service, carried out by the engine's key wait
  bool request_dropped = false;  // the last RunPluginRequest gave up before the engine took it
  int32_t notice_given = 0;      // the notice the plug-in is being told (QEX_NOTICE_...); 0 outside one
};
extern PluginHostState g_plugin;

// Status codes the plug-in is told.
constexpr uint8_t kPluginTargetStarted = QEX_NOTICE_TARGET_STARTED;
constexpr uint8_t kPluginProgramOnlyLoad =
    QEX_NOTICE_PROGRAM_LOADING;  // a program-only load starts
constexpr uint8_t kPluginTargetStopped = QEX_NOTICE_TARGET_STOPPED;

// The library's path: the file named by the start-up option -PLG<file> (made absolute),
// else qexdbg.so in the folder of the running program (/proc/self/exe). Empty when the
// program's folder is unknown.
std::string PluginPath(std::string_view startup_options);
// The -PLG file of the start-up options ("" when none); the last one wins.
std::string PluginOptionFile(std::string_view startup_options);

// Loads the plug-in at path (absolute) and hands it the services: 0 loaded, -1 not. A
// missing file is no plug-in, silently; a file that cannot be loaded, lacks an entry point
// or whose QexInit refuses is unloaded and its reason left in *error (CP932).
int LoadPlugin(const std::string& path, void* window, const QexServiceTable* services,
               std::string* error);
// QexExit, then the library is freed; every entry answers -1 afterwards. The engine's
// state file is written before QexExit runs (when the engine is to write it at its exit),
// so that a plug-in that fails there cannot lose it.
void UnloadPlugin();
bool PluginLoaded();

// Tells the plug-in a status code (its answer; -1 without a plug-in).
int NotifyPlugin(uint8_t status);

// The busy rule of the services: the engine runs (a service called from a notice), the
// window side serves a request, or a plug-in request is posted or being carried out.
bool PluginServicesBusy();
// The rule for the services that only read (memory, registers, symbols): as above, except
// inside a notice, where the engine waits for the plug-in and reads are served (the caller
// still refuses what would touch a running target).
bool PluginReadsRefused();
// Inside the stop notice: the target has stopped and its registers are read, though run
// control records the stop only when the notice returns.
bool InStopNotice();
// What posting a request needs besides: an engine that waits at its prompt for a command.
bool PluginRequestsRefused();
// Posts a request and runs it (RunPluginRequest): QEX_STATUS_OK, or QEX_STATUS_BUSY when
// requests are refused now or the window side never let the engine take it.
uint32_t PostPluginRequest(int32_t code, int32_t arg1 = 0, std::string text = {});
// Has the window side tick until the request is carried out, or has started the target
// and waits inside the engine for its stop (a go with the system-call service on: the stop
// comes as the notice), at most 1,000 times: 1 when it gave up (a request the engine has
// not taken is then dropped), else 0.
int RunPluginRequest();
// The last RunPluginRequest dropped its request.
bool RequestDropped();
// Engine side, after each resume of its wait: carries out a posted request.
void ServicePluginRequest();

void ResetPluginHostState();

}  // namespace zl
