// Input handed to the engine by the window side or a host.
#pragma once

#include <string>

namespace zl {

struct HostInputState {
  std::string PendingInputString;  // text the key reader takes before real keys
  bool exit_requested = false;     // the window side is closing: the engine is to finish
};
extern HostInputState g_host_input;

}  // namespace zl
