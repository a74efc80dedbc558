// The project file: its key lines against printf(1) on the line format, the readers' edge
// cases, section boundaries, a read-then-save round trip that leaves every byte it did not
// rewrite in place, an atomic save, and the creation order and frame placement taken from it.
#include <sys/resource.h>

#include <QProcess>

#include <csignal>

#include "engine/strings.h"
#include "windows/layout.h"
#include "windows/list_window.h"
#include "windows/window_rows.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

// ---- the format ----

TEST(ProjectFormat, ScanIntListCounts) {
  struct Case {
    const char* text;
    int count;
    std::vector<int32_t> values;
    const char* rest;
  } cases[] = {
      {"[1,-2,3]x", 3, {1, -2, 3}, "x"},
      {",[7]", 1, {7}, ""},
      {",42,5", 1, {42}, ",5"},
      {"-2147483648", 1, {-2147483648}, ""},
      {"2147483648", -1, {}, nullptr},  // beyond 32 bits
      {"[1,,2]", -1, {}, nullptr},      // a value without digits
      {"x", -1, {}, nullptr},
      {"[1,2,3,4,5,6,7,8,9,10]", -2, {}, nullptr},  // no "]" within nine values
      {"[1 2]", -2, {}, nullptr},
      {"[1,2", -2, {}, nullptr},
  };
  for (const Case& c : cases) {
    std::string_view cursor = c.text;
    std::array<int32_t, 9> values{};
    EXPECT_EQ(ScanIntList(cursor, values), c.count) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]) << c.text;
    if (c.rest) {
      EXPECT_EQ(cursor, c.rest) << c.text;
    }
  }
}

