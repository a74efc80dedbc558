// Source files: finding a module's file along the search path, reading its lines through
// the line-offset index, line ends, encodings, tabs, missing files and the line cache.
// There is no command yet that shows source lines (the code pane and the code display
// commands come later), so the reader is driven directly; printing runs inside the engine.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "engine/startup_options.h"
#include "engine/string_helpers.h"
#include "tests/debuginfo/store_fixture.h"
#include "tests/engine/engine_harness.h"
#include "tests/symbolic/tool_run.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

class SourceFileTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("zl_src_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    ::unsetenv("ZLSRC");
  }
  void TearDown() override {
    ::unsetenv("ZLSRC");
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
    StoreTest::TearDown();
  }

  static void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A module with lines 1 to last, as a load leaves it.
  static void Module(const char* file, uint32_t last) {
    ASSERT_EQ(OpenModule(file, ""), 0);
    for (uint32_t line = 1; line <= last; ++line) ASSERT_EQ(AddLineRecord(line, 0x1000 + 4 * line), 0);
    CloseModule();
    FinishModules();
  }
  // Line n copied to the execute buffer, or "(none)".
  static std::string Line(const char* file, uint32_t n) {
    return GetSourceLine(file, n, SourceLineMode::kExecuteBuffer) ? std::string(g_parse.ExecuteBuffer) : "(none)";
  }
  static void UseOptions(const std::string& options) {
    g_settings.startup = StartupSettings{};
    ParseStartupOptions(
        options, &g_settings.startup,
        [](std::string_view t, uint32_t* v) {
          *v = static_cast<uint32_t>(std::stoul(std::string(t)));
          return true;
        },
        [](const std::string& name, std::string* text) {
          std::ifstream in(name, std::ios::binary);
          std::stringstream s;
          s << in.rdbuf();
          *text = s.str();
          return bool(in);
        });
    ASSERT_FALSE(g_settings.startup.option_error) << options;
  }

 private:
  fs::path old_dir_, dir_;
};

// Line N shown for an LF-only file with tabs equals line N of the file with its tabs
// expanded by expand(1).
TEST_F(SourceFileTest, LfOnlyLinesWithTabsMatchExpand) {
  std::string text =
      "#include \"t.h\"\n"
      "\tint x;\n"
      "int\tmain(void)\n"
      "{\n"
      "abcde\tf\n"
      "\t\tif (x)\t/* a */\n"
      "a\tb\tc\td\te\n"
      "\n"
      "}\n";
  Write("src/main.c", text);
  ::setenv("ZLSRC", "src", 1);
  UseOptions("-TAB4");
  Module("main.c", 9);
  ToolResult expanded = RunTool({"expand", "-t", "4", "src/main.c"});
  ASSERT_EQ(expanded.status, 0) << expanded.output;
  std::istringstream lines(expanded.output);
  std::string want;
  for (uint32_t n = 1; std::getline(lines, want); ++n) EXPECT_EQ(Line("MAIN.C", n), want) << "line " << n;
  EXPECT_EQ(Line("MAIN.C", 5), "abcde   f") << "a TAB at column 5 with width 4: three blanks";
  EXPECT_EQ(Line("MAIN.C", 10), "") << "the end of the file";
  EXPECT_EQ(Line("MAIN.C", 11), "(none)");

  // Printed with the file name, and in the code pane's form with a number and "|".
  EngineRun run = RunInEngine([] {
    GetSourceLine("MAIN.C", 3, SourceLineMode::kPrint);
    OutChar('\n');
    GetSourceLine("MAIN.C", 9, SourceLineMode::kCodePane);
    GetSourceLine("MAIN.C", 10, SourceLineMode::kCodePane);
  });
  EXPECT_EQ(run.printed, "\xFFMAIN.C:3:int main(void)\xFE\n0009|}\xFE" "0010|\xFF[EOF]\xFE");
  EXPECT_EQ(GetCachedLine(9).value_or("(none)"), "}");
}

