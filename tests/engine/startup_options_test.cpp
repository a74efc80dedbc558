/*
 * Checks how the start-up text becomes a StartupSettings. Options are read from left to right, the
 * first word that is not an option takes the rest of the text as the program name, and a wrong
 * option stops the parser and leaves the unread text in error_rest. The parser receives its number
 * reader and its list-file reader as arguments, so ReadDecimal and ReadList can replace the
 * evaluator and the disk here. Each call of Parse starts from default settings.
 */
#include "engine/startup_options.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "engine/codec.h"

namespace zl {
namespace {

// Decimal numbers, with "$" for hexadecimal as the evaluator's prefix.
bool ReadDecimal(std::string_view text, uint32_t* value) {
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  // Also reached by a lone "$", which has no digits left.
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  // The number must use up the text and fit in 32 bits: "99999999999" is out of range, and "-1"
  // fails because from_chars takes no sign for an unsigned type.
  return ec == std::errc() && ptr == text.data() + text.size();
}

bool ReadList(const std::string& name, std::string* text) {
  if (name == "dirs.txt") {
    *text = "src;lib";
    return true;
  }
  if (name == "empty.txt") {
    // Succeeds with an empty text, so it is the parser that has to refuse an empty list; an
    // unknown name fails here instead.
    text->clear();
    return true;
  }
  return false;
}

StartupSettings Parse(const std::string& text) {
  StartupSettings s;
  ParseStartupOptions(text, &s, ReadDecimal, ReadList);
  return s;
}

TEST(StartupOptionsTest, Defaults) {
  StartupSettings s = Parse("");
  EXPECT_EQ(s.DebugStoreBlocks, 4);
  EXPECT_EQ(s.macro_store_unit, 2048u);
  EXPECT_EQ(s.SourceExtension, ".C");
  EXPECT_EQ(s.TabWidth, 8);
  EXPECT_EQ(s.ToolchainKind, 16);
  EXPECT_FALSE(s.option_error);
}

TEST(StartupOptionsTest, StoreSizes) {
  struct Case {
    const char* text;
    uint32_t debug_bytes;
    uint32_t unit;
    int32_t blocks;
  } cases[] = {
      {"-B0,0", 2048, 192, 4},          {"-B10000", 640000, 2048, 10}, {"-G,100", 65536, 6400, 4},
      {"-b1;64", 64, 4096, 4},          {"-B$10,2,3,4", 1024, 192, 4},
  };
  // Both sizes count units of 64 bytes: 10000 gives 640000, and $10, which is 16, gives 1024. A
  // macro store unit below 192 is raised to it, so 2 gives 192 and not 128. An omitted number
  // keeps its default, and lower case and ";" are accepted.
  for (const Case& c : cases) {
    StartupSettings s = Parse(c.text);
    EXPECT_FALSE(s.option_error) << c.text;
    EXPECT_EQ(s.debug_info_bytes, c.debug_bytes) << c.text;
    EXPECT_EQ(s.macro_store_unit, c.unit) << c.text;
    EXPECT_EQ(s.DebugStoreBlocks, c.blocks) << c.text;
  }
}

// Sizes and 16-bit words are range-checked before anything is allocated: the largest
// values are taken, larger ones and those that wrap (-1) are option errors.
TEST(StartupOptionsTest, SizeRanges) {
  StartupSettings s = Parse("-B3276800,4089 -XC,32767");
  EXPECT_FALSE(s.option_error);
  EXPECT_EQ(s.debug_info_bytes, 3276800u * 64);
  EXPECT_EQ(s.macro_store_unit, 4089u * 64);
  EXPECT_EQ(s.FrameAdjust, -32767);
  for (const char* text : {"-B3276801", "-B,4090", "-B-1", "-B,-1", "-G,$FFFFFFFF", "-XC,32768",
                           "-XC,-1", "-B99999999999"}) {
    // The added -TAB4 shows that the rest is kept from the start of the wrong option. Both sizes
    // must still have their defaults, so a refused number is not stored.
    StartupSettings bad = Parse(std::string(text) + " -TAB4");
    EXPECT_TRUE(bad.option_error) << text;
    EXPECT_EQ(bad.error_rest, std::string(text) + " -TAB4");
    EXPECT_EQ(bad.debug_info_bytes, 65536u) << text;
    EXPECT_EQ(bad.macro_store_unit, 2048u) << text;
  }
}

TEST(StartupOptionsTest, WordOptions) {
  // Numbers out of range are not errors here: probe 7 becomes 0 and tab width 40 becomes 16. The
  // extension gets its dot, and the frame value is stored negated.
  StartupSettings s = Parse("-prb7 -TAB40 -Ecpp -n -tsr -twexo -Q -XC,12");
  EXPECT_FALSE(s.option_error);
  EXPECT_EQ(s.ProbeInterfaceNumber, 0);
  EXPECT_EQ(s.TabWidth, 16);
  EXPECT_EQ(s.SourceExtension, ".cpp");
  EXPECT_TRUE(s.twexo_keys);
  EXPECT_EQ(s.SetupOnFailureOption, 1);
  EXPECT_EQ(s.ToolchainKind, 1);
  EXPECT_EQ(s.FrameAdjust, -12);
  EXPECT_EQ(Parse("-PRB2").ProbeInterfaceNumber, 2);
  // Without the comma the number is read in another way: 4 gives -8, whereas ",12" above gives
  // -12.
  EXPECT_EQ(Parse("-XC4").FrameAdjust, -8);
  EXPECT_EQ(Parse("-XCW").ToolchainKind, 6);
  EXPECT_EQ(Parse("-XGX").KeepModuleDirectories, 1);
  EXPECT_EQ(Parse("-XV").ToolchainKind, 7);
  EXPECT_EQ(Parse("-XZ").ToolchainKind, 16);
}

TEST(StartupOptionsTest, KeyFilesShareOneName) {
  StartupSettings s = Parse("-KEYa.key -LOGb.log");
  EXPECT_TRUE(s.key_log);
  EXPECT_FALSE(s.key_replay);
  // Both options write the same field, so the later name replaces "a.key".
  EXPECT_EQ(s.key_file_name, "b.log");
}

TEST(StartupOptionsTest, ProgramNameTakesTheRest) {
  StartupSettings s = Parse("-J prog.elf -TAB4 more");
  EXPECT_EQ(s.StartupProgramName, "prog.elf -TAB4 more");
  // The window side's start-up text ends in blanks; the name keeps its case.
  EXPECT_EQ(Parse(" -xg  Prog.elf  ").StartupProgramName, "Prog.elf");
  EXPECT_EQ(s.LoadProgramAtStart, 1);
  // The -TAB4 after the program name is part of the name, so the default width stays.
  EXPECT_EQ(s.TabWidth, 8);
  // Ten letters after -E: eight make the extension, the last two the program name.
  s = Parse("-Eabcdefghij");
  EXPECT_EQ(s.SourceExtension, ".abcdefgh");
  EXPECT_EQ(s.StartupProgramName, "ij");
}

TEST(StartupOptionsTest, SourceDirectories) {
  EXPECT_EQ(Parse("-SDa;b").SourceDirList, "a;b");
  // The quotes keep the blank inside the list; "$" in the next case names a file to read the list
  // from.
  EXPECT_EQ(Parse("-SD\"my dir;x\" -J").SourceDirList, "my dir;x");
  EXPECT_EQ(Parse("-SD$dirs.txt").SourceDirList, "src;lib");
  EXPECT_TRUE(Parse("-SD$missing.txt").option_error);
  EXPECT_TRUE(Parse("-SD$empty.txt").option_error);
}

TEST(StartupOptionsTest, WrongOptionsStopParsingAndKeepTheRest) {
  struct Case {
    const char* text;
    const char* rest;
  } cases[] = {
      {"-Z -TAB4 p.elf", "-Z -TAB4 p.elf"}, {"-TAB4 -KE x", "-KE x"}, {"-LOX", "-LOX"},
      {"-S", "-S"},                         {"-PR3", "-PR3"},          {"-Bx", "-Bx"},
      {"-C", "-C"},
  };
  for (const Case& c : cases) {
    StartupSettings s = Parse(c.text);
    EXPECT_TRUE(s.option_error) << c.text;
    EXPECT_EQ(s.error_rest, c.rest);
    // In the first case "p.elf" follows the wrong option and must not be taken as the program.
    EXPECT_TRUE(s.StartupProgramName.empty());
  }
  StartupSettings s = Parse("-TAB4 -Z -TAB2");
  // -TAB4 stands before the wrong option and holds; -TAB2 after it is not read.
  EXPECT_EQ(s.TabWidth, 4);
  s.UiLanguage = 0;
  EXPECT_EQ(OptionErrorText(s), "Illegal Option : -Z -TAB2");
  s.UiLanguage = 1;
  // The Japanese message is CP932 and the literal UTF-8, so it is converted before comparing.
  EXPECT_EQ(Cp932ToUtf8(OptionErrorText(s)), "不正なオプション指定 : -Z -TAB2");
}

}  // namespace
}  // namespace zl
