// ? and VAL through zelmaro-cli after L of the values fixture (gcc and clang, both byte
// orders), against gdb-multiarch reading the same ELF file without a target: the values
// and hexadecimal forms of every kind of global, sizes, strings and pointers; C's answers
// of the C mode's operators; assignments seen by D; derived types made once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/debuginfo/loader_fixture.h"

namespace zl::test {
namespace {

const char* const kGdb = "gdb-multiarch";

std::string ValueFixture(const std::string& name) { return std::string(ZL_VALUE_FIXTURES) + "/" + name + ".elf"; }

#define REQUIRE_VALUE_FIXTURE(name)                                                    \
  if (!std::filesystem::exists(ValueFixture(name)) || !HaveTool(kGdb))                 \
  GTEST_SKIP() << (name) << " or gdb-multiarch is missing"

// The answers of "? expr" by expression: the text behind the echo, one line each.
std::map<std::string, std::string> OurValues(const std::string& elf, bool big_endian,
                                             const std::vector<std::string>& expressions,
                                             const std::string& before = "") {
  std::string commands = "L " + elf + "\n" + before;
  for (const std::string& e : expressions) commands += "? " + e + "\n";
  CliRun run = RunCli(commands, big_endian);
  std::map<std::string, std::string> out;
  for (const std::string& e : expressions) {
    std::vector<std::string> lines = CommandOutput(run.log, "? " + e);
    out[e] = lines.empty() ? "(nothing)\n" + run.output : lines.back();
  }
  return out;
}

// gdb's answers, in order, to `print` commands (the text behind "$n = ").
std::vector<std::string> GdbValues(const std::string& elf, const std::vector<std::string>& prints) {
  std::vector<std::string> argv = {kGdb, "-nx", "-batch"};
  for (const std::string& p : prints) {
    argv.push_back("-ex");
    argv.push_back(p);
  }
  argv.push_back(elf);
  std::vector<std::string> out;
  std::regex answer(R"(^\$\d+ = (.*)$)");
  for (const std::string& line : SplitLines(RunTool(argv).output)) {
    std::smatch m;
    if (std::regex_match(line, m, answer)) out.push_back(m[1]);
  }
  return out;
}

// Our "(type) value" split into the value's decimal, hexadecimal or enumerator parts.
struct Ours {
  std::string type;
  std::string name;  // enumerator or true/false
  bool has_decimal = false, has_hex = false;
  long long decimal = 0;
  std::string decimal_text;
  unsigned long long hex = 0;
};

Ours ParseOurs(const std::string& line) {
  Ours o;
  std::smatch m;
  static const std::regex head(R"(^\((.*?)\) (.*)$)");
  if (!std::regex_match(line, m, head)) return o;
  o.type = m[1];
  std::string rest = m[2];
  static const std::regex number(R"(^(?:'.*'\s+)?\s*(-?\d+) \(0x([0-9a-f]+)\)$)");
  static const std::regex enumerator(R"(^(\w*)\s+\((-?\d+)\)$)");
  if (std::regex_match(rest, m, number)) {
    o.has_decimal = o.has_hex = true;
    o.decimal_text = m[1];
    o.decimal = std::strtoll(o.decimal_text.c_str(), nullptr, 10);
    o.hex = std::stoull(m[2], nullptr, 16);
  } else if (std::regex_match(rest, m, enumerator)) {
    o.name = m[1];
    o.has_decimal = true;
    o.decimal_text = m[2];
    o.decimal = std::strtoll(o.decimal_text.c_str(), nullptr, 10);
  } else {
    o.name = rest;
  }
  return o;
}

// gdb's /x of a signed field prints it sign-extended to its type's width; ours keeps the
// field's or the type's own width. Equal when they are, or when gdb's is ours
// sign-extended from its top bit.
bool SameHex(unsigned long long ours, unsigned long long gdb) {
  if (ours == gdb) return true;
  int top = 63;
  while (top > 0 && !(ours >> top & 1)) --top;
  unsigned long long extended = ours | (~0ull << top);
  return extended == gdb || (extended & 0xFFFFFFFFull) == gdb || (extended & 0xFFFFull) == gdb;
}

class EachValueFixture : public ::testing::TestWithParam<std::string> {};

// Every scalar reachable from the fixture's globals (members, elements, through pointers):
// ?'s decimal equals gdb's print, its hexadecimal gdb's print/x, its enumerator gdb's.
TEST_P(EachValueFixture, ScalarsAreGdbs) {
  const std::string& name = GetParam();
  REQUIRE_VALUE_FIXTURE(name);
  const std::vector<std::string> expressions = {
      "gi",          "gu",         "gs",          "gus",          "gc",           "guc",
      "gsc",         "gll",        "gull",        "gb",           "gcol",         "gsm",
      "gcol_bad",    "gbits.a",    "gbits.b",     "gbits.c",      "gbits.d",      "gbits.s",
      "gbits.uc",    "gout.n",     "gout.in.x",   "gout.in.tag",  "gout.w.u",     "gout.w.b[1]",
      "gout.w.h[0]", "gout.w.h[1]", "gout.col",   "gout.arr[1].x", "gout.arr[1].tag", "garr[1].x",
      "garr[2].tag", "gint4[1]",   "gint4[3]",    "gmat[1][2]",   "galias",       "gstr[1]",
      "*gstr",       "**gpp",      "gp->next->n", "gn1.next->n",  "(*gp).n",      "gtext[1]",
      "gjp[0]",      "gnul[5]",    "(*(garr+2)).x",   "(&gi)[0]"};
  std::vector<std::string> prints;
  for (const std::string& e : expressions) {
    prints.push_back("print " + e);
    prints.push_back("print/x " + e);
  }
  std::vector<std::string> gdb = GdbValues(ValueFixture(name), prints);
  ASSERT_EQ(gdb.size(), prints.size());
  std::map<std::string, std::string> ours = OurValues(ValueFixture(name), BigEndianFixture(name), expressions);
  static const std::regex gdb_number(R"(^(-?\d+)(?: '.*')?$)");
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string& e = expressions[i];
    const std::string& plain = gdb[2 * i];
    ASSERT_EQ(gdb[2 * i + 1].rfind("0x", 0), 0u) << e << ": gdb " << gdb[2 * i + 1];
    unsigned long long gdb_hex = std::stoull(gdb[2 * i + 1], nullptr, 16);
    Ours o = ParseOurs(ours[e]);
    std::smatch m;
    if (std::regex_match(plain, m, gdb_number)) {
      ASSERT_TRUE(o.has_decimal) << e << ": " << ours[e];
      EXPECT_EQ(o.decimal_text, std::string(m[1])) << e << ": " << ours[e] << " / gdb " << plain;
    } else {
      EXPECT_EQ(o.name, plain) << e << ": " << ours[e];
    }
    if (o.has_hex) {
      EXPECT_TRUE(SameHex(o.hex, gdb_hex)) << e << ": " << ours[e] << " / gdb " << gdb[2 * i + 1];
    } else if (o.has_decimal) {
      EXPECT_TRUE(SameHex(static_cast<unsigned long long>(o.decimal) & 0xFFFFFFFFull, gdb_hex)) << e;
    }
  }
}

// Floating-point values, pointers, strings and byte arrays, and sizes.
TEST_P(EachValueFixture, FloatsPointersStringsAndSizesAreGdbs) {
  const std::string& name = GetParam();
  REQUIRE_VALUE_FIXTURE(name);
  const std::vector<std::string> floats = {"gf", "gd", "gout.d"};
  const std::vector<std::string> pointers = {"gstr", "gpp", "*gpp", "gp", "gn1.next", "gnullp", "&gi",
                                             "&garr[1]", "garr+1", "&gout.in", "gfp"};
  const std::vector<std::string> sized = {"gi",   "gll",  "gd",     "gbits", "gout", "gout.in", "gout.w",
                                          "garr", "gmat", "gmat[1]", "gtext", "gjp",  "gp",      "gcol"};
  std::vector<std::string> prints, expressions;
  for (const std::string& e : floats) prints.push_back("print " + e), expressions.push_back(e);
  for (const std::string& e : pointers) prints.push_back("print/x " + e), expressions.push_back(e);
  for (const std::string& e : sized)
    prints.push_back("print sizeof(" + e + ")"), expressions.push_back("SIZEOF(" + e + ")");
  for (const char* e : {"gtext", "gnul", "gjp"}) prints.push_back(std::string("print/x ") + e), expressions.push_back(e);
  std::vector<std::string> gdb = GdbValues(ValueFixture(name), prints);
  ASSERT_EQ(gdb.size(), prints.size());
  std::map<std::string, std::string> ours = OurValues(ValueFixture(name), BigEndianFixture(name), expressions);
  size_t k = 0;
  for (const std::string& e : floats) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(ours[e], m, std::regex(R"(^\((float|double) \) (\S+)$)"))) << ours[e];
    double theirs = std::stod(gdb[k++]);
    EXPECT_NEAR(std::stod(m[2]), theirs, std::fabs(theirs) * 1e-6) << e;
  }
  for (const std::string& e : pointers) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ours[e], m, std::regex(R"(\) \*([0-9A-F]{8}))"))) << e << ": " << ours[e];
    std::string theirs = gdb[k++];
    theirs = theirs.substr(theirs.find("0x"));
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), std::stoul(theirs, nullptr, 16)) << e << ": " << ours[e];
  }
  for (const std::string& e : sized) {
    Ours o = ParseOurs(ours["SIZEOF(" + e + ")"]);
    EXPECT_EQ(o.decimal, std::stoll(gdb[k++])) << e;
  }
  // Byte arrays print as strings of exactly their size: our escapes decode to gdb's bytes.
  for (const char* e : {"gtext", "gnul", "gjp"}) {
    std::string text = ours[e];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re(@[0-9A-F]{8} "(.*)"$)re"))) << text;
    std::vector<unsigned> bytes;
    std::string s = m[1];
    if (std::string(e) == "gjp") {
      // The CP932 text reaches the log as UTF-8.
      EXPECT_EQ(s, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\0");
      s = "\x93\xfa\x96\x7b\x8c\xea\\0";
    }
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\\') {
        bytes.push_back(static_cast<unsigned char>(s[i]));
        continue;
      }
      char c = s[++i];
      if (c == '0') bytes.push_back(0);
      else if (c == 'n') bytes.push_back(10);
      else if (c == '\\') bytes.push_back('\\');
      else if (c == 'x') bytes.push_back(static_cast<unsigned>(std::stoul(s.substr(i + 1, 2), nullptr, 16))), i += 2;
      else bytes.push_back(static_cast<unsigned char>(c));
    }
    std::vector<unsigned> theirs;
    std::string list = gdb[k++];
    std::regex item(R"(0x([0-9a-f]+)(?: <repeats (\d+) times>)?)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), item); it != std::sregex_iterator(); ++it) {
      unsigned count = (*it)[2].matched ? static_cast<unsigned>(std::stoul((*it)[2])) : 1;
      for (unsigned n = 0; n < count; ++n) theirs.push_back(static_cast<unsigned>(std::stoul((*it)[1], nullptr, 16)));
    }
    EXPECT_EQ(bytes, theirs) << e << ": " << text << " / gdb " << list;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, EachValueFixture,
                         ::testing::Values("gcc-el", "gcc-eb", "clang-el", "clang-eb"));

