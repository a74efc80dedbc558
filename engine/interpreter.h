// InterpreterState (ParseState, engine/args.h): what the interpreter is doing, read by run
// control and the window side. Its values are named here, and it is written only through
// these operations (engine/interpreter.cpp); the layer check refuses any other write.
#pragma once

#include <cstdint>

namespace zl {

enum InterpreterStateValue : int16_t {
  kInterpIdle = 0,
  kInterpHandler = 1,           // a built-in command's handler runs
  kInterpAsking = 2,            // the engine's message box waits for yes or no
  kInterpAnsweredYes = 3,
  kInterpAnsweredNo = 4,
  kInterpFlashCommand = 5,      // ZF works: flash messages go to the console
  kInterpStepStarting = 251,    // a step is being started
  kInterpStopRequested = 252,   // ESC or a stop request while the target runs
  kInterpRunStarting = 254,     // a run is being started
  kInterpStopAtEnd = 255,       // the exit question is open: a running target is to stop
};

int16_t CurrentInterpreterState();
void SetInterpreterState(int16_t state);

// The window side's operations on it.
// The answer to the engine's question (only while it asks).
void AnswerInterpreterQuestion(bool yes);
// A forced break while a run is being started becomes a stop request.
void RequestStopWhileStarting();
// The exit question opens (a running target is to stop at the end) or is cancelled.
void MarkExitQuestion(bool open);

// Sets a state for a scope and puts the previous one back at its end.
class InterpreterStateScope {
 public:
  explicit InterpreterStateScope(int16_t state);
  ~InterpreterStateScope();
  InterpreterStateScope(const InterpreterStateScope&) = delete;
  InterpreterStateScope& operator=(const InterpreterStateScope&) = delete;

 private:
  int16_t saved_;
};

}  // namespace zl
