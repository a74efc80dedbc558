// What the COFF and ECOFF readers share: the file header, the line-number areas of the
// sections and the extent of the text.
#pragma once

#include <cstdint>
#include <vector>

namespace zl {

constexpr uint32_t kCoffSymbolBytes = 18;
constexpr uint32_t kCoffLineBytes = 6;

struct CoffHeader {
  uint32_t section_count = 0;
  uint32_t symbol_offset = 0;  // ECOFF: the symbolic header
  uint32_t symbol_count = 0;
  uint32_t optional_size = 0;
};

// The line numbers of one section: file offsets [begin, end).
struct CoffLineArea {
  uint32_t begin = 0, end = 0;
};

struct CoffFile {
  CoffHeader header;
  std::vector<CoffLineArea> line_areas;  // up to 128
  uint32_t text_start = 0;
  uint32_t text_end = 0xFFFFFFFF;  // end of ".text" (all ones: no such section)
};
extern CoffFile g_coff;

// ECOFF (ecoff_reader.cpp): the symbolic header at f_symptr, and the symbolic table.
int ReadEcoffSymbolicHeader();
int ReadEcoffSymbols();

}  // namespace zl