// The C mode's arithmetic is C's (signed operands divide, shift and compare as signed;
// && || ?: take only C's side; the table of precedences), the numeric mode's stays
// unsigned; the answers of gdb for the same texts.
TEST(ValueCommand, CModeOperatorsAnswerAsC) {
  REQUIRE_VALUE_FIXTURE("gcc-el");
  const std::vector<std::string> expressions = {
      "-1/2",     "-8>>1",      "(unsigned)-1/2", "'ab'",       "1?2:3",        "0?2:3",
      "-7%3",     "-1<1",       "(unsigned)-1<1", "1+2*3",      "10-4-3",       "2*3<<1",
      "1|2^3&4",  "1<2==1",     "3&&0||2",        "1==1&&2",    "-gi",          "!gi",
      "~gi",      "gi*gs",      "gs<gus",         "gc+1",       "gint4[1]/-1",  "gint4[3]>>31",
      "gu/2",     "gu>>4",      "gi<0?gi:-gi",    "(1,2)",        "(char)0x141",  "(short)0x18000",
      "SIZEOF 5", "SIZEOF(int)", "gp->n*2+gn2.n", "&garr[2]-&garr[0]", "*(gint4+2)", "'\\n'",
      "gp==&gn1", "gnullp==0",  "gstr[0]=='a'",   "gn1.next!=gp", "(int)gc", "(int)gsc", "(unsigned char)gsc",
      "(short)gus", "(char)0x141+0"};
  std::vector<std::string> prints;
  std::map<std::string, std::string> gdb_text = {{"SIZEOF 5", "2"}, {"SIZEOF(int)", "sizeof(int)"}};
  for (const std::string& e : expressions) {
    std::string t = e;
    if (t.starts_with("SIZEOF")) t = gdb_text[e];
    if (t == "'ab'") t = "0x6162";  // gdb refuses a character constant of two characters
    prints.push_back("print " + t);
  }
  std::vector<std::string> gdb = GdbValues(ValueFixture("gcc-el"), prints);
  ASSERT_EQ(gdb.size(), prints.size());
  std::map<std::string, std::string> ours = OurValues(ValueFixture("gcc-el"), false, expressions);
  for (size_t i = 0; i < expressions.size(); ++i) {
    Ours o = ParseOurs(ours[expressions[i]]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(gdb[i], m, std::regex(R"(^(-?\d+)(?: '.*')?$)"))) << gdb[i];
    EXPECT_EQ(o.decimal, std::stoll(m[1])) << expressions[i] << ": " << ours[expressions[i]];
  }
  // Where the designed rule differs from C: "~" is refused after a binary operator
  // (x & ~y: no expression, so the data is wrong), and an untyped number shows as int.
  std::map<std::string, std::string> odd = OurValues(ValueFixture("gcc-el"), false, {"1 & ~2", "~2 & 3", "7"});
  EXPECT_NE(odd["1 & ~2"].find("データ指定が誤りです"), std::string::npos) << odd["1 & ~2"];
  EXPECT_EQ(odd["~2 & 3"], "(int ) 1 (0x1)");
  EXPECT_EQ(odd["7"], "(int ) 7 (0x7)");
}

