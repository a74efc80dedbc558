/*
 * Runs the command language line by line. ReadCommandLine takes a line from the built-in feed, a
 * pending break command, a macro or block body, or the keyboard; ExecuteInputLine splits it and
 * picks the handler. Macros and loops call this same pair again from RunMacroBody, so all levels
 * share the line, arguments, frame, nesting count and break flag in g_exec. A handler must
 * therefore copy the arguments it still needs before it fetches or runs another line. Block texts
 * are stacked behind the macro store's free pointer and released when their command ends.
 */
#include "engine/line_exec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/args.h"
#include "engine/builtin_table.h"
#include "engine/codec.h"
#include "engine/command_file.h"
#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/dispatch.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/line_editor.h"
#include "engine/macro_store.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/output_log.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "engine/string_helpers.h"
#include "engine/wait.h"

namespace zl {

LineExecState g_exec;

namespace {

// Loop blocks count as well as macros, since both run through RunMacroBody.
constexpr int kMaxMacroNesting = 15;

LineExecState& X() { return g_exec; }

std::string_view SkipLeadingBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(static_cast<uint8_t>(s[i]))) ++i;
  return s.substr(i);
}

// Only text is folded to upper case, so word has to be given in capitals.
bool StartsWithNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// A bracketed argument without its brackets.
std::string_view Unbracket(std::string_view a) {
  if (a.size() >= 2 && a.front() == '[' && a.back() == ']') return a.substr(1, a.size() - 2);
  return a;
}

// Evaluates a whole condition or value text; errors are left in the CommandErrorFlag.
uint32_t EvaluateText(std::string_view text) {
  std::string copy(text);
  const char* cursor = copy.c_str();
  uint32_t v = Symbols().EvaluateNumber(&cursor);
  while (*cursor && IsBlank(static_cast<uint8_t>(*cursor))) ++cursor;
  // Anything but blanks behind the expression is an error. The value is returned all the same, so
  // callers must test the flag.
  if (*cursor) NoteCommandError();
  return v;
}

void SplitCurrentLine() {
  if (SplitArguments(X().CurrentLine, &X().arguments) == SplitResult::kFormatError)
    AbortWithMessage(kMsgBadFormat);
}

// Restores the frame, MacroBreak and (for blocks) the free pointer when a block command ends.
struct FrameScope {
  // The frame is a local of the running command, so the pointer has to go back to the outer frame
  // before this one is destroyed.
  explicit FrameScope(MacroFrame* frame) : saved(X().CurrentMacroFrame) { X().CurrentMacroFrame = frame; }
  ~FrameScope() { X().CurrentMacroFrame = saved; }
  MacroFrame* saved;
};

// Releases a block's text behind the free pointer when the block command ends, also when
// it ends by an abort.
struct BlockText {
  BlockText() : start(MacroFreeOffset()) {}
  // Nested block commands end in reverse order, so each one gives back just the text above its own
  // start.
  ~BlockText() { RestoreMacroFreeOffset(start); }
  BlockText(const BlockText&) = delete;
  BlockText& operator=(const BlockText&) = delete;
  uint32_t start;
};

// A break of 1 ends only the innermost loop or macro. The 2 set by StopScriptsOnEsc stays, so each
// outer level stops too, until ReadCommandLine clears it at the top level.
void EndLoopBreak() {
  if (X().MacroBreak != 2) X().MacroBreak = 0;
}

// ---- line sources ----

bool ExpandMacroLine() {
  MacroFrame* f = X().CurrentMacroFrame;
  if (!f || !f->has_body) return false;
  const char* p = MacroText(f->next);
  if (!p || *p == '\0') return false;
  const char* cr = std::strchr(p, '\r');
  std::string_view raw = cr ? std::string_view(p, static_cast<size_t>(cr - p)) : std::string_view(p);
  // Moves past the line and its CR. A last line without a CR leaves next on the NUL, which ends
  // the body at the following call.
  f->next += static_cast<uint32_t>(raw.size() + (cr ? 1 : 0));
  std::string expanded;
  if (!ExpandMacroText(raw, f->args, &expanded)) AbortWithMessage(kMsgBadFormat);
  X().CurrentLine = std::move(expanded);
  return true;
}

// Looks ahead without consuming, so that RunMacroBody echoes a prompt only if a line follows.
bool FrameHasNextLine() {
  MacroFrame* f = X().CurrentMacroFrame;
  if (!f || !f->has_body) return false;
  const char* p = MacroText(f->next);
  return p && *p;
}

void DrainKeys() {
  // The bound keeps a steadily repeating key from holding the program here.
  for (int guard = 0; guard < 256 && PollKey(); ++guard) {
  }
}

