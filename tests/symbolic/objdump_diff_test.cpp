// Differential test of the disassembler against GNU objdump: for every table row,
// words with the row's fixed bits and random free bits are disassembled by both, and
// the mnemonics and operand values (as numbers) must agree, apart from the differences
// listed in Normalize.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "symbolic/disassembler.h"
#include "symbolic/opcode_table.h"
#include "tests/symbolic/test_seam.h"
#include "tests/symbolic/tool_run.h"

namespace zl {
namespace {
using namespace zl::test;

constexpr uint32_t kBase = 0x80000000;
constexpr int kWordsPerRow = 16;

const char* MachineOf(OpcodeIsa isa) {
  switch (isa) {
    case OpcodeIsa::kMips32:
      return "mips:isa32";
    case OpcodeIsa::kMips1:
      return "mips:3000";
    case OpcodeIsa::kMips2:
      return "mips:6000";
    case OpcodeIsa::kMips64:
      return "mips:isa64";
    case OpcodeIsa::kR4650:
      return "mips:4650";
    case OpcodeIsa::kVr4111:
      return "mips:4111";
    case OpcodeIsa::kVr5400:
      return "mips:5400";
  }
  return "mips:isa32";
}

struct Decoded {
  std::string mnemonic;                           // upper case; "????" / ".WORD" when invalid
  std::vector<std::optional<uint32_t>> operands;  // nullopt: not a number
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ',' || c == '(' || c == ')' || c == '[' || c == ']' || c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::optional<uint32_t> ParseNumber(std::string t, int radix) {
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.erase(0, 1);
  }
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
    t.erase(0, 2);
    radix = 16;
  }
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    int d = isdigit(static_cast<unsigned char>(c))    ? c - '0'
            : isxdigit(static_cast<unsigned char>(c)) ? (tolower(c) - 'a' + 10)
                                                      : 99;
    if (d >= radix) return std::nullopt;
    v = v * radix + d;
  }
  uint32_t r = static_cast<uint32_t>(v);
  return negative ? 0u - r : r;
}

// objdump's operand token as a number.
std::optional<uint32_t> ObjdumpOperand(const std::string& t) {
  static const std::map<std::string, uint32_t> fp_control = {
      {"c1_fir", 0},   {"c1_ufr", 1},   {"c1_unfr", 4}, {"c1_fccr", 25},
      {"c1_fexr", 26}, {"c1_fenr", 28}, {"c1_fcsr", 31}};
  if (auto it = fp_control.find(t); it != fp_control.end()) return it->second;
  for (const char* prefix : {"$fcc", "$cc", "$f", "$"})
    if (t.rfind(prefix, 0) == 0) return ParseNumber(t.substr(strlen(prefix)), 10);
  return ParseNumber(t, 10);
}

std::optional<uint32_t> OurOperand(const std::string& t) {
  for (const char* prefix : {"dr", "r", "f", "$"})
    if (t.rfind(prefix, 0) == 0) return ParseNumber(t.substr(strlen(prefix)), 10);
  return ParseNumber(t, 16);
}

Decoded ParseOurs(const std::string& text) {
  Decoded d;
  size_t tab = text.find('\t');
  d.mnemonic = text.substr(0, tab);
  if (tab != std::string::npos)
    for (const std::string& t : SplitOperands(text.substr(tab + 1)))
      d.operands.push_back(OurOperand(t));
  return d;
}

// "80000010:\t0c000010 \tjal\t0x80000040 <.data+0x40>"
std::map<uint32_t, Decoded> ParseObjdump(const std::string& output) {
  static const std::regex line(R"(^\s*([0-9a-f]+):\t[0-9a-f]{8} \t(\S+)(?:\t(.*))?$)");
  static const std::regex symbol(R"( ?<[^>]*>)");
  std::map<uint32_t, Decoded> out;
  std::istringstream in(output);
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    if (!std::regex_match(text, m, line)) continue;
    Decoded d;
    d.mnemonic = Upper(m[2]);
    for (const std::string& t : SplitOperands(std::regex_replace(std::string(m[3]), symbol, "")))
      d.operands.push_back(ObjdumpOperand(t));
    out[static_cast<uint32_t>(std::stoull(m[1], nullptr, 16))] = d;
  }
  return out;
}

