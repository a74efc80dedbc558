// The real program on a virtual X display, started as scripts/run starts it: in a work folder
// holding the sample configuration and project file. The picture of the screen it leaves
// shows the menu bar, the tool bar and the window bar, the status bar, and the Command
// window with the banner.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

// Pixels of an area darker than mid-grey, and the colours it holds.
int DarkPixels(const QImage& image, const Area& a, std::set<QRgb>* colours = nullptr) {
  int dark = 0;
  for (int row = a.y; row < a.y + a.h; ++row)
    for (int col = a.x; col < a.x + a.w; ++col) {
      QColor c = image.pixelColor(col, row);
      if (colours) colours->insert(c.rgb());
      if (c.lightness() < 100) ++dark;
    }
  return dark;
}

TEST(RealProgramOnXvfb, OpensTheFrameWithItsBarsAndTheCommandWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string work = dir.path().toStdString();
  std::string shot = work + "/shot.png";
  // The program's own leak report would count the desktop libraries' allocations.
  std::string command = "cd '" + work + "' && cp '" ZL_TEST_SOURCE_DIR "'/resources/sample/* . && " +
                        "LSAN_OPTIONS=suppressions='" ZL_TEST_SOURCE_DIR "/tests/windows/desktop_leaks.supp' " +
                        "XDG_RUNTIME_DIR='" + work + "' " +
                        "timeout 300 xvfb-run -a -s '-screen 0 1024x768x24' '" ZL_ZELMARO_PATH "' --screenshot '" +
                        shot + "' > run.log 2>&1";
  int status = std::system(command.c_str());
  std::ifstream log(work + "/run.log");
  std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << output;

  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  std::ifstream places(shot + ".txt");
  std::map<std::string, Area> areas;
  std::string name;
  Area a;
  while (places >> name >> a.x >> a.y >> a.w >> a.h) areas[name] = a;
  for (const char* part : {"command", "menubar", "toolbar", "windowbar", "statusbar"}) {
    ASSERT_TRUE(areas.count(part)) << part;
    const Area& p = areas[part];
    EXPECT_GT(p.w, 20) << part;
    EXPECT_GT(p.h, 10) << part;
    EXPECT_LE(p.x + p.w, image.width()) << part;
    EXPECT_LE(p.y + p.h, image.height()) << part;
  }
  // The menu titles and the buttons' signs are drawn; the buttons have colours.
  EXPECT_GT(DarkPixels(image, areas["menubar"]), 100);
  std::set<QRgb> button_colours;
  EXPECT_GT(DarkPixels(image, areas["toolbar"], &button_colours), 30);
  EXPECT_GT(button_colours.size(), 8u);
  EXPECT_GT(DarkPixels(image, areas["windowbar"]), 30);
  // The bars lie above the Command window, the status bar below it.
  EXPECT_LE(areas["toolbar"].y + areas["toolbar"].h, areas["command"].y);
  EXPECT_GE(areas["statusbar"].y, areas["command"].y + areas["command"].h);

  // The Command window is white with dark text: the banner and the prompt at its bottom.
  const Area& c = areas["command"];
  std::set<QRgb> colours;
  int dark = DarkPixels(image, c, &colours);
  EXPECT_GT(dark, 200) << "no text in the Command window";
  EXPECT_GT(colours.size(), 2u);
  EXPECT_EQ(DarkPixels(image, {c.x, c.y + c.h / 2, c.w, c.h - c.h / 2}), dark);
}

// The real program driven as a user drives it: keys and clicks from xdotool on a virtual X
// server, pictures of the whole screen taken by ImageMagick. Each step waits until the
// screen stands still (the caret's blink aside), never for a fixed time.
class Desktop {
 public:
  explicit Desktop(const std::string& folder) : folder_(folder) {
    // Xvfb names its free display on the pipe; the shell's first line is its process.
    std::FILE* pipe = popen("sh -c 'echo $$; exec Xvfb -displayfd 1 -screen 0 1280x900x24 2>/dev/null'", "r");
    if (!pipe) return;
    char line[64];
    if (std::fgets(line, sizeof line, pipe)) xvfb_ = std::atoi(line);
    if (std::fgets(line, sizeof line, pipe)) display_ = ":" + std::string(line, std::strcspn(line, "\n"));
    xvfb_pipe_ = pipe;
  }
  ~Desktop() {
    if (app_ > 0) kill(app_, SIGTERM);
    if (xvfb_ > 0) kill(xvfb_, SIGTERM);
    if (xvfb_pipe_) pclose(xvfb_pipe_);
  }
  bool ready() const { return !display_.empty(); }

