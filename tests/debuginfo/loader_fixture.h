// The loader's fixture programs (tests/fixtures/loader, built with the tests) and a run of
// zelmaro-cli that loads one and logs what the given commands print.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "debuginfo/load_command.h"
#include "debuginfo/object_file.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "tests/debuginfo/store_fixture.h"
#include "tests/symbolic/tool_run.h"

namespace zl::test {

// A fresh engine and store (U = 16) for an in-process load with -XG on a target.
inline void ResetForLoad(TargetPort* target) {
  ResetStore(16);
  g_settings.startup.ToolchainKind = kToolchainG;
  ConnectTarget(target);
}

inline std::string FixturePath(const std::string& name) {
  return std::string(ZL_LOADER_FIXTURES) + "/" + name + ".elf";
}
inline bool HaveFixture(const std::string& name) {
  return std::filesystem::exists(FixturePath(name));
}
inline bool BigEndianFixture(const std::string& name) {
  return name.ends_with("-eb");
}

// Lines without trailing blanks. The download's percentages ("  0 %  5 %100 %"), which
// the console overwrites and a log keeps, are left out of the line they lead.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  static const std::regex percentages(R"(^(?:\s*\d+ %)+)");
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    out.push_back(std::regex_replace(line, percentages, ""));
  }
  return out;
}

struct CliRun {
  std::string output;  // what zelmaro-cli printed
  std::string log;     // the output log of the commands (no paging)
};

// Runs zelmaro-cli in a scratch folder with `commands` (lines) between ">run.log" and ">";
// a big-endian board when asked. "{elf}" in the commands stands for the fixture's path,
// "{stem}" for that path without its extension.
inline CliRun RunCli(const std::string& commands, bool big_endian_board,
                     const std::string& fixture = "", const std::string& options = "-XG -B40000") {
  ScratchDir dir("loader_cli");
  std::string text = commands;
  std::string elf = FixturePath(fixture);
  for (size_t at; (at = text.find("{elf}")) != std::string::npos;) text.replace(at, 5, elf);
  for (size_t at; (at = text.find("{stem}")) != std::string::npos;)
    text.replace(at, 6, elf.substr(0, elf.size() - 4));
  WriteFile(dir.File("ZLXQM32X.CFG"), "; every address is valid\n");
  WriteFile(dir.File("input.txt"), ">run.log\n" + text + ">\n");
  std::string env;
  if (big_endian_board) {
    WriteFile(dir.File("eb.board"), "endian big\n");
    env = "ZLPROBE_BOARD=eb.board ";
  }
  std::string command = "cd '" + dir.path() + "' && " + env + "'" + ZL_CLI_PATH +
                        "' --input input.txt " + options + " > output.txt 2>&1";
  CliRun run;
  if (std::system(command.c_str()) != 0) run.output = "(zelmaro-cli failed)\n";
  run.output += ReadFile(dir.File("output.txt"));
  run.log = ReadFile(dir.File("run.log"));
  return run;
}

// The bytes of the S3 records of an S-record text, by address.
inline std::map<uint32_t, uint8_t> S3Bytes(const std::string& srec) {
  std::map<uint32_t, uint8_t> bytes;
  for (const std::string& line : SplitLines(srec)) {
    if (line.rfind("S3", 0) != 0) continue;
    uint32_t count = static_cast<uint32_t>(std::stoul(line.substr(2, 2), nullptr, 16));
    uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(4, 8), nullptr, 16));
    for (uint32_t i = 0; i + 5 < count; ++i)
      bytes[address + i] = static_cast<uint8_t>(std::stoul(line.substr(12 + 2 * i, 2), nullptr, 16));
  }
  return bytes;
}

// The bytes objcopy puts into S3 records (at load addresses), by address.
inline std::map<uint32_t, uint8_t> SrecBytes(const std::string& elf) {
  return S3Bytes(
      RunTool({"mipsel-linux-gnu-objcopy", "-O", "srec", "--srec-forceS3", elf, "/dev/stdout"}).output);
}

// The lines a command printed in the log: behind its echo ">command" up to the next prompt.
inline std::vector<std::string> CommandOutput(const std::string& log, const std::string& command) {
  std::vector<std::string> lines = SplitLines(log), out;
  bool in = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '>') {
      if (in) break;
      in = line == ">" + command;
      continue;
    }
    if (in) out.push_back(line);
  }
  return out;
}

// The section headers of a 32-bit ELF file (either byte order), read the plain way, so
// that a test can find the bytes it changes.
struct ElfSection {
  std::string name;
  uint32_t type = 0, addr = 0, offset = 0, size = 0;
  uint32_t header = 0;  // file offset of the section header
};

inline uint32_t ElfWord(const std::string& b, size_t at, size_t n) {
  uint32_t v = 0;
  bool big = b[5] == 2;
  for (size_t i = 0; i < n; ++i) {
    uint8_t byte = static_cast<uint8_t>(b[at + (big ? i : n - 1 - i)]);
    v = v << 8 | byte;
  }
  return v;
}

inline std::vector<ElfSection> ElfSections(const std::string& b) {
  std::vector<ElfSection> out;
  uint32_t shoff = ElfWord(b, 32, 4), count = ElfWord(b, 48, 2), names = ElfWord(b, 50, 2);
  uint32_t names_at = ElfWord(b, shoff + names * 40 + 16, 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t h = shoff + i * 40;
    ElfSection s;
    s.name = std::string(b.c_str() + names_at + ElfWord(b, h, 4));
    s.type = ElfWord(b, h + 4, 4);
    s.addr = ElfWord(b, h + 12, 4);
    s.offset = ElfWord(b, h + 16, 4);
    s.size = ElfWord(b, h + 20, 4);
    s.header = h;
    out.push_back(s);
  }
  return out;
}

inline ElfSection FindSection(const std::string& b, const std::string& name) {
  for (const ElfSection& s : ElfSections(b))
    if (s.name == name) return s;
  return ElfSection{};
}

}  // namespace zl::test