// Rows whose masks leave bits free that the architecture fixes: words that break the
// rule decode here, where objdump shows .word (or marks the operands).
bool BreaksArchitectureRule(const OpcodeRecord& form, uint32_t word) {
  const std::string m = form.mnemonic;
  uint32_t rt = (word >> 16) & 31, rd = (word >> 11) & 31, sa = (word >> 6) & 31;
  if (m == "CLO" || m == "CLZ" || m == "DCLO" || m == "DCLZ") return rt != rd || sa != 0;
  if (m == "MADD" || m == "MADDU" || m == "MSUB" || m == "MSUBU") return rd != 0 || sa != 0;
  if (m == "MUL" && form.isa == OpcodeIsa::kMips32) return sa != 0;
  return false;
}

// The differences between our text and objdump's that this disassembler has on
// purpose. Rewrites our decoding into objdump's spelling; objdump's own operands may be
// cut to ours where objdump shows a code we leave out.
void Normalize(const OpcodeRecord& form, Decoded& ours, Decoded& theirs) {
  using V = std::optional<uint32_t>;
  const std::string m = ours.mnemonic;
  // NOP, SSNOP, MOVE and DMOVE are short forms objdump shows raw with no-aliases.
  if (m == "NOP") ours = {"SLL", {V(0), V(0), V(0)}};
  if (m == "SSNOP") ours = {"SLL", {V(0), V(0), V(1)}};
  if (m == "MOVE") ours = {"ADDU", {ours.operands[0], ours.operands[1], V(0)}};
  if (m == "DMOVE") ours = {"DADDU", {ours.operands[0], ours.operands[1], V(0)}};
  // BREAK, SYSCALL, SDBBP, WAIT and SYNC print bare; the trap codes are left out.
  if (m == "BREAK" || m == "SYSCALL" || m == "SDBBP" || m == "WAIT" || m == "SYNC" || m == "TEQ" ||
      m == "TGE" || m == "TGEU" || m == "TLT" || m == "TLTU" || m == "TNE")
    if (theirs.operands.size() > ours.operands.size()) theirs.operands.resize(ours.operands.size());
  // JALR always shows the link register.
  if (m == "JALR" && theirs.operands.size() == 1)
    theirs.operands.insert(theirs.operands.begin(), V(31));
  // objdump writes the divides with a zero destination, and SUB from r0 as NEG.
  if (m == "DIV" || m == "DIVU" || m == "DDIV" || m == "DDIVU")
    if (theirs.operands.size() == 3 && theirs.operands[0] == V(0))
      theirs.operands.erase(theirs.operands.begin());
  static const std::map<std::string, std::string> neg_as_sub = {
      {"NEG", "SUB"}, {"NEGU", "SUBU"}, {"DNEG", "DSUB"}, {"DNEGU", "DSUBU"}};
  if (auto it = neg_as_sub.find(theirs.mnemonic);
      it != neg_as_sub.end() && theirs.operands.size() == 2) {
    theirs.mnemonic = it->second;
    theirs.operands.insert(theirs.operands.begin() + 1, V(0));
  }
  // COP0..COP3 are objdump's c0..c3.
  if (m.size() == 4 && m.rfind("COP", 0) == 0) ours.mnemonic = "C" + m.substr(3);
  // The BC2 rows with a condition code come before the rows without one: code 0
  // shows as "0,".
  if (form.operandCoder == 24 && m.rfind("BC2", 0) == 0 && ours.operands.size() == 2 &&
      ours.operands[0] == V(0) && theirs.operands.size() == 1)
    ours.operands.erase(ours.operands.begin());
  // MDMX element selectors 8 to 15 are reserved encodings: we show them as elements,
  // objdump as the vector or immediate form.
  if ((form.operandCoder == 32 || form.operandCoder == 34) && ours.operands.back() >= V(8))
    ours.operands.pop_back();
  // A word no form matches: "????" where objdump shows .word.
  if (m == "????") ours = {".WORD", {}};
  if (theirs.mnemonic == ".WORD") theirs.operands.clear();
}

