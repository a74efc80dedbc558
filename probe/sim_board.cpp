/*
 * Builds the board description the simulator starts from, either the built-in defaults or those
 * defaults changed by a small text file. The environment loader fills in the defaults first, then
 * reads the named file and hands its text to the parser. The parser works line by line: it drops
 * comments, splits words and acts on the first word of the line. Keys with special rules have
 * their own branches, and the rest are looked up in a table that pairs a name with a range and a
 * field. Changes collect in a copy that replaces the caller's board only when the whole text was
 * accepted.
 */
#include "probe/sim_board.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zl::sim {

namespace {

constexpr uint64_t kMaxTotalMemory = 1ull << 30;  // 1 GB of host memory at most
constexpr size_t kMaxRegions = 16;
// The loader reads one byte more than this, so that ParseBoard can see that a file is too large
// instead of parsing a cut one.
constexpr size_t kMaxBoardFile = 64 * 1024;

// A number: decimal or 0x hex, with an optional K or M suffix.
bool ParseNumber(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t scale = 1;
  // K and M are not hex digits, so the suffix is unambiguous after 0x too: "0x10K" loses its K,
  // reads as 16 and gives 16384.
  char last = s.back();
  if (last == 'K' || last == 'k') scale = 1024;
  if (last == 'M' || last == 'm') scale = 1024 * 1024;
  if (scale != 1) s.remove_suffix(1);
  int base = 10;
  // A bare "0x" has only two characters and stays decimal, where the x is then refused as a digit.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 16) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checked after each digit, so v stays below 2^32 and neither the next step nor the scaling
    // can overflow 64 bits.
    if (v > 0xFFFFFFFFull) return false;
  }
  v *= scale;
  // Exactly 2^32 passes, as in "4096M"; callers that need less check their own range.
  if (v > 0x100000000ull) return false;
  out = v;
  return true;
}

// One plain numeric key of the board file, with its inclusive range and the Board field it sets. A
// further knob needs a row in the table and no parser code.
struct Knob {
  const char* name;
  uint64_t min, max;
  uint32_t Board::*field;
};

constexpr Knob kKnobs[] = {
    {"sw_breakpoints", 1, 4096, &Board::sw_breakpoints},
    {"ibreak_channels", 0, 16, &Board::ibreak_channels},
    {"dbreak_channels", 0, 16, &Board::dbreak_channels},
    {"unit_kind", 0, 2, &Board::unit_kind},
    {"trace_size", 0, 262143, &Board::trace_size},
    {"flash_busy_polls", 0, 1000000, &Board::flash_busy_polls},
};

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

Board DefaultBoard() {
  Board b;
  b.regions.push_back({"ram", RegionKind::Ram, 0x00000000, 32u << 20});
  b.regions.push_back({"boot", RegionKind::Rom, 0x1FC00000, 4u << 20});
  return b;
}

bool ParseBoard(std::string_view text, Board& board, std::string& error) {
  // All changes go to this copy, so a failed parse leaves the caller's board as it was.
  Board b = board;
  bool regions_named = false;
  int line_no = 0;
  auto fail = [&](const std::string& msg) {
    error = "board line " + std::to_string(line_no) + ": " + msg;
    return false;
  };
  if (text.size() > kMaxBoardFile) {
    error = "board file larger than 64 KB";
    return false;
  }
  while (!text.empty()) {
    // Blank lines and comment lines count too, so the number in a message matches what an editor
    // shows.
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    size_t skip = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++skip;  // CR LF is one line end
    text.remove_prefix(skip);
    ++line_no;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = SplitWords(line);
    if (w.empty()) continue;
    std::string_view key = w[0];
    if (key == "endian") {
      if (w.size() != 2 || (w[1] != "little" && w[1] != "big"))
        return fail("endian takes 'little' or 'big'");
      b.big_endian = w[1] == "big";
    } else if (key == "ram" || key == "rom" || key == "flash") {
      // ram|rom|flash [name] base size
      if (w.size() != 3 && w.size() != 4) return fail(std::string(key) + " takes [name] base size");
      std::string name = w.size() == 4 ? std::string(w[1]) : std::string(key);
      uint64_t base, size;
      if (!ParseNumber(w[w.size() - 2], base) || !ParseNumber(w[w.size() - 1], size))
        return fail("bad number");
      if ((base & 0xFFF) || (size & 0xFFF) || size == 0)
        return fail("region base and size must be non-zero multiples of 4096");
      if (base + size > 0x100000000ull) return fail("region ends beyond 4 GB");
      // The first region line throws away the regions the board came with, and later ones add to
      // it. A file that names no region keeps them all.
      if (!regions_named) {
        b.regions.clear();
        regions_named = true;
      }
      if (b.regions.size() >= kMaxRegions) return fail("more than 16 regions");
      uint64_t total = size;
      for (const auto& r : b.regions) {
        // Both ranges are half open, so regions may touch: 0 to 0x1000 and 0x1000 to 0x2000 do not
        // overlap.
        if (base < uint64_t(r.base) + r.size && uint64_t(r.base) < base + size)
          return fail("region overlaps region '" + r.name + "'");
        total += r.size;
      }
      // This limit also keeps size within 32 bits, so the casts below lose nothing.
      if (total > kMaxTotalMemory) return fail("regions larger than 1 GB in all");
      const RegionKind kind = key == "ram"   ? RegionKind::Ram
                              : key == "rom" ? RegionKind::Rom
                                             : RegionKind::Flash;
      b.regions.push_back({name, kind, static_cast<uint32_t>(base), static_cast<uint32_t>(size)});
    } else if (key == "deterministic") {
      if (w.size() != 2 || (w[1] != "0" && w[1] != "1")) return fail("deterministic takes 0 or 1");
      b.deterministic = w[1] == "1";
    } else if (key == "poll_budget") {
      uint64_t v;
      if (w.size() != 2 || !ParseNumber(w[1], v) || v == 0) return fail("poll_budget takes a number above 0");
      b.poll_budget = v;
    } else {
      const Knob* knob = nullptr;
      for (const auto& k : kKnobs)
        if (key == k.name) knob = &k;
      if (!knob) return fail("unknown key '" + std::string(key) + "'");
      uint64_t v;
      // No knob's maximum exceeds 32 bits, so passing this test also makes the narrowing below
      // exact.
      if (w.size() != 2 || !ParseNumber(w[1], v) || v < knob->min || v > knob->max)
        return fail(std::string(knob->name) + " takes a number from " + std::to_string(knob->min) +
                    " to " + std::to_string(knob->max));
      b.*(knob->field) = static_cast<uint32_t>(v);
    }
  }
  if (b.regions.empty()) {
    error = "board has no memory region";
    return false;
  }
  board = std::move(b);
  return true;
}

bool LoadBoardFromEnvironment(Board& board, std::string& error) {
  // Set before anything can fail, so on an error the caller still holds the defaults.
  board = DefaultBoard();
  const char* path = std::getenv("ZLPROBE_BOARD");
  if (!path || !*path) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot read board file ") + path;
    return false;
  }
  std::string text;
  text.resize(kMaxBoardFile + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (!ParseBoard(text, board, error)) {
    error = std::string(path) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace zl::sim
