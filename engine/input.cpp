#include "engine/input.h"

namespace zl {
HostInputState g_host_input;
}
