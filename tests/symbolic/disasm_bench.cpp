// Disassembles a raw code image (little-endian words) into listing lines, as the code
// display formats them, and writes them to standard output. Used by scripts/bench to
// compare against objdump on the same image; reports its own rate on standard error.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "symbolic/disassembler.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s image.bin [base-address-hex]\n", argv[0]);
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
  uint32_t base = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2], nullptr, 16)) : 0x80000000u;
  size_t words = bytes.size() / 4;

  auto start = std::chrono::steady_clock::now();
  std::string out;
  out.reserve(1 << 20);
  char head[32];
  for (size_t i = 0; i < words; ++i) {
    const unsigned char* b = &bytes[4 * i];
    uint32_t word = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    uint32_t address = base + static_cast<uint32_t>(4 * i);
    std::snprintf(head, sizeof head, "%08X %08X    ", address, word);
    out += head;
    zl::gDisasm.instructionWord = word;
    zl::DisassembleInstruction(address, out);
    out += '\n';
    if (out.size() > (1 << 20) - 256) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "disasm_bench: %zu lines in %.3f s, %.0f lines/s\n", words, seconds,
               seconds > 0 ? words / seconds : 0.0);
  return 0;
}