// An embedded program's values (tests/fixtures/run/cvalues.c: typedef chains, bit fields, a
// union, an enumeration, a callback table, long long, narrow unsigned globals) built by gcc
// at -O0 and -O2, big-endian, and by clang: ? answers what gdb's print answers, with C's
// promotions, conversions, constant types and casts.
class EachEmbeddedProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(EachEmbeddedProgram, ValuesAreGdbs) {
  const std::string elf = std::string(ZL_RUN_FIXTURES) + "/cvalues-" + GetParam() + ".elf";
  if (!std::filesystem::exists(elf) || !HaveTool(kGdb)) GTEST_SKIP() << elf << " or gdb-multiarch is missing";
  const std::vector<std::string> expressions = {
      "g_uc*2", "-g_s", "&a[5]-&a[6]", "&a[6]-&a[5]", "0xFFFFFFFF/2", "0x80000000", "0?g_uc:g_i", "1?g_uc:g_i",
      "(double)g_i", "(float)g_i", "(int)g_d", "(int)g_f", "(unsigned char)g_i", "state == SENSOR_READY",
      "SENSOR_ERROR", "SENSOR_BUSY+1", "state", "(sensor_regs_t *)0x80200000", "sizeof(sensor_regs_t)",
      "sizeof(word_t)", "sizeof(status_t)", "(u8)300", "(reg32_t)-1", "g_ll", "g_ll+1", "g_ll*2", "g_ll/3",
      "g_ull>>4", "g_ll2*g_ll2", "g_ll == -1234567890123", "g_ll < 0", "g_ll & 0xFF", "(int)g_ll",
      "(long long)g_i", "(unsigned long long)g_i", "g_ull/g_ll2", "g_fp", "commands[1].fn", "commands[2].fn",
      "regs.mode", "regs.gain", "regs.enable", "regs.gain*2", "w.bytes[0]", "w.half.hi", "w.half.lo+w.half.hi",
      "g_us+1", "g_us*g_us", "g_sc-1", "~g_uc", "g_uc<<24", "-g_uc", "g_u/2", "g_i%3", "g_i/2", "g_i>>1",
      "g_u>>1", "g_i<g_u", "g_s<g_us", "sizeof(g_uc+g_uc)", "sizeof(g_ll)", "2147483647+1", "4294967295",
      "4294967296", "99999999999", "0x100000000", "10/3.0", "g_d*2", "g_f+1", "g_d>2", "-g_d", "a[g_uc/100]",
      "*g_name", "g_name[1]", "g_status", "g_status+1", "regs.status>>31", "(int)regs.status", "-5%3",
      "g_c+1", "(short)g_us", "5u-6"};
  std::vector<std::string> prints;
  for (const std::string& e : expressions) prints.push_back("print " + e);
  std::vector<std::string> gdb = GdbValues(elf, prints);
  ASSERT_EQ(gdb.size(), prints.size());
  std::map<std::string, std::string> ours = OurValues(elf, GetParam().ends_with("eb"), expressions);
  static const std::regex gdb_integer(R"(^(-?\d+)(?: '.*')?$)");
  static const std::regex gdb_pointer(R"(^\(.*\) 0x([0-9a-f]+)(?: <(\w+)>)?$)");
  static const std::regex our_pointer(R"(^\(.*\) \*([0-9A-F]{8})(?: <(\w+)>)?$)");
  static const std::regex our_float(R"(^\((?:float|double) \) (\S+)$)");
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string& e = expressions[i];
    const std::string& theirs = gdb[i];
    const std::string& mine = ours[e];
    std::smatch m, n;
    if (std::regex_match(mine, n, our_float)) {
      const double value = std::stod(theirs);
      EXPECT_NEAR(std::stod(n[1]), value, std::fabs(value) * 1e-6) << e << ": " << mine << " / gdb " << theirs;
    } else if (std::regex_match(theirs, m, gdb_integer)) {
      Ours o = ParseOurs(mine);
      EXPECT_TRUE(o.has_decimal) << e << ": " << mine << " / gdb " << theirs;
      EXPECT_EQ(o.decimal_text, std::string(m[1])) << e << ": " << mine << " / gdb " << theirs;
    } else if (std::regex_match(theirs, m, gdb_pointer)) {
      ASSERT_TRUE(std::regex_match(mine, n, our_pointer)) << e << ": " << mine << " / gdb " << theirs;
      EXPECT_EQ(std::stoul(n[1], nullptr, 16), std::stoul(m[1], nullptr, 16)) << e;
      EXPECT_EQ(std::string(n[2]), std::string(m[2])) << e << ": " << mine << " / gdb " << theirs;
    } else {
      EXPECT_EQ(ParseOurs(mine).name, theirs) << e << ": " << mine;
    }
  }
  // Where gdb's print departs from C, the answers are C's (gcc's): a conditional takes the
  // common type of its two sides, and an unsigned bit field narrower than int promotes to
  // int.
  std::map<std::string, std::string> c_only =
      OurValues(elf, GetParam().ends_with("eb"), {"g_c?g_s:g_u", "regs.mode-6", "sizeof(1?g_uc:g_ll)", "1?g_uc:g_i"});
  EXPECT_EQ(c_only["g_c?g_s:g_u"], "(uint ) 4294934528 (0xffff8000)");
  EXPECT_EQ(c_only["regs.mode-6"], "(int ) -1 (0xffffffff)");
  EXPECT_EQ(c_only["sizeof(1?g_uc:g_ll)"], "(uint ) 8 (0x8)");
  EXPECT_EQ(c_only["1?g_uc:g_i"], "(int ) 200 (0xc8)");
}

