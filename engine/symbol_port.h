// The symbol port: the services of debug information and symbolic evaluation (the
// debug store and the expression evaluator) that the engine calls; the code pane has a
// port of its own (engine/code_pane_port.h). The
// symbolic subsystem provides it; the engine reaches it through Symbols()
// (engine/ports.h).
//
// Each method's body (engine/ports.cpp) is the least implementation: what the engine
// does while no provider is connected. A provider overrides what it serves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl {

// A symbol near an address, for the disassembler's labels: how far the address lies
// above the symbol, and the reference text (name, or name+offset) for that offset.
struct SymbolLabel {
  uint32_t offset = 0;
  std::string text;
};

// A module's line-offset index, which the source-file reader fills as it reads the file:
// slot k holds the file offset (u32, little-endian) of line 20k, 0 while not known.
struct SourceLineIndex {
  uint32_t line_count = 0;   // the module's lines as the store knows them (index size x 20, at
                             // least its largest line)
  uint8_t* slots = nullptr;  // null: no index
  uint32_t slot_count = 0;
  std::string path;          // the file as the program names it (compile directory and
                             // directory joined), "" when not known
};

// What DefineSymbol answers besides 0 (defined) and a message number to abort with.
constexpr int kDefineRefused = -1;  // no symbol store: the command error

// Where a code address lies for a step by lines.
struct CodePlace {
  bool in_line = false;     // a line of the program holds the address
  uint16_t module = 0;      //   its module and line
  uint32_t line = 0;
  uint32_t row_start = 0;   //   the line-table row holding the address: [start, end)
  uint32_t row_end = 0;     //   (end 0: not known)
  bool record_start = false;  // a row of that line starts at the address
  bool line_start = false;    //   and it is a statement
  uint32_t function = 0;    // start of the function holding the address (0 none)
  std::string text;         // the line as "file:line"
  // The copies of functions inlined into others that hold the address, outermost first, as
  // numbers that tell them apart. The last `starting` start at the address: a step there is
  // still in their caller, on the line of their call (call_line).
  std::vector<uint32_t> inlined;
  uint32_t starting = 0;
  uint32_t call_line = 0;
};

// The places a breakpoint text names: code addresses and, for a line place, its module and
// line (the entries mark that line in the code pane).
struct BreakpointPlaceSet {
  std::vector<uint32_t> addresses;
  uint16_t module = 0xFFFF;  // 0xFFFF: no line place
  uint32_t line = 0;
};

// Where a flash writer's work stands when it shows a text.
enum class FlashStep { kWorking, kDone, kFailed, kCancelled };

class SymbolPort {
 public:
  virtual ~SymbolPort() = default;

  // The store.
  virtual void AllocateStore(int32_t blocks);  // at start-up, from the -B option
  // A re-initialisation: the store is emptied, keeping its saved breakpoint text.
  virtual void ResetStoreKeepState();
  virtual void EndCommand();                   // after each built-in command: sorts the symbol
                                               // index, clears the value printer's word
  // The line-offset index of the module of a source file (the source-file reader's).
  virtual SourceLineIndex ModuleLineIndex(std::string_view module_name);
  // Run control: writes (set) or removes the function-entry BREAK words.
  virtual void SetFunctionBreaks(bool set);
  // The operation runner's program load: the name at the ParseCursor ("P name" loads the
  // program only), with the window side's progress display; errors go to CommandErrorFlag.
  virtual void LoadProgramOperation();
  // A flash writer's text, the percentage of its work and whether that work goes on, is
  // done, failed or was cancelled (debuginfo/load_progress.h, ShowFlashWriterProgress): 0 when nothing
  // took it (a notice is the caller's), else 1.
  virtual int ShowFlashWriterProgress(std::string_view cp932_text, uint32_t percentage, FlashStep step);

  // Expressions: the text at *cursor in numeric mode with the input radix; *cursor is
  // left where the parse stopped. Errors go to CommandErrorFlag; nothing is evaluated
  // while it is set.
  virtual uint32_t EvaluateNumber(const char** cursor);