TEST_F(SourceFileTest, TheSdListReplacesZlsrc) {
  Write("A/t.c", "copy in A\n");
  Write("B/t.c", "copy in B\n");
  Write("dirs.txt", "nowhere\r\n B\r\nA");
  Module("t.c", 1);
  ::setenv("ZLSRC", "A", 1);
  struct {
    const char* options;
    const char* shown;
  } cases[] = {{"", "copy in A"}, {"-SD\"B\"", "copy in B"}, {"-SDB", "copy in B"}, {"-SD$dirs.txt", "copy in B"}};
  for (const auto& c : cases) {
    UseOptions(c.options);
    ForgetSourceFiles();
    EXPECT_EQ(Line("T.C", 1), c.shown) << c.options;
  }
  ::setenv("ZLSRC", "nowhere;A", 1);
  UseOptions("");
  ForgetSourceFiles();
  EXPECT_EQ(Line("T.C", 1), "copy in A") << "entries separated by \";\"";
}

// The program's directory first, then the name as given, then the search path, and last
// the compile directory the program names; names match files in any case and "\\"
// separates directories.
TEST_F(SourceFileTest, WhereAFileIsLookedFor) {
  Write("prog/t.c", "in the program's directory\n");
  Write("t.c", "as given\n");
  Write("src/t.c", "on the path\n");
  Write("build/t.c", "in the compile directory\n");
  Write("src/sub/u.c", "under a kept directory\n");
  ::setenv("ZLSRC", "src", 1);
  SetProgramDirectory("prog");
  EXPECT_EQ(OpenSourceFile("T.C").value_or("(none)"), "prog/t.c");
  fs::remove("prog/t.c");
  ForgetSourceFiles();
  EXPECT_EQ(OpenSourceFile("T.C").value_or("(none)"), "t.c");
  fs::remove("t.c");
  EXPECT_EQ(OpenSourceFile("T.C", "build/t.c").value_or("(none)"), "src/t.c");
  fs::remove("src/t.c");
  ForgetSourceFiles();
  EXPECT_EQ(OpenSourceFile("T.C", "build/t.c").value_or("(none)"), "build/t.c");
  Write("src/t.c", "on the path\n");
  EXPECT_EQ(OpenSourceFile("T.C", "build/t.c").value_or("(none)"), "src/t.c")
      << "the compile directory's copy is not remembered";
  EXPECT_EQ(OpenSourceFile("SUB\\U.C").value_or("(none)"), "src/sub/u.c");
  g_settings.startup.KeepModuleDirectories = 1;
  Write("src/v.c", "v\n");
  EXPECT_EQ(OpenSourceFile("\\ELSEWHERE\\V.C").value_or("(none)"), "src/v.c") << "the directory is dropped for the path";
}

// A missing file is remembered, and shows as numbered empty lines (its module's lines, up
// to its largest line with code even past the index's whole slots, and nine more), without
// a message; a load or a new path looks for it again.
TEST_F(SourceFileTest, AMissingFileGivesNumberedEmptyLines) {
  Module("gone.c", 45);  // an index of 2 slots (40 lines); code up to line 45
  int shown = 0;
  EngineRun run = RunInEngine([&] {
    for (uint32_t n = 1; n <= 60; ++n)
      if (GetSourceLine("GONE.C", n, SourceLineMode::kCodePane)) ++shown;
  });
  EXPECT_EQ(shown, 54);
  std::string expected;
  for (int n = 1; n <= 54; ++n) expected += FormatToString("%04d|\xFE", {n});
  EXPECT_EQ(run.printed, expected);
  EXPECT_TRUE(run.requests.empty()) << "no box";
  EXPECT_FALSE(run.aborted);
  EXPECT_EQ(Line("GONE.C", 1), "(none)");

  Write("gone.c", "back\n");
  CloseSourceFiles();
  EXPECT_EQ(Line("GONE.C", 1), "(none)") << "remembered as not found";
  ResetDebugStore();  // a load
  Module("gone.c", 1);
  EXPECT_EQ(Line("GONE.C", 1), "back");
  fs::remove("gone.c");
  CloseSourceFiles();
  EXPECT_EQ(Line("GONE.C", 1), "(none)") << "a file that went away is looked for again";
  Write("gone.c", "again\n");
  SetSourceDir(".");
  CloseSourceFiles();
  EXPECT_EQ(Line("GONE.C", 1), "again");
}