bool PromptBlockLine() {
  // Inside a body the prompt is part of the macro echo and can be switched off; at the top level
  // it is always printed.
  if (X().MacroNesting > 0) {
    EchoChar('\n');
    EchoChar('?');
  } else {
    OutChar('\n');
    OutChar('?');
  }
  // Tells ReadCommandLine to leave the '?' just printed in place, and to take a body line starting
  // with KEYIN as text to be stored instead of asking for input now.
  X().block_line = true;
  bool got = ReadCommandLine();
  X().block_line = false;
  return got;
}

// Collects a block's lines (up to its closing line) behind the store's free pointer; the
// closing line stays in CurrentLine and Arguments.
void CollectBlock() {
  int depth = 1;
  for (;;) {
    if (!PromptBlockLine()) AbortWithMessage(kMsgBlockNotClosed);
    SplitCurrentLine();
    std::string_view arg0 = X().arguments.has_arg0 ? std::string_view(X().arguments.args[0]) : std::string_view();
    // A line that counts as an opener and also starts with '}' raises and lowers the depth, so it
    // stays inside the block.
    if (IsBlockOpenerText(arg0)) ++depth;
    if (!arg0.empty() && arg0[0] == '}') --depth;
    if (depth == 0) return;
    // Inside a macro the line already has the outer frame's arguments filled in. It is expanded
    // again, with the block's own frame, when the block runs.
    std::string line = X().CurrentLine;
    line += '\r';
    AppendMacroText(line);
    ClearCommandError();
  }
}

// Ends a collected block with its NUL.
void CloseBlock() { AppendMacroText(std::string_view("\0", 1)); }

void RunMacroBody() {
  // Tested before counting: fifteen levels may run and a sixteenth aborts.
  if (X().MacroNesting >= kMaxMacroNesting) AbortWithMessage(kMsgMacroNesting);
  ++X().MacroNesting;
  struct Nesting {
    ~Nesting() {
      // ResetMacroLanguageState may have zeroed the count while the body ran; the test keeps it
      // from wrapping.
      if (X().MacroNesting) --X().MacroNesting;
    }
  } nesting;
  for (;;) {
    Target().FinishStop();
    if (FrameHasNextLine()) {
      if (g_output.LastOutChar != '\n') EchoChar('\n');
      EchoChar(static_cast<uint8_t>(g_settings.PromptChar));
    }
    // False means the end of the body, a break or Esc.
    if (!ReadCommandLine()) break;
    ExecuteInputLine();
  }
}

// Runs a collected block once in a frame.
void RunBlock(MacroFrame* frame, uint32_t start) {
  // Each pass starts again at the block's first line, since the last pass left next at its end.
  frame->next = start;
  frame->has_body = true;
  RunMacroBody();
}

// Runs one line (a loop's init or step) as an input line.
void RunOneLine(const std::string& line) {
  if (line.empty()) return;
  X().CurrentLine = line;
  ExecuteInputLine();
}

// ---- IF blocks ----

void SkipIfBranch();

void OpenIf(std::string_view cond) {
  if (SkipLeadingBlanks(cond).empty()) {
    NoteCommandError();
    return;
  }
  uint32_t v = EvaluateText(cond);
  // Left before the depth is raised, so an IF with a bad condition opens no level.
  if (g_parse.CommandErrorFlag) return;
  ++X().IfDepth;
  // IfTaken equal to IfDepth means that an else of this level can still be used. At depth 2 a
  // false condition leaves it at 2, so the next "}ELSE" is taken; ElseCommand, reached after a
  // branch has run, first sets 1, so the later ones are passed over.
  X().IfTaken = X().IfDepth;
  if (v == 0) SkipIfBranch();
}

void SkipIfBranch() {
  int level = 1;
  for (;;) {
    if (!PromptBlockLine()) AbortWithMessage(kMsgBlockNotClosed);
    ClearCommandError();
    SplitCurrentLine();
    if (!X().arguments.has_arg0) continue;
    std::string_view arg0 = X().arguments.args[0];
    bool opener = IsBlockOpenerText(arg0);
    bool closer = arg0[0] == '}';
    // Blocks of other kinds inside the skipped branch are counted too, so their closing lines
    // don't end this IF.
    if (opener && !closer) {
      ++level;
      continue;
    }
    if (closer && !opener) {
      // The closing line of the IF itself: its level is taken off here, because the line is
      // swallowed and never reaches EndBlockCommand.
      if (--level == 0) {
        --X().IfDepth;
        X().IfTaken = X().IfDepth;
        return;
      }
      continue;
    }
    // Only else lines of the IF being skipped matter; at a deeper level they belong to a nested
    // one.
    if (level == 1 && StartsWithNoCase(arg0, "}ELSE")) {
      if (X().IfTaken != X().IfDepth) continue;  // a branch was taken: skip the rest
      X().IfTaken = static_cast<uint8_t>(X().IfDepth - 1);
      if (StartsWithNoCase(arg0, "}ELSEIF{")) {
        // Its condition decides as a new IF at the same level.
        uint32_t v = EvaluateText(arg0.substr(8));
        if (g_parse.CommandErrorFlag) return;
        // Opens the level again: a false condition keeps looking for the next else, a true one
        // runs its branch, at whose end ElseCommand needs this state.
        X().IfTaken = X().IfDepth;
        if (v == 0) continue;
      }
      return;
    }
  }
}

