// Locations of variables in DWARF 2 location expressions: the reader's sorting of an
// expression at load (one simple place, or an expression kept to be evaluated where the
// frame runs) and the bounded evaluator that answers where a variable lives, or what value
// it has, with the selected frame's registers and the target's memory.
//
// The evaluator knows DWARF 2's stack operations (literals, constants, register-relative
// addresses, the frame base, arithmetic and logic, comparisons, deref, dup, drop, over,
// pick, swap, rot, skip and bra) and pieces, and DW_OP_stack_value and
// DW_OP_implicit_value, which say that the stack's top or the bytes given are the value.
// An expression of literals alone from a compiler that writes values so (clang) is that
// value. Any other operation (DW_OP_entry_value and its GNU form among them), a stack that
// under- or overflows, a division by zero, a register no MIPS number names, memory that
// cannot be read or more operations than the budget make the value unavailable.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "debuginfo/dwarf2.h"

namespace zl {

// DWARF's MIPS register numbers, as variables keep them (ScopeRecord and ExprValue kind 5):
// 0-31 general registers, 32-63 floating-point registers, 64 HI, 65 LO.
constexpr uint32_t kPlaceRegisterFpu = 32;
constexpr uint32_t kPlaceRegisterHi = 64;
constexpr uint32_t kPlaceRegisterLo = 65;
constexpr uint32_t kPlaceRegisterCount = 66;

// What a location expression gives a variable of `size` bytes where its frame runs.
struct EvaluatedPlace {
  enum Kind : uint8_t {
    kUnavailable,  // no value here (an operation not evaluated, nothing readable)
    kMemory,       // at `where` in target memory
    kRegister,     // in register `where` (and the next ones, for a wider value)
    kBytes,        // a value of its own: `bytes` in the target's byte order
  };
  Kind kind = kUnavailable;
  uint32_t where = 0;
  std::vector<uint8_t> bytes;
  std::vector<bool> known;  // kBytes: which bytes have a value (others are optimised out)
};

// Keeps an expression that names no single place in the pool for EvaluatePlace: its
// operands' byte order, the frame base's adjustment of its DW_OP_fbreg (gcc's frame base
// counts from the CFA) and whether a result of literals alone is a value. 0 when full.
uint32_t StoreLocationExpression(std::span<const uint8_t> expression, bool big_endian,
                                 int32_t frame_adjust, bool literal_values);

// Evaluates a kept expression (ScopeRecord kind kScopeExpression: its value) with the
// selected frame's registers and frame base (g_store.current.frame_base).
EvaluatedPlace EvaluatePlace(uint32_t expression_id, uint32_t size);

// The bytes a variable's register holds, `size` of them in the target's byte order, as a
// piece of a value reads them: from the register and the next ones (a floating-point pair
// keeps its low word in the even register). False where a register cannot be read.
bool RegisterPieceBytes(uint32_t reg, uint32_t size, bool big_endian, std::vector<uint8_t>* out);

}  // namespace zl