INSTANTIATE_TEST_SUITE_P(Values, EachEmbeddedProgram, ::testing::Values("gcc", "gcc-O2", "gcc-eb", "clang"));

// Printed forms of the value printer that gdb does not share.
TEST(ValueCommand, PrintedForms) {
  REQUIRE_VALUE_FIXTURE("gcc-el");
  std::map<std::string, std::string> ours = OurValues(
      ValueFixture("gcc-el"), false,
      {"gi", "gc", "gs", "gcol", "gcol_bad", "gstr", "gtext", "add", "gbits.a", "gll", "gf", "gmat", "gfp", "&gi"});
  EXPECT_EQ(ours["gi"], "(int ) -2 (0xfffffffe)");
  EXPECT_EQ(ours["gc"], "(char ) '\\n'    10 (0xa)");
  EXPECT_EQ(ours["gs"], "(short ) -1 (0xffff)");
  EXPECT_EQ(ours["gcol"], "(enum colour ) BLUE  (2)");
  EXPECT_EQ(ours["gcol_bad"], "(enum colour )  (5)");
  EXPECT_EQ(ours["gstr"].substr(0, 10), "(char *) *");
  EXPECT_EQ(ours["gstr"].substr(18), " \"abc\\0\"");
  EXPECT_EQ(ours["gtext"].substr(ours["gtext"].find('"')), "\"hi\\0\\0\\0\\0\\0\\0\"");
  EXPECT_EQ(ours["gbits.a"], "(int ) -3 (0x5)");  // a signed bit field's hex keeps its width
  EXPECT_EQ(ours["gll"], "(long long ) -1234567890123 (0xfffffee08e04fb35)");
  EXPECT_EQ(ours["gf"], "(float ) 1.500000e+000");
  EXPECT_EQ(ours["gmat"].substr(0, 13), "(int [2][3]) ");
  EXPECT_EQ(ours["gfp"].substr(0, 12), "(int (*)()) ");
  EXPECT_EQ(ours["&gi"].substr(0, 10), "(int *) *8");
  // A function's name alone: its address, named as gdb names it ({int (int, int)} 0x... <add>).
  EXPECT_EQ(ours["add"].substr(0, 18), "(int ()) fnction @") << ours["add"];
  EXPECT_TRUE(ours["add"].ends_with(" <add>")) << ours["add"];
  // Members and elements take the one-line form: decimal with N 10, hexadecimal otherwise.
  std::map<std::string, std::string> decimal = OurValues(ValueFixture("gcc-el"), false, {"gout", "gbits"}, "N 10\n");
  EXPECT_NE(decimal["gout"].find(" {n=42,in={x=-7,tag=113},w={u=287454020,b=\"D3\"\\x11\",h={13124,4386}},col=TEAL,"
                                 "d=3.250000000000000e+000,arr={{x=1,tag=97},{x=2,tag=98}}}"),
            std::string::npos)
      << decimal["gout"];
  EXPECT_NE(decimal["gbits"].find(" {a=-3,b=17,c=-200,d=23130,s=-2,uc=3}"), std::string::npos) << decimal["gbits"];
  std::map<std::string, std::string> hex = OurValues(ValueFixture("gcc-el"), false, {"gint4"});
  EXPECT_NE(hex["gint4"].find(" {1,ffffffff,7fffffff,80000000}"), std::string::npos) << hex["gint4"];
  // An unsigned char array holds data: its bytes above 0x7F are escapes, never paired into
  // CP932 text as a char array's are (the same bytes 93 FA 96 7B in gjp read "日本").
  std::map<std::string, std::string> data = OurValues(ValueFixture("gcc-el"), false, {"gout.w.b", "gout"},
                                                      "VAL gout.w.u=0x7b96fa93\n");
  EXPECT_NE(data["gout.w.b"].find(" \"\\x93\\xfa\\x96{\""), std::string::npos) << data["gout.w.b"];
  EXPECT_NE(data["gout"].find("b=\"\\x93\\xfa\\x96{\""), std::string::npos) << data["gout"];
}