void ElseCommand() {
  if (X().arguments.count != 1 || X().IfDepth == 0 || X().IfTaken != X().IfDepth) {
    NoteCommandError();
    return;
  }
  // An else line is executed only when the branch above it has run, so everything from here to the
  // closing line is skipped.
  X().IfTaken = static_cast<uint8_t>(X().IfDepth - 1);
  SkipIfBranch();
}

void EndBlockCommand() {
  if (X().arguments.count != 1 || X().IfDepth == 0) {
    NoteCommandError();
    return;
  }
  --X().IfDepth;
  X().IfTaken = X().IfDepth;
}

// ---- loops ----

void LoopCommand(bool with_init_step) {
  const ArgumentVector& a = X().arguments;
  // Copies, because CollectBlock splits every block line into the same argument vector.
  std::string cond, init, step;
  if (with_init_step) {
    if (a.count > 3) {
      NoteCommandError();
      return;
    }
    cond = a.count > 1 ? a.args[1] : "";
    // The first argument is the init line, the second the condition and the third the step. Init
    // and step may stand in brackets.
    init = std::string(Unbracket(SkipLeadingBlanks(a.Arg0())));
    step = a.count > 2 ? std::string(Unbracket(a.args[2])) : "";
  } else {
    if (a.count != 1) {
      NoteCommandError();
      return;
    }
    cond = std::string(SkipLeadingBlanks(a.Arg0()));
  }
  if (SkipLeadingBlanks(cond).empty()) {
    NoteCommandError();
    return;
  }
  // Has to exist before CollectBlock, since it notes where the block's first line will be stored.
  BlockText block;
  CollectBlock();
  CloseBlock();
  MacroFrame frame;
  FrameScope scope(&frame);
  RunOneLine(init);
  for (;;) {
    uint32_t v = EvaluateText(cond);
    // The test comes before each pass, so the block may not run at all.
    if (v == 0 || X().MacroBreak || g_parse.CommandErrorFlag) break;
    RunBlock(&frame, block.start);
    RunOneLine(step);
    // Errors from the body or the step don't end the loop; only one from the condition does.
    ClearCommandError();
  }
  EndLoopBreak();
}

void DoWhileCommand() {
  if (X().arguments.count != 1) {
    NoteCommandError();
    return;
  }
  BlockText block;
  CollectBlock();
  CloseBlock();
  // The condition stands on the closing line, so it can be checked only after the block was
  // collected: "}WHILE n" gives "n".
  std::string_view closing = X().arguments.has_arg0 ? std::string_view(X().arguments.args[0]) : "";
  std::string cond = StartsWithNoCase(closing, "}WHILE") ? std::string(SkipLeadingBlanks(closing.substr(6))) : "";
  if (X().arguments.count != 1 || cond.empty()) {
    NoteCommandError();
    return;
  }
  MacroFrame frame;
  FrameScope scope(&frame);
  // The body runs before the condition is first evaluated, so at least once.
  for (;;) {
    RunBlock(&frame, block.start);
    ClearCommandError();
    uint32_t v = EvaluateText(cond);
    if (v == 0 || g_parse.CommandErrorFlag || X().MacroBreak) break;
  }
  EndLoopBreak();
}

void RepeatCommand() {
  const ArgumentVector& a = X().arguments;
  std::string first(SkipLeadingBlanks(a.Arg0()));
  if (first.empty()) {
    NoteCommandError();
    return;
  }
  MacroFrame frame;
  // all_args holds every item to loop over, while args holds the ten that the text can refer to.
  // Both are filled before CollectBlock overwrites the arguments.
  frame.all_args.push_back(first);
  for (int i = 1; i < a.count; ++i) frame.all_args.push_back(a.args[i]);
  for (size_t i = 0; i < 10 && i < frame.all_args.size(); ++i) frame.args[i] = frame.all_args[i];
  BlockText block;
  CollectBlock();
  CloseBlock();
  FrameScope scope(&frame);
  for (const std::string& item : frame.all_args) {
    if (X().MacroBreak) break;
    // Only args[0] changes from pass to pass. With the items a, b and c the block runs three
    // times, and args[1] is "b" each time.
    frame.args[0] = item;
    RunBlock(&frame, block.start);
  }
  EndLoopBreak();
}

