#include "engine/plugin_host.h"

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/line_exec.h"
#include "engine/ports.h"
#include "engine/state_file.h"

namespace zl {

PluginHostState g_plugin;

namespace {

namespace fs = std::filesystem;

constexpr int kRequestTicksMax = 1000;

// As the engine's option grammar has it: any byte from 1 to 32 separates options.
bool IsBlankChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= ' ';
}

void ForgetEntries() {
  g_plugin.init = nullptr;
  g_plugin.exit = nullptr;
  g_plugin.level = nullptr;
  g_plugin.notice = nullptr;
}

void FreeLibrary() {
  ForgetEntries();
  if (g_plugin.library) dlclose(g_plugin.library);
  g_plugin.library = nullptr;
}

}  // namespace

std::string PluginOptionFile(std::string_view options) {
  std::string file;
  size_t i = 0;
  for (;;) {
    while (i < options.size() && IsBlankChar(options[i])) ++i;
    if (i >= options.size() || options[i] != '-') break;  // the program's name ends the options
    size_t end = i;
    while (end < options.size() && !IsBlankChar(options[end])) ++end;
    std::string_view word = options.substr(i + 1, end - i - 1);
    if (word.size() > 3 && std::toupper(static_cast<unsigned char>(word[0])) == 'P' &&
        std::toupper(static_cast<unsigned char>(word[1])) == 'L' &&
        std::toupper(static_cast<unsigned char>(word[2])) == 'G')
      file = std::string(word.substr(3));
    i = end;
  }
  return file;
}

std::string PluginPath(std::string_view startup_options) {
  std::error_code ec;
  if (std::string file = PluginOptionFile(startup_options); !file.empty()) {
    fs::path named = fs::absolute(fs::path(HostFileName(file)), ec);
    return ec ? std::string() : named.string();
  }
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec || program.empty()) return {};
  return (program.parent_path() / kPluginFileName).string();
}

int LoadPlugin(const std::string& path, void* window, const QexServiceTable* services,
               std::string* error) {
  UnloadPlugin();
  error->clear();
  // An absolute path only: dlopen searches the library path for any name without a slash.
  if (path.empty() || path.front() != '/') return -1;
  std::error_code ec;
  if (!fs::exists(path, ec)) return -1;  // no plug-in
  const std::string shown = Utf8ToCp932(path);
  g_plugin.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_plugin.library) {
    const char* why = dlerror();
    *error = shown + "\n" + Utf8ToCp932(why ? why : "");
    return -1;
  }
  // All four entry points must resolve, or the library is not kept.
  struct Entry {
    const char* name;
    void** slot;
  };
  void* found[4] = {};
  const Entry entries[] = {{"QexInit", &found[0]},
                           {"QexExit", &found[1]},
                           {"QexGetImpLvl", &found[2]},
                           {"QexNtcStsChg", &found[3]}};
  for (const Entry& e : entries) {
    *e.slot = dlsym(g_plugin.library, e.name);
    if (!*e.slot) {
      *error = shown + "\n" + e.name + " ?";
      FreeLibrary();
      return -1;
    }
  }
  g_plugin.init = reinterpret_cast<QexInitFn>(found[0]);
  g_plugin.exit = reinterpret_cast<QexExitFn>(found[1]);
  g_plugin.level = reinterpret_cast<QexGetImpLvlFn>(found[2]);
  g_plugin.notice = reinterpret_cast<QexNtcStsChgFn>(found[3]);
  const int32_t result = g_plugin.init(window, 0, services);
  if (result != 0) {
    *error = shown + "\nQexInit = " + std::to_string(result);
    FreeLibrary();
    return -1;
  }
  return 0;
}

void UnloadPlugin() {
  if (g_plugin.exit) {
    // The engine writes the file again at its exit; a write that fails now is said then.
    if (StateFileLoaded() && g_core.CoreStatus != kCoreParked && !(g_core.QuitFlag & 1)) SaveStateFile(false);
    g_plugin.exit();
  }
  FreeLibrary();
}

bool PluginLoaded() {
  return g_plugin.library != nullptr;
}

int NotifyPlugin(uint8_t status) {
  if (!g_plugin.notice) return -1;
  const int32_t outer = g_plugin.notice_given;
  g_plugin.notice_given = status;
  const int answer = g_plugin.notice(status);
  g_plugin.notice_given = outer;
  return answer;
}

bool PluginServicesBusy() {
  return g_core.CoreActive != 0 || g_core.resume_blocked != 0 ||
         g_plugin.request.code != kPluginRequestNone;
}

bool PluginReadsRefused() {
  return g_plugin.notice_given == 0 && PluginServicesBusy();
}

bool InStopNotice() {
  return g_plugin.notice_given == kPluginTargetStopped;
}

// A request runs commands of its own: only between commands, never inside one that waits
// for a key (a paused listing, a value to enter).
bool PluginRequestsRefused() {
  return PluginServicesBusy() || !EngineSeeded() || g_core.CoreStatus != kCoreWaiting ||
         !g_exec.at_prompt || (g_core.QuitFlag & 1) != 0;
}

uint32_t PostPluginRequest(int32_t code, int32_t arg1, std::string text) {
  if (PluginRequestsRefused()) return QEX_STATUS_BUSY;
  g_plugin.request = PluginRequest{code, arg1, 0, std::move(text)};
  RunPluginRequest();
  return RequestDropped() ? QEX_STATUS_BUSY : QEX_STATUS_OK;
}

bool RequestDropped() {
  return g_plugin.request_dropped;
}

int RunPluginRequest() {
  g_plugin.request_dropped = false;
  // A target that runs already (a plain G) is not the request's: its requests only wait
  // for the window side.
  const bool ran_before = Target().IsRunning();
  for (int tick = 0; tick < kRequestTicksMax; ++tick) {
    if (g_plugin.request.code == kPluginRequestNone) return 0;
    if (g_plugin.request.code == kPluginRequestRunning && !ran_before && Target().IsRunning()) return 0;
    // The window side's tick resumes the engine only when it may; a dialog of a request
    // being served, say, keeps it waiting.
    Window().RunTimerTick();
    if (g_core.QuitFlag & 1) break;
  }
  if (g_plugin.request.code == kPluginRequestNone) return 0;
  if (g_plugin.request.code != kPluginRequestRunning) {
    g_plugin.request = PluginRequest{};
    g_plugin.request_dropped = true;
  }
  return 1;
}

void ServicePluginRequest() {
  PluginRequest& r = g_plugin.request;
  if (r.code == kPluginRequestNone || r.code == kPluginRequestRunning) return;
  const PluginRequest posted = r;
  r.code = kPluginRequestRunning;
  const uint16_t status = g_core.CoreStatus;
  g_core.CoreStatus = kCoreRunning;
  RunAbortable([&] { Symbols().CarryOutPluginRequest(posted.code, posted.arg1, posted.text); });
  g_core.CoreStatus = status;
  r = PluginRequest{};
  // A run the request started has stopped: the command loop reports the stop, shows the
  // code there and refreshes the windows, as after a G typed at the prompt (the request
  // runs only there).
  if (Target().StopReportPending()) AbortCommand();
}

void ResetPluginHostState() {
  FreeLibrary();  // no exit call: a reset forgets the plug-in
  g_plugin = PluginHostState{};
}

}  // namespace zl
