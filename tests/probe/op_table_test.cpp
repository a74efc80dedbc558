// The simulator's op list (probe/sim_ops.def) against GNU objdump for MIPS32:
// every code of every field the decoder reads, and many random words, must
// name the instruction objdump names; words the decoder leaves to the
// reserved-instruction and coprocessor ops must be none of the instructions
// the list names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "probe/sim_ops.h"
#include "tests/probe/sim_harness.h"

namespace zl::test {
namespace {

using sim::Field;

// objdump's mnemonic of each word, in order.
std::vector<std::string> Mnemonics(const std::vector<uint32_t>& words) {
  const std::string bin = TempPath("zl-ops") + ".bin";
  {
    std::ofstream out(bin, std::ios::binary);
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) out.put(static_cast<char>(w >> (8 * i)));
  }
  const std::string cmd = "mipsel-linux-gnu-objdump -D -b binary -m mips:isa32 -M no-aliases " + bin;
  std::vector<std::string> names;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  char line[512];
  while (p && fgets(line, sizeof line, p.get())) {
    unsigned addr, word;
    char name[64];
    if (std::sscanf(line, " %x: %x %63s", &addr, &word, name) == 3 && addr == 4 * names.size()) names.push_back(name);
  }
  std::remove(bin.c_str());
  return names;
}

// A word with the code at the field and the other fields as given by bits.
uint32_t WordFor(Field field, uint32_t code, uint32_t bits) {
  switch (field) {
    case Field::Primary: return (code << 26) | (bits & 0x03FFFFFF);
    case Field::Special: return (bits & 0x03FFFFC0) | code;
    case Field::Regimm: return (1u << 26) | (bits & 0x03E0FFFF) | (code << 16);
    case Field::Special2: return (0x1Cu << 26) | (bits & 0x03FFFFC0) | code;
    case Field::Cop0: return (0x10u << 26) | (code << 21) | (bits & 0x001FF807);
    case Field::Cop0Co: return (0x10u << 26) | (1u << 25) | code;
    case Field::None: break;
  }
  return 0;
}

TEST(OpTable, DecoderNamesWhatObjdumpNames) {
  if (!HaveTool("mipsel-linux-gnu-objdump")) GTEST_SKIP() << "mipsel-linux-gnu-objdump missing";
  std::vector<uint32_t> words;
  // Every code of each field, with register fields objdump accepts for it (the
  // shift amount and the unused register fields zero, the operands nonzero).
  const std::pair<Field, uint32_t> fields[] = {{Field::Primary, 64},  {Field::Special, 64}, {Field::Regimm, 32},
                                               {Field::Special2, 64}, {Field::Cop0, 32},    {Field::Cop0Co, 64}};
  for (const auto& [field, count] : fields)
    for (uint32_t code = 0; code < count; ++code)
      for (const uint32_t bits : {0x00853010u, 0x00A00000u, 0x00053000u, 0x00800000u, 0x00A06000u, 0x00003000u, 0u})
        words.push_back(WordFor(field, code, bits));
  uint32_t x = 20240611;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1664525 + 1013904223;
    words.push_back(x);
  }
  const std::vector<std::string> names = Mnemonics(words);
  ASSERT_EQ(names.size(), words.size());

  std::set<std::string> listed;  // the instructions the list names
  for (const sim::OpInfo& info : sim::kOpInfo)
    if (info.kind != sim::Kind::Internal) listed.insert(info.name);
  // Ops that stand for several instructions: the names objdump may give them.
  const std::map<std::string, std::set<std::string>> kStandsFor = {
      {"nop", {"sync", "pref"}},
      {"sub", {"neg"}},  // from r0
      {"subu", {"negu"}},
      {"cop1", {"movf", "movt", "lwc1", "ldc1", "swc1", "sdc1"}},
      {"cop2", {"lwc2", "ldc2", "swc2", "sdc2"}},
  };
  std::set<std::string> used, agreed;
  int shown = 0;
  for (size_t i = 0; i < words.size() && shown < 20; ++i) {
    const std::string ours = sim::kOpInfo[sim::OpOf(words[i])].name;
    const std::string& theirs = names[i];
    // Fields objdump wants zero, which the decoder leaves alone (c0: a COP0 operation
    // with such fields).
    if (theirs == ".word" || theirs == "c0") continue;
    bool ok;
    if (ours == theirs) {
      ok = true;
      agreed.insert(ours);
    } else if (kStandsFor.count(ours) && kStandsFor.at(ours).count(theirs)) {
      ok = true;
      used.insert(ours + " " + theirs);
    } else {
      // reserved, or a coprocessor's instruction: unusable, whatever objdump calls it
      ok = (ours == "ri" || ours == "cop0_ri" || ours == "cop1" || ours == "cop2") && !listed.count(theirs);
    }
    if (!ok) {
      ++shown;
      char w[16];
      std::snprintf(w, sizeof w, "%08X", words[i]);
      ADD_FAILURE() << w << ": the decoder names " << ours << ", objdump " << theirs;
    }
  }
  // Every instruction of the list is met under its own name, every allowance used.
  for (const std::string& name : listed) {
    if (name != "ri" && name != "cop0_ri" && name != "cop1" && name != "cop2" && name != "nop") {
      EXPECT_TRUE(agreed.count(name)) << name << ": no word that objdump names so";
    }
  }
  for (const auto& [op, theirs] : kStandsFor) {
    for (const std::string& name : theirs) {
      EXPECT_TRUE(used.count(op + " " + name)) << "unused allowance: " << op << " for " << name;
    }
  }
}

}  // namespace
}  // namespace zl::test
