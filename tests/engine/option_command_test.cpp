// OPTION: values by keyword set, what the settings record maps to, and the legend request
// that is left for the window side without being lost to a later request.
#include "engine/option_command.h"
#include "engine/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/args.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/output.h"
#include "engine_harness.h"

namespace zl {
namespace {

class OptionCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetEngineState();
    ResetOptionState();
  }
  void TearDown() override {
    ResetOptionState();
    test::ResetEngineState();
  }
};

TEST_F(OptionCommandTest, ValuesGoToTheRowTheirKeywordBelongsTo) {
  struct Case {
    const char* text;
    bool refused;
    uint16_t mode;  // execution mode bits
    int16_t case_sensitive;
  } cases[] = {
      {"", true, 0, 1},
      {"1,OFF", false, 1, 0},
      {"2 off", false, 2, 0},
      {"ON", false, 0, 1},             // the mode keeps its value
      {"OFF", false, 0, 0},
      {",OFF", false, 0, 0},           // a leading "," leaves the mode
      {"1", false, 1, 1},
      {"1,", false, 1, 1},
      {"SMALL", true, 0, 1},           // a keyword of a row the command does not offer
      {"3", true, 0, 1},
      {"ONE", true, 0, 1},
      {"1,OFF,ON", true, 0, 1},        // a value no row takes
      {"1,OFF                            ", false, 1, 0},  // trailing blanks do not count
      {"1,                              OFF", true, 0, 1},  // longer than 30 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetOptionState();
    g_settings.CaseSensitiveNames = 1;
    g_output.pending_message = 0;
    SetParseText(c.text);
    OptionCommand();
    EXPECT_EQ(g_output.pending_message, c.refused ? 2 : 0);  // message 1
    EXPECT_EQ(g_option.ExecutionModeWord & 0xF, c.mode);
    EXPECT_EQ(g_option.ExecutionModeWord & 0xF0, 0x40);    // forced break and display swap untouched
    EXPECT_EQ(g_settings.CaseSensitiveNames, c.case_sensitive);
  }
}

TEST_F(OptionCommandTest, ModesOneAndTwoNeedAFreeProbe) {
  g_option.TraceHardwareFlag = 1;
  SetParseText("2,OFF");
  OptionCommand();
  EXPECT_EQ(g_option.ExecutionModeWord & 0xF, 0);  // refused quietly, the other row still set
  EXPECT_EQ(g_settings.CaseSensitiveNames, 0);
  g_option.ProbeModeWord = 3;
  SetParseText("2");
  OptionCommand();
  EXPECT_EQ(g_option.ExecutionModeWord & 0xF, 2);
}

TEST_F(OptionCommandTest, RecordRoundTripsThroughTheStateWords) {
  OptionSettings record{};
  GetOptionSettings(record);
  EXPECT_EQ(record, (OptionSettings{0, 0, 0, 0, 0, 0, 0}));
  record = {0, 2, 1, 1, 1, 1, 1};
  ApplyOptionSettings(record);
  EXPECT_EQ(g_option.ExecutionModeWord, 0x82);  // mode 2, forced break off, display swap off
  EXPECT_EQ(g_settings.CaseSensitiveNames, 0);
  EXPECT_EQ(g_option.CodeModelWord, 2);
  EXPECT_EQ(g_option.DataModelWord, 4);
  OptionSettings back{};
  GetOptionSettings(back);
  EXPECT_EQ(back, record);
  // Display swap is set only where the display can swap.
  EXPECT_FALSE(SetOptionValue(record, kOptionDisplaySwap, 0));
  g_option.DisplaySwapCapable = 1;
  EXPECT_TRUE(SetOptionValue(record, kOptionDisplaySwap, 0));
}

// The keyboard's legend changes as the keyboard changes it.
void SetLegend(int16_t legend) {
  g_keyboard.legend = legend;
  PostDisplaySetting();
}

TEST_F(OptionCommandTest, TheLegendRequestIsLeftAndNeverOverwritten) {
  auto run = test::RunInEngine([] {
    SetLegend(10);
    // A later request waits until the window side has taken the legend.
    PostGuiRequest(kReqRefreshData);
    SetLegend(20);
    SetLegend(0);
    SetLegend(static_cast<int16_t>(0x8000));  // no legend: nothing posted
    SetLegend(40);
  });
  EXPECT_EQ(run.requests, (std::vector<uint16_t>{kReqStatusLegend, kReqRefreshData, kReqStatusLegend,
                                                 kReqStatusLegend}));
  EXPECT_EQ(g_gui_request.p1, 0u);  // the last legend posted: row 0
  // Outside the engine a request already waiting stays.
  g_gui_request.CoreRequest = kReqRefreshBreak;
  SetLegend(10);
  EXPECT_EQ(g_gui_request.CoreRequest, kReqRefreshBreak);
}

}  // namespace
}  // namespace zl
