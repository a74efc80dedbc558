// Whole-program sessions on the simulated target with a fixture program in memory: the
// headless host runs the real command loop, with command text in and console text out;
// the first line puts the fixture's S-records into target memory with RD.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/host.h"
#include "engine/core_main.h"
#include "engine/settings.h"
#include "probe/prb_api.h"
#include "probe/prb_test.h"
#include "target/probe_link.h"
#include "tests/symbolic/tool_run.h"
#include "wiring/state_registry.h"

namespace zl::test {

inline std::string FixturePath(const std::string& name) {
  return std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/run/" + name;
}

// The fixture's symbols by nm (low 32 bits).
inline std::map<std::string, uint32_t> FixtureSymbols(const std::string& elf) {
  std::map<std::string, uint32_t> symbols;
  std::istringstream lines(RunTool({"mipsel-linux-gnu-nm", elf}).output);
  std::string value, kind, name;
  while (lines >> value >> kind >> name) symbols[name] = static_cast<uint32_t>(std::stoull(value, nullptr, 16));
  return symbols;
}

inline std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

struct ImagePiece {
  uint32_t address;
  std::string bytes;
};

// S1/S2/S3 data records.
inline std::vector<ImagePiece> ReadSRecords(const std::string& path) {
  std::vector<ImagePiece> pieces;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 4 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
    const int address_bytes = line[1] - '0' + 1;
    const int count = std::stoi(line.substr(2, 2), nullptr, 16);
    const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(4, 2 * address_bytes), nullptr, 16));
    std::string bytes;
    for (int i = 0; i < count - address_bytes - 1; ++i)
      bytes += static_cast<char>(std::stoi(line.substr(4 + 2 * address_bytes + 2 * i, 2), nullptr, 16));
    if (!pieces.empty() && pieces.back().address + pieces.back().bytes.size() == address)
      pieces.back().bytes += bytes;
    else
      pieces.push_back({address, bytes});
  }
  return pieces;
}

// The lines of a session in the current folder: "RD" of a copy of the S-records first.
inline std::string WithFixture(const std::string& srec, const std::string& input) {
  if (srec.empty()) return input;
  std::filesystem::copy_file(srec, "fixture.srec", std::filesystem::copy_options::overwrite_existing);
  return "RD fixture.srec\n" + input;
}

// Input lines with calls between them: a call runs when the host asks for the next line,
// that is while the engine waits for a command, as a window would act.
class ScriptBuffer : public std::streambuf {
 public:
  void Line(const std::string& text) { items_.push_back({text + "\n", {}}); }
  void Call(std::function<void()> call) { items_.push_back({"", std::move(call)}); }

 protected:
  int_type underflow() override {
    while (next_ < items_.size()) {
      Item& item = items_[next_++];
      if (item.call) {
        item.call();
        continue;
      }
      current_ = item.text;
      setg(current_.data(), current_.data(), current_.data() + current_.size());
      return traits_type::to_int_type(current_[0]);
    }
    return traits_type::eof();
  }

 private:
  struct Item {
    std::string text;
    std::function<void()> call;
  };
  std::vector<Item> items_;
  size_t next_ = 0;
  std::string current_;
};

// A folder of its own holding the configuration file; the session runs there.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("zl_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    std::ofstream("ZLXQM32X.CFG") << "; every address is valid\n";
  }
  void TearDown() override {
    ResetAllState();
    probetest::ResetAll();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  // Runs the lines (each ended by LF) with the S-records placed; the console text.
  // startup: the engine's start-up options (a key replay file, for one).
  std::string Session(const std::string& srec, const std::string& input, const std::string& board = "",
                      const std::string& startup = "") {
    ResetAllState();
    g_settings.StartupText = startup;
    probetest::ResetAll();
    probetest::SetDeterministic(true);
    probetest::SetBoardText(board);
    std::istringstream in(WithFixture(srec, input));
    std::ostringstream out;
    HostOptions options;
    options.open_probe = true;
    HeadlessHost host(in, out, options);
    host.Run(CoreMain);
    return out.str();
  }

  std::filesystem::path old_dir_, dir_;
};

// Lines of the output that begin with prefix.
inline std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The general registers of the last R listing in the text: R0-R31, then PC, LO, HI.
inline std::vector<uint32_t> LastRegisterListing(const std::string& text) {
  std::vector<uint32_t> regs;
  const size_t at = text.rfind("R 0- 7:");
  if (at == std::string::npos) return regs;
  std::istringstream lines(text.substr(at));
  std::string l;
  for (int row = 0; row < 4 && std::getline(lines, l); ++row) {
    std::istringstream words(l.substr(7));
    std::string w;
    while (words >> w) regs.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 16)));
  }
  std::getline(lines, l);  // "    PC:xxxxxxxx"
  regs.push_back(static_cast<uint32_t>(std::stoul(l.substr(l.find(':') + 1, 8), nullptr, 16)));
  std::getline(lines, l);  // "    LO:xxxxxxxx       HI:xxxxxxxx"
  regs.push_back(static_cast<uint32_t>(std::stoul(l.substr(l.find("LO:") + 3, 8), nullptr, 16)));
  regs.push_back(static_cast<uint32_t>(std::stoul(l.substr(l.find("HI:") + 3, 8), nullptr, 16)));
  return regs;
}

}  // namespace zl::test