// ---- definitions ----

void DefineMacro() {
  // The running body is read from the store by offset, so the store must not be changed under it.
  if (X().MacroNesting > 0) AbortWithMessage(kMsgDefineInMacro);
  std::string_view rest = SkipLeadingBlanks(std::string_view(X().arguments.args[0]).substr(1));
  size_t end = 0;
  while (end < rest.size() && !IsBlank(static_cast<uint8_t>(rest[end]))) ++end;
  std::string name(rest.substr(0, end));
  if (!InsertMacro(name)) {
    NoteCommandError();
    return;
  }
  // There is no BlockText here: the collected lines become the macro's body and have to stay in
  // the store.
  CollectBlock();
  FinishMacroDefinition();
}

// ---- the other control words ----

void KillCommand() {
  if (X().MacroNesting > 0) AbortWithMessage(kMsgKillInMacro);
  std::string_view arg = SkipLeadingBlanks(X().arguments.Arg0());
  // Only a '*' alone or before a blank means all macros; "*x" is looked up as a name.
  if (!arg.empty() && arg[0] == '*' && (arg.size() == 1 || IsBlank(static_cast<uint8_t>(arg[1])))) {
    EchoChar('\n');
    ResetMacroStore();
    AbortCommand();
  }
  if (arg.empty()) {
    ShowMessageId(kMsgBadFormat);
    return;
  }
  KillNamedMacro(arg);
}

void WriteLogText(std::string_view text) {
  for (uint8_t c : text)
    if (!LogChar(c)) AbortWithMessage(kMsgDiskFull);
}

void MlistCommand() {
  std::string_view arg = SkipLeadingBlanks(X().arguments.Arg0());
  if (!arg.empty() && arg[0] == '>') {
    // The file name keeps its case; only macro names are upper-cased.
    std::string name(SkipLeadingBlanks(arg.substr(1)));
    OpenLogCommand(name, false);
    // With an empty name OpenLogCommand has closed the log, so there is nothing to write to.
    if (name.empty()) return;
    // The listing is itself a command file that defines the macros again, with output switched off
    // while it loads. A macro T with the body line "r" becomes the lines "{T", "r" and "}".
    WriteLogText("* loading " + name + "\nnlist\n");
    for (int i = MacroCount() - 1; i >= 0; --i) {
      MacroEntry m = MacroAt(i);
      if (m.builtin) continue;
      std::string body(m.body);
      std::replace(body.begin(), body.end(), '\r', '\n');
      WriteLogText("{" + std::string(m.name) + "\n" + body + "}\n");
    }
    WriteLogText("list\n* load end\n");
    CloseOutputLog(false);
    return;
  }
  // Starts the page count afresh, so that the first pause comes after a full page of this listing.
  X().lines_on_page = 0;
  if (!arg.empty()) {
    MacroEntry m = FindMacroExact(arg);
    if (!m || m.builtin) {
      OutChar('\n');
      OutString(UpperCaseText(arg));
      ShowMessageId(kMsgNotDefined);
      return;
    }
    std::string_view body = m.body;
    while (!body.empty()) {
      size_t cr = body.find('\r');
      std::string_view line = body.substr(0, cr);
      OutChar('\n');
      OutString(line);
      if (NextOutputLine()) return;
      if (cr == std::string_view::npos) break;
      body.remove_prefix(cr + 1);
    }
    return;
  }
  for (int i = MacroCount() - 1; i >= 0; --i) {
    MacroEntry m = MacroAt(i);
    if (m.builtin) continue;
    OutChar('\n');
    OutString(m.name);
    if (NextOutputLine()) return;
  }
}

void SymbolCommand() {
  std::string_view text = SkipLeadingBlanks(X().arguments.Arg0());
  // Rebuild the text with its further arguments: a value may hold commas.
  std::string line(text);
  for (int i = 1; i < X().arguments.count; ++i) line += "," + X().arguments.args[i];
  // The name ends at the first '=' or blank, and the '=' may follow later: "n = 5" gives the name
  // "n" and the value "5".
  size_t end = line.find_first_of("= \t");
  std::string name = line.substr(0, end);
  if (name.empty()) AbortWithMessage(kMsgBadData);
  std::string value;
  if (end != std::string::npos && line.find('=', end) != std::string::npos) {
    value = std::string(SkipLeadingBlanks(std::string_view(line).substr(line.find('=', end) + 1)));
  } else {
    // Without a '=' the value is asked for on a new line.
    OutChar('\n');
    ReadEditedLine(value);
  }
  // "CAN" removes the symbol only as a whole word in any case; "CANCEL" is an ordinary value.
  bool remove = StartsWithNoCase(value, "CAN") && (value.size() == 3 || IsBlank(static_cast<uint8_t>(value[3])));
  int message = Symbols().DefineSymbol(name, value, remove);
  if (message == kDefineRefused) {
    // A control word's error is reported once, by the executor.
    if (X().control_word) NoteCommandError();
    else CommandError();
    return;
  }
  if (message) AbortWithMessage(message);
  // Confirms only definitions made at the top level; macros define symbols silently.
  if (!remove && X().MacroNesting == 0) ShowMessageId(kMsgSymbolDefined);
}

