// The code commands: U shows disassembly in the code pane, UX lists it with labels and
// source lines, V shows a source file, UPUSH/UPOP/UEND keep a stack of pane positions, and
// A assembles lines into target memory.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "debuginfo/labels.h"
#include "debuginfo/modules.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "engine/args.h"
#include "engine/command_file.h"
#include "engine/format_text.h"
#include "engine/keyboard.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/source_files.h"
#include "symbolic/code_pane.h"
#include "symbolic/disassembler.h"
#include "symbolic/evaluator.h"
#include "symbolic/line_assembler.h"
#include "target/memory_enter.h"
#include "target/memory_commands.h"
#include "target/memory_layer.h"

namespace zl {

namespace {

CodePaneState& P() { return g_code_pane; }

constexpr int kInterpreterCommand = 1;

// An address outside the configured memory while a built-in command runs: the line break
// and message 108; true when refused.
bool RefuseOutsideMemory(uint32_t address) {
  if (CheckMemoryRange(address)) return false;
  g_memory.AccessErrorWord = 0;
  if (g_parse.InterpreterState != kInterpreterCommand) return false;
  OutChar('\n');
  ShowMessageId(kMsgBusError);
  return true;
}

char* SkipBlanksFrom(char* c) {
  while (*c != '\0' && static_cast<uint8_t>(*c) <= ' ') ++c;
  return c;
}

// UX [start | .][,end]
void ListDisassembly() {
  CodePaneState& p = P();
  char* c = SkipBlanks();
  // A dot counts as the program counter only when nothing but an end, a comma or a blank follows.
  // Other text that starts with a dot goes to the address parser.
  if (*c == '.' && (c[1] == '\0' || c[1] == ',' || c[1] == ' ')) {
    p.CodeAddress = CodePc();
    g_parse.ParseCursor = c + 1;
  } else if (*c != '\0' && *c != ',') {
    const uint32_t start = ArgAddress();
    if (g_parse.CommandErrorFlag) {
      ReportCommandError(kMsgBadAddress);
      return;
    }
    p.CodeAddress = start;
  }
  bool has_end = false;
  uint32_t end = 0;
  c = SkipBlanks();
  if (*c == ',') {
    end = NextArgAddress();
    // An end equal to the start is accepted and lists one instruction.
    if (g_parse.CommandErrorFlag || end < p.CodeAddress) {
      ReportCommandError(kMsgBadAddress);
      return;
    }
    has_end = true;
  }
  // Without an end the listing is about one pane long. With first row 1 and end row 20 the budget
  // is 18 lines, and labels and source lines use it up as instructions do. A given end makes the
  // budget irrelevant.
  int budget = std::max(1, CodeEndRow() - CodeFirstRow() - 1);
  // The tables stay as they are while the lines are listed.
  LabelCursor labels;
  LocalLookupMemo locals;
  for (;;) {
    const uint32_t address = p.CodeAddress;
    if (RefuseOutsideMemory(address)) return;
    if (PrintCodeLabel(address, &labels)) --budget;
    if (!has_end && budget <= 0) break;
    std::optional<SourcePosition> at;
    {
      // The line lookup can change which store is current, so the guard is confined to this block
      // and is gone before anything is printed.
      StoreCurrentGuard keep;
      at = AddressToLine(address);
    }
    if (at) {
      OutChar('\n');
      GetSourceLine(at->file, at->line, SourceLineMode::kPrint);
      --budget;
      if (!has_end && budget <= 0) break;
    }
    OutChar('\n');
    FormatDisasmLine(false);
    --budget;
    // The top of memory ends a listing: the next address would wrap to 0.
    if (p.CodeAddress < address) break;
    // The end address is inclusive. From 1000 to 1008 in steps of 4, the loop stops once
    // CodeAddress reaches 100C, after the line at 1008 is out.
    if (has_end ? p.CodeAddress > end : budget <= 0) break;
    if (CheckBreakKey()) break;
  }
}

const char* SkipBlanksIn(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

// A full stack drops its oldest entry by shifting the rest down one slot, so a push succeeds at
// any depth and the newest entry stays at count - 1.
void PushAddress(uint32_t address) {
  CodePaneState& p = P();
  if (p.address_stack_count == p.address_stack.size()) {
    std::move(p.address_stack.begin() + 1, p.address_stack.end(), p.address_stack.begin());
    --p.address_stack_count;
  }
  p.address_stack[p.address_stack_count++] = address;
}

// Also guarantees a count above zero, which the callers need before they index count - 1 or
// decrement the count.
bool StackUsable() {
  if (P().CodeViewMode == kModeDisassembly && P().address_stack_count > 0) return true;
  ReportCommandError(kMsgCommandError);
  return false;
}

// Cuts a comment ("--", '#', ';', '*', "//" at the line start or behind a blank or control
// character) and the blanks before it.
void CutComment(std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    // The line start is treated as if a blank came before it. A mark inside a word is kept: "a#b"
    // stays whole, while "a #b" becomes "a". A single '-' or '/' does not start a comment.
    const uint8_t before = i == 0 ? ' ' : static_cast<uint8_t>(line[i - 1]);
    if (before > ' ') continue;
    const char ch = line[i];
    const bool starts = ch == '#' || ch == ';' || ch == '*' ||
                        (ch == '-' && i + 1 < line.size() && line[i + 1] == '-') ||
                        (ch == '/' && i + 1 < line.size() && line[i + 1] == '/');
    if (starts) {
      line.resize(i);
      break;
    }
  }
  while (!line.empty() && static_cast<uint8_t>(line.back()) <= ' ') line.pop_back();
}

// The A command's address from text: 0 when valid, else a message was shown.
bool TakeAssembleAddress(const char* text, uint32_t* address) {
  // On success the result is true and *address is set. On failure *address is untouched, so the
  // caller's previous address survives.
  SetParseText(text);
  const uint32_t a = ArgAddress();
  if (g_parse.CommandErrorFlag || (a & 3)) {
    ReportCommandError(kMsgBadAddress);
    return false;
  }
  if (RefuseOutsideMemory(a)) return false;
  *address = a;
  return true;
}

// Does nothing unless the pane both shows disassembly and is in that mode. The start address is
// taken back from the first row of the table, so the redraw keeps the pane's place wherever
// CodeAddress has moved.
void RedrawAfterAssembly() {
  if (P().CodePaneShows == kModeDisassembly && P().CodeViewMode == kModeDisassembly) {
    P().CodeAddress = static_cast<uint32_t>(P().CodeRowTable[static_cast<size_t>(CodeFirstRow())]);
    ShowDisassembly(P().CodeRowKind[static_cast<size_t>(CodeFirstRow() - 1)]);
  }
}

void DefineLabel(std::string_view name, uint32_t value) {
  if (name.empty()) return;
  // The old symbol is removed first, so defining a name again replaces its value. A nonzero result
  // from the insert means the store is full and ends the command.
  DeleteSymbol(name);
  if (InsertGlobalSymbol(name, value, 0)) AbortWithMessage(kMsgStoreFull);
}

}  // namespace

// The mode decides how the argument is read: a decimal line number of the current source file, or
// an address expression for the disassembly.
void ShowCodePlace() {
  CodePaneState& p = P();
  char* c = SkipBlanks();
  if (p.CodeViewMode == kModeSource) {
    uint32_t line = 0;
    // Clamping at each digit keeps the product from overflowing however many digits are typed:
    // 70000 becomes 65535. No digits at all leave 0, which is refused below along with trailing
    // text.
    for (; *c >= '0' && *c <= '9'; ++c) line = std::min<uint32_t>(line * 10 + static_cast<uint32_t>(*c - '0'), 0xFFFF);
    if (*SkipBlanksFrom(c) != '\0' || line == 0) {
      ReportCommandError(kMsgBadData);
      return;
    }
    std::string name = p.MainSourceFile;
    if (ShowSourceInCodePane(name, line)) ReportCommandError(kMsgBadData);
    return;
  }
  const uint32_t address = ArgAddress();
  if (g_parse.CommandErrorFlag) {
    ReportCommandError(kMsgBadAddress);
    return;
  }
  if (!CheckMemoryRange(address)) {
    g_memory.AccessErrorWord = 0;
    ReportOutsideMemory();
    return;
  }
  ShowAddressInDisassembly(address);
}

// Takes a line of listing text and moves the pane to the place it names. Text that does not fit
// either layout is ignored without a message.
void JumpToListPlace(std::string_view text) {
  constexpr size_t kAddressColon = 19;  // " file        :line : address": the colon before the address
  if (P().CodeViewMode == kModeSource && !text.empty() && text[0] != ' ') {
    const size_t end = text.find_first_of(" :");
    if (end == std::string_view::npos || end == 0) return;
    size_t at = text.find_first_of("0123456789", end);
    uint32_t line = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      line = std::min<uint32_t>(line * 10 + static_cast<uint32_t>(text[at] - '0'), 0xFFFF);
    if (line == 0) return;
    const int top = std::max<int>(1, static_cast<int>(line) - (CodeEndRow() - CodeFirstRow()) / 3);
    ShowSourceInCodePane(text.substr(0, end), static_cast<uint32_t>(top));
    return;
  }
  if (text.size() <= kAddressColon + 1 || text[kAddressColon] != ':') return;
  // The digits start two columns behind the colon, at column 21. The size check above makes this
  // substr valid, though the result may be empty.
  std::string_view digits = text.substr(kAddressColon + 2);
  digits = digits.substr(0, std::min(digits.find(' '), digits.size()));
  // The prefix makes the digits hexadecimal, whatever radix is set for typed numbers.
  std::string number = "0x" + std::string(digits);
  const char* cursor = number.c_str();
  SavedCommandError keep;
  const uint32_t address = EvaluateNumber(&cursor);
  if (g_parse.CommandErrorFlag || !CheckMemoryRange(address)) {
    g_memory.AccessErrorWord = 0;
    return;
  }
  ShowAddressInDisassembly(address);
}

void ShowCodeCommand() {
  CodePaneState& p = P();
  char* c = g_parse.ParseCursor;
  // The letter is tested before blanks are skipped, so "UX" lists while "U X" reads X as an
  // address.
  if (*c == 'X' || *c == 'x') {
    g_parse.ParseCursor = c + 1;
    ListDisassembly();
    return;
  }
  c = SkipBlanks();
  uint32_t address;
  if (*c == '\0') {
    // A bare U keeps the current place if the pane is already in disassembly mode. From source
    // mode it goes to the program counter.
    address = p.CodeViewMode == kModeDisassembly ? p.CodeAddress : CodePc();
  } else if (*c == '.' && c[1] == '\0') {
    address = CodePc();
  } else {
    address = ArgAddress();
    if (g_parse.CommandErrorFlag) {
      ReportCommandError(kMsgBadAddress);
      return;
    }
  }
  if (RefuseOutsideMemory(address)) return;
  ShowAddressInDisassembly(address);
  AnnounceCodePane();
}

// Settles on a file and line first, then makes sure the file is known as a module, because the
// display step works with the module name.
void ViewSourceCommand() {
  CodePaneState& p = P();
  char* c = SkipBlanks();
  if (*c == '.') c = ++g_parse.ParseCursor;
  c = SkipBlanks();
  std::string file;
  uint32_t line = 0;
  if (*c == '\0') {
    if (p.CodeViewMode == kModeSource) {
      file = p.MainSourceFile;
      // In source mode the row table holds line numbers, so starting at the one in the end row
      // makes a repeated V page forward.
      line = static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeEndRow())]);
    } else if (g_modules.count > 0) {
      ToggleSourceAsm(kModeSource, true);
      AnnounceCodePane();
      return;
    }
    if (file.empty()) {
      ReportCommandError(kMsgBadData);
      return;
    }
  } else {
    // Any line place the evaluator reads: file:line, a function (±lines), a line alone.
    const char* cursor = c;
    if (ParseLineSpec(&cursor, &file, &line) != 0 || *SkipBlanksIn(cursor) != '\0') {
      ReportCommandError(kMsgBadData);
      return;
    }
    if (line == 0) line = 1;
  }
  // A file that is no module of the program is registered as one without lines.
  std::string module = FindModuleName(file);
  if (module.empty()) {
    if (!OpenSourceFile(file)) {
      ShowMessageId(kMsgSourceNotOpened);
      return;
    }
    StoreCurrentGuard keep;
    // A nonzero result means failure. After success open_module indexes the new record, which must
    // be filled in before CloseModule.
    if (OpenModule(file, {})) {
      ReportCommandError(kMsgStoreFull);
      return;
    }
    // A module without lines: its largest line bounds the index.
    ModuleRecord& m = ModuleAt(static_cast<uint32_t>(g_modules.open_module));
    m.largest_line = 200;
    CloseModule();
    module = FindModuleName(file);
    if (module.empty()) module = file;
  }
  if (ShowSourceFile(module, line)) {
    ReportCommandError(kMsgBadData);
    return;
  }
  NoteMissingSource();
  AnnounceCodePane();
}