// What printf(1) makes of the line format with the record's values.
std::string Printf(const std::string& key, const WindowLayoutRecord& r) {
  QStringList arguments = {
      QStringLiteral("%s=[%d,%d,%d,%d],%d,%d,[%ld,%ld,%ld],%d,[%d,%d,%d,%d,%d,%d,%d,%d,%d],%s\\r\\n"),
      QString::fromStdString(key)};
  for (int64_t v : {int64_t{r.left}, int64_t{r.top}, int64_t{r.right}, int64_t{r.bottom}, int64_t{r.show_state},
                    int64_t{r.creation_order}, int64_t{static_cast<int32_t>(r.colour[0])},
                    int64_t{static_cast<int32_t>(r.colour[1])}, int64_t{static_cast<int32_t>(r.colour[2])},
                    int64_t{r.kept_size}, int64_t{r.font_height}, int64_t{r.font_width}, int64_t{r.font_weight},
                    int64_t{r.italic}, int64_t{r.out_precision}, int64_t{r.clip_precision}, int64_t{r.quality},
                    int64_t{r.pitch_family}, int64_t{r.charset}})
    arguments << QString::number(v);
  arguments << QString::fromStdString(r.face);
  QProcess printf;
  printf.start(QStringLiteral("/usr/bin/printf"), arguments);
  EXPECT_TRUE(printf.waitForFinished(-1));
  QByteArray out = printf.readAllStandardOutput();
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

TEST(ProjectFormat, WindowLinesMatchPrintf) {
  WindowLayoutRecord plain;
  plain.right = 640;
  plain.bottom = 480;
  plain.creation_order = 12;
  plain.colour = {0xFFFFFF, 0, 0x800000};
  plain.font_height = -15;
  plain.font_weight = 400;
  plain.pitch_family = 49;
  plain.charset = 128;
  plain.face = "Noto Sans Mono CJK JP";
  WindowLayoutRecord odd = plain;
  odd.left = -20;
  odd.top = -3;
  odd.show_state = kShowMaximized;
  odd.kept_size = 2;
  odd.colour = {0xFFFFFFFF, 0x80000000, 7};  // colours go out as signed 32-bit numbers
  odd.italic = 1;
  odd.face = "ＭＳ ゴシック";
  WindowLayoutRecord empty;
  for (const auto& [key, record] : {std::pair{"Code Window", plain}, {"Frame Window", odd}, {"Watch Window", empty}})
    EXPECT_EQ(FormatWindowLine(key, record), Printf(key, record)) << key;
}

class ProjectReadTest : public WindowTest {};

TEST_F(ProjectReadTest, KeyLinesFillTheRecordsAndTheBarState) {
  LayoutRecords records;
  ProjectState state;
  std::string face40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890123";
  std::string body =
      "Code Window=[1,2,3,4],0,5,[6,7,8],0,[-15,0,400,0,0,0,0,49,128],Mono\r\n"
      "Code1 Window=[10,20,30,40],1,6,[1,2,3],0,[-12,0,700,1,0,0,0,49,128]," +
      face40 +
      "\r\n"
      "Watch Window=[5,6,7,8],2,[1,2]\r\n"  // the colours have a wrong count: the rest is left
      "Memory Window junk\n"                // no value: skipped
      "Unknown Line=[1,2,3,4]\r"            // no key: skipped
      "History Window=[9,9,9,9],0,1,[1,1,1],0,[1,1,1,1,1,1,1,1,1],X\r\n"
      "Tool Bar=13";
  for (int i = 0; i < 70; ++i) body += ",40" + std::to_string(i % 10);
  body += "\r\nStatus Bar=1\r\nReSize Status=[1,1]\r\nOptWin Status=[1,2,3,4,1]\r\n%USR1\r\nCode Window=[0,0,0,0]\r\n";
  ParseKeySection(body, LayoutKeys(), true, /*trace_available=*/false, records, state);

  EXPECT_EQ(records[kCodeWindow].right, 3);
  EXPECT_EQ(records[kCodeWindow].creation_order, 5);
  EXPECT_EQ(records[kCodeWindow].face, "Mono");
  EXPECT_EQ(records[kCode1Window].left, 10);  // told apart from "Code Window"
  EXPECT_EQ(records[kCode1Window].font_weight, 700);
  EXPECT_EQ(records[kCode1Window].face, face40.substr(0, 31));
  EXPECT_EQ(records[kWatchWindow].bottom, 8);
  EXPECT_EQ(records[kWatchWindow].show_state, 2);
  EXPECT_EQ(records[kWatchWindow].creation_order, 0);  // not reached: after the bad colours
  EXPECT_EQ(records[kHistoryWindow].right, 0);         // the trace is unavailable
  EXPECT_EQ(state.BarFlags, 13);
  EXPECT_EQ(state.ToolBarDefinition.size(), kToolBarSlots);
  EXPECT_EQ(state.StatusBarShown, 1);
  EXPECT_EQ(state.ResizeMode, 1);
  EXPECT_EQ(state.HintFlag, 1);
  EXPECT_EQ(state.StackViewFlags, 3);
  EXPECT_EQ(state.DecimalRadixFlag, 1);

  // A user layout reads only window lines; a line left out leaves its record alone.
  ProjectState later;
  ParseKeySection("Status Bar=0\r\nWatch Window=[1,1,2,2]\r\n", LayoutKeys(), false, true, records, later);
  EXPECT_EQ(later.StatusBarShown, 0);
  EXPECT_EQ(records[kWatchWindow].right, 2);
  EXPECT_EQ(records[kCodeWindow].right, 3);
}

// Values beyond any screen or font are cut when read, so that sizes stay numbers (a width
// from -2147483648 to 2147483647 would overflow).
TEST(ProjectFormat, ExtremeRectanglesAndFontsAreCut) {
  LayoutRecords records;
  ProjectState state;
  ParseKeySection("Command Window=[-2147483648,-2147483648,2147483647,2147483647],0,12,[1,2,3],0,"
                  "[-2147483648,2147483647,2147483647,0,0,0,0,49,128],Mono\r\n",
                  LayoutKeys(), true, true, records, state);
  const WindowLayoutRecord& r = records[kCommandWindow];
  EXPECT_EQ(r.left, -kCoordinateLimit);
  EXPECT_EQ(r.right, kCoordinateLimit);
  EXPECT_EQ(r.width(), 2 * kCoordinateLimit);
  EXPECT_EQ(r.height(), 2 * kCoordinateLimit);
  EXPECT_EQ(r.font_height, -kFontSizeLimit);
  EXPECT_EQ(r.font_width, kFontSizeLimit);
  EXPECT_EQ(r.font_weight, kFontWeightLimit);
}

TEST(ProjectFormat, SectionsStartAtLineStartsAndEndAtTheNextHeader) {
  std::string text = "note %SYS\r\n%SYS\r\nA\r\n%PRJ\r\nx %END y\r\n%TRC \r\nk=1\r\n%USR1\r\nu\r\n%END\r\n";
  auto body = [&](int section) {
    std::optional<SectionSpan> s = FindSection(text, section);
    return s ? text.substr(s->body, s->end - s->body) : std::string("<none>");
  };
  EXPECT_EQ(body(kSectionSys), "A\r\n");
  EXPECT_EQ(body(kSectionPrj), "x %END y\r\n");  // "%END" inside a line is text
  EXPECT_EQ(body(kSectionTrc), "k=1\r\n");       // ends at %USR1, which comes after it
  EXPECT_EQ(body(kSectionUsr1), "u\r\n");
  EXPECT_EQ(body(kSectionBrk), "<none>");

  // The text in front of %SYS stays; a missing section goes in front of %END.
  EXPECT_EQ(ReplaceSection(text + "\x1a", kSectionSys, "B\r\n"),
            "note %SYS\r\n%SYS\r\nB\r\n%PRJ\r\nx %END y\r\n%TRC \r\nk=1\r\n%USR1\r\nu\r\n%END\r\n\x1a");
  EXPECT_EQ(ReplaceSection(text, kSectionDir, "/d\r\n"),
            "note %SYS\r\n%SYS\r\nA\r\n%PRJ\r\nx %END y\r\n%TRC \r\nk=1\r\n%USR1\r\nu\r\n%DIR\r\n/d\r\n%END\r\n\x1a");
  // A file that lost its last header gets it back at its end, missing sections in front of it.
  EXPECT_EQ(ReplaceSection("%SYS\r\nA\r\n", kSectionDir, "/d\r\n"), "%SYS\r\nA\r\n%DIR\r\n/d\r\n%END\r\n\x1a");
  EXPECT_EQ(ReplaceSection("%SYS\r\nA\x1a", kSectionSys, "B\r\n"), "%SYS\r\nB\r\n%END\r\n\x1a");
  EXPECT_EQ(ReplaceSection("%SYS\r\nA", kSectionEnd, ""), "%SYS\r\nA\r\n%END\r\n\x1a");
}

// A file in the format the program writes, every section present and non-trivial: a window
// line for every key the program writes (the window rows', the frame's and the client's, whose
// texts the sample project file pins).
std::string FullProjectFile(const std::string& dir) {
  std::string text = "; written by the set-up tool\r\n%SYS\r\n";
  int n = 0;
  for (const LayoutKey& key : LayoutKeys()) {
    if (key.line != KeyLine::kWindow) continue;
    ++n;
    text += key.text + "=[" + std::to_string(n) + ",2,3" + std::to_string(n) + ",40],0," +
            std::to_string(n % 13) + ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],ＭＳ ゴシック\r\n";
  }
  text += "Tool Bar=5,406,407,-1,411\r\nStatus Bar=1\r\nReSize Status=[0,0]\r\nOptWin Status=[1,0,2,0,0]\r\n";
  text += "%USR1\r\nCode Window=[0,0,1,1],0,1,[1,1,1],0,[1,1,1,1,1,1,1,1,1],F\r\n";
  text += "%BRK\r\nBP 80000100\r\n%OPT\r\n-TAB4\r\n%DIR\r\n" + dir + "\r\n";
  text += "%PRJ\r\nbinary \x01\x82\xa0 bytes, a lone CR\rx %END\r\n%TRC\r\nTrace=[1,2]\r\n%END\r\n\x1a";
  return text;
}

