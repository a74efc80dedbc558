// The register commands R, CP0, TLB and FPU, the "_name=value" lines the line executor
// hands over, and register values by name for the evaluator.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl {

void RegisterCommand();  // R [name [= value]]
void Cp0Command();       // CP0 [name [= value]]
void TlbCommand();       // TLB [n [, m] | n =]
void FpuCommand();       // FPU [D|S] [F n | FCR31] [= value]
// The general-register listing of R without a name (also shown at every stop).
void ListGeneralRegisters();

// "_" name "=" value: true when the line names a register (its error, if any, reported);
// false when it does not, so that the line defines a symbol instead.
bool AssignRegisterLine(const char* line);

// A general row (R0-R31, PC, HI, LO) by name or ABI name, in any case.
bool RegisterValueByName(std::string_view name, uint32_t* value);
// The name is a register's whose value the copy does not know (a read at the stop failed).
bool RegisterValueUnknown(std::string_view name);

}  // namespace zl
