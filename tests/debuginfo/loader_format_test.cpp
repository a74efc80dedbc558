// Damaged and unusual program files: every one ends the load with its result (the format
// error naming the place), never with a crash; vendor entries, huge abbreviation codes and
// later line opcodes are read as a sound reader reads them. Files are a real fixture with
// bytes changed, or the fixture with debug sections of our own put in by objcopy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "debuginfo/dwarf2_location.h"
#include "debuginfo/load_command.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/object_file.h"
#include "engine/string_helpers.h"
#include "engine/coroutine.h"
#include "engine/input.h"
#include "engine/output.h"
#include "engine/screen.h"
#include "tests/debuginfo/loader_fixture.h"
#include "tests/debuginfo/store_fixture.h"
#include "tests/engine/engine_harness.h"

namespace zl::test {
namespace {

const char* const kObjcopy = "mipsel-linux-gnu-objcopy";

// Target memory that takes every write and remembers the PC.
class RecordingTarget final : public TargetPort {
 public:
  bool big_endian = false;
  uint32_t pc = 0;
  uint32_t bytes_written = 0;
  bool BigEndian() override { return big_endian; }
  bool WriteBlock(uint32_t, const uint8_t*, uint32_t n) override {
    bytes_written += n;
    return true;
  }
  uint32_t RegisterWord(unsigned index) override { return index == kRegisterWordPc ? pc : 0; }
  void SetPc(uint32_t value) override { pc = value; }
};

class LoaderFormat : public ::testing::Test {
 protected:
  void SetUp() override { ResetForLoad(&target_); }
  void TearDown() override { ResetAllState(); }

  // Loads the bytes as a program file; the load's result (0 success).
  int Load(const std::string& bytes) {
    WriteFile(dir_.File("p.elf"), bytes);
    std::string path = dir_.File("p.elf");
    SetParseText(path.c_str());
    LoadProgramFile();
    return g_load.result;
  }