TEST_F(ProjectReadTest, ARoundTripKeepsEveryByteItDoesNotRewrite) {
  const std::string dir = QDir::currentPath().toStdString() + "/prog";
  const std::string original = FullProjectFile(dir);
  WriteFile(QString::fromLatin1(kProjectFileName), original);
  g_windows.StartupText = " ";
  for (int section : {kSectionOpt, kSectionSys, kSectionBrk, kSectionDir, kSectionPrj})
    LoadProjectSection(section, true);
  EXPECT_EQ(host::QuitFlagWord(), 0);
  EXPECT_EQ(g_windows.StartupText, "-TAB4  ");
  EXPECT_EQ(g_project.DebugFileDirectory, dir);
  EXPECT_EQ(g_windows.LayoutRecords[kCode1Window].face, "ＭＳ ゴシック");
  for (int section : {kSectionSys, kSectionBrk, kSectionOpt, kSectionDir, kSectionPrj, kSectionEnd})
    ASSERT_TRUE(SaveProjectSection(section));
  EXPECT_EQ(ReadFile(QString::fromLatin1(kProjectFileName)), original);
  EXPECT_TRUE(services_.boxes.empty());

  // "@Current" is the current directory, and it is written back as "@Current": the project
  // moved to another folder follows it.
  std::string current = original;
  current.replace(current.find(dir), dir.size(), "@Current");
  WriteFile(QString::fromLatin1(kProjectFileName), current);
  LoadProjectSection(kSectionDir, false);
  EXPECT_EQ(g_project.DebugFileDirectory, QDir::currentPath().toStdString());
  ASSERT_TRUE(SaveProjectSection(kSectionDir));
  EXPECT_EQ(ReadFile(QString::fromLatin1(kProjectFileName)), current);
}