  // Starts the program in the folder (with environment settings before it) and waits for its frame.
  bool Start(const std::string& options = "", const std::string& environment = "") {
    std::string command = "cd '" + folder_ + "' && " + environment + " DISPLAY=" + display_ + " XDG_RUNTIME_DIR='" + folder_ + "' " +
                          "LSAN_OPTIONS=suppressions='" ZL_TEST_SOURCE_DIR "/tests/windows/desktop_leaks.supp' " +
                          "'" ZL_ZELMARO_PATH "' " + options + " > program.log 2>&1 & echo $!";
    std::FILE* pipe = popen(command.c_str(), "r");
    char line[32] = {};
    if (pipe && std::fgets(line, sizeof line, pipe)) app_ = std::atoi(line);
    if (pipe) pclose(pipe);
    return app_ > 0 && X("timeout 120 xdotool search --sync --onlyvisible --name ZELMARO-QM32X > /dev/null") == 0;
  }
  int X(const std::string& command) { return std::system(("DISPLAY=" + display_ + " " + command).c_str()); }
  void Type(const std::string& text) { X("xdotool type --delay 15 \"" + text + "\""); }
  void Key(const std::string& keys) { X("xdotool key " + keys); }
  void Click(int x, int y) { X("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }

  // The screen once it stands still: two pictures in a row that differ in no more pixels than
  // the caret's cell holds.
  QImage Settled(const std::string& name) {
    QImage last = Shot(name);
    for (int i = 0; i < 200; ++i) {
      QImage next = Shot(name);
      if (Differing(last, next, {0, 0, next.width(), next.height()}) <= 400) return next;
      last = next;
    }
    return last;
  }
  static int Differing(const QImage& a, const QImage& b, const Area& r) {
    if (a.size() != b.size()) return r.w * r.h;
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  }
  // The first pixel row of an area that is dark over at least 60 % of its width (an
  // inverted row: the Code window's PC row); -1 none.
  static int DarkBand(const QImage& image, const Area& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      int dark = 0;
      for (int x = r.x; x < r.x + r.w; ++x) dark += QColor(image.pixel(x, y)).lightness() < 60;
      if (dark * 10 >= r.w * 6) return y;
    }
    return -1;
  }
  // Pixels of the console's white background in an area.
  static int White(const QImage& image, const Area& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) n += image.pixel(x, y) == qRgb(255, 255, 255);
    return n;
  }

 private:
  QImage Shot(const std::string& name) {
    std::string file = folder_ + "/" + name + ".png";
    X("import -window root '" + file + "'");
    // Kept for a look beside the build.
    std::system(("mkdir -p '" ZL_TEST_BINARY_DIR "/xvfb_shots' && cp '" + file + "' '" ZL_TEST_BINARY_DIR "/xvfb_shots/'").c_str());
    return QImage(QString::fromStdString(file));
  }

  std::string folder_, display_;
  int xvfb_ = 0, app_ = 0;
  std::FILE* xvfb_pipe_ = nullptr;
};

// The sample set-up, the fixture program as prog.elf and its sources in a work folder.
bool FillWorkFolder(const std::string& work) {
  std::string elf = ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf";
  return std::system(("cp '" ZL_TEST_SOURCE_DIR "'/resources/sample/* '" + work + "' && cp '" + elf + "' '" + work +
                      "/prog.elf' && cp '" ZL_TEST_SOURCE_DIR "'/tests/fixtures/elf/*.[ch] '" + work + "'")
                         .c_str()) == 0;
}

