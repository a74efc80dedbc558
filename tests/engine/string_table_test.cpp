#include <gtest/gtest.h>

#include "engine/codec.h"
#include "engine/strings.h"

namespace zl {
namespace {

// The messages the engine core raises, exactly as the system prints them.
TEST(StringTable, EngineCoreMessages) {
  struct {
    int message;
    const char* utf8;
  } cases[] = {
      {1, "\n データ指定が誤りです"},
      {6, "\n マクロ名が内部コマンドと重複しています"},
      {9, "\n マクロ バッファがいっぱいです"},
      {34, "\n コマンド エラー"},
      {66, " は登録されていません\n"},
      {114, "\nＺＥＬＭＡＲＯの内部エラー"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(MessageText(c.message)), c.utf8) << c.message;
    EXPECT_EQ(MessageText(c.message), Utf8ToCp932(c.utf8)) << c.message;
  }
}

}  // namespace
}  // namespace zl
