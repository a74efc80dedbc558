/*
 * Converts text between CP932 and Unicode through lookup tables that are built on first use and
 * shared by all later calls. Decoding tries a lead byte with its successor in the pair table, then
 * falls back to the one-byte table. Encoding turns UTF-8 or UTF-16 into code points and looks each
 * one up in a map derived from the same two tables. Bad input never stops a conversion: it yields
 * U+FFFD when decoding and "?" when encoding.
 */
#include "engine/codec.h"
#include "engine/cp932.h"

#include <iconv.h>

#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zl {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decode and encode tables, built once from the C library's CP932 converter.
struct Cp932Tables {
  // Lead bytes hold U+FFFD here too, which is what a lead byte without a usable trail decodes to.
  std::array<char16_t, 256> single{};                      // one-byte codes
  std::vector<char16_t> pair = std::vector<char16_t>(65536, kReplacement);  // lead << 8 | trail
  std::unordered_map<char16_t, uint16_t> encode;           // Unicode -> code (one or two bytes)
};

char16_t DecodeOne(iconv_t cd, const char* in, size_t n) {
  char out[8];
  char* ip = const_cast<char*>(in);
  char* op = out;
  size_t il = n, ol = sizeof out;
  // A call without buffers puts the converter back in its initial state, so a failed code cannot
  // affect the next one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Accepts a result only if all input was consumed and exactly one UTF-16 unit came out, since a
  // table entry holds one unit.
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - out != 2)
    return kReplacement;
  // The low byte comes first: 42 30 gives 0x3042.
  return static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
}

// Leaves *code untouched on failure, so the caller can preset a fallback there.
bool EncodeOne(iconv_t cd, char16_t c, uint16_t* code) {
  char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  char out[4];
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
  size_t n = static_cast<size_t>(op - out);
  if (n == 1) *code = static_cast<uint8_t>(out[0]);
  else if (n == 2) *code = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
  else return false;
  return true;
}

const Cp932Tables& Tables() {
  static Cp932Tables t;
  static std::once_flag once;
  // The tables are filled once even if several threads ask first together; the others wait until
  // they are complete.
  std::call_once(once, [] {
    iconv_t dec = iconv_open("UTF-16LE", "CP932");
    iconv_t enc = iconv_open("CP932", "UTF-16LE");
    for (int b = 0; b < 256; ++b) {
      // ASCII and half-width kana are computed, not converted, so they work without iconv. Byte
      // 0xB1 gives 0xFF61 + 0x10 = 0xFF71.
      if (b < 0x80) t.single[b] = static_cast<char16_t>(b);
      else if (IsHalfWidthKana(static_cast<uint8_t>(b))) t.single[b] = static_cast<char16_t>(0xFF61 + (b - 0xA1));
      else t.single[b] = kReplacement;
    }
    // Without a decoder the pair table stays all U+FFFD and double-byte text does not convert.
    if (dec != reinterpret_cast<iconv_t>(-1)) {
      for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
          // 0x7F is not a valid trail byte in CP932.
          if (trail == 0x7F) continue;
          char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          t.pair[lead << 8 | trail] = DecodeOne(dec, in, 2);
        }
      }
    }
    // One-byte codes go in first, so a character that has one is never encoded as a pair.
    for (int b = 0; b < 256; ++b)
      if (t.single[b] != kReplacement) t.encode.emplace(t.single[b], static_cast<uint16_t>(b));
    for (int code = 0x8100; code < 0x10000; ++code) {
      char16_t c = t.pair[code];
      if (c == kReplacement || t.encode.count(c)) continue;
      uint16_t preferred = static_cast<uint16_t>(code);
      // CP932 holds some characters under more than one code. The converter's own choice is
      // stored; if it fails, the lowest code that decodes to the character stays.
      if (enc != reinterpret_cast<iconv_t>(-1)) EncodeOne(enc, c, &preferred);
      t.encode.emplace(c, preferred);
    }
    if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
    if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
  });
  return t;
}

