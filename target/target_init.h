// Target initialisation: the probe, the configuration, the flash areas, the initial PC
// and SP and the byte order, at start-up and at every re-initialisation (INIT, and the
// window side's offer after a lost or hung target). Also the INIT and RESET commands.
#pragma once

namespace zl {

// reinit 0 at start-up, 1 afterwards. Errors are reported on the way.
void InitializeTarget(int reinit);

void InitCommand();   // INIT
void ResetCommand();  // RESET

}  // namespace zl
