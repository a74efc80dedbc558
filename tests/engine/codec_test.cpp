/*
 * Checks the conversions between CP932, UTF-8 and UTF-16 and the choice of encoding for text
 * files. One test walks the code space and converts both ways; the others pin single results,
 * including the substitutes for input that has no counterpart or is malformed.
 */
#include "engine/codec.h"
#include "engine/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace zl {
namespace {

TEST(CodecTest, EveryCp932CharacterRoundTrips) {
  int characters = 0;
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD || IsLeadByte(static_cast<uint8_t>(b))) continue;
    std::string one(1, static_cast<char>(b));
    ASSERT_EQ(Utf8ToCp932(Cp932ToUtf8(one)), one) << std::hex << b;
    ++characters;
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<uint8_t>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      std::u16string text = Cp932ToUtf16(pair);
      // A pair that decodes to U+FFFD, or to other than one unit, is no character here and is not
      // counted.
      if (text.size() != 1 || text[0] == 0xFFFD) continue;
      ++characters;
      // Duplicated codes (NEC and IBM extensions) encode to one preferred code that
      // decodes to the same character.
      std::string back = Utf16ToCp932(text);
      ASSERT_EQ(Cp932ToUtf16(back), text) << std::hex << lead << ' ' << trail;
      ASSERT_EQ(back.size(), 2u);
    }
  }
  // Guards against skips that would leave nearly nothing tested.
  EXPECT_GT(characters, 7000);
}

TEST(CodecTest, KnownCharacters) {
  EXPECT_EQ(Cp932ToUtf8("\x93\xFA\x96\x7B"), "日本");
  EXPECT_EQ(Cp932ToUtf8("\xB1\xB2"), "ｱｲ");
  EXPECT_EQ(Utf8ToCp932("ＺＥＬＭＡＲＯ"), "\x82\x79\x82\x64\x82\x6B\x82\x6C\x82\x60\x82\x71\x82\x6E");
  EXPECT_EQ(Utf8ToCp932("a\\b~"), "a\\b~");
  EXPECT_EQ(Utf8ToCp932("≒"), "\x81\xE0");  // the JIS row is preferred over the NEC extension
}

TEST(CodecTest, CharactersWithoutACp932FormBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp932("a€b😀c"), "a?b?c");
  // 0xC3 needs a continuation byte and 0x28 is none, so the lead alone becomes a question mark and
  // the parenthesis survives.
  EXPECT_EQ(Utf8ToCp932("\xC3\x28"), "?(");  // invalid UTF-8 bytes
}

TEST(CodecTest, TextFilesAreUtf8WhenValidElseCp932) {
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF" "abc 日本"), "abc \x93\xFA\x96\x7B");
  // 0x93 cannot start a UTF-8 character, so these bytes count as CP932 and come back unchanged.
  EXPECT_EQ(DecodeTextFile("abc \x93\xFA\x96\x7B"), "abc \x93\xFA\x96\x7B");
  EXPECT_EQ(DecodeTextFile("\xB1\xB2"), "\xB1\xB2");
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // an overlong form
  EXPECT_TRUE(IsValidUtf8("plain"));
}

TEST(CodecTest, LeadByteAtTheEndDecodesAlone) {
  EXPECT_EQ(Cp932ToUtf16("a\x93"), (std::u16string{u'a', 0xFFFD}));
}

}  // namespace
}  // namespace zl