void WaitCommand() {
  SetParseText(std::string(X().arguments.Arg0()).c_str());
  SkipBlanks();
  // The wait without an argument: 65535 tenths of a second, about 109 minutes.
  uint32_t n = 65535;
  if (*g_parse.ParseCursor) n = ArgDecimal();
  // A zero or unreadable time ends the command at once, and its error is dropped without a
  // message.
  if (g_parse.CommandErrorFlag || n == 0) {
    ClearCommandError();
    return;
  }
  uint64_t start = GetTickCountMs();
  // The argument counts tenths of a second, so 5 waits 500 ms.
  uint64_t limit = static_cast<uint64_t>(n) * 100;
  StartEventThrottle();
  while (GetTickCountMs() - start < limit) {
    uint8_t c = PollKey();
    if (!c) {
      // A key typed while the time passes is the key the wait is ended by.
      g_key_record = KeyRecord{};
      WaitForTime();
      // Pseudo keys are no typed characters and don't end the wait.
      c = IsPseudoKey(g_key_record.special) ? 0 : g_key_record.character;
    }
    if (c) {
      if (c == kEsc) StopScriptsOnEsc();
      // The rest of the typed keys is thrown away so that it doesn't run into the next line.
      DrainKeys();
      return;
    }
  }
}

std::string PrintfEscapes(std::string_view f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(f[i]);
    // A double-byte character is copied whole, because its second byte can have the value of a
    // backslash.
    if (IsLeadByte(c) && i + 1 < f.size()) {
      out += f.substr(i, 2);
      ++i;
      continue;
    }
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 >= f.size()) {
      out += static_cast<char>(c);
      continue;
    }
    char e = f[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default:
        // Takes any number of octal digits and keeps the low eight bits: "\101" gives 65, the
        // letter A.
        if (e >= '0' && e <= '7') {
          uint32_t v = 0;
          while (i < f.size() && f[i] >= '0' && f[i] <= '7') v = v * 8 + static_cast<uint32_t>(f[i++] - '0');
          // The loop stands behind the last digit, and the for statement is about to step once
          // more.
          --i;
          out += static_cast<char>(v & 0xFF);
        } else {
          out += e;
        }
    }
  }
  return out;
}

void PrintfCommand() {
  const ArgumentVector& a = X().arguments;
  std::string_view format = SkipLeadingBlanks(a.Arg0());
  if (format.empty()) {
    NoteCommandError();
    return;
  }
  // Each quote is optional and removed on its own.
  if (format.front() == '\'') format.remove_prefix(1);
  if (!format.empty() && format.back() == '\'') format.remove_suffix(1);
  std::vector<FormatValue> values;
  // At most ten values are used. They are evaluated before anything is printed, so an error leaves
  // no partial output.
  for (int i = 1; i < a.count && i <= 10; ++i) {
    values.emplace_back(EvaluateText(a.args[i]));
    if (g_parse.CommandErrorFlag) return;
  }
  std::string text = PrintfEscapes(format);
  EchoChar('\n');
  g_output.FormatEscapeAmp = 1;
  // Resets the flag also when PrintFormatted is left by an exception.
  struct Restore {
    ~Restore() { g_output.FormatEscapeAmp = 0; }
  } restore;
  PrintFormatted(text, values);
}

void LocateCommand() {
  SetParseText(std::string(X().arguments.Arg0()).c_str());
  uint32_t col = ArgDecimal();
  SetParseText(X().arguments.count > 1 ? X().arguments.args[1].c_str() : "");
  uint32_t row = ArgDecimal();
  // Both numbers are read before the cursor moves, so a bad row doesn't leave a half-done move.
  if (g_parse.CommandErrorFlag) return;
  SelectCommandPane();
  // The row counts from the command pane's first row, and both values are capped before they are
  // narrowed to 16 bits.
  LocateCursor(static_cast<int16_t>(std::min<uint32_t>(col, kScreenCols)),
               static_cast<int16_t>(g_screen.cur.first + std::min<uint32_t>(row, kScreenRows)));
  // Makes the next EchoCommandLine leave out its CR, which would take the cursor away from the
  // chosen column.
  X().locate = true;
}

