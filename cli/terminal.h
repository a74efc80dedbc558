// The terminal of an interactive zelmaro-cli. The host reads each line itself, with the
// terminal's own echo and line mode off, and shows what is typed only after the prompt
// it belongs to: lines typed ahead or pasted while a command runs wait unseen until their
// prompt comes, so that each prompt, its line and its output stay together.
#pragma once

#include <termios.h>

#include <csignal>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zl {

class TerminalLineReader {
 public:
  // Takes the terminal on fd when it is one (Active() tells). interrupt is the flag that
  // the Ctrl-C handler sets: at the prompt Ctrl-C drops the line being typed.
  TerminalLineReader(int fd, std::ostream& out, volatile std::sig_atomic_t* interrupt);
  ~TerminalLineReader();  // gives the terminal back as it was
  TerminalLineReader(const TerminalLineReader&) = delete;
  TerminalLineReader& operator=(const TerminalLineReader&) = delete;

  bool Active() const { return active_; }

  // Shows prompt and prefill (UTF-8) and reads the line the user edits from the prefill
  // on: printable characters, Backspace, Ctrl-U (the whole line), Ctrl-W (a word), Enter.
  // Other control keys and escape sequences are ignored. False at the end of input
  // (Ctrl-D on an empty line, or the terminal gone).
  // A lone ESC key (no escape sequence behind it) on an empty line gives the line "\x1b".
  bool ReadLine(std::string_view prompt, std::string_view prefill, std::string* line);

  // While a command runs: takes what was typed without waiting; true when it held a lone
  // ESC key (taken). Everything else stays for the next ReadLine.
  bool TakeEsc();
  // While a command runs: the oldest key typed, taken, without waiting (0 none). Enter is
  // given as CR and Backspace as BS, as the window program gives them; an escape sequence
  // (a cursor or function key) is dropped; a lone ESC key is taken and returned.
  uint8_t TakeKey();
  // Something was typed (a line may be read without waiting for its first key).
  bool InputReady() { return ByteWithin(0); }

 private:
  int ReadByte(unsigned char* c);
  void ReadAhead();  // what was typed, into typed_, without waiting
  bool SequenceAt(size_t i) const;  // typed_[i], an ESC, begins a cursor or function key's sequence
  bool ByteWithin(int ms);  // a byte can be read within ms

  std::string typed_;  // bytes TakeEsc read ahead, given out first by ReadByte
  void Erase(std::string_view prompt, std::string* text, size_t bytes);

  int fd_;
  std::ostream& out_;
  volatile std::sig_atomic_t* interrupt_;
  bool active_ = false;
};

}  // namespace zl
