/*
 * Checks how a command line is cut into arguments at commas, how macro arguments are put into a
 * text and which texts open a block. Argument 0, the command with its first operand, follows
 * looser rules than the later ones: its quotes do not protect a comma, but a bracket anywhere in
 * it does.
 */
#include "engine/line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

TEST(ArgumentsTest, SplitsLinesAsTheExecutorDoes) {
  struct Case {
    std::string line;
    std::vector<std::string> args;  // empty: no argument 0
    // Can differ from args.size(): a comment line and " ," set argument 0 but count 0 arguments.
    int count;
  } cases[] = {
      {"", {}, 0},
      {"   ", {}, 0},
      {"D 1000,20", {"D 1000", "20"}, 2},
      {"  PF '&d:&x' ,  1 , 2  ", {"PF '&d:&x'", "1", "2"}, 3},
      {"PF 'a,b'", {"PF 'a", "b'"}, 2},                       // no quote protection in argument 0
      {"X 1,'a,b',c", {"X 1", "'a,b'", "c"}, 3},              // quoted argument keeps its comma
      {"REPEAT{ [a,b],c", {"REPEAT{ [a,b]", "c"}, 2},         // a bracket anywhere in argument 0
      {"PF '[%0:%1]'", {"PF '[%0:%1]'"}, 1},                  // ... and text may follow it there
      {"X 1,[a,[b,c]] ,d", {"X 1", "[a,[b,c]]", "d"}, 3},     // brackets nest
      {"X 1,a[b,c]", {"X 1", "a[b", "c]"}, 3},                // only at the start of later arguments
      {"* comment, with commas", {"* comment, with commas"}, 0},
      {" ,", {","}, 0},
      {"PF '\x93\x2C'", {"PF '\x93\x2C'"}, 1},                // a lead byte takes its second byte
  };
  for (const Case& c : cases) {
    ArgumentVector av;
    ASSERT_EQ(SplitArguments(c.line, &av), SplitResult::kOk) << c.line;
    EXPECT_EQ(av.has_arg0, !c.args.empty()) << c.line;
    EXPECT_EQ(av.count, c.count) << c.line;
    for (size_t k = 0; k < c.args.size(); ++k) EXPECT_EQ(av.args[k], c.args[k]) << c.line << " #" << k;
  }
}

TEST(ArgumentsTest, FormatErrors) {
  // In order: a comma with nothing after it, an open quote, an open bracket in a later argument
  // and in argument 0, text after a closed bracket, and a blank last argument.
  const char* bad[] = {"PF 'x',", "X 1,'abc", "X 1,[a,b", "X [a", "X 1,[a] b", "X 1, "};
  for (const char* line : bad) {
    ArgumentVector av;
    EXPECT_EQ(SplitArguments(line, &av), SplitResult::kFormatError) << line;
    EXPECT_EQ(av.count, 0);
  }
  ArgumentVector av;
  EXPECT_EQ(SplitArguments("PF 'abc", &av), SplitResult::kOk);  // argument 0's quotes are not checked
}

TEST(ArgumentsTest, FortyArgumentsAtMost) {
  std::string line = "X 0";
  for (int i = 1; i < 45; ++i) line += "," + std::to_string(i);
  ArgumentVector av;
  ASSERT_EQ(SplitArguments(line, &av), SplitResult::kOk);
  // Arguments "40" to "44" are dropped without an error.
  EXPECT_EQ(av.count, 40);
  EXPECT_EQ(av.args[39], "39");
}

TEST(ArgumentsTest, ExpandsMacroArguments) {
  // %1 loses its outer brackets, so "%1|%2|%3" gives "a,b", nothing and "x". "%q%" names no
  // argument and stays as it is.
  std::array<std::string, 10> args{"7", "[a,b]", "", "x"};
  struct Case {
    const char* line;
    const char* out;
  } cases[] = {
      {"PF 'x:%0'", "PF 'x:7'"}, {"%1|%2|%3", "a,b||x"}, {"100%%", "100%"}, {"%q%", "q%"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(ExpandMacroText(c.line, args, &out));
    EXPECT_EQ(out, c.out);
  }
  args[0] = std::string(600, 'z');
  std::string out;
  EXPECT_FALSE(ExpandMacroText("%0%0", args, &out));  // 1,200 characters do not fit a line
}

TEST(ArgumentsTest, BlockOpeners) {
  // The brace must begin the text or directly follow the keyword, in either case of letters, with
  // "}" allowed before ELSE and ELSEIF.
  for (const char* s : {"{X", "while{ 1", "DO{", "If{ a", "}elseif{ 1", "FOR{ ,1,", "}ELSE{", "repeat{ a"})
    EXPECT_TRUE(IsBlockOpenerText(s)) << s;
  for (const char* s : {"}", "WHILE 1", "PF '{'", "}WHILE 1"}) EXPECT_FALSE(IsBlockOpenerText(s)) << s;
}

}  // namespace
}  // namespace zl
