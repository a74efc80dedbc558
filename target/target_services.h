// Wires the target side's services into the engine's seams, in one place, until the
// engine's ports take them over.
#pragma once

namespace zl {

void InstallTargetServices();

}  // namespace zl
