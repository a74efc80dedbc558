// A program's source file, found by its module's name and read line by line. The input's
// first byte is the tab width (-TAB, 0 to 16), its second the module's line-offset index
// size (its largest line / 20); the rest is the file. Every line is read in order, then
// again backwards and by strides after the file was closed (through the index the first
// pass filled), and as the find reads it, then shown in the code pane's form: a line must
// read the same each way, and none may pass the line limit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "debuginfo/modules.h"
#include "debuginfo/store.h"
#include "engine/args.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "tests/engine/engine_harness.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zl;
using namespace zl::fuzz;

namespace {

constexpr const char* kModule = "FUZZ.C";  // found as fuzz.c: names match files in any case
constexpr uint32_t kMaxLines = 5000;
constexpr uint32_t kPaneLines = 40;

[[noreturn]] void Fail(const char* what, uint32_t line) {
  std::fprintf(stderr, "zlfuzz: source line %u: %s\n", line, what);
  std::abort();
}

// Line n copied out through the execute buffer; false past the end.
bool ReadLine(uint32_t n, std::string* text) {
  if (!GetSourceLine(kModule, n, SourceLineMode::kExecuteBuffer)) return false;
  *text = g_parse.ExecuteBuffer;
  if (text->size() > kSourceLineCells) Fail("longer than the line limit", n);
  return true;
}

void ReadAgain(const std::vector<std::string>& lines, uint32_t n) {
  std::string text;
  bool got = ReadLine(n, &text);
  bool exists = n >= 1 && n <= lines.size();
  if (got != exists) Fail(exists ? "missing on a second read" : "found past the end", n);
  if (got && text != lines[n - 1]) Fail("reads differently on a second read", n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  EnterCleanWorkDir();
  WriteFile("fuzz.c", std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  test::ResetEngineState();
  g_settings.startup.TabWidth = static_cast<int16_t>(data[0] % 17);
  AllocDebugStore(kMinStoreUnits);
  // A module whose largest line gives the index its size, as a load leaves it.
  if (OpenModule("fuzz.c", "") || AddLineRecord(1, 0x1000) || AddLineRecord(data[1] * 20u + 19, 0x1004)) std::abort();
  CloseModule();
  FinishModules();

  std::vector<std::string> lines;
  for (std::string text; lines.size() < kMaxLines && ReadLine(static_cast<uint32_t>(lines.size() + 1), &text);)
    lines.push_back(text);
  uint32_t count = static_cast<uint32_t>(lines.size());
  if (count == kMaxLines) return 0;  // not read to its end: the checks below need the count

  CloseSourceFiles();
  for (uint32_t n = count + 2; n-- > 0;) ReadAgain(lines, n);
  CloseSourceFiles();
  for (uint32_t stride : {7u, 20u, 53u})
    for (uint32_t n = 1; n <= count + 1; n += stride) ReadAgain(lines, n);
  // The find's line supply reads the same lines, and none past the end.
  for (uint32_t n = 0; n <= count + 1; ++n) {
    std::optional<std::string> text = ReadSourceLineText(kModule, n);
    if (text.has_value() != (n >= 1 && n <= count)) Fail("the find's read disagrees on the line's existence", n);
    if (text && *text != lines[n - 1]) Fail("the find's read differs", n);
  }

  test::EngineRun run = test::RunInEngine([&] {
    for (uint32_t n = 1; n <= count + 1 && n <= kPaneLines; ++n) GetSourceLine(kModule, n, SourceLineMode::kCodePane);
    for (uint32_t n = count + 1; n-- > 1 && n + kPaneLines > count;) {
      GetSourceLine(kModule, n, SourceLineMode::kCodePane, static_cast<int>(n % 5));
      GetSourceLine(kModule, n, SourceLineMode::kPrint);
    }
  });
  if (run.aborted) Fail("aborted the engine", 0);
  for (uint32_t n = 1; n <= count; ++n) {
    std::optional<std::string_view> cached = GetCachedLine(n);
    if (cached && *cached != lines[n - 1]) Fail("cached differently", n);
  }
  return 0;
}
