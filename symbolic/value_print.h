// The value printer: an ExprValue as text in the engine's output (scalars with decimal and
// hexadecimal forms, characters with escapes, strings behind char pointers, enumerators,
// arrays and structures inline), the same walk fetching a scalar or an address for the
// evaluator, where a variable lives, and the store of a value into a variable.
//
// Target text stays CP932 bytes: a lead byte with a valid trail byte is printed as the
// pair, every other byte outside the printable ranges escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "symbolic/evaluator.h"

namespace zl {

enum PrintMode : int { kPrintFull = 0, kPrintOneLine = 1, kPrintFetch = 2 };

// What stands for a value that cannot be shown (a watch out of scope, a damaged type).
inline constexpr const char* kUnavailableValue = "????";

// What the first printed value of a series looked like (the views read it).
struct InspectHeadRecord {
  int16_t kind = 0;          // 0 none yet, 1 scalar, 2 pointer, 3 structure, 4 array
  int16_t count = 0;         // pointer 1 (char pointer: string length + 1, at most 200); members printed
  int16_t member_count = 0;  // structure: its descriptor's count
  ExprValue value;           // the value's record
  uint32_t element_size = 0; // array
  uint32_t total_size = 0;   // array
};

struct ValuePrintState {
  int16_t PrintLayout = 0;          // 0 full, 2 one-line (PrintVariableValue)
  uint32_t fetch_value = 0;         // fetch result: the word
  uint32_t fetch_high = 0;          //   the high word of an 8-byte scalar (long long; the
                                    //   double of a float or double)
  int fetch_flag = 0;               //   1 scalar, 2 address value, 0 nothing fetched
  bool fetch_unreadable = false;    //   nothing fetched: the memory layer could not read it
  InspectHeadRecord InspectHead;    // reset to kind 0 by the views before a series
  // ValueLocationProbe: armed with probe_register 0xFFFF; the first printed value records
  // its address or register and disarms it.
  uint16_t probe_register = 0;
  bool probe_in_register = false;
  uint32_t probe_address = 0;
  bool probe_held = false;          // the value recorded is a held value: it lives nowhere
  // Values of their own (a variable in pieces, a computed value): their bytes in the target's
  // byte order. A held value (ExprValue kind kValueHeld) reads them at its location's low 16
  // bits; its high 16 bits name the generation of the store, which starts again (the next
  // generation) when it is full, so that an older held value reads as unavailable.
  std::vector<uint8_t> held;
  std::vector<bool> held_known;
  uint16_t held_generation = 1;
};
extern ValuePrintState g_value_print;
void ResetValuePrintState();

// Prints (or fetches, mode 2) the value; the memory layer's access-error word is kept as
// it was before the call, which is also returned. A scalar or pointer that cannot be read
// prints as "????" (fetch: nothing fetched, fetch_unreadable set).
int PrintValue(ExprValue& v, int mode);
void PrintVariableValue(ExprValue& v);

struct ScopeRecord;
// The value record of a variable at the place it has where the selected frame runs (a
// scope record or VariablePlaceAt's answer): a place that an expression gives is
// evaluated into memory, a register or a held value. False when it has no value there.
bool PlaceVariableValue(const ScopeRecord& place, ExprValue* v);
// A structure or array in a register (kind 5): its bytes from the register and the next
// ones, held, so that its members are read from them.
void HoldRegisterAggregate(ExprValue* v);
// The name of a variable's register (0-31 general, 32-63 FR n, 64 HI, 65 LO).
std::string PlaceRegisterName(uint32_t reg);

// Whether a value an evaluation gave can be read: a scalar or address it holds, or a
// variable left unfetched (an aggregate) whose first byte the memory layer reads.
bool ValueReadable(const ExprValue& v);

// The variable's address; for a register variable none, with in_register set and the
// selected frame's copy of the register in register_value.
uint32_t GetValueLocation(const ExprValue& v, uint32_t* register_value, bool* in_register);
// The word a pointer variable holds (register copy or target word).
uint32_t ReadPointerWord(const ExprValue& v);
// A bit field's raw value (not sign-extended) from the unit at address.
uint32_t BitFieldValue(const ExprValue& v, uint32_t address, uint32_t register_value, bool in_register);

// Stores source's value into destination; 0 done, 1 the destination cannot take a scalar.
int AssignValue(ExprValue& destination, const ExprValue& source);
// A floating-point store (double value) into a float or double variable; 1 when refused.
int AssignFloat(const ExprValue& destination, double value);
// An 8-byte store into a long long variable (memory or a register pair); 1 when refused.
int AssignLong64(const ExprValue& destination, uint64_t value);
// The 8-byte value a record holds (flag 0x80 with value_high), and back.
uint64_t HeldLong64(const ExprValue& v);
void HoldLong64(ExprValue& v, uint64_t bits);
// Reads a float or double variable; false when v is not one.
bool ReadFloatValue(const ExprValue& v, double* value);

// One byte in its escaped form.
std::string EscapeChar(uint8_t c);
// "text" at address: count 0 up to and including the NUL, else exactly count bytes.
// Bytes as a quoted string, a quote inside it escaped; with cp932 false (unsigned char data,
// in an array or behind a pointer) every byte stands alone, above 0x7F as an escape.
void PrintString(uint32_t address, uint32_t count, bool cp932 = true);
// A 16-bit number in decimal without leading zeros; returns the characters written.
int FormatDecimal16(char* out, uint16_t n);

}  // namespace zl
