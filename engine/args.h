// The shared argument cursor of the built-in commands and the readers every handler
// uses. A handler takes no arguments: it reads them from ParseCursor, which points into
// a writable buffer (EvalArgument puts a NUL behind an argument while it evaluates it).
// Every reader does nothing and returns 0 while CommandErrorFlag is set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl {

constexpr size_t kExecuteBufferBytes = 1024;

struct ParseState {
  char* ParseCursor = nullptr;         // where the next argument begins; set by RunBuiltinCommand and callers
  int16_t CommandErrorFlag = 0;        // 0 none, 1 error; the evaluator may leave -1, -2 or -3
  int16_t last_error = 0;               // the previous command's error flag (__ERR__); kept by the line executor
  char ExecuteBuffer[kExecuteBufferBytes] = {};  // the rebuilt command line the handlers parse
  int16_t SizeLetter = 'B';            // access size letter read last (ParseSizeLetter)
  int16_t InputRadix = 16;             // default radix of number arguments; N sets 16 or 10
  int16_t InterpreterState = 0;        // what the interpreter does: engine/interpreter.h, its only writer
  int16_t CommandHelpCode = 0;         // running command's code - 0x80, 0 when none
  int32_t ColonEndsArgument = 0;       // while set ":" ends an argument (configuration reader)
  uint16_t nesting = 0;                // argument scanner: bit 15 inside a quote, the rest the bracket depth
  int16_t stop_request = 0;             // the parser's stop request: CheckBreakKey reads and clears it
};
extern ParseState g_parse;
void ResetParseState();

// CommandErrorFlag is written only through these.
// A failure noticed while reading or evaluating: the flag takes code unless a failure is
// already recorded (the first failure wins).
void NoteCommandError(int16_t code = 1);
// The command has failed and said so: the flag becomes code (error reports).
void SetCommandError(int16_t code);
void ClearCommandError();
// Saves the flag and clears it; the saved value is put back at the end of the scope
// (an evaluation made on the side of a command).
class SavedCommandError {
 public:
  SavedCommandError() : saved_(g_parse.CommandErrorFlag) { ClearCommandError(); }
  ~SavedCommandError() { SetCommandError(saved_); }
  SavedCommandError(const SavedCommandError&) = delete;
  SavedCommandError& operator=(const SavedCommandError&) = delete;

 private:
  int16_t saved_;
};

// Points ParseCursor at a copy of text in ExecuteBuffer (cut to fit) and returns it.
char* SetParseText(const char* text);

// A template argument list of a numeric-mode name at `less` (its "<"), which `name` starts
// (a name that begins with a letter or "_"): the position of its matching ">", or nullptr
// when none ends it before a blank or a control character, or when a bracket inside it is
// not closed there (so "(a<b)>c" keeps its ")").
const char* TemplateArgumentsEnd(const char* name, const char* less);

char* SkipBlanks();                 // skips bytes 1 to 32
uint32_t EvalArgument();            // one argument, evaluated in numeric mode
inline uint32_t ArgExpression() { return EvalArgument(); }
inline uint32_t ArgValue() { return EvalArgument(); }
inline uint32_t ArgAddress() { return EvalArgument(); }
uint32_t NextArgAddress();          // skips one "," then ArgAddress
uint32_t NextArgValue();            // skips one "," then ArgValue
uint32_t ArgDecimal();              // decimal unless the argument begins with "!", "$" or "@"
int16_t ParseSizeLetter();          // B D L Q S W (consumed, upper-cased) or "B" (nothing consumed)
int MatchKeyword(const char* word); // 0 and the cursor behind word on a match; 1 otherwise
const char* MatchPrefix(const char* word, const char* text);  // behind the match, or nullptr
char* MatchPrefix(const char* word, char* text);
int AtArgumentsEnd();               // 1 at the end of the text or on "."
int AtDotOrEnd();                   // 1 when the character at the cursor is "." or NUL
double ParseFloatArgument(double* out);
inline int IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace zl
