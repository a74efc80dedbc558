#include "debuginfo/load_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "debuginfo/coff_reader.h"
#include "debuginfo/elf_reader.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/modules.h"
#include "debuginfo/object_file.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/plugin_host.h"
#include "engine/ports.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "engine/string_helpers.h"

namespace zl {

LoadState g_load;

namespace {

namespace fs = std::filesystem;


void ReportDetail(const std::string& detail) {
  if (detail.empty()) return;
  SetDetailText(detail);
  ReportCommandError(kMsgDetailText);
}

void ReportLoadResult(int result) {
  ReportCommandError(result == kLoadNoFile ? kMsgNoSuchFile : result + kMsgReaderResultBase);
  if (result == kLoadFormatError) ReportDetail(g_object.error_detail);
  if (result == kLoadStoreFull && g_load.fitting_b)
    ReportDetail(" the store holds this program with -B" + std::to_string(g_load.fitting_b));
  if (result == kLoadStoreFull && g_load.fits_no_b)
    ReportDetail(" the store holds this program at no -B: it needs more than the " + std::to_string(kMaxChunks) +
                 " MB the store may take");
}

// "LP name" typed: the dispatcher stops behind "L", so a "P" right behind it, followed by a
// blank or the end, asks for the program-only load as the P form does.
bool TakeProgramOnlyLetter() {
  char* p = g_parse.ParseCursor;
  if (!p || UpperAscii(*p) != 'P' || static_cast<uint8_t>(p[1]) > ' ') return false;
  ++g_parse.ParseCursor;
  return true;
}

std::string ArgumentText() {
  std::string_view text(SkipBlanks());
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

bool StartsWithElf(std::string_view ext) {
  return ext.size() >= 3 && UpperAscii(ext[0]) == 'E' && UpperAscii(ext[1]) == 'L' &&
         UpperAscii(ext[2]) == 'F';
}

bool IsFile(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(PrefixSourceDir(name), ec);
}

// The default extension: ".elf" when -XCW and that file exists, else ".out" for a name
// without one. A name without an extension that names a file (the usual "gcc -o prog")
// is taken as it stands.
std::string ResolveExtension(const std::string& name) {
  std::string_view file = FileNamePart(name);
  size_t dot = file.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
  if (dot == std::string_view::npos && IsFile(name)) return name;
  if (Toolchain() == kToolchainCw && !StartsWithElf(ext)) {
    std::string with_elf = name + ".elf";
    if (IsFile(with_elf)) return with_elf;
  }
  return dot == std::string_view::npos ? name + ".out" : name;
}

constexpr size_t kCoffFileHeaderBytes = 20;

// Checked before a load clears anything: the file opens and is an ELF file for this target
// or long enough for a COFF file header (whose magic number the COFF readers do not
// examine). kLoadOk, kLoadNoFile, or kLoadFormatError with the place noted.
int CheckProgramFile(const std::string& host_path) {
  std::error_code ec;
  if (!fs::is_regular_file(host_path, ec)) return kLoadNoFile;
  std::FILE* f = std::fopen(host_path.c_str(), "rb");
  if (!f) return kLoadNoFile;
  std::array<uint8_t, kCoffFileHeaderBytes> head{};
  size_t n = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  if (n >= 4 && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return n >= 6 ? CheckElfIdentification(head.data(), n)
                  : NoteFormatError("ELF header", 0, "file too short");
  if (n < head.size()) return NoteFormatError("file header", 0, "file too short");
  return kLoadOk;
}

uint32_t UnitsFor(size_t pages, uint32_t per_unit) {
  return static_cast<uint32_t>((pages + per_unit - 1) / per_unit);
}

// After a full store: reads the program's debugging information again, without writing the
// target, into the largest store: every table's capacity beyond what its chunks can hold, so
// that only the chunks bound it. Sets the -B value under which the store holds the program
// (g_load.fitting_b), or notes that no -B does (fits_no_b: even the chunks the store may take
// were too few). The store is then empty at its own size.
void MeasureStoreFor(const std::string& host_path) {
  // The store goes back to its own size however the measure ends (an abort as well).
  struct OwnStore {
    uint32_t units = g_store.arena.units;
    std::string breakpoints{BlobBytes(g_store.breakpoint_text)};
    ~OwnStore() {
      g_object.measuring = false;
      AllocDebugStore(units);
      if (!breakpoints.empty())
        g_store.breakpoint_text = StoreLongBlob(static_cast<uint32_t>(breakpoints.size()), breakpoints.data());
    }
  } own;
  AllocDebugStore(kMaxStoreUnits);
  // What a load keeps in the store: the saved breakpoint text, the program's information and
  // the modules' line indexes, which the end of the load adds.
  int r = kLoadOk;
  if (!own.breakpoints.empty() &&
      StoreLongBlob(static_cast<uint32_t>(own.breakpoints.size()), own.breakpoints.data()) == kNoName)
    r = kLoadStoreFull;
  g_object.measuring = true;
  if (r == kLoadOk) r = ReadObjectFile(host_path, true);
  g_object.measuring = false;
  if (r == kLoadOk && ModulesNeedFinishing() && !TryFinishModules()) r = kLoadStoreFull;
  uint32_t needed = std::max<uint32_t>(
      {kMinStoreUnits, static_cast<uint32_t>(g_store.arena.chunks.size()) - 1,
       UnitsFor(g_store.pool.segments.pages.size(), 10), UnitsFor(g_symbols.pages.pages.size(), 2),
       UnitsFor(g_modules.pages.pages.size(), 4), UnitsFor(g_types.pages.pages.size(), 2),
       UnitsFor(g_types.xref_pages.pages.size(), 10), UnitsFor(g_scopes.pages.pages.size(), 2)});
  // The address index holds 8U / 26 + 1 pages.
  size_t index_pages = g_symbols.index_pages.pages.size();
  if (index_pages > 1) needed = std::max(needed, UnitsFor((index_pages - 1) * 26, 8));
  // -B n makes a store of 64 n bytes, U = 64 n / 64000 units.
  g_load.fitting_b = r == kLoadOk ? needed * 1000 : 0;
  g_load.fits_no_b = r == kLoadStoreFull;
}

void FinishLoad(const fs::path& host_path) {
  std::string dir = Utf8ToCp932(host_path.parent_path().string());
  SetSourceDir(dir);
  SetProgramDirectory(dir);
  SortSymbolIndex();
  g_load.main_symbol = FindSymbol("main", FindMode::kCName);
  if (!g_load.main_symbol) g_load.main_symbol = FindSymbol("_main", FindMode::kCName);
  Target().SetMainRun(g_load.main_symbol, g_load.main_symbol ? SymbolAt(g_load.main_symbol - 1).value : 0);
  CodePane().ShowLoadedProgram(g_object.source_found);
  RequestRefresh();
}

}  // namespace

void ResetLoadState() { g_load = LoadState{}; }

int ReadObjectFile(const std::string& host_path, bool with_debug) {
  g_object.error_detail.clear();
  g_object.refused_detail.clear();
  g_object.code_range_open = false;
  g_object.source_found = false;
  std::error_code ec;
  if (!fs::is_regular_file(host_path, ec) || OpenObjectStreams(host_path)) return kLoadNoFile;
  std::array<uint8_t, 4> magic{};
  bool elf = ReadAt(kStreamCheck, 0, magic.data(), magic.size()) && magic[1] == 'E' &&
             magic[2] == 'L' && magic[3] == 'F';
  // Other files are COFF or, with -XG, ECOFF. A measure reads ELF programs only (the COFF
  // readers write as they go): it has no answer for the others.
  int result = elf                  ? ReadElfFile(with_debug)
               : g_object.measuring ? kLoadFormatError
                                    : ReadCoffFile(with_debug);
  CloseObjectStreams();
  return result;
}

int LoadProgram(const std::string& host_path) {
  TargetPort& target = Target();
  g_object.error_detail.clear();
  // A file that cannot be loaded leaves the breakpoints, the store and the settings alone.
  if (int r = CheckProgramFile(host_path)) {
    g_load.untouched = true;
    return r;
  }
  if (g_load.program_only) {
    NotifyPlugin(kPluginProgramOnlyLoad);
    int r = ReadObjectFile(host_path, false);
    FinishCodeRange();  // an empty store takes the new program's code range
    if (r) return r;
  } else {
    target.SaveBreakpoints();
    ResetDebugStoreKeepState();
    g_scopes.suppressed = true;
    int r = ReadObjectFile(host_path, true);
    // The modules' line indexes end the load: a pool without room for them is a full store.
    if (r == kLoadOk && ModulesNeedFinishing() && !TryFinishModules()) r = kLoadStoreFull;
    FinishCodeRange();
    if (r == kLoadStoreFull && !g_progress.cancelled) MeasureStoreFor(host_path);
    // A full store leaves the scope table incomplete: its searches stay off.
    if (r != kLoadStoreFull) g_scopes.suppressed = false;
    target.ClearAfterLoad();
    if (r || g_progress.cancelled) return r;
    Symbols().DeleteWatches();
    g_load.source_available = g_modules.count > 0;
  }
  g_load.refused = !g_object.refused_detail.empty();
  FinishLoad(host_path);
  return kLoadOk;
}

void LoadProgramFile() {
  g_load.result = 1;  // nothing loaded yet
  g_load.refused = false;
  g_load.untouched = false;
  g_load.fitting_b = 0;
  g_load.fits_no_b = false;
  if (Target().IsRunning()) {
    ReportCommandError(kMsgTargetRunning);
    return;
  }
  g_load.program_only = CommandEndsWithP() || TakeProgramOnlyLetter();
  StartupSettings& settings = g_settings.startup;
  std::string name = ArgumentText();
  if (name.empty()) {
    name = settings.StartupProgramName;
    if (!settings.LoadProgramAtStart) {
      if (name.empty()) {
        OutChar('\n');
        ReportCommandError(kMsgNoSuchFile);
        return;
      }
      OutChar(' ');
      OutChar(0xFF);
      OutString(name);
      OutChar(0xFE);
      OutString("\nSure ? (Y/N) ");
      uint8_t key = 0;
      while (key == 0) key = GetKey();  // a character; other keys are passed over
      OutChar(key);
      if (key != 'Y' && key != 'y') return;
    }
    settings.LoadProgramAtStart = 0;
  }
  if (g_progress.mode != kProgressDialogWanted) {
    OutChar('\n');
    YieldToGui();
    g_load.echo = true;
  }
  BeginProgress(name);
  fs::path host_path = PrefixSourceDir(ResolveExtension(name));
  // A reload loads this file, wherever the debug-file directory moves with the load.
  std::error_code ec;
  fs::path absolute = fs::absolute(host_path, ec).lexically_normal();
  std::string previous_name = settings.StartupProgramName;
  settings.StartupProgramName = Utf8ToCp932((ec ? host_path : absolute).string());
  if (g_load.echo) {
    OutString("Load ");
    OutString(Utf8ToCp932(host_path.string()));
    OutChar('\n');
  }
  int result = LoadProgram(host_path.string());
  bool cancelled = g_progress.cancelled;
  // A refused write leaves an incomplete program, which the runs then refuse to start.
  if (result == kLoadWriteFailed) Target().ProgramWritten(false);
  else if (result == kLoadOk && !cancelled) Target().ProgramWritten(true);
  if (result == kLoadOk && !cancelled) ShowProgressPercent(100);
  bool failed = result != kLoadOk || cancelled;
  g_load.result = failed ? 1 : 0;
  if (g_load.untouched) {
    settings.StartupProgramName = previous_name;
  } else if (failed && !g_load.program_only) {
    ResetDebugStoreKeepState();
    settings.StartupProgramName.clear();
    CodePane().ShowLoadedProgram(false);
  }
  // The messages follow the progress line, which the end of the progress overwrites. The
  // end of a download programs the flash: a device that fails leaves its error standing.
  ClearCommandError();
  EndProgress(failed);
  if (cancelled) return;
  if (result != kLoadOk) {
    ReportLoadResult(result);
  } else if (g_load.refused) {
    ReportCommandError(kMsgDebugFormat);
    ReportDetail(g_object.refused_detail);
  }
}

void LoadCommand() {
  g_load.echo = false;
  g_progress.mode = kProgressIdle;
  LoadProgramFile();
  if (g_load.result == 0 && !g_load.program_only) PostGuiRequest(kReqRepaintAfterLoad);
}

}  // namespace zl