TEST_F(ProjectReadTest, ASaveThatFailsLeavesTheOldFile) {
  const std::string original = FullProjectFile("/w");
  WriteFile(QString::fromLatin1(kProjectFileName), original);
  LoadProjectSection(kSectionPrj, false);
  g_project.KeptProjectBlock = std::string(4096, 'p');  // more than the file may grow to
  // Files may not grow beyond 64 bytes while the save runs: the write itself fails.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &tight);
  bool written = SaveProjectSection(kSectionPrj);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(QString::fromLatin1(kProjectFileName)), original);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir::current().entryList(QDir::Files),
            (QStringList{QStringLiteral("ZLXQM32X.CFG"), QString::fromLatin1(kProjectFileName)}));
  ASSERT_EQ(services_.boxes.size(), 1u);
  EXPECT_EQ(services_.boxes[0].text, QStringLiteral("Can't Write ZLXQM32X.ZPJ"));
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("ZELMARO ERROR"));
}

TEST_F(ProjectReadTest, OnlyTheStartUpReadOfAMissingFileEndsTheProgram) {
  ReloadProjectSection(kSectionUsr1);
  EXPECT_EQ(host::QuitFlagWord(), 0);
  LoadProjectSection(kSectionOpt, true);
  EXPECT_EQ(host::QuitFlagWord(), 1);
  ASSERT_EQ(services_.boxes.size(), 2u);
  for (const auto& box : services_.boxes) {
    EXPECT_EQ(box.text, QStringLiteral("Can't Open ZLXQM32X.ZPJ"));
    EXPECT_EQ(box.caption, QStringLiteral("ZELMARO ERROR"));
  }
}

// ---- what the records decide ----

