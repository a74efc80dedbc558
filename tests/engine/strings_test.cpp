/*
 * Checks the string table by literal message number, then the errors and escapes of
 * ParseStringTable.
 */
#include "engine/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/codec.h"

namespace zl {
namespace {

TEST(StringTableTest, BuiltInTableLoadsAndConverts) {
  EXPECT_EQ(Cp932ToUtf8(MessageText(79)), "   レジスタ   ");
  EXPECT_EQ(MessageText(79).size(), 14u);
  EXPECT_EQ(MessageText(85).size(), 14u);
  // A number without an entry yields empty text, not a failure.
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
  // Seven bytes come back: the CRLF that ends the line is dropped, while the escaped \n stays in
  // the text.
  EXPECT_EQ(StringText(7), std::string(" a\tb\x81\x40\n"));
}

}  // namespace
}  // namespace zl
