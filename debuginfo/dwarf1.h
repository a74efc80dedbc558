// DWARF 1 (ELF sections ".debug" and ".line"), the GNU source information
// (".debug_srcinfo" with ".debug_sfnames") and the common type file "__elfcom.elf". The
// sections come from the ELF driver's directory (g_elf.dir).
#pragma once

#include <string>

namespace zl {

// Walks ".debug" entry by entry: compile units, functions, blocks, variables and types
// become scope records, type descriptors and the types of global symbols; each unit's
// ".line" table becomes its module. A LoadResult; an entry longer than 0x10000 bytes ends
// the walk without error.
int ReadDwarf1Info();
// The lines of ".debug_srcinfo": every (line offset, file name) pair is a module.
int ReadSourceInfoLines();

// Reads "__elfcom.elf" from the directory GCC_ELF_TBL names, else from the program's own
// directory, into the empty store: its types are 512 on and the program's own follow.
// kLoadOk, -1 when there is no such file, or a LoadResult.
int LoadCommonTypeFile(const std::string& program_path);
constexpr int kNoCommonTypeFile = -1;

}  // namespace zl
