// Type descriptors as the evaluator reads them, on descriptors written by hand: both
// member-list layouts, type names of casts, and descriptors of a damaged program file
// (loops, truncation, empty elements), which must end without a hang or a read past them.
#include "symbolic/types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/type_leaves.h"
#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

using TypesTest = StoreTest;

std::string Member(uint32_t type, std::string_view name, uint32_t offset, uint8_t item = kLeafType) {
  std::string m;
  PutTypeLeaf(m, item, type);
  PutNameLeaf(m, name);
  PutLengthLeaf(m, offset);
  return m;
}

std::vector<std::string> Names(uint32_t type) {
  std::vector<std::string> out;
  MemberWalk(type, [&](const MemberItem& m) {
    out.push_back(std::string(m.name) + "@" + std::to_string(m.offset));
    return true;
  });
  return out;
}

TEST_F(TypesTest, BothMemberLayoutsWalkAlike) {
  // struct s { int a; short b; char c; } separated and interleaved.
  size_t count_at = 0;
  std::string separated = StructHead(8, "s", &count_at);
  SetMemberCount(separated, count_at, 3);
  std::string interleaved = separated;
  for (auto [t, n, o] : {std::tuple{kBaseInt, "a", 0u}, {kBaseShort, "b", 4u}, {kBaseChar, "c", 6u}})
    interleaved += Member(t, n, o);
  for (uint32_t t : {kBaseInt, kBaseShort, kBaseChar}) PutTypeLeaf(separated, kLeafType, t);
  for (auto [n, o] : {std::pair{"a", 0u}, {"b", 4u}, {"c", 6u}}) {
    PutNameLeaf(separated, n);
    PutLengthLeaf(separated, o);
  }
  uint32_t one = AddTypeDescriptor(separated), two = AddTypeDescriptor(interleaved);
  EXPECT_EQ(one, 544u);  // the first descriptor added to an empty table
  std::vector<std::string> expected = {"a@0", "b@4", "c@6"};
  EXPECT_EQ(Names(one), expected);
  EXPECT_EQ(Names(two), expected);
  EXPECT_EQ(SameType(one, two), 1);  // the same members in the other layout
  EXPECT_EQ(TypeName(one), "struct s ");
  ExprValue v;
  v.kind = 6;
  v.location = 0x1000;
  v.type = two;
  ASSERT_EQ(MemberValue(v, "c"), 1);
  EXPECT_EQ(v.location, 0x1006u);
  EXPECT_EQ(v.type, uint32_t{kBaseChar});
}

TEST_F(TypesTest, DamagedDescriptorsEndWithoutHangOrOverrun) {
  // Aliases and base classes that lead back to themselves, a member list cut short, an
  // array of empty elements and one whose size leaf runs past the end.
  uint32_t a = AddTypeDescriptor(AliasDescriptor(545));
  uint32_t b = AddTypeDescriptor(AliasDescriptor(544));
  EXPECT_EQ(ResolveTypeAlias(a), 0u);
  EXPECT_EQ(ValueClassOfType(b), kClassNone);
  size_t count_at = 0;
  std::string looped = StructHead(4, "loop", &count_at, true);
  SetMemberCount(looped, count_at, 2);
  looped += Member(546, "", 0, kLeafBaseClass) + Member(kBaseInt, "x", 0);
  uint32_t cls = AddTypeDescriptor(looped);
  ASSERT_EQ(cls, 546u);
  ExprValue v;
  v.kind = 6;
  v.type = cls;
  EXPECT_EQ(MemberValue(v, "nothing"), 0);  // the walk through the base ends
  std::string cut = StructHead(4, "cut", &count_at);
  SetMemberCount(cut, count_at, 200);
  cut += Member(kBaseInt, "x", 0);
  uint32_t short_list = AddTypeDescriptor(cut);
  EXPECT_FALSE(ForEachOwnMember(short_list, [](const MemberItem&) { return true; }));
  std::string empty = StructHead(0, "e", &count_at);
  uint32_t empty_struct = AddTypeDescriptor(empty);
  uint32_t empty_array = AddTypeDescriptor(ArrayDescriptor(4, empty_struct));
  EXPECT_EQ(TypeName(empty_array), "struct e []");
  std::string broken(1, static_cast<char>(kDescArray));
  broken += static_cast<char>(kLeafSize32);
  uint32_t broken_array = AddTypeDescriptor(broken);
  uint32_t element = 0;
  EXPECT_FALSE(PointeeType(broken_array, &element));
  EXPECT_EQ(IndexValue(v, 1), 0);
  // A pointer to itself has a pointer's class and a name that ends.
  uint32_t self = AddTypeDescriptor(PointerDescriptor(551));
  ASSERT_EQ(self, 551u);
  EXPECT_EQ(ValueClassOfType(self), kClassPointer);
  EXPECT_EQ(TypeSize(self), 4u);
  EXPECT_FALSE(TypeName(self).empty());
  // Two copies of two structures that hold eight of each other: the comparison ends.
  auto holding = [&](uint32_t other) {
    std::string d = StructHead(8, "m", &count_at);
    SetMemberCount(d, count_at, 8);
    for (int i = 0; i < 8; ++i) d += Member(other, "m" + std::to_string(i), 0);
    return d;
  };
  uint32_t a1 = AddTypeDescriptor(holding(553)), b1 = AddTypeDescriptor(holding(552));
  uint32_t a2 = AddTypeDescriptor(holding(555)), b2 = AddTypeDescriptor(holding(554));
  ASSERT_EQ(b2, 555u);
  EXPECT_EQ(SameType(a1, a2), 1);
  EXPECT_EQ(SameType(b1, b2), 1);
}

TEST_F(TypesTest, CastTypeNames) {
  g_types.elf_program = true;
  struct {
    const char* text;
    const char* name;  // nullptr: not a type name
    uint32_t size;
  } cases[] = {
      {"unsigned char)", "uchar ", 1},
      {"short)", "short ", 2},
      {"unsigned short int)", "ushort ", 2},
      {"long)", "int ", 4},
      {"signed char)", "char ", 1},
      {"uint)", "uint ", 4},
      {"double)", "double ", 8},
      {"char *)", "char *", 4},
      {"int **)", "int **", 4},
      {"int *[4])", "int *[4]", 16},
      {"char *[2][3])", "char *[2][3]", 24},
      {"int *[])", "int **", 4},
      {"int *[][3])", "int *(*)[3]", 4},
      {"unsigned float)", nullptr, 0},
      {"int [4])", nullptr, 0},
      {"int (*)[4])", nullptr, 0},
      {"int *[4)", nullptr, 0},
      {"struct nosuch)", nullptr, 0},
      {"x)", nullptr, 0},
  };
  for (const auto& c : cases) {
    ExprValue v;
    const char* end = ParseTypeName(v, c.text);
    if (!c.name) {
      EXPECT_EQ(end, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(end, nullptr) << c.text;
    EXPECT_EQ(*end, 0) << c.text;
    EXPECT_EQ(TypeName(v.type), c.name) << c.text;
    EXPECT_EQ(TypeSize(v.type), c.size) << c.text;
  }
  // A derived type is made once.
  uint32_t before = g_types.count;
  for (int i = 0; i < 100; ++i) {
    ExprValue v;
    ParseTypeName(v, "int *[4])");
  }
  EXPECT_EQ(g_types.count, before);
}

}  // namespace
}  // namespace zl::test