void PushCodeCommand() {
  CodePaneState& p = P();
  if (p.CodeViewMode != kModeDisassembly) {
    ReportCommandError(kMsgCommandError);
    return;
  }
  // The first visible row is saved, not CodeAddress, so a later pop brings back what was on
  // screen. The push comes before the optional argument is read and stays even if that address is
  // refused.
  PushAddress(static_cast<uint32_t>(p.CodeRowTable[static_cast<size_t>(CodeFirstRow())]));
  if (*SkipBlanks() != '\0') ShowCodeCommand();
}

void CodeStackEndCommand() {
  if (!StackUsable()) return;
  CodePaneState& p = P();
  p.CodeAddress = p.address_stack[p.address_stack_count - 1u];
  ShowAddressInDisassembly(p.CodeAddress);
  AnnounceCodePane();
}

void PopCodeCommand() {
  if (!StackUsable()) return;
  // The display reads the entry at count - 1, so the count may drop only afterwards.
  CodeStackEndCommand();
  --P().address_stack_count;
}

// Reads one line per pass and tries its forms in order: label, assignment, new address, data
// words, instruction. A pass that writes nothing and sets no new address prompts again for the
// same one.
void AssembleCommand() {
  CodePaneState& p = P();
  char* c = SkipBlanks();
  // Without an argument, assembly resumes where the previous A command left off.
  uint32_t address = p.AssembleAddress;
  if (*c != '\0') {
    address = ArgAddress();
    if (g_parse.CommandErrorFlag || (address & 3)) {
      ReportCommandError(kMsgBadAddress);
      return;
    }
  }
  if (address & 3) {
    ReportCommandError(kMsgBadAddress);
    return;
  }
  if (RefuseOutsideMemory(address)) return;
  for (;;) {
    // Stored ahead of the prompt, so the resume address is current even if the command is aborted
    // while handling the line.
    p.AssembleAddress = address;
    if (!ScriptRunning()) RedrawAfterAssembly();
    // The prompt names the radix the instruction's numbers are read in (the N command's).
    PrintMessage("\n%08lx %s\t\t\t", {address, g_parse.InputRadix == 10 ? "dec" : "hex"});
    FetchCommandLine();
    std::string line = g_exec.CurrentLine;
    // The dot must be the very first character, because this test runs before leading blanks are
    // removed.
    if (line.empty() || line[0] == '.') break;
    // Blanks alone, or a comment alone, ask again for the same address.
    size_t first = 0;
    while (first < line.size() && static_cast<uint8_t>(line[first]) <= ' ') ++first;
    line.erase(0, first);
    CutComment(line);
    if (line.empty()) continue;
    if (line.back() == ':') {
      std::string name = line.substr(0, line.size() - 1);
      while (!name.empty() && static_cast<uint8_t>(name.back()) <= ' ') name.pop_back();
      DefineLabel(name, address);
      continue;
    }
    if (const size_t eq = line.find('='); eq != std::string::npos) {
      std::string name = line.substr(0, eq);
      while (!name.empty() && static_cast<uint8_t>(name.back()) <= ' ') name.pop_back();
      SetParseText(line.c_str() + eq + 1);
      const uint32_t value = ArgExpression();
      if (g_parse.CommandErrorFlag) {
        // The error flag has to be cleared before the next pass, or it would make a later valid
        // line look wrong.
        ClearCommandError();
        OutString("\n?");
        continue;
      }
      DefineLabel(name, value);
      continue;
    }
    const auto upper = [&](size_t i) { return i < line.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(line[i]))) : '\0'; };
    if (line[0] == '/' || (upper(0) == 'O' && upper(1) == 'R' && upper(2) == 'G')) {
      const char* rest = line.c_str() + (line[0] == '/' ? 1 : 3);
      uint32_t next = address;
      ClearCommandError();
      // An invalid address leaves the old one in force, and the error is cleared so the loop can
      // go on.
      if (TakeAssembleAddress(rest, &next)) address = next;
      ClearCommandError();
      continue;
    }
    // A blank or tab must follow, so a mnemonic that merely begins with these letters still
    // reaches the assembler.
    if (upper(0) == 'D' && upper(1) == 'D' && (line.size() > 2 && (line[2] == ' ' || line[2] == '\t'))) {
      SetParseText(line.c_str() + 3);
      ClearCommandError();
      // The returned address lies behind the values written and becomes the next prompt's address.
      const uint32_t next = WriteValueList(address, 'D');
      if (g_parse.CommandErrorFlag) AbortWithMessage(kMsgVerifyError);
      address = next;
      continue;
    }
    ClearCommandError();
    // The assembler shares gDisasm: the address goes in before the call and the encoded word is
    // read from it afterwards.
    gDisasm.address = address;
    if (!AssembleLine(line.c_str()) || g_parse.CommandErrorFlag) {
      ClearCommandError();
      OutString("\n?");
      continue;
    }
    const uint32_t word = gDisasm.instructionWord;
    WriteTargetWordVerified(address, word);
    if (g_parse.CommandErrorFlag) AbortWithMessage(kMsgVerifyError);
    // The word is read back so that the line shows what memory now holds. The carriage return puts
    // it over the prompt.
    const uint32_t back = ReadTargetWord(address);
    PrintMessage("\r%08lx %08lx", {address, back});
    address += 4;
  }
  p.AssembleAddress = address;
  // Redraws inside the loop are skipped while a script runs, so the pane is brought up to date
  // once here, except within a macro of an open command file.
  if (!(IsCommandFileOpen() && g_exec.MacroNesting > 0)) RedrawAfterAssembly();
  // The data windows show the words written, as after E.
  if (g_exec.MacroNesting == 0) RequestRefresh();
}

}  // namespace zl
