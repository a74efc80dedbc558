// The command dispatcher: a built-in command's handler is called by its code through
// the handler table, with ParseCursor just behind the command word in ExecuteBuffer.
// Handlers share one signature (no arguments, no result); they report errors with
// ReportCommandError and end the command with AbortWithMessage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zl {

// Copies line to ExecuteBuffer, points ParseCursor behind the command word (name_length
// bytes) and dispatches the code; then the symbol store's per-command clean-up.
void RunBuiltinCommand(uint8_t code, std::string_view line, size_t name_length);
// Calls the handler of a code from 0xA0 (InterpreterState 1 around the call); any other
// code runs CommandError. Nothing runs when ExecuteBuffer is empty. Afterwards, also
// after an abort, the target's per-command clean-up.
void DispatchCommand(uint8_t code);

void CommandError();               // message 34
[[noreturn]] void InternalError(); // message 114, ends the command

// The engine's own small commands.
void PromptCommand();     // PRMPT c
void RadixCommand();      // N 16 / N 10
// N's effect, for every caller: the default radix (10 or 16), the data windows refreshed and the
// legend shown again.
void SetInputRadix(int16_t radix);
void VersionCommand();    // VER
void ExitCommand();       // EXIT
void TimeWordCommand();   // TIME [CLR]
void MemCommand();        // MEM: no effect
void HelpCommand();       // HELP [word]

}  // namespace zl
