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
    if (b == 0x7F || port::IsLeadByte(static_cast<uint8_t>(b))) continue;
    char byte = static_cast<char>(b);
    QString ch = port::ToQString(std::string_view(&byte, 1));
    if (ch.size() == 1 && ch.at(0).unicode() != kNoCharacter) single_[static_cast<size_t>(b)] = ch;
  }
}

bool CellFont::Fits(const QString& ch, int cells) const {
  uint32_t key = ch.size() == 1 ? ch.at(0).unicode() : (uint32_t{ch.at(0).unicode()} << 16 | ch.at(1).unicode());
  auto it = fits_.find(key);
  if (it != fits_.end()) return it->second;
  bool fits = QFontMetrics(font_).horizontalAdvance(ch) == cells * cell_width_;
  fits_.emplace(key, fits);
  return fits;
}

void CellFont::Draw(QPainter& painter, int x, int y, const uint8_t* text, int count) const {
  painter.setFont(font_);
  int baseline = y + ascent_;
  // Characters whose advance is their cells' width are drawn together; others one by one.
  QString run;
  int run_x = x;
  auto flush = [&] {
    if (!run.isEmpty()) painter.drawText(run_x, baseline, run);
    run.clear();
  };
  int cell_x = x;
  for (int i = 0; i < count;) {
    QString ch;
    int cells = 1;
    if (port::IsLeadByte(text[i])) {
      cells = 2;
      if (i + 1 < count) {
        ch = port::ToQString(std::string_view(reinterpret_cast<const char*>(text + i), 2));
        if (ch.size() == 1 && ch.at(0).unicode() == kNoCharacter) ch.clear();
      }
    } else {
      ch = single_[text[i]];
    }
    if (ch.isEmpty() || ch == QLatin1String(" ")) {
      flush();
    } else if (Fits(ch, cells)) {
      if (run.isEmpty()) run_x = cell_x;
      run += ch;
    } else {
      flush();
      painter.drawText(cell_x, baseline, ch);
    }
    i += cells;
    cell_x += cells * cell_width_;
  }
  flush();
}

}  // namespace zl::win
