// Helpers for the probe tests: an ELF32 reader for the fixture programs, a
// session on the simulated target, and QEMU driven through gdb-multiarch.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "probe/prb_api.h"

namespace zl::test {

struct ElfImage {
  struct Segment {
    uint32_t vaddr;
    uint32_t memsz;
    std::vector<uint8_t> data;
  };
  bool big_endian = false;
  uint32_t entry = 0;
  std::vector<Segment> segments;
  std::map<std::string, uint32_t> symbols;
  uint32_t Symbol(const std::string& name) const;  // 0 when absent
};
bool ReadElf(const std::string& path, ElfImage& image, std::string& error);
// A digest of the loaded bytes by address, less a loaded ELF file header (it names where
// the debugging sections lie, which differ with the folder the program was built in).
uint64_t LoadedDigest(const ElfImage& image);

std::string FixturePath(const std::string& name);  // built fixture in the binary dir
bool HaveTool(const char* name);

// One open connection to the simulated target (deterministic unless asked).
class SimSession {
 public:
  explicit SimSession(const std::string& board = "", bool deterministic = true, uint64_t budget = 100000);
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  PrbHandle h() const { return h_; }
  bool ok() const { return h_ != 0; }
  // Writes the segments (bss zeroed) and sets the PC to the entry.
  bool Load(const ElfImage& image);
  // Writes instruction words at address in the target's byte order.
  bool WriteWords(uint32_t address, const std::vector<uint32_t>& words, bool big_endian = false);
  std::vector<uint8_t> Read(uint32_t address, uint32_t count);
  uint32_t Reg(uint32_t number);
  void SetReg(uint32_t number, uint32_t value);
  uint32_t Pc() { return Reg(kPrbRegPc); }
  // Runs until the target stops, for at most max_polls x the poll budget
  // instructions (deterministic: polls; on the worker thread: waits for its
  // progress); answers the break status, or ~0u when it never stopped.
  uint32_t RunToStop(int max_polls = 1000);
  bool Running();

 private:
  PrbHandle h_ = 0;
  bool deterministic_;
  uint64_t budget_;
};

// Runs an ELF under qemu-system-mips(el) -M malta -cpu 4Kc with its gdb stub,
// feeding gdb the given commands after connecting. Answers gdb's output.
// With a boot ROM image (bios) QEMU starts from it at the reset vector, as
// after a cold reset, and the ELF only gives gdb its symbols. qemu_options go
// on QEMU's command line.
std::string RunQemuGdb(const std::string& elf, bool big_endian,
                       const std::vector<std::string>& commands, int timeout_seconds = 60,
                       const std::string& bios = "", const std::string& qemu_options = "");
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string TempPath(const std::string& stem);

}  // namespace zl::test
