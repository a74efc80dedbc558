/*
 * Checks the string table at byte level and the parser's handling of bad input. Messages are
 * fetched by number and compared as raw CP932 bytes or after conversion to UTF-8. The parser cases
 * hand ParseStringTable their text directly; an accepted table is then read back through
 * StringText, so it is state that outlives the call.
 */
#include <gtest/gtest.h>

#include "engine/codec.h"
#include "engine/messages.h"
#include "engine/strings.h"

#include <string>

namespace zl {
namespace {

// The messages the engine raises (engine/messages.h), exactly as the system prints them.
TEST(StringTable, EngineCoreMessages) {
  struct {
    Message message;
    const char* utf8;
  } cases[] = {
      {kMsgBadAddress, "\n アドレス指定が誤りです"},
      {kMsgBadData, "\n データ指定が誤りです"},
      {kMsgBusError, "バス／アドレス／マップエラー"},
      {kMsgBuiltinName, "\n マクロ名が内部コマンドと重複しています"},
      {kMsgMacroStoreFull, "\n マクロ バッファがいっぱいです"},
      {kMsgCommandError, "\n コマンド エラー"},
      {kMsgNotDefined, " は登録されていません\n"},
      {kMsgInternalError, "\nＺＥＬＭＡＲＯの内部エラー"},
      {kMsgBadFormat, "\n コマンドのフォーマットが不正です"},
      {kMsgDefineInMacro, "\n マクロ内でのマクロ定義はできません"},
      {kMsgKillInMacro, "\n マクロ内でのマクロ削除はできません"},
      {kMsgBlockNotClosed, "\n マクロ定義が正しく終了していません　｛　｝"},
      {kMsgMacroNesting, "\n マクロが１６レベル以上入れ子になっています"},
      {kMsgSymbolDefined, "\n シンボルを登録しました"},
      {kMsgPause, "\n 中断：＾Ｃキー，継続：その他のキー"},
      {kMsgNoSuchFile, "\n 指定ファイルがありません"},
      {kMsgCannotCreateFile, "\n ファイルが作成できません"},
      {kMsgDiskFull, "\n ディスクがいっぱいです"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(MessageText(c.message)), c.utf8) << c.message;
    // Encoding the expected text checks the stored bytes themselves: CP932 has characters with
    // more than one code, so different bytes could decode alike.
    EXPECT_EQ(MessageText(c.message), Utf8ToCp932(c.utf8)) << c.message;
  }
}

TEST(StringTableTest, BuiltInTableLoadsAndConverts) {
  EXPECT_EQ(Cp932ToUtf8(MessageText(kMsgPanelRegister)), "   レジスタ   ");
  // Three spaces, four two-byte katakana and three spaces make 3 + 8 + 3 = 14 bytes in CP932; the
  // same text in UTF-8 takes 18.
  EXPECT_EQ(MessageText(kMsgPanelRegister).size(), 14u);
  EXPECT_EQ(MessageText(kMsgPanelFirstView + 2).size(), 14u);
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
    // Fresh for each case, so that a message left by an earlier one cannot match.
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
