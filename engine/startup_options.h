// The engine's start-up settings and the grammar of its start-up options.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zl {

// The largest values of the options that size a store or fill a 16-bit word; a larger
// value (also one that wraps, such as -1) is an option error, found before anything is
// allocated. The size options count 64-byte units: the debugging-information store never
// takes more than 200 chunks of 1 MB, and the macro store's directory (store bytes / 64
// + 100 entries) counts its entries in 16 bits.
constexpr uint32_t kMaxDebugInfoUnits = 200u * 1048576u / 64u;    // -B n: 200 MB
constexpr uint32_t kMaxMacroUnits = (65535u - 100u) * 64u / 1024u;  // -B ,m: 4,089 (a 4 MB store)
constexpr uint32_t kMaxFrameAdjust = 32767;                         // -XC,n

struct StartupSettings {
  int16_t UiLanguage = 1;              // 1 Japanese texts, 0 English
  int16_t ToolchainKind = 16;          // -X family: 1, 4, 6, 7, 8; 16 none in particular
  int16_t FrameAdjust = -4;            // -XC4 (-8), -XC,n (-n)
  int16_t KeepModuleDirectories = 0;   // -XGX
  uint32_t debug_info_bytes = 65536;     // -B/-G first value x 64 (0 gives 2048)
  int32_t DebugStoreBlocks = 4;        // debug_info_bytes / 64000, at least 4
  uint32_t macro_store_unit = 2048;      // -B/-G second value x 64, at least 192
  std::string SourceExtension = ".C";  // -E: "." and at most 8 characters
  int16_t TabWidth = 8;                // -TAB, at most 16
  int32_t ProbeInterfaceNumber = 0;    // -PRB 0..3 (above 3 gives 0)
  int16_t SetupOnFailureOption = 0;    // -Q
  bool has_source_dirs = false;        // -SD given
  std::string SourceDirList;           // -SD list (or the contents of -SD$file)
  bool key_log = false;                // -LOG
  bool key_replay = false;             // -KEY
  std::string key_file_name;           // shared by -LOG and -KEY: the last one wins
  bool twexo_keys = false;              // -TWEXO
  std::string StartupProgramName;      // a word without "-": the rest of the text
  int16_t LoadProgramAtStart = 0;
  bool option_error = false;           // parsing stopped at a wrong option
  std::string error_rest;              // the option text from the wrong option on
};

// Evaluates a decimal argument (a radix prefix of the evaluator may change the radix);
// false on an evaluation error.
using DecimalReader = std::function<bool(std::string_view text, uint32_t* value)>;
// Reads a -SD$ file: false when it cannot be opened; its text is cut at 16,384 bytes.
using ListFileReader = std::function<bool(const std::string& name, std::string* text)>;

// Parses the start-up option text into settings (whose defaults are already set).
void ParseStartupOptions(std::string_view text, StartupSettings* settings, const DecimalReader& read_decimal,
                         const ListFileReader& read_list_file);

// The option error message, "Illegal Option : " (English) or "不正なオプション指定 : " (CP932)
// and the rest of the option text.
std::string OptionErrorText(const StartupSettings& settings);

}  // namespace zl
