// The real program on a virtual X display: it opens the frame with the Command window and
// the banner; the picture of the screen it leaves shows them.
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

TEST(RealProgramOnXvfb, OpensTheCommandWindowWithTheBanner) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string work = dir.path().toStdString();
  std::string shot = work + "/shot.png";
  // The program's own leak report would count the desktop libraries' allocations.
  std::string command = "cd '" + work + "' && cp '" ZL_TEST_SOURCE_DIR "/tests/fixtures/workdir/ZLXQM32X.CFG' . && " +
                        "LSAN_OPTIONS=suppressions='" ZL_TEST_SOURCE_DIR "/tests/windows/desktop_leaks.supp' " +
                        "timeout 300 xvfb-run -a -s '-screen 0 1024x768x24' '" ZL_ZELMARO_PATH "' --screenshot '" +
                        shot + "' > run.log 2>&1";
  int status = std::system(command.c_str());
  std::ifstream log(work + "/run.log");
  std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << output;

  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  std::ifstream box(shot + ".txt");
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(box >> x >> y >> w >> h);
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  ASSERT_LE(x + w, image.width());
  ASSERT_LE(y + h, image.height());
  // The Command window is white with dark text: the banner and the prompt at its bottom.
  int dark = 0;
  std::set<QRgb> colours;
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) {
      QColor c = image.pixelColor(col, row);
      colours.insert(c.rgb());
      if (c.lightness() < 100) ++dark;
    }
  EXPECT_GT(dark, 200) << "no text in the Command window";
  EXPECT_GT(colours.size(), 2u);
  // The text stands in the lower rows, where the engine printed it.
  int dark_low = 0;
  for (int row = y + h / 2; row < y + h; ++row)
    for (int col = x; col < x + w; ++col)
      if (image.pixelColor(col, row).lightness() < 100) ++dark_low;
  EXPECT_EQ(dark_low, dark);
}

}  // namespace
