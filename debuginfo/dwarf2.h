// The DWARF 2 reader: ".debug_info" units with their ".debug_abbrev" declarations (names
// from ".debug_str", location lists from ".debug_loc") become compile-unit, block and
// variable scope records, type descriptors and the types of global symbols; the
// ".debug_line" programs become modules and line records. The sections come from the ELF
// driver's directory (g_elf.dir).
#pragma once

#include <cstdint>
#include <span>

#include "debuginfo/byte_reader.h"

namespace zl {

// Walks every unit; a LoadResult. A unit of another DWARF version is refused (noted in
// g_object.refused_detail) and the units after it are still read.
int ReadDwarf2Info();
// Reads every line program. A damaged program is noted in g_object.refused_detail (the load
// goes on; message 44 names it) and the next one is read when its length was in bounds; a
// full store gives kLoadStoreFull.
int ReadDwarf2LineProgram();

// What a location expression says about a variable: the place its first piece names when
// that is one operation (an address, a register, a register-relative or frame slot), and
// the whole expression when it says more (pieces, computed addresses, values), which is
// kept to be evaluated where the variable's frame runs.
struct Dwarf2Location {
  uint8_t kind = 4;           // 3 static address, 4 frame-relative, 5 register
  uint32_t value = 0;         // address, offset or register
  uint8_t base_register = 0;  // frame-relative: 0 from the frame base, else register + 1
  bool present = false;       // an operation set a value
  bool place = false;         // the expression names a place or a value
  std::span<const uint8_t> expression;  // set when the first piece's place is not all of it
};
enum class LocationEval : uint8_t {
  kOk,
  kNotFollowed,  // an operation the reader does not follow (DW_OP_entry_value, for one), or
                 // a register no MIPS number names: the variable has no place here
  kMalformed,    // an operand runs past the expression's end
};
// Sorts a variable's location expression (4-byte addresses).
LocationEval EvalDwarf2Location(ByteReader expr, Dwarf2Location* loc);
// A member's offset from its structure's start (DW_AT_data_member_location as a block):
// the constant its operations give; kNotFollowed for any other expression.
LocationEval MemberLocationOffset(ByteReader expr, uint32_t* offset);

}  // namespace zl
