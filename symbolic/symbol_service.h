// The symbolic subsystem's side of the symbol port: the debug-information store's
// look-ups and definitions, the evaluator, and (as it arrives) the code pane.
#pragma once

#include "engine/symbol_port.h"

namespace zl {

// Implements SymbolPort and declares no data members, so whatever these calls share has to live
// outside the class. Each method is marked override: a signature changed here without the same
// change in the port fails to compile instead of adding an unrelated overload.
class SymbolService : public SymbolPort {
 public:
  void AllocateStore(int32_t blocks) override;
  void ResetStoreKeepState() override;
  void EndCommand() override;
  SourceLineIndex ModuleLineIndex(std::string_view module_name) override;
  void SetFunctionBreaks(bool set) override;
  void LoadProgramOperation() override;
  int ShowFlashWriterProgress(std::string_view cp932_text, uint32_t percentage, FlashStep step) override;
  // Takes the address of the caller's text pointer, so the position in the text can be handed back
  // along with the number.
  uint32_t EvaluateNumber(const char** cursor) override;
  std::string CodeLineAt(uint32_t address) override;
  bool ShowStopFunctionLine() override;
  std::string SourcePlaceAt(uint32_t address) override;
  // The values come back through the pointers and the bool is the result, so test it before using
  // module or line.
  bool LineAtAddress(uint32_t address, uint16_t* module, uint32_t* line) override;
  bool CodePlaceAt(uint32_t address, CodePlace* place) override;
  bool ReturnAddress(uint32_t* address, uint32_t* caller_sp) override;
  bool HasSourceModules() override;
  bool BreakpointPlaces(const char** cursor, BreakpointPlaceSet* places) override;
  bool SymbolValue(std::string_view name, uint32_t scope_pc, uint32_t* value) override;
  int DefineSymbol(std::string_view name, std::string_view value, bool remove) override;
  bool SymbolNameAt(uint32_t index, std::string* name) override;
  bool GlobalLabel(uint32_t address, SymbolLabel* out) override;
  bool AddressLabel(uint32_t address, bool exact, SymbolLabel* out) override;
  // Unlike GlobalLabel, this and LocalLabel are given a pc as well as the address.
  bool StaticLabel(uint32_t pc, uint32_t address, SymbolLabel* out) override;
  bool LocalLabel(uint32_t pc, uint32_t address, SymbolLabel* out) override;
  bool RegisterVariable(uint32_t pc, unsigned reg, std::string* name) override;
  void CarryOutPluginRequest(int32_t code, int32_t arg, const std::string& text) override;
  void DeleteWatches() override;
  void DeleteWatchesCommand() override;
  bool FrameArguments(uint32_t block, uint32_t count, std::string* text) override;
  int AddWatchText(const std::string& text) override;
};

}  // namespace zl
