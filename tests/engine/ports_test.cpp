// What the engine does while a port has no provider: the least implementations.
#include "engine/ports.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/args.h"
#include "engine/gui_request.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/strings.h"
#include "engine_harness.h"

namespace zl {
namespace {

class LeastPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    ConnectTarget(nullptr);
    ConnectSymbols(nullptr);
    ConnectWindow(nullptr);
  }
  void TearDown() override { test::ResetEngineState(); }
};

// Without the evaluator a number argument is digits in the input radix, nothing else.
TEST_F(LeastPortsTest, NumbersAreDigitsInTheInputRadix) {
  struct {
    const char* text;
    int16_t radix;
    uint32_t value;
    const char* rest;
    int error;
  } cases[] = {
      {"1F", 16, 0x1F, "", 0}, {" 12,3", 10, 12, ",3", 0}, {"1F", 10, 1, "F", 0},
      {"x", 16, 0, "x", 1},    {"", 16, 0, "", 1},
  };
  for (const auto& c : cases) {
    ClearCommandError();
    g_parse.InputRadix = c.radix;
    const char* cursor = c.text;
    EXPECT_EQ(Symbols().EvaluateNumber(&cursor), c.value) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
    EXPECT_EQ(g_parse.CommandErrorFlag, c.error) << c.text;
  }
}

TEST_F(LeastPortsTest, WithoutTargetAndStoreTheWordsThatNeedThemAreRefused) {
  auto run = test::RunInEngine([] {
    Target().ProbeTextCommand("VER");  // an "&" line
    EXPECT_EQ(g_parse.CommandErrorFlag, 1);
    EXPECT_EQ(Symbols().DefineSymbol("a", "1", false), kDefineRefused);
    uint32_t word = 0;
    EXPECT_FALSE(Target().ReadWord(0x80000000, &word));
    EXPECT_FALSE(Target().IsRunning());
  });
  EXPECT_EQ(run.printed, MessageText(kMsgCommandError));
}

// Without a window side a request is answered with 0 and a list chooses nothing.
TEST_F(LeastPortsTest, RequestsAreAnsweredWithNothing) {
  char item[] = "kept";
  g_gui_request.CoreRequest = kReqHistoryList;
  g_gui_request.item_text = item;
  g_gui_request.answer = 7;
  EXPECT_TRUE(ServeEngineRequest());
  EXPECT_EQ(g_gui_request.CoreRequest, kReqNone);
  EXPECT_EQ(g_gui_request.item_text, nullptr);
  EXPECT_EQ(g_gui_request.answer, 0u);
  EXPECT_FALSE(ServeEngineRequest());  // nothing left
}

}  // namespace
}  // namespace zl