void HomeCommand() {
  SelectCommandPane();
  LocateCursor(0, g_screen.cur.first);
}

void ClsCommand() {
  SelectCommandPane();
  for (int16_t row = g_screen.cur.first; row < g_screen.cur.end; ++row) {
    LocateCursor(0, row);
    for (int c = 0; c < kScreenCols; ++c) TerminalPutChar(' ');
  }
  HomeCommand();
}

void CommandFileCommand() {
  std::string name(SkipLeadingBlanks(X().arguments.Arg0()));
  // A file that runs itself (or runs one that runs it) ends at the bound.
  if (CommandFileDepth() >= kMaxCommandFiles) AbortWithMessage(kMsgMacroNesting);
  // A failed open is accepted if a built-in feed is active; the following lines then come from
  // that feed.
  if (!OpenCommandFile(HostFileName(name)) && !BuiltinFeedActive()) AbortWithMessage(kMsgNoSuchFile);
}

void RunControlWord(uint8_t code) {
  CommandHandler word = ControlWordFor(code);
  if (!word) {
    NoteCommandError();  // a code with no control word
    return;
  }
  // While this is set, SymbolCommand only notes an error and leaves the message to
  // ExecuteCommandWord, so it appears once.
  X().control_word = true;
  struct Clear {
    ~Clear() { X().control_word = false; }
  } clear;
  word();
}

void CallMacro(const MacroEntry& entry) {
  MacroFrame frame;
  const ArgumentVector& a = X().arguments;
  frame.args[0] = std::string(SkipLeadingBlanks(a.Arg0()));
  // Arguments beyond the tenth are dropped.
  for (int i = 1; i < a.count && i < 10; ++i) frame.args[i] = a.args[i];
  // Frames address text by its offset from the start of the store.
  frame.next = static_cast<uint32_t>(entry.body - MacroText(0));
  frame.has_body = true;
  FrameScope scope(&frame);
  RunMacroBody();
  // A BREAK outside a loop ends just this macro, and the caller goes on with its next line.
  EndLoopBreak();
}

void ExecuteCommandWord() {
  ArgumentVector& a = X().arguments;
  std::string_view arg0 = a.args[0];
  MacroEntry entry;
  // An empty word and "." are not looked up and go to the built-in handler as no match.
  if (!arg0.empty() && arg0 != ".") entry = FindMacro(arg0);
  if (!entry) {
    RunBuiltinCommand(kCodeNoMatch, X().CurrentLine, 0);
    return;
  }
  // From here on Arg0() gives only the text behind the name.
  a.arg0_offset = entry.name.size();
  // A built-in entry keeps its code in the first byte of its body. The test below sends it to a
  // command or to a control word.
  uint8_t first = static_cast<uint8_t>(entry.body[0]);
  g_parse.CommandHelpCode = static_cast<int16_t>(HelpId(first));
  if (entry.builtin && (first == 0x81 || first >= kCodeFirstCommand)) {
    // Builds the line again with the name as the store has it, so that the length passed on fits
    // the text.
    std::string line(entry.name);
    line += a.Arg0();
    for (int i = 1; i < a.count; ++i) line += "," + a.args[i];
    X().CurrentLine = line;
    RunBuiltinCommand(first, line, entry.name.size());
    return;
  }
  if (entry.builtin) {
    RunControlWord(first);
    if (g_parse.CommandErrorFlag) AbortWithMessage(kMsgCommandError);
    return;
  }
  g_parse.CommandHelpCode = 0;
  // A nested call keeps the pointer that was noted for the outermost one.
  if (X().MacroNesting == 0) NoteFreePointerForUndo();
  CallMacro(entry);
}

// name=value at the start of a line (not "==", not VAL..., not G=).
bool IsAssignment(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t start = i;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
  // The '=' must follow the word directly: "ax=5" is an assignment, "ax =5" is not.
  if (i == start || i >= line.size() || line[i] != '=') return false;
  if (i + 1 < line.size() && line[i + 1] == '=') return false;
  // The word here runs to the end of the line, so "G=" can be compared with its sign. Every name
  // that starts with VAL is excluded, "VALUE=1" too.
  std::string_view word = line.substr(start);
  return !StartsWithNoCase(word, "VAL") && !StartsWithNoCase(word, "G=");
}