// Each continuation byte carries six bits: U+3042 becomes E3 81 82.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads one UTF-8 sequence at s[i]; returns its length, or 0 when it is not valid.
size_t NextUtf8(std::string_view s, size_t i, uint32_t* cp) {
  uint8_t b = static_cast<uint8_t>(s[i]);
  size_t n;
  uint32_t v;
  if (b < 0x80) { *cp = b; return 1; }
  // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so these
  // ranges leave them out.
  if (b >= 0xC2 && b <= 0xDF) { n = 2; v = b & 0x1F; }
  else if (b >= 0xE0 && b <= 0xEF) { n = 3; v = b & 0x0F; }
  else if (b >= 0xF0 && b <= 0xF4) { n = 4; v = b & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    uint8_t c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    v = v << 6 | (c & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF, which the lead byte alone does
  // not rule out: E0 80 80 has the right shape but gives 0.
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  *cp = v;
  return n;
}

void AppendCp932(std::string& out, uint32_t cp) {
  const auto& t = Tables();
  // The map's keys are 16 bits wide; without this test a larger code point would be cut down and
  // match an unrelated character.
  if (cp < 0x10000) {
    auto it = t.encode.find(static_cast<char16_t>(cp));
    if (it != t.encode.end()) {
      if (it->second > 0xFF) out += static_cast<char>(it->second >> 8);
      out += static_cast<char>(it->second & 0xFF);
      return;
    }
  }
  out += '?';
}

}  // namespace

std::u16string Cp932ToUtf16(std::string_view s) {
  const auto& t = Tables();
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (IsLeadByte(b) && i + 1 < s.size()) {
      char16_t c = t.pair[b << 8 | static_cast<uint8_t>(s[i + 1])];
      // When the pair has no character, only the lead byte is used up and the next byte is decoded
      // afresh: 81 20 gives U+FFFD and a blank.
      if (c != kReplacement) {
        out += c;
        ++i;
        continue;
      }
    }
    out += t.single[b];
  }
  return out;
}

std::string Cp932ToUtf8(std::string_view s) {
  // ASCII is itself in both: a text of it is copied as it stands.
  size_t ascii = 0;
  while (ascii < s.size() && static_cast<uint8_t>(s[ascii]) < 0x80) ++ascii;
  if (ascii == s.size()) return std::string(s);
  const auto& t = Tables();
  std::string out;
  // Only an estimate: a pair usually grows from two bytes to three, but a half-width kana from one
  // to three.
  out.reserve(s.size() * 3 / 2);
  out.append(s.data(), ascii);
  for (size_t i = ascii; i < s.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (IsLeadByte(b) && i + 1 < s.size()) {
      char16_t c = t.pair[b << 8 | static_cast<uint8_t>(s[i + 1])];
      if (c != kReplacement) {
        AppendUtf8(out, c);
        ++i;
        continue;
      }
    }
    AppendUtf8(out, t.single[b]);
  }
  return out;
}

std::string Utf16ToCp932(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair so that it yields one "?", not two: D83D DE00 becomes 0x10000 +
      // 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendCp932(out, c);
  }
  return out;
}

std::string Utf8ToCp932(std::string_view s) {
  // ASCII is itself in both: a text of it is copied as it stands.
  size_t ascii = 0;
  while (ascii < s.size() && static_cast<uint8_t>(s[ascii]) < 0x80) ++ascii;
  if (ascii == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  out.append(s.data(), ascii);
  for (size_t i = ascii; i < s.size();) {
    uint32_t cp;
    size_t n = NextUtf8(s, i, &cp);
    if (n == 0) {
      out += '?';
      // Skips a single byte, so a valid character right after a broken sequence is still found.
      ++i;
      continue;
    }
    AppendCp932(out, cp);
    i += n;
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = NextUtf8(s, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string DecodeTextFile(std::string_view bytes) {
  // One invalid sequence anywhere makes the whole text count as CP932; the two encodings are not
  // mixed within a file.
  if (!IsValidUtf8(bytes)) return std::string(bytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return Utf8ToCp932(bytes);
}

}  // namespace zl