std::string Show(const Decoded& d) {
  std::ostringstream s;
  s << d.mnemonic;
  for (const auto& v : d.operands) {
    s << " ";
    if (v)
      s << std::hex << *v;
    else
      s << "?";
  }
  return s.str();
}

struct Sample {
  uint32_t word;
  size_t row;  // generating row
};

TEST(ObjdumpDifferential, EveryRowAgreesWithObjdump) {
  const char* objdump = "mipsel-linux-gnu-objdump";
  if (!HaveTool(objdump)) GTEST_SKIP() << objdump << " not installed";
  InstallTestSeam();
  ScratchDir dir("objdump-diff");

  // Words per machine: every row's words go to the machine of the row that decodes them.
  std::map<std::string, std::vector<Sample>> by_machine;
  std::mt19937 rng(20261216);
  for (size_t row = 0; row < kOpcodeCount; ++row) {
    const OpcodeRecord& r = OpcodeTable[row];
    for (int n = 0; n < kWordsPerRow; ++n) {
      uint32_t word = r.match | (n == 0 ? 0u : (rng() & ~r.mask));
      gDisasm.instructionWord = word;
      gDisasm.address = 0;
      ASSERT_GE(DecodeInstruction(), 0);
      by_machine[MachineOf(gDisasm.form->isa)].push_back({word, row});
    }
  }
  // Words that match no form.
  std::ifstream invalid(std::string(ZL_TEST_SOURCE_DIR) +
                        "/tests/symbolic/data/disasm_invalid.txt");
  for (std::string line; std::getline(invalid, line);)
    if (!line.empty() && line[0] != '#')
      by_machine["mips:isa32"].push_back(
          {static_cast<uint32_t>(std::stoul(line, nullptr, 16)), kOpcodeCount});

  int compared = 0, differing = 0;
  for (bool big_endian : {false, true}) {
    for (const auto& [machine, samples] : by_machine) {
      std::vector<uint32_t> words;
      for (const Sample& s : samples) words.push_back(s.word);
      std::string file = dir.File("words.bin");
      WriteFile(file, WordBytes(words, big_endian));
      ToolResult r =
          RunTool({objdump, "-D", "-z", "-b", "binary", "-m", machine, big_endian ? "-EB" : "-EL",
                   "--adjust-vma=0x80000000", "-M",
                   "no-aliases,gpr-names=numeric,fpr-names=numeric,cp0-names=numeric", file});
      ASSERT_EQ(r.status, 0) << r.output;
      std::map<uint32_t, Decoded> theirs = ParseObjdump(r.output);
      for (size_t i = 0; i < samples.size(); ++i) {
        uint32_t address = kBase + 4 * static_cast<uint32_t>(i);
        gDisasm.instructionWord = samples[i].word;
        std::string text;
        DisassembleInstruction(address, text);
        Decoded ours = ParseOurs(text);
        auto it = theirs.find(address);
        ASSERT_NE(it, theirs.end()) << machine << " gave no line for " << std::hex << address;
        Decoded expected = it->second;
        gDisasm.address = address;
        DecodeInstruction();
        if (gDisasm.form) {
          Normalize(*gDisasm.form, ours, expected);
        } else {
          Normalize(OpcodeTable[kOpcodeCount], ours, expected);
        }
        ++compared;
        if (gDisasm.form && BreaksArchitectureRule(*gDisasm.form, samples[i].word)) continue;
        if (ours.mnemonic != expected.mnemonic || ours.operands != expected.operands) {
          if (++differing <= 400)
            ADD_FAILURE() << machine << (big_endian ? " EB " : " EL ") << std::hex << samples[i].word
                          << " (row " << std::dec << samples[i].row << "): ours \"" << text
                          << "\" = " << Show(ours) << ", objdump " << Show(expected);
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared << " words";
  EXPECT_GT(compared, 2 * 424 * kWordsPerRow);
}

}  // namespace
}  // namespace zl