// Changes the project file of a work folder in place.
void EditProject(const std::string& work, const std::function<void(std::string&)>& edit) {
  std::string project;
  {
    std::ifstream in(work + "/ZLXQM32X.ZPJ", std::ios::binary);
    project.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  edit(project);
  std::ofstream out(work + "/ZLXQM32X.ZPJ", std::ios::binary | std::ios::trunc);
  out << project;
}

TEST(RealProgramOnXvfb, ScrollsBackLoadsAProgramAndArrangesTheWindows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string work = dir.path().toStdString();
  ASSERT_TRUE(FillWorkFolder(work));
  Desktop desk(work);
  ASSERT_TRUE(desk.ready());
  ASSERT_TRUE(desk.Start("-XG"));  // a tool chain: the frame walker serves the Back-trace window
  // Places in the sample layout: the frame at the top left of the screen, 1000 x 720.
  const Area command_text{4, 444, 570, 190};  // the Command window's rows
  const Area client{0, 60, 1000, 640};        // the MDI client
  const Area pc{0, 702, 70, 16};              // the status bar's PC
  desk.Settled("start");

  for (int i = 1; i <= 16; ++i) {
    desk.Type("PF 'line " + std::to_string(i) + "'");
    desk.Key("Return");
  }
  QImage typed = desk.Settled("typed");
  desk.Key("Prior");
  QImage back = desk.Settled("scrolled_back");
  // The rows above the prompt show older lines: the text itself moved, not only the thumb.
  EXPECT_GT(Desktop::Differing(typed, back, {command_text.x, command_text.y, command_text.w, command_text.h - 40}), 500);

  // File > Load: the file dialog takes the program's name.
  desk.Click(28, 11);
  desk.Settled("file_menu");
  desk.Click(40, 33);
  desk.Settled("load_dialog");
  desk.Type(work + "/prog.elf");
  desk.Key("Return");
  QImage loaded = desk.Settled("loaded");
  // The load shows its progress dialog, on which the screen may rest a while: wait for the
  // PC to change (a bounded number of settled screens).
  for (int i = 0; i < 50 && Desktop::Differing(back, loaded, pc) <= 20; ++i) loaded = desk.Settled("loaded");
  // No load error box stands in front, and the PC shows the program's entry.
  EXPECT_GT(Desktop::Differing(back, loaded, pc), 20);
  EXPECT_LT(Desktop::Differing(back, loaded, {300, 200, 400, 200}), 2000) << "a box is in front";

  // A stop at a breakpoint: the Code window (the sample layout's, above the Command window)
  // shows the source with the PC row inverted across the window.
  desk.Type("BP .main.c:42");
  desk.Key("Return");
  desk.Type("G");
  desk.Key("Return");
  QImage stopped = desk.Settled("stopped");
  const Area code_text{4, 84, 570, 330};  // the Code window's rows
  EXPECT_GE(Desktop::DarkBand(stopped, code_text), 0) << "no PC row in the Code window";
  EXPECT_GT(DarkPixels(stopped, code_text), 3000) << "no source text in the Code window";
  // The Stack and Back-trace windows (minimised in the sample layout) are brought up with
  // Ctrl+Alt+S and Ctrl+Alt+T and take part in the tiling.
  desk.Key("ctrl+alt+s");
  desk.Settled("stack_shown");
  desk.Key("ctrl+alt+t");
  desk.Settled("backtrace_shown");

  // Window > Cascade, then Window > Tile: the Command window keeps a client area of rows.
  desk.Click(380, 11);
  desk.Settled("window_menu");
  desk.Click(410, 32);
  QImage cascaded = desk.Settled("cascaded");
  EXPECT_GT(Desktop::White(cascaded, client), client.w * client.h / 4);
  desk.Click(380, 11);
  desk.Settled("window_menu2");
  desk.Click(410, 56);
  QImage tiled = desk.Settled("tiled");
  EXPECT_GT(Desktop::White(tiled, client), client.w * client.h / 2);
  // The tiled Code window (the first tile, top left) still shows its PC row.
  const Area first_tile{4, 84, 470, 220};
  EXPECT_GE(Desktop::DarkBand(tiled, first_tile), 0) << "no PC row after tiling";
}

// The data windows together after a stop: a layout with the Break, Watch, Local and Memory
// windows side by side above and beside the Command window (the others minimised), then an
// Inspect window from INS of an array. Every one of them shows text in one picture.
TEST(RealProgramOnXvfb, TheDataWindowsAndAnInspectWindowTogether) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string work = dir.path().toStdString();
  ASSERT_TRUE(FillWorkFolder(work));
  // The sample project file with the windows' places (MDI-client coordinates) and show states.
  struct Place {
    const char* key;
    int left, top, right, bottom, state;
  };
  const Place places[] = {
      {"Break Window", 0, 0, 330, 290, 0},     {"Watch Window", 330, 0, 660, 290, 0},
      {"Local Window", 660, 0, 996, 290, 0},   {"Memory Window", 660, 290, 996, 596, 0},
      {"Command Window", 0, 290, 660, 596, 0}, {"Register Window", 0, 0, 300, 200, 1},
      {"Stack Window", 0, 0, 300, 200, 1},     {"Back Trace Window", 0, 0, 300, 200, 1},
      {"Memo Window", 0, 0, 300, 200, 1},      {"History Window", 0, 0, 300, 200, 1},
      {"Code Window", 0, 0, 300, 200, 1},      {"Code1 Window", 0, 0, 300, 200, 1},
  };
  EditProject(work, [&](std::string& project) {
    for (const Place& p : places) {
      const std::string key = std::string("\r\n") + p.key + "=[";
      const size_t at = project.find(key);
      ASSERT_NE(at, std::string::npos) << p.key;
      const size_t order = project.find("],", at) + 2;  // the show state, then the order
      const size_t comma = project.find(',', order);
      project.replace(at + key.size(), comma - at - key.size(),
                      std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right) + "," +
                          std::to_string(p.bottom) + "]," + std::to_string(p.state));
    }
  });
  Desktop desk(work);
  ASSERT_TRUE(desk.ready());
  ASSERT_TRUE(desk.Start("-XG"));
  const Area pc{0, 702, 70, 16};  // the status bar's PC
  QImage start = desk.Settled("views_start");
  desk.Type("L " + work + "/prog.elf");
  desk.Key("Return");
  QImage loaded = desk.Settled("views_loaded");
  for (int i = 0; i < 50 && Desktop::Differing(start, loaded, pc) <= 20; ++i) loaded = desk.Settled("views_loaded");
  for (const char* command : {"BP .main.c:42", "G", "W ?big_total"}) {
    desk.Type(command);
    desk.Key("Return");
    desk.Settled("views_typed");
  }
  // The watch brought the Watch window up with the keyboard: back to the Command window.
  desk.Click(300, 500);
  QImage before = desk.Settled("views_stopped");
  desk.Type("INS table");
  desk.Key("Return");
  QImage shot = desk.Settled("views_together");

  // Each window's rows (below its caption, inside its borders; the frame's client starts 60
  // pixels down the screen) hold text.
  auto rows = [](const Place& p, int height) {
    return Area{p.left + 6, p.top + 60 + 30, p.right - p.left - 12, height > 0 ? height : p.bottom - p.top - 40};
  };
  EXPECT_GT(DarkPixels(shot, rows(places[0], 0)), 300) << "the Break window is blank";
  EXPECT_GT(DarkPixels(shot, rows(places[1], 0)), 300) << "the Watch window is blank";
  EXPECT_GT(DarkPixels(shot, rows(places[2], 0)), 300) << "the Local window is blank";
  EXPECT_GT(DarkPixels(shot, rows(places[3], 120)), 300) << "the Memory window is blank";
  // The Inspect window opened at the Command window's bottom, with text of its own (the
  // keyboard stays in the Command window).
  const Area command = rows(places[4], 0);
  EXPECT_GT(Desktop::Differing(before, shot, command), 20000) << "no Inspect window";
  EXPECT_GT(DarkPixels(shot, command), DarkPixels(before, command) + 300) << "the Inspect window is blank";
}