TEST(ProjectLayout, CreationOrderFillsFreeSlotsInKindOrder) {
  LayoutRecords records{};
  records[kWatchWindow].creation_order = 5;  // records 1 to 11 have none: they copy the Watch window's
  records[kCode1Window].creation_order = 12;
  records[kInspectWindow].creation_order = 3;  // Inspect windows take no slot
  std::vector<int> order = PlanCreationOrder(records);
  // Slot 5 is the Watch window's; the built-in kinds that copied its order fill the free slots
  // in kind order, then the second Code window takes its slot 12 or, taken by then, the next
  // free one. Kinds past the built-in ones, with no order, are created before them all.
  std::vector<int> expected, first;
  for (const WindowRow& row : WindowRows())
    if (row.create && row.kind > kCode1Window) first.push_back(row.kind);
    else if (row.create && row.kind != kWatchWindow && row.kind != kCode1Window) expected.push_back(row.kind);
  expected.insert(expected.begin() + 4, kWatchWindow);
  expected.push_back(kCode1Window);
  expected.insert(expected.begin(), first.begin(), first.end());
  EXPECT_EQ(order, expected);
  const auto built_in = order.begin() + static_cast<long>(first.size());
  EXPECT_EQ(std::vector<int>(built_in, built_in + 11), (std::vector<int>{1, 2, 3, 4, 0, 5, 6, 7, 8, 10, 11}));
  EXPECT_EQ(records[kWatchWindow].creation_order, 5);   // in its own slot
  EXPECT_EQ(records[kMemoryWindow].creation_order, 0);  // slot numbers counted from 0
  EXPECT_EQ(records[kStackWindow].creation_order, 2);
  EXPECT_EQ(records[kLocalWindow].creation_order, 3);
  EXPECT_EQ(records[kBacktraceWindow].creation_order, 5);
  EXPECT_EQ(records[kCodeWindow].creation_order, 10);
  EXPECT_EQ(records[kInspectWindow].creation_order, 3);

  LayoutRecords high{};
  high[kCommandWindow].creation_order = 40;
  EXPECT_EQ(PlanCreationOrder(high).back(), kCommandWindow);  // its order is cut to the last slot
}

// The layout where the project file has none is the sample project file's: each window
// row's default place, the frame's, the client's and the bars'.
TEST(ProjectLayout, TheDefaultLayoutIsTheSampleProjectFiles) {
  ResetEverything();
  const std::string sample = ReadFile(QStringLiteral(ZL_TEST_SOURCE_DIR "/resources/sample/ZLXQM32X.ZPJ"));
  const std::optional<SectionSpan> sys = FindSection(sample, kSectionSys);
  ASSERT_TRUE(sys);
  LayoutRecords records;
  ProjectState state;
  DefaultLayout(true, records, state);
  EXPECT_EQ(KeySectionBody(kSectionSys, LayoutKeys(), records, state), sample.substr(sys->body, sys->end - sys->body));
}

