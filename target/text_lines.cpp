/*
 * Cuts a byte stream into decoded lines. after_cr_ lasts from one call to the next, so the LF of a
 * CR LF is dropped at the start of the following call.
 */
#include "target/text_lines.h"

#include "engine/codec.h"

namespace zl {

bool TextLineReader::Next(std::string* line) {
  std::streambuf* buf = in_.rdbuf();
  std::string raw;
  cut_ = false;
  for (;;) {
    const int c = buf ? buf->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      after_cr_ = false;
      if (raw.empty()) return false;
      break;
    }
    const bool after_cr = after_cr_;
    after_cr_ = c == '\r';
    if (c == '\n' && after_cr) continue;
    if (c == '\r' || c == '\n') break;
    raw += static_cast<char>(c);
    // With a limit of 4, "abcd" CR LF gives one line: the CR is only peeked at here, and the next
    // turn takes it as the line end with cut_ still false.
    if (raw.size() == max_line_) {
      // A line end right behind the limit ends this line, not an empty one after it.
      const int next = buf->sgetc();
      if (next == '\r' || next == '\n') continue;
      cut_ = next != std::char_traits<char>::eof();
      break;
    }
  }
  *line = DecodeTextFile(raw);
  return true;
}

// Next() clears cut_ at each call, so the loop ends with the piece that reaches the line's end.
void TextLineReader::SkipRestOfLine() {
  std::string rest;
  while (cut_ && Next(&rest)) {
  }
}

}  // namespace zl
