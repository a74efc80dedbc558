#include "engine/startup_options.h"

#include <algorithm>
#include <cctype>

#include "engine/codec.h"
#include "engine/string_helpers.h"

namespace zl {

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

class OptionParser {
 public:
  OptionParser(std::string_view text, StartupSettings* s, const DecimalReader& dec, const ListFileReader& list)
      : t_(text), s_(s), read_decimal_(dec), read_list_(list) {}

  void Run() {
    for (;;) {
      while (p_ < t_.size() && IsBlank(static_cast<uint8_t>(t_[p_]))) ++p_;
      if (p_ >= t_.size()) return;
      if (t_[p_] != '-') {
        // The rest of the text, without the blanks that end every start-up text.
        std::string_view rest = t_.substr(p_);
        while (!rest.empty() && IsBlank(static_cast<uint8_t>(rest.back()))) rest.remove_suffix(1);
        s_->StartupProgramName = std::string(rest);
        s_->LoadProgramAtStart = 1;
        return;
      }
      size_t start = p_;
      if (!Option()) {
        s_->option_error = true;
        s_->error_rest = std::string(t_.substr(start));
        return;
      }
    }
  }

 private:
  char At(size_t i) const { return i < t_.size() ? t_[i] : '\0'; }

  // True when the upper-cased text at the cursor begins with word; the cursor moves behind it.
  bool Word(std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k)
      if (Upper(At(p_ + k)) != word[k]) return false;
    p_ += word.size();
    return true;
  }

  // The rest of the current word (up to a blank).
  std::string_view RestOfWord() {
    size_t e = p_;
    while (e < t_.size() && !IsBlank(static_cast<uint8_t>(t_[e]))) ++e;
    std::string_view w = t_.substr(p_, e - p_);
    p_ = e;
    return w;
  }

  // A number ending at a blank, "," or ";" (or the end), at most max.
  bool Number(uint32_t* value, uint32_t max = UINT32_MAX) {
    size_t e = p_;
    while (e < t_.size() && !IsBlank(static_cast<uint8_t>(t_[e])) && t_[e] != ',' && t_[e] != ';') ++e;
    std::string_view n = t_.substr(p_, e - p_);
    p_ = e;
    return read_decimal_(n, value) && *value <= max;
  }

  bool DecimalWord(uint32_t* value) {
    std::string_view w = RestOfWord();
    return read_decimal_(w, value);
  }

  bool Sizes() {
    // -B[n][,m][,more...]: either value may be left out.
    auto at_sep = [&] { return At(p_) == ',' || At(p_) == ';'; };
    auto at_end = [&] { return p_ >= t_.size() || IsBlank(static_cast<uint8_t>(t_[p_])); };
    uint32_t v = 0;
    if (!at_sep() && !at_end()) {
      if (!Number(&v, kMaxDebugInfoUnits)) return false;
      s_->debug_info_bytes = v == 0 ? 2048 : v * 64;
    }
    if (at_sep()) {
      ++p_;
      if (!at_sep() && !at_end()) {
        if (!Number(&v, kMaxMacroUnits)) return false;
        s_->macro_store_unit = std::max<uint32_t>(192, v * 64);
      }
      while (at_sep()) {
        ++p_;
        if (!at_sep() && !at_end() && !Number(&v)) return false;
      }
    }
    return at_end();
  }

  struct OptionRow {
    std::string_view word;
    bool (OptionParser::*read)();  // false: an option error
  };
  static const OptionRow kOptions[];

  bool Option();

  bool NoEffect() { return true; }

  bool SourceExtension() {
    if (IsBlank(static_cast<uint8_t>(At(p_))) || p_ >= t_.size()) return true;
    std::string ext = ".";
    while (p_ < t_.size() && !IsBlank(static_cast<uint8_t>(t_[p_])) && static_cast<uint8_t>(t_[p_]) <= 127 &&
           ext.size() < 9)
      ext += t_[p_++];
    s_->SourceExtension = ext;
    return true;
  }

  bool JapaneseTexts() {
    s_->UiLanguage = 1;
    return true;
  }

  // -KEY and -LOG share one file name: the last one given wins.
  bool KeyReplay() {
    s_->key_replay = true;
    s_->key_log = false;
    s_->key_file_name = std::string(RestOfWord());
    return true;
  }

  // The hosts read the file before the engine starts (PluginOptionFile).
  bool PluginFile() {
    RestOfWord();
    return true;
  }

  bool KeyLog() {
    s_->key_log = true;
    s_->key_replay = false;
    s_->key_file_name = std::string(RestOfWord());
    return true;
  }

  bool ProbeInterface() {
    uint32_t n = 0;
    if (!DecimalWord(&n)) return false;
    s_->ProbeInterfaceNumber = n > 3 ? 0 : static_cast<int32_t>(n);
    return true;
  }

  bool SetupOnFailure() {
    s_->SetupOnFailureOption = 1;
    return true;
  }

