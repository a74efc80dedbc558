// DWARF 2 location expressions: what the reader keeps of one, and what the evaluator makes
// of a kept one with a frame's registers and the target's memory: a place in memory or a
// register, a value of its own assembled piece by piece in the target's byte order, or no
// value. The operations no compiler's output in the fixtures uses (the stack operations,
// skip and bra, deref_size, implicit values) are written out here.
#include <string>
#include <vector>

#include "debuginfo/dwarf2.h"
#include "debuginfo/dwarf2_location.h"
#include "target/register_table.h"
#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

// Registers by DWARF number (0-31, FPU 32-63, HI 64, LO 65) and memory by byte.
class PlaceTarget : public FakeTarget {
 public:
  std::map<unsigned, uint32_t> registers;
  std::map<uint32_t, uint8_t> bytes;
  uint32_t RegisterWord(unsigned index) override {
    unsigned dwarf = index < 32 ? index : index == kWordHi ? 64 : index == kWordLo ? 65 : index - kWordFpu + 32;
    auto it = registers.find(dwarf);
    return it == registers.end() ? 0 : it->second;
  }
  bool ReadByte(uint32_t address, uint8_t* value) override {
    auto it = bytes.find(address);
    if (it == bytes.end()) return false;
    *value = it->second;
    return true;
  }
  bool BigEndian() override { return big_endian; }
};

class Locations : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ConnectTarget(&target_);
    target_.registers = {{2, 0x11223344}, {3, 0x55667788}, {4, 0x1000}, {5, 3},        {16, 0x3FD56235},
                         {17, 0x5B930E06}, {34, 0xAABBCCDD}, {35, 0x01020304}, {64, 0x00000002}, {65, 0x0040017C}};
    for (uint32_t i = 0; i < 16; ++i) target_.bytes[0x1000 + i] = static_cast<uint8_t>(0xA0 + i);
    g_store.current.frame_base = 0x1010;
  }
  void TearDown() override {
    ConnectTarget(nullptr);
    StoreTest::TearDown();
  }
  // Operands are written little-endian here; the target's byte order orders memory and pieces.
  EvaluatedPlace Evaluate(std::vector<uint8_t> expr, uint32_t size, bool literal_values = false) {
    const uint32_t id = StoreLocationExpression(expr, false, 0, literal_values);
    EXPECT_NE(id, kNoName);
    return EvaluatePlace(id, size);
  }
  PlaceTarget target_;
};

std::string Hex(const EvaluatedPlace& p) {
  std::string s;
  for (size_t i = 0; i < p.bytes.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", p.bytes[i]);
    s += p.known[i] ? b : "??";
  }
  return s;
}

constexpr uint8_t kPiece = 0x93, kRegx = 0x90, kStackValue = 0x9F, kBreg4 = 0x74, kBreg5 = 0x75;
constexpr uint8_t kLit0 = 0x30, kReg2 = 0x52, kReg3 = 0x53, kReg16 = 0x60, kReg17 = 0x61;

struct ValueCase {
  const char* what;
  std::vector<uint8_t> expr;
  uint32_t size;
  const char* little;  // the value's bytes on a little-endian target ("??": no value)
  const char* big;     // and on a big-endian one
};