// A start-up that shows a box still ends with --screenshot: the picture holds the box in front
// of the frame. A program named on the command line keeps the case of its name: found, it
// loads without a box (its system-call notice is no error).
TEST(RealProgramOnXvfb, AStartUpBoxIsInThePictureAndTheStartEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string work = dir.path().toStdString();
  ASSERT_EQ(std::system(("cp '" ZL_TEST_SOURCE_DIR "'/resources/sample/* '" + work + "' && cp '" ZL_TEST_BINARY_DIR
                         "/tests/fixtures/run/hello.elf' '" + work + "/Hello.elf'")
                            .c_str()),
            0);
  auto run = [&](const std::string& program, const std::string& shot) {
    std::string command = "cd '" + work + "' && " +
                          "LSAN_OPTIONS=suppressions='" ZL_TEST_SOURCE_DIR "/tests/windows/desktop_leaks.supp' " +
                          "XDG_RUNTIME_DIR='" + work + "' " +
                          "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' '" ZL_ZELMARO_PATH "' " + program +
                          " --screenshot '" + shot + "' > run.log 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(work + "/run.log");
    std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << program << "\n" << output;
    std::map<std::string, Area> areas;
    std::ifstream places(shot + ".txt");
    std::string name;
    Area a;
    while (places >> name >> a.x >> a.y >> a.w >> a.h) areas[name] = a;
    return areas;
  };
  // A program that is not there: the load's box, in the picture over the frame.
  const std::string missing = work + "/missing.png";
  std::map<std::string, Area> areas = run("Nosuch.elf", missing);
  ASSERT_TRUE(areas.count("box"));
  QImage image(QString::fromStdString(missing));
  ASSERT_FALSE(image.isNull());
  const Area& box = areas["box"];
  EXPECT_LE(box.x + box.w, image.width());
  EXPECT_LE(box.y + box.h, image.height());
  EXPECT_GT(DarkPixels(image, box), 100) << "the box shows no text";
  // The program with its own name: no box.
  areas = run("Hello.elf", work + "/hello.png");
  EXPECT_TRUE(areas.count("command"));
  EXPECT_FALSE(areas.count("box"));
}

