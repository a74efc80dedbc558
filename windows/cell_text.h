// Draws the engine's CP932 text into character cells: every character stands at its own
// cell whatever the font's own advances, a double-byte character over two cells and a
// half-width katakana in one.
#pragma once

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>

class QPainter;

namespace zl::win {

class CellFont {
 public:
  explicit CellFont(const QFont& font = QFont());
  int cell_width() const { return cell_width_; }  // the advance of "0"
  int line_height() const { return line_height_; }
  // Draws count bytes of text from cell x (pixels) on the row whose top is y. A lead byte
  // without its trail byte, control characters and bytes without a character draw nothing.
  void Draw(QPainter& painter, int x, int y, const uint8_t* text, int count) const;

 private:
  QFont font_;
  int cell_width_ = 8;
  int line_height_ = 16;
  int ascent_ = 12;
  std::array<QString, 256> single_;  // the character of each single byte
};

}  // namespace zl::win