// VAL assigns as C stores (a bit field truncated to its width, through pointers); D shows
// the bytes; ? refuses a side effect; the untaken side of && writes nothing.
TEST(ValueCommand, AssignmentsStoreWhatCStores) {
  for (const char* name : {"gcc-el", "gcc-eb"}) {
    REQUIRE_VALUE_FIXTURE(name);
    bool big = std::string(name).ends_with("eb");
    CliRun run = RunCli("L " + ValueFixture(name) +
                            "\nVAL gi=5\nD gi\nVAL gbits.a=9\n? gbits\nVAL gbits.c=-1\n? gbits\n"
                            "VAL gp->n=3\n? gn1.n\n? gi=6\nVAL gnullp && (gnullp[0]=7)\nVAL gs=0x12345\n? gs\n"
                            "VAL gi++\n? gi\nVAL gi+=10\n? gi+0\nVAL gf=2.5\n? gf\nVAL gd=gf\n? gd\n"
                            "VAL gcol=1\n? gcol\nVAL gstr=gstr+1\n? gstr\n? 0 && (gi=1)\n"
                            "VAL gbits.s=5\nVAL gbits.uc=6\nVAL gbits.d=0x12345\n? gbits.a+gbits.b*100\n? gbits.s\n"
                            "? gbits.uc\n? gbits.d\n? gbits.c\n",
                        big);
    auto last = [&](const std::string& command) {
      std::vector<std::string> lines = CommandOutput(run.log, command);
      return lines.empty() ? std::string("(nothing)") : lines.back();
    };
    EXPECT_EQ(last("VAL gi=5"), "(int ) 5 (0x5)") << run.output;
    EXPECT_NE(last("D gi").find(big ? " 00 00 00 05" : " 05 00 00 00"), std::string::npos) << last("D gi");
    EXPECT_EQ(last("VAL gbits.a=9"), "(int ) 1 (0x1)");
    // The neighbouring fields keep their bits.
    EXPECT_NE(CommandOutput(run.log, "? gbits")[0].find("{a=1,b=11,c=138,d=5a5a,s=fffe,uc=3}"), std::string::npos)
        << name << ": " << CommandOutput(run.log, "? gbits")[0];
    EXPECT_EQ(last("VAL gp->n=3"), "(int ) 3 (0x3)");
    EXPECT_EQ(last("? gn1.n"), "(int ) 3 (0x3)");
    EXPECT_NE(last("? gi=6").find("副作用"), std::string::npos) << last("? gi=6");
    EXPECT_EQ(last("VAL gnullp && (gnullp[0]=7)"), "(int ) 0 (0x0)");
    EXPECT_EQ(last("? gs"), "(short ) 9029 (0x2345)");
    EXPECT_EQ(last("VAL gi++"), "(int ) 5 (0x5)");
    EXPECT_EQ(last("VAL gi+=10"), "(int ) 16 (0x10)");
    EXPECT_EQ(last("? gi"), "(int ) 6 (0x6)");
    EXPECT_EQ(last("? gi+0"), "(int ) 16 (0x10)");
    EXPECT_EQ(last("? gf"), "(float ) 2.500000e+000");
    EXPECT_EQ(last("? gd"), "(double ) 2.500000000000000e+000");
    EXPECT_EQ(last("? gcol"), "(enum colour ) GREEN  (1)");
    EXPECT_NE(last("? gstr").find("\"bc\\0\""), std::string::npos) << last("? gstr");
    EXPECT_NE(last("? 0 && (gi=1)").find("副作用"), std::string::npos);
    // Fields of the second unit (a short and an unsigned char) and a wide one; the
    // neighbours keep their bits.
    EXPECT_EQ(last("? gbits.s"), "(short ) 5 (0x5)");
    EXPECT_EQ(last("? gbits.uc"), "(uchar ) '\\x02'   2 (0x2)");
    EXPECT_EQ(last("? gbits.d"), "(uint ) 9029 (0x2345)");
    // An unsigned bit field narrower than int promotes to int, as C (gcc) computes it.
    EXPECT_EQ(last("? gbits.a+gbits.b*100"), "(int ) 1701 (0x6a5)");
    EXPECT_EQ(last("? gbits.c"), "(int ) -1 (0x1ff)");
  }
  // Nothing near address 0 was written: the board's memory there reads as before.
  CliRun run = RunCli("D 0,7\nL " + ValueFixture("gcc-el") + "\nVAL gnullp && (gnullp[0]=7)\nVAL gn2.next && (gn2.next->n=0)\n"
                      "VAL 1 ? gi : (gnullp[1]=3)\nVAL gnullp || (gi=9)\n? gi\nD 0,7\n", false);
  std::vector<std::string> before = CommandOutput(run.log, "D 0,7");
  ASSERT_FALSE(before.empty());
  EXPECT_NE(CommandOutput(run.log, "? gi").back().find("(int ) 9"), std::string::npos) << run.output;
  ASSERT_NE(before[0].find(" 00 00 00 00 00 00 00 00"), std::string::npos) << before[0];
  size_t second = run.log.rfind(">D 0,7");
  EXPECT_EQ(CommandOutput(run.log.substr(second), "D 0,7"), before);
}

