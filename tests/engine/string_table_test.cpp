#include <gtest/gtest.h>

#include "engine/codec.h"
#include "engine/strings.h"

#include <string>

namespace zl {
namespace {

// The messages the engine core raises, exactly as the system prints them.
TEST(StringTable, EngineCoreMessages) {
  struct {
    int message;
    const char* utf8;
  } cases[] = {
      {0, "\n アドレス指定が誤りです"},
      {1, "\n データ指定が誤りです"},
      {108, "バス／アドレス／マップエラー"},
      {6, "\n マクロ名が内部コマンドと重複しています"},
      {9, "\n マクロ バッファがいっぱいです"},
      {34, "\n コマンド エラー"},
      {66, " は登録されていません\n"},
      {114, "\nＺＥＬＭＡＲＯの内部エラー"},
      {2, "\n コマンドのフォーマットが不正です"},
      {4, "\n マクロ内でのマクロ定義はできません"},
      {5, "\n マクロ内でのマクロ削除はできません"},
      {10, "\n マクロ定義が正しく終了していません　｛　｝"},
      {11, "\n マクロが１６レベル以上入れ子になっています"},
      {18, "\n シンボルを登録しました"},
      {25, "\n 中断：＾Ｃキー，継続：その他のキー"},
      {35, "\n 指定ファイルがありません"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(MessageText(c.message)), c.utf8) << c.message;
    EXPECT_EQ(MessageText(c.message), Utf8ToCp932(c.utf8)) << c.message;
  }
}

TEST(StringTableTest, BuiltInTableLoadsAndConverts) {
  EXPECT_EQ(Cp932ToUtf8(MessageText(79)), "   レジスタ   ");
  EXPECT_EQ(MessageText(79).size(), 14u);
  EXPECT_EQ(MessageText(85).size(), 14u);
  EXPECT_TRUE(StringText(99999).empty());
}

TEST(StringTableTest, MalformedTablesAreRefusedWithTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1\tok\nx\tbad\n", "string table line 2: malformed"},
      {"1\tok\n1\tagain\n", "string table line 2: duplicate number"},
      {"5\tbad escape \\q\n", "string table line 1: malformed"},
      {"5\tshort \\x4\n", "string table line 1: malformed"},
      {"123456\ttoo long a number\n", "string table line 1: malformed"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseStringTable(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  ASSERT_TRUE(ParseStringTable("# comment\r\n7\t\\sa\\tb\\x81\\x40\\n\r\n", &error)) << error;
  EXPECT_EQ(StringText(7), std::string(" a\tb\x81\x40\n"));
}

}  // namespace
}  // namespace zl
