/*
 * Turns CP932 bytes into characters on a fixed grid. The constructor measures the font and
 * converts each single byte once into a table; Draw looks single bytes up there and converts
 * double-byte pairs as it meets them.
 */
#include "windows/cell_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "shell/engine_port.h"

namespace zl::win {

namespace {
constexpr char16_t kNoCharacter = 0xFFFD;
}

CellFont::CellFont(const QFont& font) : font_(font) {
  QFontMetrics metrics(font_);
  cell_width_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  line_height_ = std::max(1, metrics.height());
  ascent_ = metrics.ascent();
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F || host::IsLeadByte(static_cast<uint8_t>(b))) continue;
    char byte = static_cast<char>(b);
    QString ch = shell::ToQString(std::string_view(&byte, 1));
    // A byte without a character keeps an empty string here; Draw then paints nothing for it but
    // still moves on one cell.
    if (ch.size() == 1 && ch.at(0).unicode() != kNoCharacter) single_[static_cast<size_t>(b)] = ch;
  }
}

void CellFont::Draw(QPainter& painter, int x, int y, const uint8_t* text, int count) const {
  painter.setFont(font_);
  int baseline = y + ascent_;
  // Each character stands at its own cell: drawn as runs, the font's fractional advances
  // would carry the text off the grid.
  int cell_x = x;
  for (int i = 0; i < count;) {
    QString ch;
    int cells = 1;
    if (host::IsLeadByte(text[i])) {
      cells = 2;
      // A lead byte at the very end still takes two cells: i steps past count, which ends the
      // loop.
      if (i + 1 < count) {
        ch = shell::ToQString(std::string_view(reinterpret_cast<const char*>(text + i), 2));
        if (ch.size() == 1 && ch.at(0).unicode() == kNoCharacter) ch.clear();
      }
    } else {
      ch = single_[text[i]];
    }
    if (!ch.isEmpty() && ch != QLatin1String(" ")) painter.drawText(cell_x, baseline, ch);
    i += cells;
    cell_x += cells * cell_width_;
  }
}

}  // namespace zl::win
