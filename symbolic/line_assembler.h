// MIPS line assembler: one instruction line ("ADDIU sp,sp,-20") into a 32-bit word,
// through OpcodeTable in the other direction. Immediates are read by the numeric
// evaluator in the input radix.
#pragma once

#include <cstdint>

namespace zl {

// The operands of the line being assembled; rebuilt by TokenizeOperands for each line.
struct AssemblerState {
  uint8_t codes[10] = {};   // operand template string (codes as in OperandFormat), 0-ended
  uint8_t code_count = 0;    // codes before the end code
  uint32_t values[4] = {};  // register numbers and immediate values, in operand order
  uint8_t value_count = 0;
  uint8_t template_number = 0;  // template the codes equal (MatchOperandFormat)
};

extern AssemblerState g_assembler;
void ResetAssemblerState();

// Assembles `text` at gDisasm.address. On success gDisasm.instructionWord holds the
// word and the error flag is 0; on failure the flag is 1 and the word is undefined.
bool AssembleLine(const char* text);

// Turns operand text into g_assembler's codes and values. False when a token cannot be
// read or there are too many.
bool TokenizeOperands(const char* text);

// Tokenizes `text` and returns the number of the template its codes equal (1..16), or
// -1 when the text cannot be read or has no such layout.
int MatchOperandFormat(const char* text);

// Encodes the first form with `mnemonic` (upper case) and g_assembler.template_number
// into gDisasm.instructionWord, preferring a form of the 4Kc's instruction set. False
// when no form fits or an operand is out of range.
bool EncodeInstruction(const char* mnemonic);

}  // namespace zl