TEST_F(SourceFileTest, LineEndsEncodingsAndLength) {
  const std::string nihon_cp932 = "\x93\xFA\x96\x7B";
  Write("ends.c", "one\r\ntwo\rthree\nfour\x1A" "after the end\n");
  Write("sjis.c", "char *s = \"" + nihon_cp932 + "\";\n");
  Write("utf8.c", "char *s = \"日本\";\n");
  Write("long.c", std::string(1100, 'x') + "\n" + std::string(1022, 'y') + nihon_cp932 + "\n");
  // Latin-1: "é" is a CP932 lead byte, here before a line end, a letter and a blank.
  Write("latin1.c", "/* caf\xE9\n * \xE9t\xE9 */\nint" + std::string(1, '\0') + "x;\nend\n");
  for (const char* file : {"ends.c", "sjis.c", "utf8.c", "long.c", "latin1.c"}) Module(file, 1);
  EXPECT_EQ(Line("ENDS.C", 1), "one");
  EXPECT_EQ(Line("ENDS.C", 2), "two");
  EXPECT_EQ(Line("ENDS.C", 3), "three");
  EXPECT_EQ(Line("ENDS.C", 4), "four") << "Ctrl-Z ends the file";
  EXPECT_EQ(Line("ENDS.C", 5), "(none)");
  CloseSourceFiles();
  EXPECT_EQ(Line("ENDS.C", 6), "(none)");
  EXPECT_EQ(Line("ENDS.C", 4), "four") << "the last line, read after one past the end";
  EXPECT_EQ(Line("SJIS.C", 1), "char *s = \"" + nihon_cp932 + "\";") << "not UTF-8: read as CP932";
  EXPECT_EQ(Line("UTF8.C", 1), "char *s = \"" + nihon_cp932 + "\";");
  EXPECT_EQ(Line("LONG.C", 1), std::string(1023, 'x'));
  EXPECT_EQ(Line("LONG.C", 2), std::string(1022, 'y')) << "a double-byte character is not split";
  EXPECT_EQ(Line("LATIN1.C", 1), "/* caf?") << "a lead byte does not take the line end";
  EXPECT_EQ(Line("LATIN1.C", 2), " * \xE9t? */") << "\xE9t is a double-byte character";
  EXPECT_EQ(Line("LATIN1.C", 3), "int") << "a NUL ends the text";
  EXPECT_EQ(Line("LATIN1.C", 4), "end");
  CloseSourceFiles();
  EXPECT_EQ(Line("LATIN1.C", 4), "end") << "the same line when found through a seek";
}

// Every 20th line's offset goes into the module's index as the file is read; a line
// before the reader's position is found from the nearest indexed line.
TEST_F(SourceFileTest, TheLineIndexIsFilledAndUsed) {
  std::string text;
  std::vector<size_t> offsets = {0, 0};  // offsets[n]: where line n starts
  for (int n = 1; n <= 2000; ++n) {
    text += "line " + std::to_string(n) + (n % 3 ? "\n" : "\r\n");
    offsets.push_back(text.size());
  }
  Write("long.c", text);
  Module("long.c", 2000);
  EXPECT_EQ(Line("LONG.C", 1000), "line 1000");
  SourceLineIndex index = ModuleLineIndex("LONG.C");
  ASSERT_EQ(index.slot_count, 100u);
  EXPECT_EQ(LoadLe32(index.slots + 4 * 49), offsets[980]);
  EXPECT_EQ(LoadLe32(index.slots + 4 * 50), offsets[1000]);
  EXPECT_EQ(LoadLe32(index.slots + 4 * 51), 0u) << "not read yet";
  EXPECT_EQ(Line("LONG.C", 995), "line 995");
  EXPECT_EQ(Line("LONG.C", 1), "line 1");
  EXPECT_EQ(Line("LONG.C", 2000), "line 2000");
  EXPECT_EQ(LoadLe32(index.slots + 4 * 99), offsets[1980]);
  EXPECT_EQ(Line("LONG.C", 2002), "(none)");
  EXPECT_EQ(Line("LONG.C", 1500), "line 1500");
}