void ExecuteLine() {
  Target().CheckTargetStopped();
  if (g_parse.CommandErrorFlag) return;
  std::string_view arg0 = X().arguments.args[0];
  if (arg0[0] == '&') {
    // Passes on the whole line behind the '&', not the first argument, so commas in it survive.
    std::string text(SkipLeadingBlanks(std::string_view(X().CurrentLine)).substr(1));
    Target().ProbeTextCommand(text.c_str());
    return;
  }
  if (arg0[0] == '{') {
    DefineMacro();
    return;
  }
  if (arg0 == "}" && X().arguments.count == 1) {
    EndBlockCommand();
    return;
  }
  if (IsAssignment(X().CurrentLine)) {
    std::string line(SkipLeadingBlanks(X().CurrentLine));
    // Registers come first. If the name isn't one, the error of that attempt is cleared and the
    // line is taken as a symbol definition.
    if (Target().AssignRegister(line.c_str())) return;
    ClearCommandError();
    // SymbolCommand needs the text from the name on, so no leading part may be hidden from Arg0().
    X().arguments.arg0_offset = 0;
    SymbolCommand();
    return;
  }
  ExecuteCommandWord();
}

}  // namespace

// ---- public ----

void ResetMacroLanguageState() {
  // Resets only nesting, blocks and breaks; the current line, its arguments and a pending break
  // command stay.
  X().CurrentMacroFrame = nullptr;
  X().MacroNesting = 0;
  X().MacroBreak = 0;
  X().IfDepth = 0;
  X().IfTaken = 0;
  X().control_word = false;
  X().block_line = false;
}

void ResetLineExecState() {
  g_exec = LineExecState{};
}

void EchoChar(uint8_t c) {
  if (g_output.MacroEcho) OutChar(c);
}

void EchoString(std::string_view s) {
  if (g_output.MacroEcho) OutString(s);
}

void EchoCommandLine() {
  EchoString(X().CurrentLine);
  if (X().locate) X().locate = false;
  else EchoChar('\r');
}

bool ReadCommandLine() {
  LineExecState& x = X();
  // Backs over a '?' left by earlier output, but not over a block's own prompt.
  if (g_output.LastOutChar == '?' && !x.block_line) OutChar('\b');
  if (BuiltinFeedActive()) {
    std::string line;
    while (NextBuiltinFeedLine(&line)) {
      // Empty feed lines are skipped, since they would do nothing.
      if (line.empty()) continue;
      x.CurrentLine = line;
      return true;
    }
    // The feed has run out: output is switched on again in case one of its lines turned it off,
    // and the search goes on with the other sources.
    g_output.ConsoleOutputOn = 1;
    g_parse.CommandHelpCode = 0;
    OutChar(static_cast<uint8_t>(g_settings.PromptChar));
  }
  if (x.break_command_pending) {
    uint16_t n = x.break_command_pending;
    // Cleared before use, so that a break command runs once.
    x.break_command_pending = 0;
    // 0xFFFF, or a number without a name, falls through to the normal sources.
    if (n != 0xFFFF) {
      const char* name = Target().BreakCommandName(n);
      if (name && *name) {
        x.CurrentLine = name;
        EchoCommandLine();
        return true;
      }
    }
  }
  if (x.MacroNesting > 0) {
    // Tested before the next line is expanded, so nothing more of a broken body is run.
    if (x.MacroBreak) return false;
    Target().PollRunningTarget();
    uint8_t key = PollKey();
    if (key == kEsc) {
      StopScriptsOnEsc();
      return false;
    }
    if (key == kCtrlS) {
      // Ctrl-S holds the script until some key is pressed.
      while (!GetKey()) {
      }
    }
    if (!ExpandMacroLine()) return false;
    // KEYIN in a body is replaced by a line from the keyboard. ReadEditedLine has already printed
    // it, so it isn't echoed again.
    if (!x.block_line && StartsWithNoCase(SkipLeadingBlanks(x.CurrentLine), "KEYIN")) {
      ReadEditedLine(x.CurrentLine);
      return true;
    }
    EchoCommandLine();
    return true;
  }
  // After an Esc stop, keys typed ahead are discarded so that they don't become the next command.
  if (x.MacroBreak == 2) DrainKeys();
  x.MacroBreak = 0;
  ReadEditedLine(x.CurrentLine);
  if (x.CurrentLine.size() > kLineChars) x.CurrentLine.resize(kLineChars);
  return true;
}

void FetchCommandLine() {
  if (!ReadCommandLine()) AbortCommand();
  SetParseText(X().CurrentLine.c_str());
}

void ExecuteInputLine() {
  g_parse.CommandHelpCode = 0;
  ClearCommandError();
  Target().ClearDumpContinuation();
  SplitCurrentLine();
  // A blank line runs nothing.
  if (X().arguments.has_arg0) ExecuteLine();
  // After an error the rest of a pending input string is dropped, as it was meant to follow a
  // command that worked.
  if (g_parse.CommandErrorFlag) PendingInputString.Drop();
  // Kept for later readers, because the flag itself is cleared for the next line.
  g_parse.last_error = g_parse.CommandErrorFlag;
  ClearCommandError();
}

