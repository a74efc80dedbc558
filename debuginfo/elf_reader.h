// The ELF side of a load: the header check against the target's byte order, the program
// written into target memory (from the program headers with -XCW, else from the
// allocated sections, with -XG through the load-address map), the section directory the
// debug readers use, the global and weak ELF symbols, and the start PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl {

struct SectionRef {
  uint32_t offset = 0;  // file offset
  uint32_t size = 0;
  bool present = false;
};

// Where the sections of the loaded file are.
struct SectionDirectory {
  SectionRef dwarf1_debug;      // ".debug" or ".vdebug"
  SectionRef dwarf1_line;       // ".line" or ".vline"
  SectionRef info;              // ".debug_info"
  SectionRef abbrev;            // ".debug_abbrev"
  SectionRef loc;               // ".debug_loc"
  SectionRef str;               // ".debug_str"
  SectionRef ranges;            // ".debug_ranges"
  SectionRef line;              // ".debug_line"
  SectionRef srcinfo;           // ".debug_srcinfo"
  SectionRef sfnames;           // ".debug_sfnames"
  SectionRef frame;             // ".debug_frame"
  SectionRef symtab;            // the symbol table (type 2)
  SectionRef strtab;            // ".strtab"
  bool dwarf2_line = false;     // ".debug_line" seen
  bool dwarf2_info = false;     // a DWARF 2 section seen
  uint32_t entry = 0xFFFFFFFF;  // first allocated ".text" (all ones: none)
};

struct ElfHeader {
  uint32_t entry = 0;  // e_entry
  uint32_t phoff = 0, shoff = 0;
  uint16_t phentsize = 0, phnum = 0, shentsize = 0, shnum = 0, shstrndx = 0;
};

struct LoadAddressPair {
  uint32_t virtual_address, load_address, size;
};

struct ElfLoadState {
  ElfHeader header;
  SectionDirectory dir;
  std::vector<LoadAddressPair> load_map;  // -XG: program headers whose p_vaddr differs from p_paddr
  bool has_xfer = false;  // -XG: "__xfer" exists, so [__data, __edata) goes to __erdata
  uint32_t data_start = 0, data_end = 0, rdata = 0;
  bool entry_loaded = false;  // a section (-XCW: a segment) the load writes holds the header's entry
  bool dwarf1_stops_loading =
      false;  // -XG: no allocated section after a DWARF 1 section is written
  // -XG with -XGX: {line-program offset, compilation directory} of each unit.
  std::vector<std::pair<uint32_t, std::string>> comp_dirs;
};
extern ElfLoadState g_elf;

void ResetElfLoadState();

// The first n header bytes (at least 6): "ELF", 32-bit, the target's byte order and, when n
// reaches e_machine, a MIPS machine; kLoadOk or kLoadFormatError with the place noted.
int CheckElfIdentification(const uint8_t* bytes, size_t n);
// The ELF driver (the streams are open): loads the program and, with debug information,
// fills the store. Returns a LoadResult.
int ReadElfFile(bool with_debug);

uint32_t VirtualToLoadAddress(uint32_t address);

}  // namespace zl
