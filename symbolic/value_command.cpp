#include "symbolic/value_command.h"

#include <cctype>
#include <string>
#include <string_view>

#include "engine/args.h"
#include "engine/dispatch.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "symbolic/evaluator.h"
#include "symbolic/types.h"
#include "symbolic/value_print.h"
#include "symbolic/variable_views.h"
#include "target/memory_commands.h"

namespace zl {

namespace {

// The position of the last comma outside brackets and quotes (the scope address follows
// it), or npos.
size_t ScopeComma(const std::string& text) {
  int depth = 0;
  char quote = 0;
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\' && i + 1 < text.size())
        ++i;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == ',' && depth == 0) last = i;
  }
  return last;
}

// Names and wildcards only: a text the name listing can match.
bool IsNamePattern(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (!(std::isalnum(b) || c == '_' || c == '*' || c == '?' || c == ':' || b >= 0x80)) return false;
  }
  return true;
}

// The message for an expression that is no C variable and whose text lists none: the name
// that was not found, or the expression's own fault.
int NoVariableMessage(int error, EvalFault fault, std::string_view text) {
  if (error == 1 && fault == EvalFault::kOther && !IsNamePattern(text)) return kMsgBadData;
  return kMsgNoCVariable;
}

}  // namespace

void ExpressionValueCommand() {
  const char* word = g_parse.ExecuteBuffer;
  while (*word == ' ' || *word == '\t') ++word;
  const bool allow_assign = *word != '?';
  std::string text(SkipBlanks());
  uint32_t scope = Target().RegisterWord(kRegisterWordPc);
  size_t comma = ScopeComma(text);
  if (comma != std::string::npos) {
    std::string address = text.substr(comma + 1);
    text.resize(comma);
    SetParseText(address.c_str());
    scope = ArgAddress();
    if (g_parse.CommandErrorFlag) {
      ClearCommandError();
      ReportCommandError(kMsgBadAddress);
      return;
    }
  }
  ExprValue v;
  int error = EvaluateExpression(v, scope, text, allow_assign);
  const EvalFault fault = g_eval.fault;
  if (error == 0 && !ValueReadable(v)) error = kEvalUnreadable;
  switch (error) {
    case 0:
      OutChar('\n');
      OutString(TypePrefix(v.type));
      OutChar(' ');
      PrintValue(v, kPrintFull);
      RequestRefresh();
      return;
    case kEvalStoreFull:
      ReportCommandError(kMsgStoreFull);
      return;
    case kEvalSideEffect:
      ReportCommandError(kMsgSideEffect);
      return;
    case kEvalUnreadable:
      // A part of a held value that has no value (optimised out) is no memory fault.
      if (v.kind == kValueHeld) {
        OutChar('\n');
        OutString(TypePrefix(v.type));
        OutChar(' ');
        OutString(kUnavailableValue);
        return;
      }
      ReportOutsideMemory();
      return;
    case kEvalDivideByZero:
      ReportCommandError(kMsgDivideByZero);
      return;
    case 1:
      // A variable found whose type the debugging information does not describe.
      if (fault == EvalFault::kUnreadableType) {
        ReportCommandError(kMsgDebugFormat);
        return;
      }
      if (fault == EvalFault::kTooDeep) {
        ReportCommandError(kMsgTooDeep);
        return;
      }
      [[fallthrough]];
    default: {
      // Not an expression: the text is a name pattern; the matching variables are listed.
      std::string pattern = text;
      while (!pattern.empty() && (pattern.back() == ' ' || pattern.back() == '\t')) pattern.pop_back();
      size_t first = pattern.find_first_not_of(" \t");
      pattern.erase(0, first == std::string::npos ? pattern.size() : first);
      if (ListFrameVariables(scope, pattern, comma == std::string::npos) == 0)
        ReportCommandError(NoVariableMessage(error, fault, pattern));
      return;
    }
  }
}

}  // namespace zl
