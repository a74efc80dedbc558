/*
 * Fills the hook tables of the engine and the disassembler with the debug store's functions. A
 * function whose signature fits is assigned directly; the others get a captureless lambda that
 * turns an optional result into a bool and an out parameter. Nothing is looked up here, only when
 * a hook is called.
 */
#include "cli/seams.h"

#include "debuginfo/store.h"
#include "debuginfo/symbol_port.h"
#include "debuginfo/symbols.h"
#include "engine/core_main.h"
#include "engine/dispatch.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "symbolic/disassembler.h"
#include "symbolic/evaluator.h"

namespace zl {

namespace {

// Without a label *out keeps its old content, so the result has to be tested before *out is read.
bool ToCandidate(const std::optional<SymbolLabel>& label, LabelCandidate* out) {
  if (!label) return false;
  *out = LabelCandidate{label->offset, label->text};
  return true;
}

}  // namespace

void InstallDebugInfoSeams() {
  g_core_main_hooks.alloc_debug_store = [](int blocks) { AllocDebugStore(static_cast<uint32_t>(blocks)); };
  g_dispatch_hooks.sort_symbol_index = SortSymbolIndex;
  g_exec_hooks.define_symbol = DefineSymbol;
  g_line_editor_hooks.symbol_at = [](uint32_t index, std::string* name) {
    std::optional<std::string> found = SymbolNameAt(index);
    // The caller's text is replaced only when a name was found.
    if (found) *name = *found;
    return found.has_value();
  };
  g_eval_hooks.symbol_value = SymbolValue;
  gSymbolicSeam.globalAtOrBelow = [](uint32_t address, LabelCandidate* out) {
    return ToCandidate(GlobalLabel(address), out);
  };
  gSymbolicSeam.staticAtOrBelow = [](uint32_t pc, uint32_t address, LabelCandidate* out) {
    return ToCandidate(StaticLabel(pc, address), out);
  };
  gSymbolicSeam.localAt = [](uint32_t pc, uint32_t address, LabelCandidate* out) {
    return ToCandidate(LocalLabel(pc, address), out);
  };
  gSymbolicSeam.registerVariable = [](uint32_t pc, unsigned reg, std::string* text) {
    std::optional<std::string> name = RegisterVariableName(pc, reg);
    if (name) *text = *name;
    return name.has_value();
  };
}

}  // namespace zl
