// The lines of a text file the program reads (configuration, flash device files): LF,
// CR LF and CR each end a line, and a line longer than the reader's limit comes in pieces
// of that limit. Each line is decoded by itself for the engine: UTF-8 when it is valid
// UTF-8, otherwise CP932 as it stands.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace zl {

class TextLineReader {
 public:
  TextLineReader(std::istream& in, size_t max_line) : in_(in), max_line_(max_line) {}

  // The next line (or piece of a long line), CP932, without its line end; false at the
  // end of the text.
  bool Next(std::string* line);
  // The last piece ended at the limit and the line goes on.
  bool cut() const { return cut_; }
  // Drops the rest of a line that was cut.
  void SkipRestOfLine();

 private:
  std::istream& in_;
  size_t max_line_;
  bool cut_ = false;
  bool after_cr_ = false;  // the last byte taken was a CR (a LF right behind it belongs to it)
};

}  // namespace zl
