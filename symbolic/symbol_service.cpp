// Each look-up leaves the store's current state as it found it: the window side's
// formatters call them between two slices of a running command.
#include "symbolic/symbol_service.h"

#include "symbolic/variable_views.h"

#include "engine/format_text.h"
#include "symbolic/disassembler.h"
#include <optional>

#include "debuginfo/load_command.h"
#include "debuginfo/frames.h"
#include "debuginfo/labels.h"
#include "debuginfo/load_progress.h"
#include "debuginfo/object_file.h"
#include "debuginfo/places.h"
#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"
#include "engine/messages.h"
#include "symbolic/breakpoint_places.h"
#include "symbolic/evaluator.h"
#include "symbolic/plugin_services.h"
#include "target/memory_layer.h"

namespace zl {

namespace {

// Takes the distance from value to address, so 0x1010 against a name at 0x1000 gives 0x10. The
// result is true in every case, which lets the look-ups return this call directly once they have
// found a name.
bool Label(uint32_t name, uint32_t value, uint32_t address, SymbolLabel* out) {
  out->offset = address - value;
  out->text = FormatSymbolRef(name, static_cast<int32_t>(out->offset), false, address);
  return true;
}

// found is a scope index plus one, with 0 for nothing found; out is left untouched then.
bool ScopeLabel(uint32_t found, uint32_t address, SymbolLabel* out) {
  if (found == 0) return false;
  const ScopeRecord& r = ScopeAt(found - 1);
  return Label(r.name, r.value, address, out);
}

}  // namespace

void SymbolService::AllocateStore(int32_t blocks) { AllocDebugStore(static_cast<uint32_t>(blocks)); }
void SymbolService::ResetStoreKeepState() { ResetDebugStoreKeepState(); }

// DefineSymbol makes no call to sort, so this has to follow a command that changed symbols:
// SymbolNameAt and GlobalLabel read them in sorted order.
void SymbolService::EndCommand() { SortSymbolIndex(); }

SourceLineIndex SymbolService::ModuleLineIndex(std::string_view module_name) {
  // The zl:: is needed here and in the other forwarding methods of the same name: the plain name
  // would find the member, which would call itself without end.
  return zl::ModuleLineIndex(module_name);
}

void SymbolService::SetFunctionBreaks(bool set) { zl::SetFunctionBreaks(set); }
void SymbolService::LoadProgramOperation() {
  // Set before the load starts, so that the whole load runs in this mode.
  g_progress.mode = kProgressDialogWanted;
  LoadProgramFile();
}

int SymbolService::ShowFlashWriterProgress(std::string_view cp932_text, uint32_t percentage, FlashStep step) {
  return zl::ShowFlashWriterProgress(cp932_text, percentage, step);
}

uint32_t SymbolService::EvaluateNumber(const char** cursor) { return zl::EvaluateNumber(cursor); }

// "address label<TAB>instruction"; nothing when the word cannot be read.
// The loaded program has modules (a failed load leaves an empty store).
bool SymbolService::HasSourceModules() { return g_modules.count > 0; }

// A step by lines stops where a statement record starts.
bool SymbolService::LineAtAddress(uint32_t address, uint16_t* module, uint32_t* line) {
  StoreCurrentGuard keep;
  // AddressToLine leaves the module and line it found in g_store.current. They must be copied out
  // while keep is alive, because its end brings the earlier state back.
  const std::optional<SourcePosition> place = AddressToLine(address);
  if (!place || !place->statement) return false;
  *module = static_cast<uint16_t>(g_store.current.module);
  *line = g_store.current.line_found;
  return true;
}

// Gives text such as main.c:42. It is empty both for an address without a line and for one where
// no statement starts.
std::string SymbolService::SourcePlaceAt(uint32_t address) {
  StoreCurrentGuard keep;
  const std::optional<SourcePosition> place = AddressToLine(address);
  if (!place || !place->statement) return {};
  return place->file + ":" + std::to_string(place->line);
}

// The result tells only whether a line record covers the address. The function and the inlined
// copies are filled in either way, so they can be used after false.
bool SymbolService::CodePlaceAt(uint32_t address, CodePlace* place) {
  StoreCurrentGuard keep;
  *place = CodePlace{};
  LineRow row;
  if (LineRowAt(address, &row)) {
    place->in_line = true;
    place->module = static_cast<uint16_t>(row.module);
    place->line = row.line;
    place->row_start = row.start;
    place->row_end = row.end;
    // For a row starting at 0x1000, address 0x1000 is a record start, and a line start only if the
    // row is also a statement; address 0x1004 is neither.
    place->record_start = row.start == address;
    place->line_start = place->record_start && row.statement;
    place->text = ModuleName(ModuleRecordAt(row.module)) + ":" + std::to_string(row.line);
  }
  place->function = FunctionStartAt(address);
  place->inlined = InlinedCopiesAt(address, &place->starting, &place->call_line);
  return place->in_line;
}

std::string SymbolService::CodeLineAt(uint32_t address) {
  // The error word is set aside and cleared so that the test below sees this read's error alone.
  // Putting it back keeps an earlier error and hides a failure that concerns only this display
  // line.
  const int16_t kept = g_memory.AccessErrorWord;
  g_memory.AccessErrorWord = 0;
  const uint32_t word = ReadTargetWord(address);
  const bool valid = g_memory.AccessErrorWord == 0;
  g_memory.AccessErrorWord = kept;
  if (!valid) return {};
  std::string out = FormatToString("%08lX", {address});
  FormatSymbolLabel(out, address, false);
  out += '\t';
  // The word is handed over through gDisasm, since the call takes only the address and the text,
  // so it must be set first.
  gDisasm.instructionWord = word;
  DisassembleInstruction(address, out);
  return out;
}

bool SymbolService::BreakpointPlaces(const char** cursor, BreakpointPlaceSet* places) {
  StoreCurrentGuard keep;
  return zl::BreakpointPlaces(cursor, places);
}

bool SymbolService::SymbolValue(std::string_view name, uint32_t scope_pc, uint32_t* value) {
  StoreCurrentGuard keep;
  // The order decides between equal names: a local visible at scope_pc hides a global, and a
  // global hides a static of another unit.
  if (FindLocalAddress(name, value, scope_pc) || FindSymbolValue(name, value)) return true;
  // Then, as gdb does, a static of another compile unit: the first unit's of the name.
  const uint32_t found = FindStaticInAnyUnit(name);
  if (found) *value = ScopeAt(found - 1).value;
  return found != 0;
}

// name=value (the value evaluated as an address) replaces any symbol of the name; remove
// deletes it. A store too full for the new symbol keeps the old one.
int SymbolService::DefineSymbol(std::string_view name, std::string_view value, bool remove) {
  if (remove) return DeleteSymbol(name) ? kMsgBadData : 0;
  // The parser takes a terminated string, which a string_view need not be; the copy also has to
  // live until ArgAddress has read it.
  std::string text(value);
  SetParseText(text.c_str());
  uint32_t address = ArgAddress();
  // The value is worked out before the store is touched, so a bad one leaves an existing symbol as
  // it was.
  if (g_parse.CommandErrorFlag) return kMsgBadData;
  // Must be asked before the insertion, after which the search would find the new record too.
  bool replaces = FindSymbol(name, FindMode::kExact) != 0;
  if (InsertGlobalSymbol(name, address, 0)) return kMsgStoreFull;
  if (replaces) DeleteSymbol(name);  // the older record: it comes first in its bucket
  return 0;
}

// Indexes run from 0 in sorted order, so a caller can count up until it gets false.
bool SymbolService::SymbolNameAt(uint32_t index, std::string* name) {
  if (index >= g_symbols.count) return false;
  *name = SymbolName(SortedSymbolAt(index));
  return true;
}

bool SymbolService::GlobalLabel(uint32_t address, SymbolLabel* out) {
  StoreCurrentGuard keep;
  uint32_t found = FindLabelSymbolIndex(address);
  if (found == 0) return false;
  const SymbolRecord& r = SortedSymbolAt(found - 1);
  return Label(r.name, r.value, address, out);
}

bool SymbolService::AddressLabel(uint32_t address, bool exact, SymbolLabel* out) {
  StoreCurrentGuard keep;
  AddressName n;
  // With exact, the name has to start at the address itself; otherwise the name found for the
  // address may start earlier, and the label carries the offset from n.start.
  if (exact ? !NameStartingAt(address, &n) : !NameForAddress(address, &n)) return false;
  return Label(n.name, n.start, address, out);
}

bool SymbolService::StaticLabel(uint32_t pc, uint32_t address, SymbolLabel* out) {
  StoreCurrentGuard keep;
  return ScopeLabel(FindStaticByAddress(pc, address), address, out);
}

bool SymbolService::LocalLabel(uint32_t pc, uint32_t address, SymbolLabel* out) {
  StoreCurrentGuard keep;
  return ScopeLabel(FindLocalByLocation(pc, address, kLocationStatic), address, out);
}

void SymbolService::CarryOutPluginRequest(int32_t code, int32_t arg, const std::string& text) {
  zl::CarryOutPluginRequest(code, arg, text);
}

// name is written only when a variable is found, so the caller's text survives a false result.
bool SymbolService::RegisterVariable(uint32_t pc, unsigned reg, std::string* name) {
  StoreCurrentGuard keep;
  std::optional<std::string> text = LocalSymbolText(pc, 0, reg);
  if (text) *name = *text;
  return text.has_value();
}

bool SymbolService::ShowStopFunctionLine() {
  if (Toolchain() == 16 || g_symbols.count == 0) return false;
  StoreCurrentGuard keep;
  // This word is kept by hand besides the guard, so that what the frame walk does to it does not
  // outlast the call.
  const uint32_t saved = g_store.current.saved_word;
  StartFrameWalk();
  const bool shown = UnwindOneFrame(kUnwindStopLine) != 0;
  g_store.current.saved_word = saved;
  return shown;
}

bool SymbolService::ReturnAddress(uint32_t* address, uint32_t* caller_sp) {
  if (Toolchain() == 16 || g_symbols.count == 0) return false;
  StoreCurrentGuard keep;
  // The results are read from the walk state that this call leaves behind, so they must be taken
  // before another frame walk begins. On false neither output is written.
  if (FindReturnAddress() == 0) return false;
  *address = FramePc();
  *caller_sp = g_walk.sp;
  return true;
}

void SymbolService::DeleteWatches() { ClearWatches(); }
// Not the same as the method above, which calls ClearWatches; without zl:: this would end up
// there.
void SymbolService::DeleteWatchesCommand() { zl::DeleteWatches(); }
int SymbolService::AddWatchText(const std::string& text) { return AddWatch(2, text); }
bool SymbolService::FrameArguments(uint32_t block, uint32_t count, std::string* text) {
  return FrameArgumentsText(block, count, text);
}

}  // namespace zl
