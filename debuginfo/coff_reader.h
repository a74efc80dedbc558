// The readers of the program files that are not ELF: System V COFF and, with -XG, MIPS
// ECOFF (COFF headers and sections with the MIPS symbolic table). Both write the
// sections into target memory; with debug information the COFF symbol table (with its
// auxiliary entries and line numbers) or the ECOFF file, procedure, local, auxiliary,
// line and external tables become symbols, scope records, modules and type descriptors.
// Every global name is stored with an underscore in front.
#pragma once

namespace zl {

// The streams are open and the file is not ELF: a LoadResult.
int ReadCoffFile(bool with_debug);

}  // namespace zl