// The board example named on the command line with the Register window's memory display on, as
// a saved project keeps it: no box; every T moves the PC; W and the line typed right behind it
// both run, and the keyboard stays in the Command window.
TEST(RealProgramOnXvfb, TheMemoryDisplayAndAWatchLeaveRunsAndKeysAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string work = dir.path().toStdString();
  ASSERT_EQ(std::system(("cp '" ZL_TEST_SOURCE_DIR "'/resources/sample/* '" ZL_TEST_SOURCE_DIR
                         "'/examples/board/*.[chS] '" + work + "' && cp '" ZL_TEST_BINARY_DIR
                         "/tests/fixtures/run/hello.elf' '" + work + "'")
                            .c_str()),
            0);
  EditProject(work, [](std::string& project) {
    const size_t at = project.find("OptWin Status=[0,");
    ASSERT_NE(at, std::string::npos);
    project.replace(at, 17, "OptWin Status=[2,");
  });
  Desktop desk(work);
  ASSERT_TRUE(desk.ready());
  ASSERT_TRUE(desk.Start("hello.elf"));
  const Area pc{0, 702, 70, 16};  // the status bar's PC
  QImage last = desk.Settled("board_start");
  EXPECT_NE(desk.X("xdotool search --onlyvisible --name 'ﾛｰﾄﾞｴﾗｰ' > /dev/null"), 0) << "a load error box";
  for (int i = 0; i < 10; ++i) {
    desk.Type("T");
    desk.Key("Return");
    QImage stepped = desk.Settled("board_step");
    EXPECT_GT(Desktop::Differing(last, stepped, pc), 20) << "step " << i << " left the PC";
    last = stepped;
  }
  // W, then a step typed at once: both run, and the next step still reaches the engine.
  desk.Type("W ?sum");
  desk.Key("Return");
  desk.Type("T");
  desk.Key("Return");
  QImage watched = desk.Settled("board_watch");
  EXPECT_GT(Desktop::Differing(last, watched, pc), 20) << "the line behind W did not run";
  const Area watch_rows{606, 290, 380, 100};  // the sample layout's Watch window
  EXPECT_GT(DarkPixels(watched, watch_rows), 100) << "the Watch window shows no watch";
  desk.Type("T");
  desk.Key("Return");
  QImage after = desk.Settled("board_after");
  EXPECT_GT(Desktop::Differing(watched, after, pc), 20) << "the keys left the Command window";
}