// Values of their own: pieces where each operation puts them, stack values.
const ValueCase kValues[] = {
    {"a double in r17, then r16", {kReg17, kPiece, 4, kReg16, kPiece, 4}, 8, "060E935B3562D53F",
     "5B930E063FD56235"},
    {"a long long in LO, then HI", {kRegx, 65, kPiece, 4, kRegx, 64, kPiece, 4}, 8, "7C01400002000000",
     "0040017C00000002"},
    {"a register's low half as a 2-byte piece", {kReg3, kPiece, 2, kReg2, kPiece, 2}, 4, "88774433", "77883344"},
    {"a piece in a register, then one in memory", {kReg2, kPiece, 4, 0x03, 0x04, 0x10, 0, 0, kPiece, 4}, 8,
     "44332211A4A5A6A7", "11223344A4A5A6A7"},
    {"a piece in memory (the frame base), then one in a register", {0x91, 0x70, kPiece, 2, kReg2, kPiece, 2}, 4,
     "A0A14433", "A0A13344"},
    {"a part optimised out", {kReg2, kPiece, 4, kPiece, 4}, 8, "44332211????????", "11223344????????"},
    {"a floating-point pair (low word in the even register) as one piece of two", {kRegx, 34, kPiece, 8}, 8, "", ""},
    {"an implicit value", {0x9E, 4, 1, 2, 3, 4}, 4, "01020304", "01020304"},
    {"r5 * 12 + r4 + 8 as a value", {kBreg5, 0, kLit0 + 12, 0x1E, kBreg4, 0, 0x22, 0x23, 8, kStackValue}, 4,
     "2C100000", "0000102C"},
    {"lit1 lit2 lit3 rot: 3 under 1 under 2; drop drop leaves 3", {0x31, 0x32, 0x33, 0x17, 0x13, 0x13, kStackValue}, 4,
     "03000000", "00000003"},
    {"pick 2 copies the third entry, over the second, swap", {0x37, 0x32, 0x39, 0x15, 2, 0x14, 0x16, 0x1C, kStackValue},
     4, "02000000", "00000002"},
    {"signed division, unsigned modulo, abs of a difference", {0x3A, 0x11, 0x7D, 0x1B, 0x3A, 0x33, 0x1D, 0x22, 0x30,
                                                               0x31, 0x1C, 0x19, 0x22, kStackValue},
     4, "FFFFFFFF", "FFFFFFFF"},
    {"shifts, and, or, xor, not, neg",
     {0x31, 0x4F, 0x24, 0x3F, 0x26, 0x30, 0x20, 0x27, 0x32, 0x1F, 0x1A, 0x33, 0x21, 0x38, 0x25, kStackValue}, 4,
     "FF000000", "000000FF"},
    {"comparisons are signed", {0x30, 0x31, 0x1F, 0x2D, 0x31, 0x30, 0x2B, 0x22, 0x32, 0x32, 0x29, 0x22, 0x32, 0x33, 0x2E,
                                0x22, kStackValue},
     4, "03000000", "00000003"},
    {"skip over an operation; bra taken and not taken",
     {0x35, 0x2F, 1, 0, 0x13, 0x31, 0x28, 1, 0, 0x13, 0x30, 0x28, 1, 0, 0x31, 0x22, kStackValue}, 4, "06000000",
     "00000006"},
    {"deref_size 2 reads a half in the target's order", {0x03, 0x02, 0x10, 0, 0, 0x94, 2, kStackValue}, 4, "A2A30000",
     "0000A2A3"},
    {"a literal alone from clang is the value", {0x11, 0x7D}, 4, "FDFFFFFF", "FFFFFFFD"},
};

TEST_F(Locations, ValuesOfTheirOwnInBothByteOrders) {
  for (bool big : {false, true}) {
    target_.big_endian = big;
    for (const ValueCase& c : kValues) {
      const bool clang = std::string(c.what).find("clang") != std::string::npos;
      const EvaluatedPlace p = Evaluate(c.expr, c.size, clang);
      const std::string want = big ? c.big : c.little;
      if (want.empty()) {
        EXPECT_EQ(p.kind, EvaluatedPlace::kRegister) << c.what;
        EXPECT_EQ(p.where, 34u) << c.what;
        continue;
      }
      EXPECT_EQ(p.kind, EvaluatedPlace::kBytes) << c.what << (big ? " (big-endian)" : "");
      EXPECT_EQ(Hex(p), want) << c.what << (big ? " (big-endian)" : "");
    }
  }
}

