/*
 * Runs one ELF program on two machines so that tests can compare the outcomes: the simulated CPU
 * behind the probe API, and QEMU driven by a gdb script. ReadElf turns a file into segments and
 * symbols, SimSession::Load writes those segments into simulated memory and sets the PC, and
 * RunToStop runs until a stop whose cause it returns. RunQemuGdb takes the same file by path and
 * returns gdb's text for the caller to parse. Failures mostly come back as values (0, ~0u, an
 * empty or short vector), so callers must check them.
 */
#include "tests/probe/sim_harness.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "probe/prb_test.h"

namespace zl::test {

namespace {

// Assembles size bytes in the file's byte order: 12 34 with size 2 gives 0x1234 big-endian and
// 0x3412 little-endian. There is no bounds check here, so the caller must first know that off +
// size fits.
uint32_t Get(const std::vector<uint8_t>& b, size_t off, int size, bool be) {
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) {
    const uint32_t byte = b[off + i];
    v |= be ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
  }
  return v;
}

// A shell has no escape inside single quotes, so each quote closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

// Covers segment addresses and file bytes in segment order. memsz is left out, so a change in
// zero-filled space alone keeps the digest.
uint64_t LoadedDigest(const ElfImage& image) {
  uint64_t digest = 0xCBF29CE484222325ull;  // FNV-1a
  for (const ElfImage::Segment& seg : image.segments) {
    for (int i = 0; i < 4; ++i) digest = (digest ^ ((seg.vaddr >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    // A segment that starts at file offset 0 carries the 52-byte ELF32 header. Skipping it keeps
    // fields such as the section table offset from changing the digest.
    const bool header = seg.data.size() >= 52 && seg.data[0] == 0x7F && seg.data[1] == 'E' && seg.data[2] == 'L' &&
                        seg.data[3] == 'F';
    for (size_t i = header ? 52 : 0; i < seg.data.size(); ++i) digest = (digest ^ seg.data[i]) * 0x100000001B3ull;
  }
  return digest;
}

// 0 means not found, so a symbol really at address 0 looks the same as a missing one.
uint32_t ElfImage::Symbol(const std::string& name) const {
  auto it = symbols.find(name);
  return it == symbols.end() ? 0 : it->second;
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ReadElf(const std::string& path, ElfImage& image, std::string& error) {
  const std::vector<uint8_t> b = ReadFileBytes(path);
  // Byte 4 is the ELF class, 1 for 32-bit; byte 5 below is the data encoding, 2 for big-endian.
  if (b.size() < 52 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1) {
    error = path + ": not an ELF32 file";
    return false;
  }
  const bool be = b[5] == 2;
  image = ElfImage{};
  image.big_endian = be;
  image.entry = Get(b, 24, 4, be);
  const uint32_t phoff = Get(b, 28, 4, be), shoff = Get(b, 32, 4, be);
  const uint32_t phnum = Get(b, 44, 2, be), shnum = Get(b, 48, 2, be);
  for (uint32_t i = 0; i < phnum; ++i) {
    const size_t p = phoff + size_t{i} * 32;
    if (p + 32 > b.size()) break;
    if (Get(b, p, 4, be) != 1) continue;  // PT_LOAD
    const uint32_t off = Get(b, p + 4, 4, be), vaddr = Get(b, p + 8, 4, be);
    const uint32_t filesz = Get(b, p + 16, 4, be), memsz = Get(b, p + 20, 4, be);
    // Widened before adding: with a 64-bit size_t, off 0xFFFFFFF0 plus filesz 0x20 exceeds the
    // file size instead of wrapping to 0x10.
    if (size_t{off} + filesz > b.size()) {
      error = path + ": segment beyond the file";
      return false;
    }
    image.segments.push_back({vaddr, memsz, std::vector<uint8_t>(b.begin() + off, b.begin() + off + filesz)});
  }
  for (uint32_t i = 0; i < shnum; ++i) {
    const size_t s = shoff + size_t{i} * 40;
    if (s + 40 > b.size() || Get(b, s + 4, 4, be) != 2) continue;  // SHT_SYMTAB
    const uint32_t off = Get(b, s + 16, 4, be), size = Get(b, s + 20, 4, be), link = Get(b, s + 24, 4, be);
    // A symbol table's link field is the section index of its string table.
    const size_t strsh = shoff + size_t{link} * 40;
    if (strsh + 40 > b.size()) continue;
    const uint32_t stroff = Get(b, strsh + 16, 4, be), strsize = Get(b, strsh + 20, 4, be);
    for (uint32_t e = off; e + 16 <= off + size && e + 16 <= b.size(); e += 16) {
      const uint32_t name = Get(b, e, 4, be);
      if (name >= strsize || size_t{stroff} + name >= b.size()) continue;
      std::string n(reinterpret_cast<const char*>(&b[stroff + name]));
      // The last entry of a name wins. ELF puts local symbols first, so a global replaces a local
      // of the same name.
      if (!n.empty()) image.symbols[n] = Get(b, e + 4, 4, be);
    }
  }
  return true;
}

std::string FixturePath(const std::string& name) { return std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/sim/" + name; }

bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Only makes a name and creates nothing. The process id separates parallel test processes, the
// atomic counter separates calls within one.
std::string TempPath(const std::string& stem) {
  static std::atomic<int> counter{0};
  return (std::filesystem::temp_directory_path() /
          (stem + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
      .string();
}

// The board text and mode are set through calls that take no handle, before PrbOpen, and the
// destructor resets them the same way, so keep one session alive at a time.
SimSession::SimSession(const std::string& board, bool deterministic, uint64_t budget)
    : deterministic_(deterministic), budget_(budget) {
  probetest::SetBoardText(board);
  probetest::SetDeterministic(deterministic, budget);
  std::array<uint8_t, kPrbOpenBlockSize> block{};
  PrbPutU32(block.data(), 0, 1);
  h_ = PrbOpen(block.data());
}

SimSession::~SimSession() {
  if (h_) PrbClose(h_);
  probetest::ResetAll();
}

bool SimSession::Load(const ElfImage& image) {
  for (const auto& seg : image.segments) {
    std::vector<uint8_t> bytes = seg.data;
    // Zero-fills what the file does not store: 0x100 file bytes with memsz 0x180 get 0x80 zeros.
    bytes.resize(seg.memsz, 0);
    auto spec = PrbMakeSpec(4, seg.vaddr);
    uint32_t n = static_cast<uint32_t>(bytes.size());
    if (PrbWriteMemory(h_, spec.data(), &n, bytes.data()) != kPrbOk) return false;
  }
  SetReg(kPrbRegPc, image.entry);
  return true;
}

// big_endian must match the board's byte order: 0x24421E61 is stored as 24 42 1E 61 or as 61 1E 42
// 24.
bool SimSession::WriteWords(uint32_t address, const std::vector<uint32_t>& words, bool big_endian) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (big_endian ? 24 - 8 * i : 8 * i)));
  auto spec = PrbMakeSpec(4, address);
  uint32_t n = static_cast<uint32_t>(bytes.size());
  return PrbWriteMemory(h_, spec.data(), &n, bytes.data()) == kPrbOk;
}

std::vector<uint8_t> SimSession::Read(uint32_t address, uint32_t count) {
  std::vector<uint8_t> out(count);
  auto spec = PrbMakeSpec(4, address);
  uint32_t n = count;
  PrbReadMemory(h_, spec.data(), &n, out.data());
  // The result has the length left in n, so callers detect a short read by its size.
  out.resize(n);
  return out;
}

uint32_t SimSession::Reg(uint32_t number) {
  uint64_t v = 0;
  PrbGetReg64(h_, number, &v);
  return static_cast<uint32_t>(v);
}

void SimSession::SetReg(uint32_t number, uint32_t value) { PrbSetReg64(h_, number, value, 0); }

bool SimSession::Running() {
  std::array<uint8_t, kPrbInfoSize> info{};
  PrbInfo(h_, info.data());
  return info[0] & kPrbInfoRunning;
}

// max_polls limits the run in both modes: as a count of Running() polls, or times budget_ as an
// instruction allowance on top of the current count. ~0u means the run did not start or did not
// stop in time.
uint32_t SimSession::RunToStop(int max_polls) {
  if (PrbRun(h_) != kPrbOk) return ~0u;
  bool stopped = false;
  if (deterministic_) {
    for (int i = 0; i < max_polls && !stopped; ++i) stopped = !Running();
  } else {
    stopped = probetest::WaitWhileRunning(probetest::InstructionCount() + max_polls * budget_);
  }
  if (!stopped) {
    // Breaks in so that the program is not left running after the limit.
    PrbBreak(h_);
    return ~0u;
  }
  uint32_t status = 0;
  PrbGetBreakStatus(h_, &status);
  return status;
}

// gdb starts QEMU itself and talks to its stub over stdin and stdout, so monitor and serial are
// off to keep that channel clear. -S holds the CPU until the script continues it. The exit status
// is dropped, so callers judge success by the printed lines or dumped files.
std::string RunQemuGdb(const std::string& elf, bool big_endian,
                       const std::vector<std::string>& commands, int timeout_seconds,
                       const std::string& bios, const std::string& qemu_options) {
  const std::string script = TempPath("zl-gdb") + ".gdb";
  {
    // The inner scope closes the stream, which flushes the script before gdb reads it.
    std::ofstream out(script);
    out << "set pagination off\nset confirm off\n";
    out << "target remote | exec " << (big_endian ? "qemu-system-mips" : "qemu-system-mipsel")
        << " -M malta -cpu 4Kc -m 64 -display none -monitor none -serial none -nodefaults "
        << (bios.empty() ? "-kernel " + elf : "-bios " + bios) << " " << qemu_options << " -gdb stdio -S\n";
    for (const auto& c : commands) out << c << "\n";
    out << "kill\nquit\n";
  }
  // -nx skips gdb's init files, so a user's settings cannot alter the output; timeout ends a run
  // that never reaches its breakpoint.
  const std::string cmd = "timeout " + std::to_string(timeout_seconds) + " gdb-multiarch -batch -nx -x " +
                          Quote(script) + " " + Quote(elf) + " 2>&1";
  std::string output;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
    pclose(p);
  }
  std::filesystem::remove(script);
  return output;
}

}  // namespace zl::test
