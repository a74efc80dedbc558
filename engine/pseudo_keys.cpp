#include "engine/pseudo_keys.h"

#include <array>

#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/state_file.h"

namespace zl {

namespace {

// The exit: save the engine state, close the key log and park.
void ExitAction() {
  SaveStateFile();
  CloseKeyLog();
  CoreIdle();
}

struct PseudoKeyRow {
  uint16_t code;
  void (*action)();
};

// One row per pseudo-key; codes without a row do nothing.
constexpr std::array<PseudoKeyRow, 1> kPseudoKeyTable = {{
    {kExitPseudoKey, ExitAction},
}};

}  // namespace

void DispatchConsoleCode() {
  uint16_t code = g_key_record.special;
  for (const PseudoKeyRow& row : kPseudoKeyTable)
    if (row.code == code) {
      row.action();
      return;
    }
}

void CoreIdle() {
  g_gui_request.CoreRequest = kReqClose;
  FinishEngine();
}

}  // namespace zl