// Whatever bytes a source file holds, every line reads back within the line limit.
TEST_F(SourceFileTest, MalformedFilesReadSafely) {
  const std::string files[] = {
      "",
      "\r",
      "\r\r\n\n\r",
      "\x82",                                  // a lead byte at the end
      std::string("a\0b\n\0", 5),
      std::string(5000, '\t') + "x",
      std::string(100000, 'z'),                 // one line without an end
      "\xEF\xBB\xBF" "bom\n\xFF\xFE\x80\n",     // a byte-order mark, then bytes of no encoding
      "\x1A" "hidden\n",
      std::string(3000, '\x81'),
  };
  g_settings.startup.TabWidth = 16;
  for (size_t i = 0; i < std::size(files); ++i) {
    std::string name = "f" + std::to_string(i) + ".c";
    Write(name, files[i]);
    ResetDebugStore();
    Module(name.c_str(), 30);
    std::string module = "F" + std::to_string(i) + ".C";
    for (uint32_t n = 0; n <= 8; ++n) {
      if (GetSourceLine(module, n, SourceLineMode::kExecuteBuffer)) {
        EXPECT_LE(std::strlen(g_parse.ExecuteBuffer), kSourceLineCells) << i << ":" << n;
      }
    }
    EngineRun run = RunInEngine([&] {
      for (uint32_t n = 8; n-- > 0;) GetSourceLine(module, n, SourceLineMode::kCodePane);
    });
    EXPECT_FALSE(run.aborted) << i;
  }
}

TEST_F(SourceFileTest, TheLineCacheRing) {
  NoteCurrentSourceFile("A.C");
  for (uint32_t n = 10; n < 10 + kLineCacheSlots; ++n) CachedSourceLine(n, "l" + std::to_string(n));
  EXPECT_EQ(GetCachedLine(10).value_or("-"), "l10");
  CachedSourceLine(10 + kLineCacheSlots, "next");  // after the last: the first goes
  EXPECT_FALSE(GetCachedLine(10));
  EXPECT_EQ(GetCachedLine(10 + kLineCacheSlots).value_or("-"), "next");
  CachedSourceLine(10, "before");  // before the first: the last goes
  EXPECT_EQ(GetCachedLine(10).value_or("-"), "before");
  EXPECT_FALSE(GetCachedLine(10 + kLineCacheSlots));
  CachedSourceLine(50, "changed");  // inside: not stored again
  EXPECT_EQ(GetCachedLine(50).value_or("-"), "l50");
  CachedSourceLine(500, "jump");  // elsewhere: the cache starts again
  EXPECT_FALSE(GetCachedLine(50));
  EXPECT_EQ(GetCachedLine(500).value_or("-"), "jump");
  NoteCurrentSourceFile("B.C");
  EXPECT_FALSE(GetCachedLine(500));
}

TEST_F(SourceFileTest, RelativeNamesGoBehindTheDebugFileDirectory) {
  EXPECT_EQ(PrefixSourceDir("out.log"), fs::path("out.log"));
  fs::create_directories("logs");
  SetSourceDir("logs");
  fs::path dir = fs::current_path() / "logs";
  bool prefixed = false;
  EXPECT_EQ(PrefixSourceDir("out.log", &prefixed), dir / "out.log");
  EXPECT_TRUE(prefixed);
  EXPECT_EQ(PrefixSourceDir("./out.log"), dir / "./out.log");
  EXPECT_EQ(PrefixSourceDir("/tmp/out.log", &prefixed), fs::path("/tmp/out.log"));
  EXPECT_FALSE(prefixed);
}

}  // namespace
}  // namespace zl::test
