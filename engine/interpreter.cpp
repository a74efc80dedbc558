/*
 * Everything here acts on one shared field, g_parse.InterpreterState; the conditional operations
 * change it only from the state they expect, so an answer or break that comes too late leaves it
 * alone.
 */
#include "engine/interpreter.h"

#include "engine/args.h"

namespace zl {

int16_t CurrentInterpreterState() { return g_parse.InterpreterState; }
void SetInterpreterState(int16_t state) { g_parse.InterpreterState = state; }

void AnswerInterpreterQuestion(bool yes) {
  if (g_parse.InterpreterState == kInterpAsking)
    g_parse.InterpreterState = yes ? kInterpAnsweredYes : kInterpAnsweredNo;
}

void RequestStopWhileStarting() {
  if (g_parse.InterpreterState == kInterpRunStarting) g_parse.InterpreterState = kInterpStopRequested;
}

void MarkExitQuestion(bool open) { g_parse.InterpreterState = open ? kInterpStopAtEnd : kInterpIdle; }

// The initializer saves the old state before the body overwrites it.
InterpreterStateScope::InterpreterStateScope(int16_t state) : saved_(g_parse.InterpreterState) {
  g_parse.InterpreterState = state;
}
InterpreterStateScope::~InterpreterStateScope() { g_parse.InterpreterState = saved_; }

}  // namespace zl
