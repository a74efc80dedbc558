// MIPS disassembler: one instruction word at an address into text, an upper-case
// mnemonic, a TAB and the operands ("ADDIU\tr29,r29,-20"), driven by OpcodeTable.
// Text is CP932 bytes, appended to a caller's std::string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbolic/opcode_table.h"

namespace zl {

// Labels and register-variable names come from the symbol port, r28 (gp) from the target
// port; a failed decode or assembly sets CommandErrorFlag to 1.

// Disassembler and assembler state, shared with the code display commands. Reset by
// ResetDisasmState (tests, program start).
struct DisasmState {
  uint32_t instructionWord = 0;        // word to decode, set by the caller; the assembler
                                       // leaves its result here (0 when unset)
  uint32_t address = 0;                // the instruction's own address, for branch and jump
                                       // targets; set by DisassembleInstruction or the caller
  const OpcodeRecord* form = nullptr;  // form of the last decode; null before any and
                                       // after a failed one (DecodeInstruction)
  uint32_t operands[4] = {};           // operand values of the last decode, in operand order
  uint8_t operandCount = 0;            // how many of operands[] the last decode filled
};

extern DisasmState gDisasm;

// Resets gDisasm.
void ResetDisasmState();

// Disassembles gDisasm.instructionWord as the instruction at `address` and appends the
// text to `out`: "????" when no form matches (the error flag is left clear), else the
// mnemonic, and for a form with operands a TAB and the operands. Returns 1.
int DisassembleInstruction(uint32_t address, std::string& out);
// An instruction text with its TAB expanded as the code pane shows it: the operands start
// at the next multiple of 8 columns from the text's own start, wherever the text is printed.
std::string AlignOperands(std::string_view text);

// Finds the first form matching gDisasm.instructionWord at gDisasm.address, keeps it in
// gDisasm.form and fills the operands. Returns the form's class without
// kClassUnsigned; when nothing matches, gDisasm.form is null, the error flag is set to
// 1 and the result is -1.
int DecodeInstruction();

// Appends TAB and the operand text of the current form.
void FormatOperands(std::string& out);

// Appends " label " for the nearest symbol at or below `address` (only at offset 0
// unless `always`); a text of 29 bytes or more is cut to 28 and the byte 0xFE.
void FormatSymbolLabel(std::string& out, uint32_t address, bool always);

// Number of a two-letter ABI register name (v0..ra, either case) at the start of
// `text`, not followed by a letter, digit, '_' or apostrophe; 0xFFFF otherwise.
unsigned LookupAbiRegister(const char* text);

// True for MFC0/MTC0, whose register select (bits 2..0) is decoded as a third operand
// and printed as ",sel" when it is not zero.
bool FormHasFreeSel(const OpcodeRecord& r);

// A letter, digit, '_' or apostrophe: characters that continue a word in operand text.
bool IsOperandWordChar(char c);

// Upper-case hexadecimal digit of the low four bits of `n`.
char HexDigitChar(unsigned n);

// Appends `value` as upper-case hexadecimal without prefix or leading zeros.
void AppendHex(std::string& out, uint32_t value);

// EvaluateNumber in numeric mode with the input radix: the whole of `text` (a NUL-
// terminated expression without surrounding blanks) must read as a number. The error
// flag is left as it was.
bool EvaluateWholeNumber(const char* text, uint32_t* value);

}  // namespace zl
