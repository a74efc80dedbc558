// The symbol port as the program wires it: the symbolic subsystem's service answering
// from the debug-information store. The disassembler's labels and register-variable
// names, the evaluator's names, definitions, completion and the source reader's index
// come from the store, and no look-up moves the store's current state.
#include "symbolic/symbol_service.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/messages.h"
#include "symbolic/disassembler.h"
#include "tests/debuginfo/store_fixture.h"

namespace zl::test {
namespace {

class SymbolServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ConnectTarget(&target_);
    target_.gp = 0x80008000;
    // m.c: main and the global gdata; the unit's static count; in main's body the
    // register variable i (r16) and the function's static calls.
    ASSERT_EQ(AddGlobalSymbol("main", 0x80000000, 0), 0);
    ASSERT_EQ(AddGlobalSymbol("gdata", 0x80008000, 0), 0);
    ASSERT_EQ(AddGlobalSymbol("count", 0x80009000, 0), 0);  // a global of the name a static hides
    Add(kScopeUnit, 0x80000000, 0x100, "m.c");
    Add(kScopeStatic, 0x80008010, 0, "count");
    Add(kScopeBlock, 0x80000000, 0x100);
    Add(kScopeRegister, 16, 0, "i");
    Add(kScopeStatic, 0x80008020, 0, "calls");
    Add(kScopeEnd, 0);
    ASSERT_EQ(OpenModule("m.c", ""), 0);
    ASSERT_EQ(AddLineRecord(1, 0x80000000), 0);
    ASSERT_EQ(AddLineRecord(45, 0x80000010), 0);
    CloseModule();
    Symbols().EndCommand();  // sorts the index, finishes the modules
    g_symbols.code_range = {0x80000000, 0x100};
  }
  static void Add(uint8_t kind, uint32_t value, uint32_t length = 0, const char* name = nullptr) {
    ASSERT_EQ(AddScopeRecord(ScopeRecord{value, 0, length, 0, name ? MakeNameId(name) : kNoName, kind, 0}), 0);
  }
  static std::string Disassemble(uint32_t address, uint32_t word) {
    gDisasm.instructionWord = word;
    std::string out;
    DisassembleInstruction(address, out);
    return out;
  }
  FakeTarget target_;
};

TEST_F(SymbolServiceTest, TheDisassemblerLabelsFromTheStore) {
  const std::tuple<uint32_t, uint32_t, const char*> cases[] = {
      {0x80000010, 0x0C000000, "JAL\t80000000 main "},
      {0x80000004, 0x8F820004, "LW\tr2,4(r28) gdata+4 "},    // the global
      {0x80000004, 0x8F820014, "LW\tr2,14(r28) count+4 "},   // the unit's static, nearer
      {0x80000004, 0x8F820020, "LW\tr2,20(r28) calls "},     // main's own static
      {0x80000004, 0x26100001, "ADDIU\tr16 i,r16 i,1"},   // main's register variable
      {0x80000200, 0x26100001, "ADDIU\tr16,r16,1"},          // outside main
  };
  for (auto [address, word, text] : cases) EXPECT_EQ(Disassemble(address, word), text) << std::hex << address;
}

TEST_F(SymbolServiceTest, NamesDefinitionsAndCompletion) {
  uint32_t value = 0;
  EXPECT_TRUE(Symbols().SymbolValue("count", 0x80000004, &value));
  EXPECT_EQ(value, 0x80008010u) << "the static visible at the PC";
  EXPECT_TRUE(Symbols().SymbolValue("count", 0x80000200, &value));
  EXPECT_EQ(value, 0x80009000u) << "outside the unit: the global";
  EXPECT_FALSE(Symbols().SymbolValue("nothing", 0x80000004, &value));

  EXPECT_EQ(Symbols().DefineSymbol("late", "80000040", false), 0);
  EXPECT_EQ(Symbols().DefineSymbol("bad", ")", false), kMsgBadData);
  EXPECT_EQ(Symbols().DefineSymbol("gdata", "", true), 0);
  EXPECT_EQ(Symbols().DefineSymbol("gdata", "", true), kMsgBadData) << "removed already";
  std::vector<std::string> names;
  for (std::string name; Symbols().SymbolNameAt(static_cast<uint32_t>(names.size()), &name);) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"main", "late", "count", ""})) << "address order; the deleted one last";

  SourceLineIndex index = Symbols().ModuleLineIndex("m.c");
  EXPECT_EQ(index.line_count, 45u) << "up to the largest line";
  EXPECT_EQ(index.slot_count, 2u) << "whole slots of 20 lines";
  EXPECT_EQ(Symbols().ModuleLineIndex("other.c").slots, nullptr);
}

// The window side's formatters call between two slices of a command: the current module
// and the published search results stay as the command left them.
TEST_F(SymbolServiceTest, LookUpsLeaveTheStoresCurrentStateAlone) {
  ASSERT_EQ(OpenModule("other.c", ""), 0);
  CloseModule();
  ASSERT_TRUE(FindModule("OTHER.C"));
  g_store.current.scope_start = 0x1234;
  const StoreCurrent before = g_store.current;
  SymbolLabel label;
  std::string name;
  uint32_t value = 0;
  EXPECT_TRUE(Symbols().GlobalLabel(0x80000008, &label));
  EXPECT_EQ(label.text, "main+8");
  EXPECT_TRUE(Symbols().StaticLabel(0x80000004, 0x80008014, &label));
  EXPECT_TRUE(Symbols().LocalLabel(0x80000004, 0x80008020, &label));
  EXPECT_TRUE(Symbols().RegisterVariable(0x80000004, 16, &name));
  EXPECT_TRUE(Symbols().SymbolValue("count", 0x80000004, &value));
  EXPECT_EQ(g_store.current.module, before.module);
  EXPECT_EQ(g_store.current.scope_start, 0x1234u);
  EXPECT_EQ(g_store.current.outermost_block, before.outermost_block);
}

}  // namespace
}  // namespace zl::test