  bool TabWidth() {
    uint32_t n = 0;
    if (!DecimalWord(&n)) return false;
    s_->TabWidth = static_cast<int16_t>(std::min<uint32_t>(n, 16));
    return true;
  }

  bool TwexoKeys() {
    s_->twexo_keys = true;
    return true;
  }

  bool Toolchain() {
    char c = Upper(At(p_));
    if (p_ >= t_.size() || IsBlank(static_cast<uint8_t>(c))) {
      s_->ToolchainKind = 16;
      return true;
    }
    ++p_;
    switch (c) {
      case 'C':
        if (Upper(At(p_)) == 'W') {
          ++p_;
          s_->ToolchainKind = 6;
          return true;
        }
        s_->ToolchainKind = 1;
        s_->FrameAdjust = -4;
        if (At(p_) == '4') {
          ++p_;
          s_->FrameAdjust = -8;
        } else if (At(p_) == ',') {
          ++p_;
          uint32_t n = 0;
          if (!Number(&n, kMaxFrameAdjust)) return false;
          s_->FrameAdjust = static_cast<int16_t>(-static_cast<int32_t>(n));
        }
        return true;
      case 'D': s_->ToolchainKind = 8; return true;
      case 'G':
        s_->ToolchainKind = 4;
        if (Upper(At(p_)) == 'X') {
          ++p_;
          s_->KeepModuleDirectories = 1;
        }
        return true;
      case 'V': s_->ToolchainKind = 7; return true;
      default: return true;  // two letters consumed, nothing changes
    }
  }

  bool SourceDirs() {
    std::string list;
    if (At(p_) == '$') {
      ++p_;
      std::string name;
      if (At(p_) == '"') {
        size_t close = t_.find('"', p_ + 1);
        if (close == std::string_view::npos) return false;
        name = std::string(t_.substr(p_ + 1, close - p_ - 1));
        p_ = close + 1;
      } else {
        name = std::string(RestOfWord());
      }
      if (!read_list_(name, &list) || list.empty()) return false;
    } else if (At(p_) == '"') {
      size_t close = t_.find('"', p_ + 1);
      if (close == std::string_view::npos) return false;
      list = std::string(t_.substr(p_ + 1, close - p_ - 1));
      p_ = close + 1;
    } else {
      list = std::string(RestOfWord());
    }
    s_->has_source_dirs = true;
    s_->SourceDirList = list;
    return true;
  }

  std::string_view t_;
  size_t p_ = 0;
  StartupSettings* s_;
  const DecimalReader& read_decimal_;
  const ListFileReader& read_list_;
};

// The start-up options: "-", a word and what follows it. The first row whose word the
// text begins with (any case) reads the rest, so a longer word stands before a word that
// prefixes it; no row: an option error.
const OptionParser::OptionRow OptionParser::kOptions[] = {
    // word     reads
    {"B", &OptionParser::Sizes},                 // -B[n][,m]: debug store and macro store
    {"G", &OptionParser::Sizes},                 // -G: the same
    {"E", &OptionParser::SourceExtension},       // -E<ext>
    {"J", &OptionParser::JapaneseTexts},         // -J
    {"KEY", &OptionParser::KeyReplay},           // -KEY<file>
    {"LOG", &OptionParser::KeyLog},              // -LOG<file>
    {"N", &OptionParser::NoEffect},              // -N
    {"PLG", &OptionParser::PluginFile},          // -PLG<file>
    {"PRB", &OptionParser::ProbeInterface},      // -PRB<n>
    {"Q", &OptionParser::SetupOnFailure},        // -Q
    {"SD", &OptionParser::SourceDirs},           // -SD<dirs>, -SD"<dirs>", -SD$<file>
    {"TAB", &OptionParser::TabWidth},            // -TAB<n>
    {"TSR", &OptionParser::NoEffect},            // -TSR
    {"TWEXO", &OptionParser::TwexoKeys},         // -TWEXO
    {"T", &OptionParser::NoEffect},              // -T and anything else: only the letter
    {"X", &OptionParser::Toolchain},             // -X family
};

bool OptionParser::Option() {
  ++p_;  // "-"
  for (const OptionRow& row : kOptions)
    if (Word(row.word)) return (this->*row.read)();
  return false;
}

}  // namespace

void ParseStartupOptions(std::string_view text, StartupSettings* settings, const DecimalReader& read_decimal,
                         const ListFileReader& read_list_file) {
  OptionParser(text, settings, read_decimal, read_list_file).Run();
  settings->DebugStoreBlocks = std::max<int32_t>(4, static_cast<int32_t>(settings->debug_info_bytes / 64000));
}

std::string OptionErrorText(const StartupSettings& settings) {
  if (settings.UiLanguage == 0) return "Illegal Option : " + settings.error_rest;
  return Utf8ToCp932("不正なオプション指定 : ") + settings.error_rest;
}

}  // namespace zl