// A window kind of a test's own is one row (its key and title added to the string table):
// it takes a project-file line of its own behind the built-in windows' and in front of the
// frame's, while every other kind keeps its line, its numbers and its default place; its
// line survives a write and a read, and the frame makes its window where the line puts it.
TEST_F(ProjectReadTest, AKindOfItsOwnIsOneRowAndMovesNoOtherKind) {
  // The first kind number no row has, and the first free string numbers of keys and titles.
  int free_kind = 0;
  while (FindWindowRow(free_kind)) ++free_kind;
  ASSERT_LT(free_kind, kWindowKindLimit);
  const auto kProbeKind = static_cast<WindowKind>(free_kind);
  auto free_string = [](int id) {
    while (!StringText(id).empty()) ++id;
    return id;
  };
  const int kProbeKey = free_string(kStringKeyBase), kProbeTitle = free_string(kStringTitleBase);
  const auto kProbeOrder = static_cast<uint8_t>(LayoutSlots() + 1);  // the new last slot
  struct Numbers {
    int key, title, menu, show_command, legend, colour_item, tile_rank, bar_rank;
    std::string default_line;
    bool operator==(const Numbers&) const = default;
  };
  auto numbers = [] {
    LayoutRecords records;
    ProjectState state;
    DefaultLayout(true, records, state);
    std::vector<Numbers> all;
    for (const WindowRow& row : WindowRows())
      all.push_back({row.key, row.title, row.menu, row.show_command, row.legend, row.colour_item, row.tile_rank,
                     row.bar_rank, FormatWindowLine("", records[row.kind])});
    for (int record : {int{kFrameRecord}, int{kClientRecord}}) all.push_back({0, 0, 0, 0, 0, 0, 0, 0, FormatWindowLine("", records[record])});
    return std::pair{all, KeySectionBody(kSectionSys, LayoutKeys(), records, state)};
  };
  const auto [numbers_before, body_before] = numbers();

  std::string strings = ReadFile(QStringLiteral(ZL_TEST_SOURCE_DIR "/resources/strings.txt"));
  strings += "\n" + std::to_string(kProbeKey) + "\tProbe Window\n" + std::to_string(kProbeTitle) + "\tプローブ\n";
  std::string error;
  ASSERT_TRUE(ParseStringTable(strings, &error)) << error;
  static WindowKind made_kind;  // what the maker, a plain function, makes
  made_kind = kProbeKind;
  const WindowRow probe{kProbeKind, kProbeKey, kProbeTitle, WindowRowOf(kWatchWindow).menu, 0, nullptr, 0, 0, 0, -1, -1,
                        {40, 50, 340, 250, kShowNormal, kProbeOrder}, kDataWindow, kWatchView,
                        [](QMdiArea* client, const QString& title) -> TZLWindow* {
                          return new TListWindow(client, title, made_kind);
                        }};
  ScopedWindowRow added(probe);

  auto [numbers_after, body_after] = numbers();
  ASSERT_EQ(numbers_after.size(), numbers_before.size() + 1);
  numbers_after.erase(numbers_after.begin() + static_cast<long>(numbers_before.size()) - 2);
  EXPECT_EQ(numbers_after, numbers_before);
  std::string expected = body_before;
  const std::string probe_line =
      "Probe Window=[40,50,340,250],0," + std::to_string(kProbeOrder) +
      ",[16777215,0,8388608],0,[-15,0,400,0,0,0,0,49,128],Noto Sans Mono CJK JP\r\n";
  expected.insert(expected.find("Frame Window="), probe_line);
  EXPECT_EQ(body_after, expected);

  // Written and read back, every record as it was.
  LayoutRecords records;
  ProjectState state;
  DefaultLayout(true, records, state);
  records[kProbeKind].colour = {1, 2, 3};
  records[kProbeKind].face = "Mono";
  LayoutRecords read;
  ProjectState read_state;
  ParseKeySection(KeySectionBody(kSectionSys, LayoutKeys(), records, state), LayoutKeys(), true, true, read, read_state);
  for (const LayoutKey& key : LayoutKeys())
    if (key.line == KeyLine::kWindow)
      EXPECT_EQ(FormatWindowLine(key.text, read[key.record]), FormatWindowLine(key.text, records[key.record]));

  // The program made from the row: the window where its line puts it, the line saved again.
  WriteFile(QString::fromLatin1(kProjectFileName), "%SYS\r\n" + body_after + "%BRK\r\n%OPT\r\n%DIR\r\n%PRJ\r\n%END\r\n\x1a");
  frame_ = OpenMainWindow();
  ASSERT_NE(frame_, nullptr);
  QCoreApplication::processEvents();
  auto* window = dynamic_cast<TListWindow*>(WindowOf(kProbeKind));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->sub_window()->windowTitle(), QStringLiteral("プローブ"));
  EXPECT_EQ(window->sub_window()->geometry(), QRect(40, 50, 300, 200));
  ASSERT_TRUE(SaveProjectSection(kSectionSys));
  EXPECT_NE(ReadFile(QString::fromLatin1(kProjectFileName)).find("\r\nProbe Window=[40,50,340,250],"), std::string::npos);
}

