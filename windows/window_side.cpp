/*
 * Defines the globals shared by the frame and the child windows, and converts colours and fonts
 * between the layout records and Qt. A reset replaces the whole state first and then fills in the
 * default records.
 */
#include "windows/window_side.h"

#include <QFontInfo>

#include <algorithm>

namespace zl::win {

WindowSide g_windows;

namespace {
constexpr uint8_t kFixedPitch = 1;
}

// Red is the lowest byte: 0x800000 becomes red 0, green 0, blue 128.
QColor ColourOf(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

uint32_t ColourValue(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}

QFont FontOf(const WindowLayoutRecord& record) {
  QFont font(QString::fromStdString(record.face));
  // A negative height is the character height in pixels, a positive one the cell height.
  int height = record.font_height < 0 ? -record.font_height : record.font_height;
  // Qt needs a pixel size above 0, so a height of 0 becomes 14.
  font.setPixelSize(height > 0 ? height : 14);
  // Weights run from 100 to 900 in both; 0 is the default.
  if (record.font_weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(record.font_weight, 100, 900)));
  font.setItalic(record.italic != 0);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::Monospace);
  font.setKerning(false);
  return font;
}

void StoreFont(const QFont& font, WindowLayoutRecord* record) {
  record->face = font.family().left(31).toStdString();
  // pixelSize() is -1 for a font set in points; QFontInfo then tells the size really used.
  int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  // Stored negative as a character height, so 15 pixels become -15 and FontOf reads 15 again.
  record->font_height = -pixels;
  record->font_width = 0;
  record->font_weight = font.weight();
  record->italic = font.italic() ? 1 : 0;
  record->pitch_family |= kFixedPitch;
}

void ResetWindowTableState() {
  // The window pointers are only forgotten; no window is deleted here.
  g_windows = WindowSide{};
  SetDefaultLayoutRecords();
}

void SetDefaultLayoutRecords() {
  constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kDarkBlue = 0x800000;
  for (WindowLayoutRecord& r : g_windows.LayoutRecords) {
    r = WindowLayoutRecord{};
    r.colour = {kWhite, kBlack, kDarkBlue};
    r.font_height = -15;
    r.font_weight = 400;
    r.pitch_family = kFixedPitch;
    r.face = "Noto Sans Mono CJK JP";
  }
  WindowLayoutRecord& cmd = g_windows.LayoutRecords[kCommandWindow];
  cmd.left = 0;
  cmd.top = 0;
  cmd.right = 760;
  cmd.bottom = 420;
  cmd.creation_order = 1;
}

}  // namespace zl::win