// Returns 1 if the listing is to stop, on Ctrl-C or Esc, and 0 to go on.
int PauseOutput() {
  if (!Window().PausesListings()) {
    const uint8_t c = PollKey();
    return c == kCtrlC || c == kEsc ? 1 : 0;
  }
  // A key that is already waiting skips the pause.
  if (PollKey()) {
    OutChar('\n');
    return 0;
  }
  ShowMessageId(kMsgPause);
  PlaceCaret();
  uint8_t c = GetKey();
  // Wipes the pause message from right to left, one column per turn.
  for (int i = 0; i < 35; ++i) {
    OutChar('\b');
    OutChar(' ');
    OutChar('\b');
  }
  return c == kCtrlC || c == kEsc ? 1 : 0;
}

int NextOutputLine() {
  // With a log open or a window that doesn't pause, lines run on and a key is only polled for.
  if (IsOutputLogOpen() || !Window().PausesListings()) {
    uint8_t c = PollKey();
    return c == kCtrlC || c == kEsc ? 1 : 0;
  }
  // A page is one line less than the pane: 25 rows pause after 24 lines. The max keeps a tiny pane
  // from giving a page of zero.
  int page = std::max<int>(1, g_screen.ViewportTable[kCommandPane].end - g_screen.ViewportTable[kCommandPane].first - 1);
  // The selected pane's current bounds are in cur, so they replace the table's.
  if (g_screen.CurrentPane == kCommandPane) page = std::max<int>(1, g_screen.cur.end - g_screen.cur.first - 1);
  if (++X().lines_on_page < page) return 0;
  X().lines_on_page = 0;
  return PauseOutput();
}

void CloseCommandFileAndLog() {
  CloseCommandFiles();
  CloseOutputLog(false);
}

void StopScriptsOnEsc() {
  // The 2 stops every nested level, not only the innermost loop as BREAK does.
  X().MacroBreak = 2;
  if (!IsCommandFileOpen()) return;
  CloseCommandFiles();
  // The closed file may have switched output off and can no longer switch it on.
  g_output.ConsoleOutputOn = 1;
}

bool ScriptRunning() { return IsCommandFileOpen() || X().MacroNesting > 0; }

void OpenLogCommand(std::string_view raw_name, bool append) {
  std::string name(raw_name);
  while (!name.empty() && IsBlank(static_cast<uint8_t>(name.back()))) name.pop_back();
  // A name of nothing but blanks closes the open log.
  if (name.empty()) {
    CloseOutputLog(true);
    return;
  }
  if (!OpenOutputLog(PrefixSourceDir(name).string(), append ? LogOpenMode::kAppend : LogOpenMode::kCreate))
    AbortWithMessage(kMsgCannotCreateFile);
}

// ---- the control words ----

void WhileWord() { LoopCommand(false); }
void DoWord() { DoWhileCommand(); }
void RepeatWord() { RepeatCommand(); }
// More than one argument is passed on as an empty condition, which OpenIf rejects.
void IfWord() { OpenIf(X().arguments.count == 1 ? X().arguments.Arg0() : std::string_view()); }
void ElseWord() { ElseCommand(); }
void ForWord() { LoopCommand(true); }
void KillWord() { KillCommand(); }
void MlistWord() { MlistCommand(); }
void BreakWord() {
  // At the top level there is no body to leave, and the word does nothing.
  if (X().MacroNesting > 0) X().MacroBreak = 1;
}
void SymbolWord() { SymbolCommand(); }
void WaitWord() { WaitCommand(); }
// Silences only what goes through EchoChar and EchoString; other output is still shown.
void SallWord() { g_output.MacroEcho = 0; }
void LallWord() { g_output.MacroEcho = 1; }
void PrintfWord() { PrintfCommand(); }
void CommentWord() {}
void ListWord() { g_output.ConsoleOutputOn = 1; }
void NlistWord() { g_output.ConsoleOutputOn = 0; }
void BelWord() { Window().Beep(); }
void HomeWord() { HomeCommand(); }
void LocateWord() { LocateCommand(); }
void ClsWord() { ClsCommand(); }
void AppendLogWord() { OpenLogCommand(SkipLeadingBlanks(X().arguments.Arg0()), true); }
void LogWord() { OpenLogCommand(SkipLeadingBlanks(X().arguments.Arg0()), false); }
void CommandFileWord() { CommandFileCommand(); }

}  // namespace zl
