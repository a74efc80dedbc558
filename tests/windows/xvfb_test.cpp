// The real program on a virtual X display, started as scripts/run starts it: in a work folder
// holding the sample configuration and project file. The picture of the screen it leaves
// shows the menu bar, the tool bar and the window bar, the status bar, and the Command
// window with the banner.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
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

}  // namespace