// The debugging plug-in beside a copy of the program is loaded with the frame as its window
// and unloaded at the end; a plug-in in the working folder only is never loaded.
TEST(RealProgramOnXvfb, LoadsThePlugInBesideTheProgramOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string root = dir.path().toStdString();
  for (const char* beside : {"bin", "work"}) {
    SCOPED_TRACE(beside);
    const std::string log = root + "/" + beside + ".log";
    std::string command = "cd '" + root + "' && rm -rf bin work && mkdir bin work && cp '" ZL_ZELMARO_PATH "' bin/ && " +
                          "cp '" ZL_TEST_PLUGIN_DIR "/qexdbg.so' " + beside + "/ && cd work && cp '" ZL_TEST_SOURCE_DIR +
                          "'/resources/sample/* . && " +
                          "LSAN_OPTIONS=suppressions='" ZL_TEST_SOURCE_DIR "/tests/windows/desktop_leaks.supp' " +
                          "XDG_RUNTIME_DIR='" + root + "' ZL_TEST_PLUGIN_LOG='" + log + "' LD_LIBRARY_PATH=. " +
                          "timeout 300 xvfb-run -a -s '-screen 0 1024x768x24' ../bin/zelmaro --screenshot shot.png " +
                          "> run.log 2>&1";
    int status = std::system(command.c_str());
    std::ifstream run_log(root + "/work/run.log");
    std::string output((std::istreambuf_iterator<char>(run_log)), std::istreambuf_iterator<char>());
    ASSERT_EQ(status, 0) << output;
    std::ifstream notes(log);
    std::string noted((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>());
    if (std::string(beside) == "bin") {
      EXPECT_EQ(noted.substr(0, 9), "init 1 0\n") << noted;
      EXPECT_NE(noted.find("\nexit r33="), std::string::npos) << noted;  // the engine waited: not busy
      EXPECT_NE(noted.find(" r40=300 s30=1000\n"), std::string::npos) << noted;
    } else {
      EXPECT_EQ(noted, "");
    }
  }
}

// A plug-in with a timer of the window side sets a breakpoint and goes, as a plug-in with
// windows of its own does: at each stop the Code window's PC row, the Register window and the
// Local window leave the old stop, as after a G typed at the prompt. The same with the
// system-call service off, and when ESC ends a run the plug-in started.
TEST(RealProgramOnXvfb, WindowsFollowTheStopOfAPlugInsGo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string work = dir.path().toStdString();
  ASSERT_EQ(std::system(("cp '" ZL_TEST_SOURCE_DIR "'/resources/sample/* '" ZL_TEST_SOURCE_DIR
                         "'/examples/board/*.[chS] '" + work + "' && cp '" ZL_TEST_BINARY_DIR
                         "/tests/fixtures/run/hello.elf' '" + work + "'")
                            .c_str()),
            0);
  Desktop desk(work);
  ASSERT_TRUE(desk.ready());
  ASSERT_TRUE(desk.Start("'-PLG" ZL_TEST_PLUGIN_DIR "/timer/qexdbg.so' hello.elf",
                         "ZL_TEST_PLUGIN_GO=go.txt ZL_TEST_PLUGIN_LOG=plugin.log"));
  // The sample layout: the Code window top left, the Register and Local windows on the right.
  const Area code_text{4, 84, 570, 330}, registers{604, 84, 375, 165}, locals{604, 412, 375, 70};
  const Area pc{0, 702, 70, 16};  // the status bar's PC
  desk.Settled("plugin_start");
  desk.Type("G main");
  desk.Key("Return");
  QImage last = desk.Settled("plugin_main");
  const int band = Desktop::DarkBand(last, code_text);
  ASSERT_GE(band, 0) << "no PC row at main";

  auto noted = [&] {
    std::ifstream in(work + "/plugin.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // The plug-in's go to an address; the screen once the plug-in has gone (a bounded number of
  // settled screens).
  auto plug_in_goes_to = [&](const char* address, const std::string& shot) {
    // Written whole before the plug-in can see it: it removes a go file it finds empty.
    { std::ofstream(work + "/go.part") << address << "\n"; }
    EXPECT_EQ(std::rename((work + "/go.part").c_str(), (work + "/go.txt").c_str()), 0);
    QImage now = desk.Settled(shot);
    for (int i = 0; i < 50 && noted().find(std::string("go ") + address) == std::string::npos; ++i)
      now = desk.Settled(shot);
    EXPECT_NE(noted().find(std::string("go ") + address + " set=0 go=0"), std::string::npos) << noted();
    return desk.Settled(shot);
  };
  // Every window left the last stop: the PC row shows another line, the registers and locals differ.
  auto expect_windows_moved = [&](const QImage& stop, const char* what) {
    EXPECT_GT(Desktop::Differing(last, stop, pc), 20) << what << ": the status bar kept the PC";
    const int row = Desktop::DarkBand(stop, code_text);
    ASSERT_GE(row, 0) << what << ": no PC row in the Code window";
    EXPECT_GT(Desktop::Differing(last, stop, {code_text.x, row, code_text.w, 18}), 200)
        << what << ": the Code window kept the old PC row";
    EXPECT_GT(Desktop::Differing(last, stop, registers), 100) << what << ": the Register window kept the old stop";
    EXPECT_GT(Desktop::Differing(last, stop, locals), 100) << what << ": the Local window kept the old stop";
  };

  QImage stop = plug_in_goes_to("80001204", "plugin_format_number");  // format_number
  expect_windows_moved(stop, "go");
  last = stop;

  desk.Type("SYSC OFF");
  desk.Key("Return");
  last = desk.Settled("plugin_sysc_off");
  stop = plug_in_goes_to("800010a4", "plugin_board_write_file");  // board_write_file
  expect_windows_moved(stop, "go with SYSC OFF");
  last = stop;

  // _start is never met again: the program ends in _exit's loop until ESC.
  plug_in_goes_to("80001000", "plugin_running");
  desk.Key("Escape");
  stop = desk.Settled("plugin_escaped");
  expect_windows_moved(stop, "ESC");
}

}  // namespace