  RecordingTarget target_;
  ScratchDir dir_{"loader_format"};
};

void PutWord(std::string& b, size_t at, uint32_t v, size_t n = 4) {
  for (size_t i = 0; i < n; ++i)
    b[at + i] = static_cast<char>(v >> (8 * i));  // little-endian fixture
}

struct Damage {
  const char* what;
  std::function<void(std::string&)> change;
  int result;          // 0 loads, 1 fails
  const char* detail;  // in g_object.error_detail (failure) or refused_detail (loads); "" none
  int modules = -1;    // a load: 0 no module left, 1 some (the other line programs'); -1 any
};

// The file offset of the first defined global symbol of .symtab.
uint32_t FirstGlobalSymbol(const std::string& b) {
  ElfSection symtab = FindSection(b, ".symtab");
  for (uint32_t at = symtab.offset; at + 16 <= symtab.offset + symtab.size; at += 16)
    if (static_cast<uint8_t>(b[at + 12]) >> 4 == 1 && ElfWord(b, at + 14, 2) != 0) return at;
  return 0;
}

const Damage kDamages[] = {
    {"cut inside the ELF header", [](std::string& b) { b.resize(40); }, 1,
     "ELF header 0x0: file too short"},
    {"cut inside the sections", [](std::string& b) { b.resize(b.size() / 2); }, 1, ""},
    {"a 64-bit file", [](std::string& b) { b[4] = 2; }, 1, "not a 32-bit file"},
    {"a program of another machine", [](std::string& b) { PutWord(b, 18, 40, 2); }, 1,
     "ELF header 0x12: not a MIPS program"},
    {"section headers beyond the end",
     [](std::string& b) { PutWord(b, 32, static_cast<uint32_t>(b.size()) + 64); }, 1,
     "section headers"},
    {"no section-name table", [](std::string& b) { PutWord(b, 50, 200, 2); }, 1,
     "no section-name table"},
    {"a unit longer than its section",
     [](std::string& b) { PutWord(b, FindSection(b, ".debug_info").offset, 0x7FFFFFF0); }, 1,
     ".debug_info 0x0: unit length"},
    {"abbreviations beyond their section",
     [](std::string& b) { PutWord(b, FindSection(b, ".debug_info").offset + 6, 0xFFFFFF); }, 1,
     ".debug_abbrev"},
    {"8-byte addresses", [](std::string& b) { b[FindSection(b, ".debug_info").offset + 10] = 8; },
     1, "address size other than 4"},
    {"an unknown form",
     [](std::string& b) { b[FindSection(b, ".debug_abbrev").offset + 4] = 0x7F; }, 1,
     "unknown form"},
    {"a symbol table beyond the end",
     [](std::string& b) { PutWord(b, FindSection(b, ".symtab").header + 20, 0x7FFFFFF0); }, 1,
     ".symtab"},
    {"a unit of version 3 is passed over",
     [](std::string& b) { PutWord(b, FindSection(b, ".debug_info").offset + 4, 3, 2); }, 0,
     ".debug_info 0x0: unit version 3 (DWARF 2 is read: build with -gdwarf-2 -gstrict-dwarf)"},
    {"a line program with opcode_base 9 is reported, the next ones are read",
     [](std::string& b) { b[FindSection(b, ".debug_line").offset + 14] = 9; }, 0,
     ".debug_line 0x0: malformed line program", 1},
    {"a line program with line_range 0 is reported, the next ones are read",
     [](std::string& b) { b[FindSection(b, ".debug_line").offset + 13] = 0; }, 0,
     ".debug_line 0x0: malformed line program", 1},
    {"an extended opcode longer than its line program is reported",
     [](std::string& b) {
       // The first opcode behind the header: 0, then the length 0xFFFFFFFF as ULEB.
       ElfSection s = FindSection(b, ".debug_line");
       uint32_t header_length = ElfWord(b, s.offset + 6, 4);
       b.replace(s.offset + 10 + header_length, 6, std::string("\0\xFF\xFF\xFF\xFF\x0F", 6));
     },
     0, ".debug_line 0x0: malformed line program", 1},
    {"a line program whose header runs past its end is reported",
     [](std::string& b) { PutWord(b, FindSection(b, ".debug_line").offset + 6, 0x7FFFFFF0); }, 0,
     ".debug_line 0x0: malformed line program", 1},
    {"a line program of length 0 is reported and ends the lines",
     [](std::string& b) { PutWord(b, FindSection(b, ".debug_line").offset, 0); }, 0,
     ".debug_line 0x0: unit length", 0},
    {"the last symbol name without its end is reported",
     [](std::string& b) {
       ElfSection s = FindSection(b, ".strtab");
       b[s.offset + s.size - 1] = 'x';
     },
     0, ".strtab"},
    {"a symbol name beyond .strtab",
     [](std::string& b) { PutWord(b, FirstGlobalSymbol(b), 0x7FFFFFF0); }, 1,
     "name beyond .strtab"},
    {"a symbol table whose size is no multiple of 16",
     [](std::string& b) {
       ElfSection s = FindSection(b, ".symtab");
       PutWord(b, s.header + 20, s.size - 1);
     },
     1, ".symtab"},
    {"section headers at offset 1", [](std::string& b) { PutWord(b, 32, 1); }, 1, "section"},
    {"the section-name table is section 0", [](std::string& b) { PutWord(b, 50, 0, 2); }, 1,
     "section-name table"},
    {"a section-name table beyond the end",
     [](std::string& b) {
       ElfSection s = FindSection(b, ".shstrtab");
       PutWord(b, s.header + 16, static_cast<uint32_t>(b.size()));
     },
     1, "section-name table"},
    {"a section-name table without its last NUL",
     [](std::string& b) {
       ElfSection s = FindSection(b, ".shstrtab");
       b[s.offset + s.size - 1] = 'x';
     },
     1, "section-name table"},
    {"no section headers", [](std::string& b) { PutWord(b, 32, 0); }, 1, "no section headers"},
    {"no allocated section",
     [](std::string& b) {
       for (const ElfSection& s : ElfSections(b)) PutWord(b, s.header + 8, 0);  // sh_flags
     },
     1, "no loadable section"},
    {"code at addresses past 0xFFFFFFFF",
     [](std::string& b) { PutWord(b, FindSection(b, ".text").header + 12, 0xFFFFFF00); }, 1,
     ".text"},
};

TEST_F(LoaderFormat, DamagedFilesEndWithTheirResult) {
  if (!HaveFixture("gcc-el")) GTEST_SKIP() << "fixture missing";
  const std::string good = ReadFile(FixturePath("gcc-el"));
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    d.change(bytes);
    EXPECT_EQ(Load(bytes) != 0, d.result != 0);
    const std::string& detail = d.result ? g_object.error_detail : g_object.refused_detail;
    EXPECT_NE(detail.find(d.detail), std::string::npos) << detail;
    if (d.result) {
      EXPECT_EQ(g_symbols.count, 0u) << "a failed load leaves an empty store";
    } else {
      EXPECT_GT(g_symbols.count, 10u);
    }
    if (d.modules >= 0) {
      EXPECT_EQ(g_modules.count > 0, d.modules > 0);
    }
  }
}

// Bytes in the target's order for the debug sections of our own.
struct Bytes {
  std::string b;
  Bytes& u8(uint32_t v) {
    b += static_cast<char>(v);
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& uleb(uint32_t v) {
    do {
      u8((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
      v >>= 7;
    } while (v);
    return *this;
  }
  Bytes& str(const std::string& s) {
    b += s;
    return u8(0);
  }
};

// A unit of the given entries; its length filled in.
std::string Unit(const std::string& entries) {
  Bytes unit;
  unit.u32(static_cast<uint32_t>(7 + entries.size())).u16(2).u32(0).u8(4);
  return unit.b + entries;
}

// The fixture with these debug sections in place of its own.
std::string WithSections(ScratchDir& dir,
                         const std::vector<std::pair<std::string, std::string>>& sections) {
  std::vector<std::string> argv = {kObjcopy};
  for (const auto& [name, bytes] : sections) {
    std::string file = dir.File(name.substr(1) + ".bin");
    WriteFile(file, bytes);
    argv.push_back("--update-section");
    argv.push_back(name + "=" + file);
  }
  argv.push_back(FixturePath("gcc-el"));
  argv.push_back(dir.File("updated.elf"));
  ToolResult r = RunTool(argv);
  EXPECT_EQ(r.status, 0) << r.output;
  return ReadFile(dir.File("updated.elf"));
}

enum : uint32_t {
  kCodeUnit = 1,
  kCodeFunction = 0x7FFFFFFF,
  kCodeVariable = 3,
  kCodeVendor = 4,
  kCodeBase = 5,
  kCodeBlock = 6,
  kCodeStatic = 7,
  kCodePointer = 8,
  kCodeTypedef = 9,
  kCodeStruct = 10,
  kCodeMember = 11,
  kCodeArray = 12,
  kCodeSubrange = 13,
  kCodeParameter = 14,
};

// The abbreviations of the synthetic units: a unit, a variable, a vendor tag, a base type,
// a lexical block and, last (codes grow), a function under a huge code with a vendor
// attribute.
std::string Abbreviations() {
  Bytes a;
  a.uleb(kCodeUnit).uleb(0x11).u8(1).uleb(0x03).uleb(0x08).uleb(0x11).uleb(0x01).uleb(0x12).uleb(
      0x01);
  a.uleb(0x10).uleb(0x06).uleb(0).uleb(0);
  a.uleb(kCodeVariable)
      .uleb(0x34)
      .u8(0)
      .uleb(0x03)
      .uleb(0x08)
      .uleb(0x49)
      .uleb(0x13)
      .uleb(0x02)
      .uleb(0x0A);
  a.uleb(0).uleb(0);
  a.uleb(kCodeVendor).uleb(0x4109).u8(1).uleb(0x2113).uleb(0x0F).uleb(0).uleb(0);
  a.uleb(kCodeBase).uleb(0x24).u8(0).uleb(0x03).uleb(0x08).uleb(0x3E).uleb(0x0B).uleb(0x0B).uleb(
      0x0B);
  a.uleb(0).uleb(0);
  a.uleb(kCodeBlock).uleb(0x0B).u8(1).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x01).uleb(0).uleb(0);
  // The types and variables of the units whose types lie: a static (name, type, location),
  // a pointer (type), a typedef (name, type), a structure (name, byte size), a member (name,
  // type, offset), an array (type), a subrange (a 4-byte upper bound), a parameter (name,
  // type, location).
  a.uleb(kCodeStatic).uleb(0x34).u8(0).uleb(0x03).uleb(0x08).uleb(0x49).uleb(0x13).uleb(0x02).uleb(0x0A);
  a.uleb(0).uleb(0);
  a.uleb(kCodePointer).uleb(0x0F).u8(0).uleb(0x49).uleb(0x13).uleb(0).uleb(0);
  a.uleb(kCodeTypedef).uleb(0x16).u8(0).uleb(0x03).uleb(0x08).uleb(0x49).uleb(0x13).uleb(0).uleb(0);
  a.uleb(kCodeStruct).uleb(0x13).u8(1).uleb(0x03).uleb(0x08).uleb(0x0B).uleb(0x0B).uleb(0).uleb(0);
  a.uleb(kCodeMember).uleb(0x0D).u8(0).uleb(0x03).uleb(0x08).uleb(0x49).uleb(0x13).uleb(0x38).uleb(0x0B);
  a.uleb(0).uleb(0);
  a.uleb(kCodeArray).uleb(0x01).u8(1).uleb(0x49).uleb(0x13).uleb(0).uleb(0);
  a.uleb(kCodeSubrange).uleb(0x21).u8(0).uleb(0x2F).uleb(0x06).uleb(0).uleb(0);
  a.uleb(kCodeParameter).uleb(0x05).u8(0).uleb(0x03).uleb(0x08).uleb(0x49).uleb(0x13).uleb(0x02).uleb(0x0A);
  a.uleb(0).uleb(0);
  a.uleb(kCodeFunction)
      .uleb(0x2E)
      .u8(1)
      .uleb(0x03)
      .uleb(0x08)
      .uleb(0x11)
      .uleb(0x01)
      .uleb(0x12)
      .uleb(0x01);
  a.uleb(0x2117).uleb(0x0C).uleb(0).uleb(0);
  return a.u8(0).b;
}

// Entries: a unit "v.c" holding function f at 0x80020000 with `body` inside, then int.
// The variable entries refer to the base type at its offset in the unit.
std::string Entries(const std::function<void(Bytes&, uint32_t int_at)>& body, uint32_t int_at) {
  Bytes e;
  e.uleb(kCodeUnit).str("v.c").u32(0x80020000).u32(0x80020100).u32(0);
  e.uleb(kCodeFunction).str("f").u32(0x80020000).u32(0x80020040).u8(1);
  body(e, int_at);
  e.u8(0);  // end of f
  return e.b;
}

std::string UnitWithInt(const std::function<void(Bytes&, uint32_t)>& body) {
  // First pass to learn where the base type lands, then the real one.
  std::string probe = Entries(body, 0);
  uint32_t int_at = static_cast<uint32_t>(11 + probe.size());
  Bytes tail;
  tail.uleb(kCodeBase).str("int").u8(5).u8(4).u8(0);  // the base type, then the end of the unit
  return Unit(Entries(body, int_at) + tail.b);
}

void Variable(Bytes& e, const std::string& name, uint32_t type_at, int8_t frame_offset) {
  e.uleb(kCodeVariable)
      .str(name)
      .u32(type_at)
      .u8(2)
      .u8(0x91)
      .u8(static_cast<uint8_t>(frame_offset & 0x7F));
}

std::vector<std::string> Scopes() {
  std::vector<std::string> out;
  for (uint32_t n = 0; n < g_scopes.count; ++n) {
    const ScopeRecord& r = ScopeAt(n);
    out.push_back(std::to_string(r.kind) + " " + std::to_string(r.value) + " " + NameText(r.name));
  }
  return out;
}

// A unit's entries written twice, so that a reference may name an entry further on: Mark
// names the offset of the next entry, At gives the offset a name had in the first writing.
struct EntryWriter {
  Bytes e;
  std::map<std::string, uint32_t> marks;
  const std::map<std::string, uint32_t>* known = nullptr;

  uint32_t At(const std::string& name) const {
    auto it = known->find(name);
    return it == known->end() ? 0 : it->second;
  }
  EntryWriter& Mark(const std::string& name) {
    marks[name] = static_cast<uint32_t>(11 + e.b.size());
    return *this;
  }
  void Int(const std::string& mark, uint8_t bytes) {
    Mark(mark).e.uleb(kCodeBase).str(mark).u8(5).u8(bytes);
  }
  void Static(const std::string& name, uint32_t type, uint32_t address) {
    Mark(name).e.uleb(kCodeStatic).str(name).u32(type).u8(5).u8(0x03).u32(address);
  }
  void Pointer(const std::string& mark, uint32_t to) { Mark(mark).e.uleb(kCodePointer).u32(to); }
  void Typedef(const std::string& mark, uint32_t to) { Mark(mark).e.uleb(kCodeTypedef).str(mark).u32(to); }
  void Struct(const std::string& mark, uint8_t bytes,
              const std::vector<std::tuple<std::string, uint32_t, uint8_t>>& members) {
    Mark(mark).e.uleb(kCodeStruct).str(mark).u8(bytes);
    for (const auto& [name, type, offset] : members) e.uleb(kCodeMember).str(name).u32(type).u8(offset);
    e.u8(0);
  }
  void Array(const std::string& mark, uint32_t element, uint32_t upper) {
    Mark(mark).e.uleb(kCodeArray).u32(element);
    e.uleb(kCodeSubrange).u32(upper).u8(0);
  }
};

// A unit "lies.c" [0x80020000, 0x80020100) holding int and what `body` writes; `places`
// receives the marks.
std::string WrittenUnit(const std::function<void(EntryWriter&)>& body,
                        std::map<std::string, uint32_t>* places = nullptr) {
  auto write = [&](const std::map<std::string, uint32_t>& known) {
    EntryWriter w;
    w.known = &known;
    w.e.uleb(kCodeUnit).str("lies.c").u32(0x80020000).u32(0x80020100).u32(0);
    w.Int("int", 4);
    body(w);
    w.e.u8(0);
    return w;
  };
  const EntryWriter first = write({});
  EntryWriter w = write(first.marks);
  if (places) *places = w.marks;
  return Unit(w.e.b);
}

std::string Hex(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", n);
  return text;
}

// The unit-level static of that name.
const ScopeRecord* StaticNamed(const std::string& name) {
  for (uint32_t n = 0; n < g_scopes.count; ++n)
    if (ScopeAt(n).kind == kScopeStatic && ScopeRecordName(ScopeAt(n)) == name) return &ScopeAt(n);
  return nullptr;
}

// Types that lie load with the rest usable: the first damaged entry is named after the load
// with its place, and each damaged type (and an array of one) names nothing: its values are
// unavailable. A list node that points to its own kind, and an array whose upper bound is -1
// as gcc writes it for no elements, are no lies.
TEST_F(LoaderFormat, TypesThatLieAreNamedAndTheRestStaysUsable) {
  if (!HaveFixture("gcc-el") || !HaveTool(kObjcopy)) GTEST_SKIP() << "fixture or objcopy missing";
  struct Lie {
    const char* what;
    std::function<void(EntryWriter&)> body;  // ends with the static "lied"
    const char* place;                       // the mark the report names ("" no report)
    const char* detail;                      // behind the place ("" when it names a place)
    bool lied_unavailable;
  };
  const Lie lies[] = {
      {"a pointer to itself",
       [](EntryWriter& w) {
         w.Pointer("self", w.At("self"));
         w.Struct("sm", 12, {{"state", w.At("int"), 0}, {"self", w.At("self"), 4}, {"count", w.At("int"), 8}});
         w.Static("lied", w.At("self"), 0x80030000);
       },
       "self", "type that refers to itself", true},
      {"typedefs that lead back to themselves",
       [](EntryWriter& w) {
         w.Typedef("ta", w.At("tb"));
         w.Typedef("tb", w.At("ta"));
         w.Static("lied", w.At("ta"), 0x80030000);
       },
       "ta", "type that refers to itself", true},
      {"an int of 0 bytes",
       [](EntryWriter& w) {
         w.Int("int0", 0);
         w.Array("ints", w.At("int0"), 3);
         w.Static("lied", w.At("ints"), 0x80030000);
       },
       "int0", "base type of 0 bytes", true},
      {"an int of 255 bytes",
       [](EntryWriter& w) {
         w.Int("wide", 255);
         w.Static("lied", w.At("wide"), 0x80030000);
       },
       "wide", "base type of 255 bytes", true},
      {"an array of itself",
       [](EntryWriter& w) {
         w.Array("arr", w.At("arr"), 3);
         w.Static("lied", w.At("arr"), 0x80030000);
       },
       "arr", "type that refers to itself", true},
      {"an array of 0x40000000 ints",
       [](EntryWriter& w) {
         w.Array("arr", w.At("int"), 0x3FFFFFFF);
         w.Static("lied", w.At("arr"), 0x80030000);
       },
       "arr", "array larger than the address space", true},
      {"an array bound of 0xFFFFFFFF, gcc's -1 of an array of no elements",
       [](EntryWriter& w) {
         w.Array("arr", w.At("int"), 0xFFFFFFFF);
         w.Static("lied", w.At("arr"), 0x80030000);
       },
       "", "", false},
      {"a structure that holds itself",
       [](EntryWriter& w) {
         w.Struct("s", 8, {{"inner", w.At("s"), 0}});
         w.Static("lied", w.At("s"), 0x80030000);
       },
       "s", "type that contains itself", true},
      {"a reference into the middle of an entry",
       [](EntryWriter& w) { w.Static("lied", w.At("int") + 1, 0x80030000); }, "lied", "", true},
      {"a list node that points to its own kind",
       [](EntryWriter& w) {
         w.Pointer("next", w.At("node"));
         w.Struct("node", 8, {{"value", w.At("int"), 0}, {"next", w.At("next"), 4}});
         w.Static("lied", w.At("node"), 0x80030000);
       },
       "", "", false},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    ResetForLoad(&target_);
    std::map<std::string, uint32_t> at;
    std::string info = WrittenUnit(
        [&](EntryWriter& w) {
          lie.body(w);
          w.Static("kept", w.At("int"), 0x80030010);
        },
        &at);
    ASSERT_EQ(Load(WithSections(dir_, {{".debug_info", info}, {".debug_abbrev", Abbreviations()}})), 0)
        << g_object.error_detail;
    std::string detail = lie.detail;
    if (std::string(lie.what) == "a reference into the middle of an entry")
      detail = "type reference to " + Hex(at["int"] + 1) + ", inside the entry at " + Hex(at["int"]);
    EXPECT_EQ(g_object.refused_detail, *lie.place ? " .debug_info " + Hex(at[lie.place]) + ": " + detail : "");
    const ScopeRecord* kept = StaticNamed("kept");
    const ScopeRecord* lied = StaticNamed("lied");
    ASSERT_TRUE(kept && lied);
    EXPECT_EQ(ResolveTypeAlias(kept->type), 0x82u) << "int";
    EXPECT_EQ(TypeNamesNothing(lied->type), lie.lied_unavailable);
  }
}

// A session over a program whose types lie, as the user meets it: the load names the first
// damaged entry after "Complete"; a variable of a damaged type answers that the debugging
// information is damaged, a member or an argument of one shows as unavailable, and the other
// variables are read as ever; an array of no elements is a variable with an empty value.
TEST_F(LoaderFormat, ASessionShowsValuesOfDamagedTypesAsUnavailable) {
  if (!HaveFixture("gcc-el") || !HaveTool(kObjcopy)) GTEST_SKIP() << "fixture or objcopy missing";
  std::map<std::string, uint32_t> at;
  std::string info = WrittenUnit(
      [](EntryWriter& w) {
        w.Pointer("self", w.At("self"));
        w.Struct("sm", 12, {{"state", w.At("int"), 0}, {"self", w.At("self"), 4}, {"count", w.At("int"), 8}});
        w.Static("g_sm", w.At("sm"), 0x80030000);
        w.Int("int0", 0);
        w.Static("v_int0", w.At("int0"), 0x80030010);
        w.Typedef("ta", w.At("tb"));
        w.Typedef("tb", w.At("ta"));
        w.Static("v_loop", w.At("ta"), 0x80030014);
        w.Static("kept", w.At("int"), 0x80030018);
        w.Array("none", w.At("int"), 0xFFFFFFFF);
        w.Static("v_none", w.At("none"), 0x8003001C);
        w.e.uleb(kCodeFunction).str("f").u32(0x80020000).u32(0x80020040).u8(1);
        w.e.uleb(kCodeParameter).str("a").u32(w.At("int0")).u8(2).u8(0x91).u8(0);
        w.e.uleb(kCodeParameter).str("b").u32(w.At("int")).u8(2).u8(0x91).u8(4);
        w.e.u8(0);
      },
      &at);
  const std::string load = "L " + dir_.File("lies.elf");
  WriteFile(dir_.File("lies.elf"), WithSections(dir_, {{".debug_info", info}, {".debug_abbrev", Abbreviations()}}));
  CliRun run = RunCli(load +
                          "\nE 80030000,7\nE 80030008,3\nE 80030018,5\n? kept,80020010\n? g_sm,80020010\n"
                          "? g_sm.self,80020010\n? v_int0,80020010\n? v_loop,80020010\n? v_none,80020010\nR PC=80020000\nK\n"
                          "W ?v_int0\n",
                      false);
  const std::string damaged = " デバッグ情報のフォーマットが不正です";
  const std::vector<std::string> loaded = CommandOutput(run.log, load);
  ASSERT_GE(loaded.size(), 3u) << run.output;
  EXPECT_EQ(std::vector<std::string>(loaded.end() - 3, loaded.end()),
            (std::vector<std::string>{"Complete", damaged, " .debug_info " + Hex(at["self"]) + ": type that refers to itself"}));
  EXPECT_EQ(CommandOutput(run.log, "? kept,80020010"), std::vector<std::string>{"(int ) 5 (0x5)"});
  EXPECT_EQ(CommandOutput(run.log, "? g_sm,80020010"),
            std::vector<std::string>{"(struct sm ) @80030000 {state=7,self=????,count=3}"});
  EXPECT_EQ(CommandOutput(run.log, "? v_none,80020010"), std::vector<std::string>{"(int []) @8003001C {}"});
  for (const char* name : {"g_sm.self", "v_int0", "v_loop"})
    EXPECT_EQ(CommandOutput(run.log, std::string("? ") + name + ",80020010"), std::vector<std::string>{damaged}) << name;
  const std::vector<std::string> frames = CommandOutput(run.log, "K");
  ASSERT_EQ(frames.size(), 2u) << run.output;
  EXPECT_TRUE(frames[0].ends_with(" 80020000 f(a=????,b=0)")) << frames[0];
  EXPECT_NE(frames[1].find("呼び出し元が見つかりません"), std::string::npos) << frames[1];  // no caller: said
  EXPECT_EQ(CommandOutput(run.log, "W ?v_int0"), std::vector<std::string>{damaged});
}

TEST_F(LoaderFormat, VendorEntriesAreSkippedWithTheirChildren) {
  if (!HaveFixture("gcc-el") || !HaveTool(kObjcopy)) GTEST_SKIP() << "fixture or objcopy missing";
  std::string info = UnitWithInt([](Bytes& e, uint32_t int_at) {
    e.uleb(kCodeVendor).uleb(7);
    Variable(e, "hidden", int_at, 4);
    e.u8(0);
    Variable(e, "kept", int_at, 8);
  });
  ASSERT_EQ(Load(WithSections(dir_, {{".debug_info", info}, {".debug_abbrev", Abbreviations()}})),
            0)
      << g_object.error_detail;
  std::vector<std::string> expected = {
      "1 " + std::to_string(0x80020000) + " v.c", "3 " + std::to_string(0x80020000) + " f",
      "2 " + std::to_string(0x80020000) + " ", "4 8 kept", "255 0 "};
  EXPECT_EQ(Scopes(), expected);
}

TEST_F(LoaderFormat, MalformedEntriesAreFormatErrors) {
  if (!HaveFixture("gcc-el") || !HaveTool(kObjcopy)) GTEST_SKIP() << "fixture or objcopy missing";
  struct Case {
    const char* what;
    std::function<void(Bytes&, uint32_t)> body;
    const char* detail;
  };
  const Case cases[] = {
      {"129 nested blocks",
       [](Bytes& e, uint32_t) {
         for (int i = 0; i < 129; ++i) e.uleb(kCodeBlock).u32(0x80020000).u32(0x80020004);
         for (int i = 0; i < 129; ++i) e.u8(0);
       },
       "nested deeper than 128"},
      {"a type outside the unit", [](Bytes& e, uint32_t) { Variable(e, "v", 0x10000, 4); },
       "reference outside the unit"},
      {"a common type that does not exist", [](Bytes& e, uint32_t) { e.uleb(0x1FFFFF).u32(600); },
       "common type"},
      {"an abbreviation code without a declaration", [](Bytes& e, uint32_t) { e.uleb(77); },
       "unknown abbreviation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetForLoad(&target_);
    std::string info = UnitWithInt(c.body);
    EXPECT_NE(Load(WithSections(dir_, {{".debug_info", info}, {".debug_abbrev", Abbreviations()}})),
              0);
    EXPECT_NE(g_object.error_detail.find(c.detail), std::string::npos) << g_object.error_detail;
  }
}

// A line program of opcode_base 13 with minimum_instruction_length 4: special opcodes and
// const_add_pc are scaled, fixed_advance_pc is not, and the opcodes above 9 are stepped
// over with their operands.
TEST_F(LoaderFormat, LineProgramOfALaterOpcodeBase) {
  if (!HaveFixture("gcc-el") || !HaveTool(kObjcopy)) GTEST_SKIP() << "fixture or objcopy missing";
  Bytes header;
  header.u8(4).u8(1).u8(static_cast<uint8_t>(-5)).u8(14).u8(13);
  for (uint8_t n : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) header.u8(n);
  header.u8(0);                                     // no include directories
  header.str("l.c").uleb(0).uleb(0).uleb(0).u8(0);  // one file
  Bytes program;
  program.u8(0).uleb(5).u8(2).u32(0x80020000);  // set_address
  program.u8(1);                                // copy: line 1
  program.u8(3).u8(2);                          // advance_line 2
  program.u8(9).u16(8);                         // fixed_advance_pc 8: unscaled
  program.u8(1);                                // copy: line 3
  program.u8(10).u8(12).uleb(300);              // prologue_end, set_isa 300
  program.u8(13 + 14 + 6);                      // special: address + 1 x 4, line + 1
  program.u8(8);                                // const_add_pc: (255 - 13) / 14 = 17 x 4
  program.u8(2).uleb(1).u8(1);                  // advance_pc 1 x 4, copy: line 4 again (merged)
  program.u8(3).u8(3).u8(1);                    // line 7
  program.u8(0).uleb(1).u8(1);                  // end_sequence
  Bytes unit;
  unit.u32(static_cast<uint32_t>(2 + 4 + header.b.size() + program.b.size())).u16(2);
  unit.u32(static_cast<uint32_t>(header.b.size()));
  ASSERT_EQ(Load(WithSections(dir_, {{".debug_line", unit.b + header.b + program.b}})), 0)
      << g_object.error_detail;
  ASSERT_NE(FindModule("L.C"), nullptr);
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  ModuleRecord& m = ModuleAt(static_cast<uint32_t>(g_store.current.module));
  for (uint32_t i = 0; i < m.line_count; ++i) rows.emplace_back(LineAt(i).address, LineAt(i).line);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x80020000, 1}, {0x80020008, 3}, {0x8002000C, 4}, {0x80020000 + 12 + 68 + 4, 7}};
  EXPECT_EQ(rows, expected);
}

// A name longer than 512 bytes is cut there, never read past the string table's cache.
TEST_F(LoaderFormat, LongSymbolNamesAreCut) {
  if (!HaveFixture("gcc-el") || !HaveTool(kObjcopy)) GTEST_SKIP() << "fixture or objcopy missing";
  std::string name(700, 'N');
  ToolResult r = RunTool({kObjcopy, "--add-symbol", name + "=0x80020004,global",
                          FixturePath("gcc-el"), dir_.File("long.elf")});
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(Load(ReadFile(dir_.File("long.elf"))), 0);
  uint32_t found = FindSymbol(name.substr(0, 512), FindMode::kExact);
  ASSERT_NE(found, 0u);
  EXPECT_EQ(SymbolAt(found - 1).value, 0x80020004u);
  EXPECT_NE(FindSymbol("main", FindMode::kExact), 0u) << "names behind it are read whole";
}

// After a load the code pane posts its scroll position (22), the window side is asked to
// refresh its data windows (6) and to repaint the Code windows (21); a failed load shows the
// code at the PC (22, 6) and asks for no repaint of the Code windows.
TEST_F(LoaderFormat, RequestsToTheWindowSide) {
  if (!HaveFixture("gcc-el")) GTEST_SKIP() << "fixture missing";
  static std::string path;
  for (const auto& [file, expected] :
       {std::pair{FixturePath("gcc-el"),
                  std::vector<uint16_t>{kReqScrollBar, kReqRefreshData, kReqRepaintAfterLoad}},
        std::pair{dir_.File("nosuch.elf"), std::vector<uint16_t>{}}}) {  // nothing cleared, nothing to show
    path = file;
    EngineRun run = RunInEngine([] {
      SetParseText(path.c_str());
      LoadCommand();
    });
    EXPECT_EQ(run.requests, expected) << file;
  }
}

// ESC during the download: the reads stop, the load ends without an error and with an
// empty store, and the console says so.
TEST_F(LoaderFormat, EscCancelsTheDownload) {
  if (!HaveFixture("gcc-el")) GTEST_SKIP() << "fixture missing";
  static std::string path;
  path = FixturePath("gcc-el");
  // Every poll for keys is due: the clock jumps a second per look.
  struct JumpingClock : WindowPort {
    uint64_t now = 0;
    uint64_t Milliseconds() override { return now += 1000; }
  } clock;
  ConnectWindow(&clock);
  SeedEngine([] {
    MarkAbortPointValid();
    RunAbortable([] {
      SetParseText(path.c_str());
      LoadProgramFile();
    });
    for (;;) YieldToGui();
  });
  for (int i = 0; i < 200 && !g_progress.cancelled; ++i) {
    ResumeCore();
    if (g_core.CoreStatus == kCorePolling) CoreInputEvent.character = 27;
  }
  for (int i = 0; i < 50; ++i) ResumeCore();  // to the end of the load
  ReleaseEngine();
  ConnectWindow(nullptr);
  EXPECT_NE(g_load.result, 0);
  EXPECT_EQ(g_parse.CommandErrorFlag, 0);
  EXPECT_EQ(g_symbols.count, 0u);
  EXPECT_TRUE(g_settings.startup.StartupProgramName.empty());
}

// clang -O2 (opt-el): mix's loop blocks come from range lists. At mix's entry, outside
// them, "shadow" is no local (the global is meant); inside, the block's own "shadow" is
// found. "total" follows its location list: where clang holds it as a constant, that
// constant is its value; where a register holds it, that register.
TEST_F(LoaderFormat, RangeListBlocksKeepTheirVariablesInside) {
  if (!HaveFixture("opt-el")) GTEST_SKIP() << "fixture missing";
  std::smatch m;
  std::string nm = RunTool({"mipsel-linux-gnu-nm", FixturePath("opt-el")}).output;
  ASSERT_TRUE(std::regex_search(nm, m, std::regex(R"(([0-9a-f]{8}) T mix\n)"))) << nm;
  const uint32_t mix = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
  uint32_t inside = ~0u;  // the lowest start of a range list inside mix
  std::string ranges = RunTool({"mipsel-linux-gnu-readelf", "--debug-dump=Ranges", FixturePath("opt-el")}).output;
  std::regex row(R"(\n\s*[0-9a-f]{8} ([0-9a-f]{8}) [0-9a-f]{8})");
  for (auto it = std::sregex_iterator(ranges.begin(), ranges.end(), row); it != std::sregex_iterator(); ++it) {
    uint32_t begin = static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16));
    if (begin > mix) inside = std::min(inside, begin);
  }
  ASSERT_NE(inside, ~0u) << ranges;
  ASSERT_EQ(Load(ReadFile(FixturePath("opt-el"))), 0);
  uint32_t body = FindBlockScope(mix), block = FindBlockScope(inside);
  ASSERT_NE(body, 0u);
  ASSERT_NE(block, 0u);
  EXPECT_NE(block, body);
  EXPECT_EQ(FindFrameLocalFrom("shadow", body), 0u);
  uint32_t local = FindFrameLocalFrom("shadow", block);
  ASSERT_NE(local, 0u);
  EXPECT_EQ(ScopeRecordName(ScopeAt(local - 1)), "shadow");
  const uint32_t total = FindFrameLocalFrom("total", block);
  ASSERT_NE(total, 0u);
  std::string list = RunTool({"mipsel-linux-gnu-readelf", "--debug-dump=loc", FixturePath("opt-el")}).output;
  ASSERT_TRUE(std::regex_search(list, m, std::regex(R"(00000000 ([0-9a-f]{8}) [0-9a-f]{8} \(DW_OP_consts: (-?\d+)\))")))
      << list;
  const uint32_t constant = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
  const auto constant_value = static_cast<uint32_t>(std::stol(m[2]));
  ASSERT_TRUE(std::regex_search(list, m, std::regex(R"(0000000c ([0-9a-f]{8}) [0-9a-f]{8} \(DW_OP_reg5)"))) << list;
  const uint32_t in_register = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
  ScopeRecord place;
  ASSERT_TRUE(VariablePlaceAt(ScopeAt(total - 1), constant, &place));
  ASSERT_EQ(place.kind, kScopeExpression);
  const EvaluatedPlace value = EvaluatePlace(place.value, 4);
  ASSERT_EQ(value.kind, EvaluatedPlace::kBytes);
  EXPECT_EQ(LoadLe32(value.bytes.data()), constant_value);
  ASSERT_TRUE(VariablePlaceAt(ScopeAt(total - 1), in_register, &place));
  EXPECT_EQ(place.kind, kScopeRegister);
  EXPECT_EQ(place.value, 5u);
}

}  // namespace
}  // namespace zl::test
