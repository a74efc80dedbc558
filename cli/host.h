// The headless host: runs the engine without windows. It resumes the engine from a
// loop, hands it command lines, serves its window requests and prints what the engine
// shows in the Command pane as UTF-8 text, line by line, with control characters other
// than TAB shown as ^X. Read from a file, the lines wait while the target runs (a line
// holding only the ESC character is typed as the ESC key at once, also while a run waits
// inside its command or a command file, a macro or a WAIT runs), unless the program reads
// them through its get-character call (TakeTypedKey); status-bar reports come
// on lines of their own, marked "[status]". At the end of the input a target that still
// runs is stopped (a script's after a second of its own), its stop shown, and the program
// ends. Listings are not paused after a screenful: no key wait takes a script's next line.
// What is printed reaches the output at each prompt and before each wait (a file or a pipe
// holds it while the target runs). A signal that ends the session (end_signal) ends it as
// the end of the input does, at once: the target stopped, what is pending written, the
// state file saved as at the exit; the status is then 128 + the signal's number.
// The folder's state file is locked for the session: a second session in the folder says at
// its start that it leaves the state file to the first (it does not save its own).
#pragma once

#include <chrono>
#include <csignal>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "wiring/host.h"

namespace zl {

class TerminalLineReader;

struct HostOptions {
  std::string answers;       // scripted answers to boxes and lists: Y yes/OK, N no/cancel
  char default_answer = 'N'; // answer once the script is used up
  // The texts the find dialog is answered with, one per find (CP932); a find next searches
  // the last one again. Without one left a find is cancelled.
  std::vector<std::string> find_texts;
  bool dump_screen = false;  // print the screen's rows at the end
  // Open the probe before the engine starts (and close it at the end); a failed open ends
  // the run with exit status 1 and the library's text on the error stream.
  bool open_probe = false;
  // A person at a terminal: the prompt is shown before each line is read, and the engine's
  // echo of a typed line (already shown by the terminal) is not printed again.
  bool interactive = false;
  // With interactive: the terminal's lines are read through this reader, which shows each
  // line after its prompt, with the text the line editor holds (a recalled line) to edit.
  TerminalLineReader* terminal = nullptr;
  // Set (by a signal handler) when the user interrupts: the engine is given ESC, as a
  // user at the console would type it to stop a running macro or command file.
  volatile std::sig_atomic_t* interrupt = nullptr;
  // Set (by a signal handler) to the number of a signal that ends the session.
  volatile std::sig_atomic_t* end_signal = nullptr;
  // The descriptor the input stream reads (-1: a stream in memory): while the engine works,
  // the script's next line is read ahead only when it is there, never waited for.
  int input_fd = -1;
};

// The host is the engine's window side: it implements the window port.
class HeadlessHost : public WindowPort {
 public:
  HeadlessHost(std::istream& in, std::ostream& out, HostOptions options, std::ostream* err = nullptr);
  // Connects the subsystems with this host as the window side, runs the engine function
  // until it asks to close the program (or parks) and returns the process exit status.
  int Run(EngineMainFn engine_main);
  // Where the headless window of a view stands (what its refreshes hand over).
  ViewPosition& WindowPosition(ViewId id) { return positions_[id]; }

  // The window port.
  void ServeRequest(GuiRequestBlock& request) override;
  void CommandPaneByte(uint8_t c) override;
  void CommandPaneText(std::string_view run) override;
  // The code pane is printed as a "[code]" block when the engine next waits for a line
  // (once, however often a command drew it): the title, then each row behind a mark of its
  // attribute (">" the PC row, "*" a breakpoint row, "+" the marked row, else a blank),
  // and with the code cursor on "[cursor] row R column C" (R counted from 1).
  void CodePaneShown() override;
  void Beep() override;
  bool PausesListings() override;
  // A box: printed as "[box caption] text", answered from the script.
  uint32_t ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind kind) override;
  // A timer tick: the engine resumed once, its request served.
  void RunTimerTick() override;
  // The program's get-character call while a command runs the target: a script's next
  // line, read ahead when it is there, gives its characters one a call and then CR (Enter);
  // at a terminal the keys typed meanwhile. What the program does not take is the input of
  // the prompt after the stop. A script's line holding only ESC, or the ESC key, stops the
  // run as it does unread, and the program is given ESC.
  uint8_t TakeTypedKey() override;

 private:
  void PrintCodePane();
  // The lines of a variable view (the Watch or Local window's) as a block of marked lines.
  void PrintView(ViewId id, const char* mark);
  void ServeMessageBox(GuiRequestBlock& request);
  void ServeSystemError();
  void ShowStatusText();
  void PrintHeldStatus();
  void ServeList(GuiRequestBlock& request);
  void ServeModuleList();
  void ServeFind(GuiRequestBlock& request);
  void ServeInspect();
  char NextAnswer();
  bool FeedLine();
  bool InputReady(bool buffered_only);
  bool NextLineIsEsc();
  bool StopAtEndOfInput();
  bool EscWhileBusy();  // ESC typed while a command runs: true when it was taken
  void FlushLine(bool force);
  void Print(std::string_view cp932_line);
  bool ReadInputLine(const std::string& prefill, std::string* raw);
  // The output so far written out, then a short pause (a wait that lets time pass).
  void Pause();
  // A signal to end the session came: true from then on.
  bool Ending();

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;          // the host's own messages
  int line_number_ = 0;        // input lines read
  std::optional<std::string> peeked_;  // a line read ahead while the target runs or the engine works
  // What is left of a line the running program took keys from (CP932, its Enter not taken):
  // the next line typed at the prompt.
  std::optional<std::string> rest_;
  bool input_end_ = false;             // a read found the end of the input
  // The end of the input was first seen with the target running (none: not seen since it ran).
  std::optional<std::chrono::steady_clock::time_point> end_seen_;
  bool end_stop_sent_ = false;  // the target was stopped at the end of the input
  std::string shown_prompt_;   // interactive: the partial line shown as the prompt
  std::string fed_line_;       // interactive: the line typed at that prompt (CP932)
  bool echo_pending_ = false;  // interactive: the engine's echo of fed_line_ is still to come
  HostOptions options_;
  size_t answer_index_ = 0;
  size_t find_index_ = 0;            // the next of options_.find_texts
  std::string find_text_;            // the text searched last
  std::vector<unsigned char> line_;  // the Command pane line being printed
  size_t col_ = 0;
  int escape_ = 0;                   // 1 after 0xFF: the next byte is a colour code
  bool flushed_early_ = false;       // the line was printed before its end (ahead of a box)
  std::vector<std::string> held_status_;  // "[status]" lines waiting for the line being printed
  bool code_pending_ = false;  // the code pane was drawn for a stop or a code command
  bool start_load_checked_ = false;  // the program named on the command line was asked for
  bool closing_ = false;  // the engine asked to close: it is given the exit as the window side gives it
  int ending_signal_ = 0;  // the signal that ends the session (0 none)
  int stop_turns_ = 0;     // turns given to the target to stop since that signal
  ViewPosition positions_[kViewIds];  // where each view's window stands (a view may keep its own)
};

}  // namespace zl
