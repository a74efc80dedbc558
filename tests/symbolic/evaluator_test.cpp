/*
 * Runs expression texts through EvaluateNumber and checks the value, the error flag and the place
 * where reading stopped. Most cases go through Eval, which sets the flag and radix in the shared
 * g_parse before the call and gathers the three results after it. Names, registers and memory are
 * reached through ports, which stay without a target except in the one test that connects its own.
 * The fixture resets the global state around each test, so a radix or flag cannot carry over.
 */
#include "symbolic/evaluator.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/args.h"
#include "engine/ports.h"
#include "wiring/state_registry.h"

namespace zl {
namespace {

class EvaluatorTest : public ::testing::Test {
 protected:
  // The evaluator alone: no target behind it.
  void SetUp() override {
    // The reset comes first, so that the target is disconnected whatever the reset does to the
    // ports.
    ResetAllState();
    ConnectTarget(nullptr);
  }
  void TearDown() override { ResetAllState(); }
};

struct Result {
  uint32_t value;
  int error;
  std::string rest;
};

// The flag must be cleared first, since EvaluateNumber does nothing while it is set. The unread
// text is copied into rest, so the result does not depend on the caller's buffer.
Result Eval(const char* text, int radix = 16) {
  g_parse.CommandErrorFlag = 0;
  g_parse.InputRadix = static_cast<int16_t>(radix);
  const char* cursor = text;
  uint32_t v = EvaluateNumber(&cursor);
  return {v, g_parse.CommandErrorFlag, cursor};
}

// The prefixes override the radix: "_10" is decimal 10 even in radix 16, and "\17" is octal, 8 + 7
// = 15. Division by zero gives 0 without an error. Character constants shift by a byte per
// character: 'ab' is 0x61 * 256 + 0x62 = 0x6162. -1/2 is 0xFFFFFFFF / 2 = 0x7FFFFFFF here but 0
// inside VAL( ), where the operands are signed.
TEST_F(EvaluatorTest, NumericModeValues) {
  struct {
    const char* text;
    int radix;
    uint32_t value;
  } cases[] = {
      {"1+2*3", 16, 7},
      {"10-4-3", 10, 3},
      {"2*3<<1", 16, 12},
      {"10", 16, 0x10},
      {"10", 10, 10},
      {"_10", 16, 10},
      {"$1F", 10, 0x1F},
      {"@1011", 16, 11},
      {"\\17", 16, 15},
      {"0x1f", 10, 0x1F},
      {"0XF_F", 10, 0xFF},
      {"@1_0", 16, 2},
      {"FF", 16, 0xFF},          // a name found nowhere reads as a number
      {"add", 16, 0xADD},
      {"10L", 10, 10},
      {"7/0", 16, 0},
      {"7%0", 16, 0},
      {"-1/2", 16, 0x7FFFFFFF},  // unsigned division
      {"-1>>1", 16, 0x7FFFFFFF}, // logical shift
      {"1<<33", 10, 2},          // shift count & 31
      {"-1<1", 16, 0},           // unsigned comparison
      {"3>=3", 16, 1},
      {"2<=1", 16, 0},
      {"2>1", 16, 1},
      {"5==5", 16, 1},
      {"5!=5", 16, 0},
      {"6&3", 16, 2},
      {"6|3", 16, 7},
      {"6^3", 16, 5},
      {"2&&0", 16, 0},
      {"0||3", 16, 1},
      {"!0", 16, 1},
      {"!7", 16, 0},
      {"~0", 16, 0xFFFFFFFF},
      {"~5&0xFF", 16, 0xFA},
      {"-5", 10, 0xFFFFFFFB},
      {"-2*3", 10, 0xFFFFFFFA},
      {"+5", 10, 5},
      {"(1+2)*3", 16, 9},
      {"((2))", 16, 2},
      {"(1,2)", 16, 2},
      {"  1 + 2 ", 16, 3},
      {"'ab'", 16, 0x6162},
      {"'\\n'", 16, 10},
      {"'\\x41'", 16, 0x41},
      {"'\\101'", 16, 0x41},
      {"'\\q'", 16, 'q'},
      {"'\\377'", 16, 0xFFFFFFFF},  // each character is added as a signed byte
      {"0xFFFFFFFF+2", 16, 1},      // overflow wraps
      {"FFFFFFFF", 16, 0xFFFFFFFF},
      {"1+-1", 16, 0},
      {"VAL(1+2)*2", 16, 6},     // a C expression inside a number
      {"val(-1/2)", 16, 0},      // ... with C's signed division
  };
  for (const auto& c : cases) {
    Result r = Eval(c.text, c.radix);
    EXPECT_EQ(r.error, 0) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

// All texts are read in radix 16, so "123456789" is nine hex digits, or 36 bits. A plain
// assignment is told apart from the other failures by -2.
TEST_F(EvaluatorTest, Errors) {
  struct {
    const char* text;
    int error;
  } cases[] = {
      {"0x_FF", 1},   // "_" is skipped only after a digit
      {"123456789", 1},     // a number of more than 32 bits is no address or count
      {"0x100000000", 1},
      {"_4294967296", 1},
      {"(1+2", 1},
      {"''", 1},
      {"", 1},
      {"1+", 1},
      {"x & ~y", 1},  // "~" only where the minimum precedence is at most 15
      {"1+ +2", 1},
      {"1 2", 1},
      {"G1", 1},       // neither a symbol nor a number
      {"5(1)", 1},
      {"a[1]", 1},
      {"1?2:3", 1},
      {"1=3", -2},
      {"1+=2", 1},
      {"--1", 1},
      {"1++", 1},
      {"*100", 1},    // target memory is not reachable without a target
      {"&x", 1},
      {".main", 1},
      {"?1", 1},
      {"VAL(1", 1},      // VAL( without its ")"
      {"#1", 1},
      {"1:2", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text).error, c.error) << c.text;
}

// An unmatched closing bracket ends the expression without an error and is left for the caller. In
// "(1))" the first one belongs to the expression and only the second is left.
TEST_F(EvaluatorTest, CursorStopsWhereTheExpressionEnds) {
  Result r = Eval("1)+2");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.value, 1u);
  EXPECT_EQ(r.rest, ")+2");
  r = Eval("(1))");
  EXPECT_EQ(r.rest, ")");
  r = Eval("12");
  EXPECT_EQ(r.rest, "");
  r = Eval("12]");
  EXPECT_EQ(r.rest, "]");
}

// Calls EvaluateNumber directly because Eval would clear the flag.
TEST_F(EvaluatorTest, NothingIsEvaluatedWhileErrorIsSet) {
  g_parse.CommandErrorFlag = 1;
  const char* text = "1+2";
  const char* cursor = text;
  EXPECT_EQ(EvaluateNumber(&cursor), 0u);
  EXPECT_EQ(cursor, text);
}

// Coming back at all is part of the check: 5000 levels must end in error 1 before the call stack
// runs out.
TEST_F(EvaluatorTest, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(5000, '(');
  deep += "1";
  EXPECT_EQ(Eval(deep.c_str()).error, 1);
  std::string minus(5000, '-');
  EXPECT_EQ(Eval(("- " + minus).c_str()).error, 1);
}

TEST_F(EvaluatorTest, SymbolsRegistersAndSpecialNamesThroughThePorts) {
  struct Store : SymbolPort {
    bool SymbolValue(std::string_view name, uint32_t, uint32_t* v) override {
      if (name == "main") *v = 0x80001000;
      else if (name == "ns::f<int>") *v = 0x80002000;
      else if (name == "FF") *v = 0x1234;
      else return false;
      return true;
    }
  } symbols;
  struct Board : TargetPort {
    bool RegisterValue(std::string_view name, uint32_t* v) override {
      // Accepts the names without an underscore only, so "_sp" and "_R29" show that the prefix is
      // removed before the lookup. "10" is refused here, which lets "_10" remain a decimal number.
      if (name != "sp" && name != "R29") return false;
      *v = 0xA0000000;
      return true;
    }
    bool ReadWord(uint32_t address, uint32_t* v) override {
      *v = address + 1;
      return true;
    }
  } target;
  ConnectSymbols(&symbols);
  ConnectTarget(&target);
  EXPECT_EQ(Eval("main+10").value, 0x80001010u);
  EXPECT_EQ(Eval("ns::f<int>+1").value, 0x80002001u);
  EXPECT_EQ(Eval("FF").value, 0x1234u);  // a symbol wins over the number
  EXPECT_EQ(Eval("_sp-8").value, 0x9FFFFFF8u);
  EXPECT_EQ(Eval("_R29").value, 0xA0000000u);
  EXPECT_EQ(Eval("_10").value, 10u);
  EXPECT_EQ(Eval("*100").value, 0x101u);
  // Eval clears CommandErrorFlag but not last_error, so the 1 is still there for __ERR__ to read.
  g_parse.last_error = 1;
  EXPECT_EQ(Eval("__ERR__").value, 1u);
  EXPECT_EQ(Eval("__RUN__").value, 0u);
  EXPECT_EQ(Eval("main<1").value, 0u);  // "<" with no closing ">" is the operator
  // Both ports are locals of this test, so they are disconnected before their pointers dangle.
  ConnectSymbols(nullptr);
  ConnectTarget(nullptr);
}

// The evaluator works through the global cursor and mode, so an evaluation has to put back what it
// found there for its caller.
TEST_F(EvaluatorTest, GlobalsAreRestored) {
  g_eval.ExpressionCursor = "kept";
  Eval("1+1");
  EXPECT_STREQ(g_eval.ExpressionCursor, "kept");
  EXPECT_EQ(g_eval.EvalMode, 0);
}

}  // namespace
}  // namespace zl