  // The places a breakpoint text at *cursor names (BP, in numeric mode): every copy of a
  // source line place, every entry of a function (its out-of-line start and each inlined
  // copy; of several statics of the name with none in scope, each), a function of one unit
  // ("file.c:name"); *cursor is left behind it. false, the cursor unmoved, for any other text
  // (least answer: always false, the text is an expression).
  virtual bool BreakpointPlaces(const char** cursor, BreakpointPlaceSet* places);

  // Symbols.
  // A local visible at scope_pc, then a global: its address or value.
  virtual bool SymbolValue(std::string_view name, uint32_t scope_pc, uint32_t* value);
  // "." and name=value lines: 0, a message number to abort with, or kDefineRefused.
  virtual int DefineSymbol(std::string_view name, std::string_view value, bool remove);
  // The symbol list in index order (the line editor's completion); false past its end.
  virtual bool SymbolNameAt(uint32_t index, std::string* name);
  // The global at or below an address (of several at one address, a function or object
  // before a marker); the static of the compile unit holding pc at or below it; the local
  // visible at pc whose location designates it.
  virtual bool GlobalLabel(uint32_t address, SymbolLabel* out);
  // The name of an address in the displays: exact, the function or symbol that starts at
  // it; else the function holding it by the debugging information, or the symbol at or
  // nearest below it (a global, or a static of any compile unit).
  virtual bool AddressLabel(uint32_t address, bool exact, SymbolLabel* out);
  virtual bool StaticLabel(uint32_t pc, uint32_t address, SymbolLabel* out);
  virtual bool LocalLabel(uint32_t pc, uint32_t address, SymbolLabel* out);
  // The name of the register variable kept in general register reg at pc.
  virtual bool RegisterVariable(uint32_t pc, unsigned reg, std::string* name);

  // The right-hand panel.
  virtual bool PanelShowsLocals();         // symbols loaded and a tool chain with frames

  // Run control.
  // The source line whose statement row starts at the address: its module and line number.
  virtual bool LineAtAddress(uint32_t address, uint16_t* module, uint32_t* line);
  // The line and function holding an address (least answer: none).
  virtual bool CodePlaceAt(uint32_t address, CodePlace* place);
  virtual bool HasSourceModules();         // the last load found source modules
  // The return address of the function holding the PC (frame walker of a selected tool
  // chain) and the SP its caller has there: false when none is found.
  virtual bool ReturnAddress(uint32_t* address, uint32_t* caller_sp);
  // The stop line: the code label and, after a tab, the instruction at the address.
  virtual std::string CodeLineAt(uint32_t address);
  // The stop line of a selected tool chain's frame walker: at a function's entry, a new line
  // with the function and its arguments, printed; false when nothing was printed.
  virtual bool ShowStopFunctionLine();
  // The source line whose statement row starts at the address as "file:line"; empty when
  // none starts there.
  virtual std::string SourcePlaceAt(uint32_t address);
  // A program load: every watch is deleted.
  virtual void DeleteWatches();
  // Y with its text at ParseCursor (the window side's operation 3).
  virtual void DeleteWatchesCommand();
  // A back-trace line's arguments: the first count variables of the function body (block
  // number + 1), with the store's frame base and argument mode set for the frame, as
  // "name=value,..."; false when there is no lister (the line shows stack words).
  virtual bool FrameArguments(uint32_t block, uint32_t count, std::string* text);
  // A window's watch (pseudo-key 0x8101): the text becomes an expression watch; 0 added,
  // 1 refused (least answer: refused, no views).
  virtual int AddWatchText(const std::string& text);
  // A plug-in's request (PluginRequestCode of engine/plugin_host.h), carried out inside
  // the engine's key wait: arg is its address or line, text its file name.
  virtual void CarryOutPluginRequest(int32_t code, int32_t arg, const std::string& text);
};

}  // namespace zl