// A store into a register variable (gcc keeps scale's acc in a register, clang in its
// frame) goes to the register copy, which the next run takes to the target: scale goes on
// with the stored value.
TEST(ValueCommand, StoreIntoARegisterVariableReachesTheRun) {
  for (const char* name : {"gcc-el", "gcc-eb", "clang-el"}) {
    REQUIRE_VALUE_FIXTURE(name);
    std::map<std::string, std::string> after =
        OurValues(ValueFixture(name), std::string(name).ends_with("eb"), {"gu", "gi"},
                  "G .values.c:86\nVAL acc=100\nG .values.c:95\n");
    EXPECT_EQ(after["gu"], "(uint ) 100 (0x64)") << name;
    EXPECT_EQ(after["gi"], "(int ) 119 (0x77)") << name;  // 13 from add, then 100 + 6
  }
}

// Locals are found in the scope of the address behind the comma, and when not there, in
// the scope of the PC; a short and an int add up to an int.
TEST(ValueCommand, ScopeAddressThenThePc) {
  REQUIRE_VALUE_FIXTURE("gcc-el");
  std::map<std::string, std::string> ours = OurValues(
      ValueFixture("gcc-el"), false, {"sum,.values.c:95", "li.x+sum,.main", "gi,.values.c:95", "sum,zz"},
      "? sum\nG .values.c:79\n");
  EXPECT_EQ(ours["sum,.values.c:95"], "(int ) 7 (0x7)");
  EXPECT_EQ(ours["li.x+sum,.main"], "(int ) 18 (0x12)");
  EXPECT_EQ(ours["gi,.values.c:95"], "(int ) -2 (0xfffffffe)");
  EXPECT_NE(ours["sum,zz"].find("アドレス指定が誤りです"), std::string::npos) << ours["sum,zz"];
}

// The same derived type is one descriptor: 10,000 evaluations of &x, a pointer cast and
// array arithmetic leave the store's descriptor count as the first left it.
TEST(ValueCommand, DerivedTypesAreMadeOnce) {
  REQUIRE_VALUE_FIXTURE("gcc-el");
  std::string round = "? &gi\n? (char*)gp\n? garr+1\n? &gout.in\n";
  std::string many;
  for (int i = 0; i < 2500; ++i) many += round;
  CliRun run = RunCli("L " + ValueFixture("gcc-el") + "\nX %%CHAIN%%\n" + round + "X %%CHAIN%%\nNLIST\n" + many +
                          "LIST\nX %%CHAIN%%\n",
                      false);
  std::vector<size_t> counts;
  size_t at = 0;
  while ((at = run.log.find(">X %%CHAIN%%", at)) != std::string::npos) {
    counts.push_back(CommandOutput(run.log.substr(at), "X %%CHAIN%%").size());
    ++at;
  }
  ASSERT_EQ(counts.size(), 3u) << run.output.substr(0, 2000);
  EXPECT_GT(counts[1], counts[0]);
  EXPECT_EQ(counts[2], counts[1]);
}

}  // namespace
}  // namespace zl::test