// A kind the layout gives no order (a project file written before the kind existed) is
// created first, under the windows of the last session: the Command window, used last in the
// sample project file, is still created last and is the active window.
TEST_F(ProjectReadTest, AKindNewToTheLayoutIsCreatedFirstAndLeavesTheLastUsedWindowOnTop) {
  int free_kind = 0;
  while (FindWindowRow(free_kind)) ++free_kind;
  ASSERT_LT(free_kind, kWindowKindLimit);
  auto free_string = [](int id) {
    while (!StringText(id).empty()) ++id;
    return id;
  };
  const int key = free_string(kStringKeyBase), title = free_string(kStringTitleBase);
  std::string strings = ReadFile(QStringLiteral(ZL_TEST_SOURCE_DIR "/resources/strings.txt"));
  strings += "\n" + std::to_string(key) + "\tProbe Window\n" + std::to_string(title) + "\tプローブ\n";
  std::string error;
  ASSERT_TRUE(ParseStringTable(strings, &error)) << error;
  static WindowKind made_kind;  // what the maker, a plain function, makes
  made_kind = static_cast<WindowKind>(free_kind);
  const WindowRow probe{made_kind, key, title, WindowRowOf(kWatchWindow).menu, 0, nullptr, 0, 0, 0, -1, -1,
                        {40, 50, 340, 250, kShowNormal, 0}, kDataWindow, kWatchView,
                        [](QMdiArea* client, const QString& text) -> TZLWindow* {
                          return new TListWindow(client, text, made_kind);
                        }};
  LayoutRecords records;
  ProjectState state;
  DefaultLayout(true, records, state);
  LayoutRecords without = records;
  const std::vector<int> before = PlanCreationOrder(without);
  ScopedWindowRow added(probe);
  std::vector<int> expected = before;
  expected.insert(expected.begin(), free_kind);
  EXPECT_EQ(PlanCreationOrder(records), expected);
  EXPECT_EQ(records[free_kind].creation_order, 0);

  // The program made from the sample project file, which has no line for the kind.
  WriteFile(QString::fromLatin1(kProjectFileName),
            ReadFile(QStringLiteral(ZL_TEST_SOURCE_DIR "/resources/sample/ZLXQM32X.ZPJ")));
  frame_ = OpenMainWindow();
  ASSERT_NE(frame_, nullptr);
  QCoreApplication::processEvents();
  ASSERT_NE(WindowOf(free_kind), nullptr);
  ASSERT_NE(WindowOf(kCommandWindow), nullptr);
  EXPECT_EQ(WindowOf(kCommandWindow)->sub_window()->mdiArea()->activeSubWindow(), WindowOf(kCommandWindow)->sub_window());
}

TEST(ProjectLayout, TheFrameStaysOnTheScreen) {
  const QSize screen(1024, 768);
  const int g = 40;
  struct Case {
    QRect record, placed;
  } cases[] = {
      {QRect(10, 20, 800, 600), QRect(10, 20, 800, 600)},
      {QRect(1000, 20, 800, 600), QRect(0, 20, 800, 600)},  // beyond the screen less 2 caption buttons
      {QRect(-850, 20, 800, 600), QRect(0, 20, 800, 600)},  // its right edge left of them
      {QRect(10, -5, 800, 600), QRect(10, 0, 800, 600)},
      {QRect(10, 740, 800, 600), QRect(10, 0, 800, 600)},
      {QRect(0, 0, 2000, 1500), QRect(0, 0, 1024, 768)},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampFrameGeometry(c.record, screen, g), c.placed) << c.record.x();
}

}  // namespace
}  // namespace zl::win::test