TEST_F(Locations, PlacesAndNoValue) {
  // Computed addresses: memory.
  EvaluatedPlace p = Evaluate({kBreg5, 0, kLit0 + 12, 0x1E, kBreg4, 0, 0x22, 0x23, 8}, 2);
  EXPECT_EQ(p.kind, EvaluatedPlace::kMemory);
  EXPECT_EQ(p.where, 3u * 12 + 0x1000 + 8);
  p = Evaluate({0x91, 0x70, 0x06}, 4);  // *(frame base - 16)
  EXPECT_EQ(p.kind, EvaluatedPlace::kMemory);
  EXPECT_EQ(p.where, 0xA3A2A1A0u);
  target_.big_endian = true;
  p = Evaluate({0x91, 0x70, 0x06}, 4);
  EXPECT_EQ(p.where, 0xA0A1A2A3u);
  target_.big_endian = false;
  p = Evaluate({0x11, 0x7D}, 4);  // a literal alone from gcc: an address
  EXPECT_EQ(p.kind, EvaluatedPlace::kMemory);
  EXPECT_EQ(p.where, 0xFFFFFFFDu);
  // Pieces one behind the other in memory are that memory; one register piece is the register.
  p = Evaluate({0x03, 0x00, 0x10, 0, 0, kPiece, 4, 0x03, 0x04, 0x10, 0, 0, kPiece, 4}, 8);
  EXPECT_EQ(p.kind, EvaluatedPlace::kMemory);
  EXPECT_EQ(p.where, 0x1000u);
  p = Evaluate({kRegx, 64, kPiece, 4}, 4);
  EXPECT_EQ(p.kind, EvaluatedPlace::kRegister);
  EXPECT_EQ(p.where, 64u);

  // No value: what cannot be evaluated here.
  const std::vector<std::vector<uint8_t>> none = {
      {0x22},                          // plus on an empty stack
      {0x31, 0x30, 0x1B, kStackValue},  // a division by zero
      {0x92, 70, 0},                    // bregx of a register MIPS has no number for
      {0x03, 0x00, 0x30, 0, 0, 0x06},   // deref of memory that cannot be read
      {0x30, 0x2F, 0xFD, 0xFF},         // a loop: skip back to itself, past the budget
      {0x52, 0x30},                     // a register followed by anything but a piece
      {},                               // nothing
  };
  for (const auto& expr : none) EXPECT_EQ(Evaluate(expr, 4).kind, EvaluatedPlace::kUnavailable) << expr.size();
  std::vector<uint8_t> deep;
  for (int i = 0; i < 70; ++i) deep.push_back(0x30);
  EXPECT_EQ(Evaluate(deep, 4).kind, EvaluatedPlace::kUnavailable) << "a stack deeper than the limit";
}

TEST_F(Locations, TheReaderSortsExpressions) {
  struct Sorted {
    std::vector<uint8_t> expr;
    LocationEval result;
    uint8_t kind;
    uint32_t value;
    bool kept;  // the whole expression is kept to be evaluated
  };
  const Sorted cases[] = {
      {{0x03, 0x00, 0x10, 0, 0}, LocationEval::kOk, kScopeStatic, 0x1000, false},
      {{kReg16}, LocationEval::kOk, kScopeRegister, 16, false},
      {{kRegx, 65}, LocationEval::kOk, kScopeRegister, 65, false},
      {{0x91, 0x78}, LocationEval::kOk, kScopeFrame, static_cast<uint32_t>(-8), false},
      {{kReg17, kPiece, 4, kReg16, kPiece, 4}, LocationEval::kOk, kScopeRegister, 17, true},
      {{kBreg5, 0, kLit0 + 12, 0x1E}, LocationEval::kOk, kScopeFrame, 0, true},
      {{kRegx, 66}, LocationEval::kNotFollowed, 0, 0, false},  // no MIPS register has that number
      {{0xA3, 1, 0x54, kStackValue}, LocationEval::kNotFollowed, 0, 0, false},  // DW_OP_entry_value
      {{0xF3, 1, 0x54, kStackValue}, LocationEval::kNotFollowed, 0, 0, false},  // DW_OP_GNU_entry_value
      {{0x9C}, LocationEval::kNotFollowed, 0, 0, false},                        // DW_OP_call_frame_cfa
      {{0x03, 0x00, 0x10}, LocationEval::kMalformed, 0, 0, false},
      {{0x0C, 1, 2}, LocationEval::kMalformed, 0, 0, false},
  };
  for (const Sorted& c : cases) {
    Dwarf2Location loc;
    const LocationEval r = EvalDwarf2Location(ByteReader(c.expr.data(), c.expr.size(), false), &loc);
    EXPECT_EQ(r, c.result) << int{c.expr[0]};
    if (r != LocationEval::kOk) {
      EXPECT_FALSE(loc.place) << int{c.expr[0]};
      continue;
    }
    EXPECT_TRUE(loc.place);
    EXPECT_EQ(!loc.expression.empty(), c.kept) << int{c.expr[0]};
    if (c.kind) {
      EXPECT_EQ(loc.kind, c.kind) << int{c.expr[0]};
      EXPECT_EQ(loc.value, c.value) << int{c.expr[0]};
    }
  }
}

}  // namespace
}  // namespace zl::test
