#include "windows/window_side.h"

#include <cstring>

namespace zl::win {

WindowSide g_windows;

QColor ColourOf(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

QFont FontOf(const WindowLayoutRecord& record) {
  QFont font(QString::fromUtf8(record.face.data()));
  // A negative height is the character height in pixels, a positive one the cell height.
  int height = record.font_height < 0 ? -record.font_height : record.font_height;
  font.setPixelSize(height > 0 ? height : 14);
  if (record.font_weight > 0) font.setWeight(record.font_weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(record.italic != 0);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::Monospace);
  font.setKerning(false);
  return font;
}

void SetDefaultLayoutRecords() {
  constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kDarkBlue = 0x800000;
  for (WindowLayoutRecord& r : g_windows.LayoutRecords) {
    r = WindowLayoutRecord{};
    r.colour = {kWhite, kBlack, kDarkBlue};
    r.font_height = -15;
    r.font_weight = 400;
    std::strncpy(r.face.data(), "Noto Sans Mono CJK JP", r.face.size() - 1);
  }
  WindowLayoutRecord& cmd = g_windows.LayoutRecords[kCommandWindow];
  cmd.left = 0;
  cmd.top = 0;
  cmd.right = 760;
  cmd.bottom = 420;
  cmd.creation_order = 1;
}

}  // namespace zl::win
