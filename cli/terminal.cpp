#include "cli/terminal.h"

#include <poll.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ostream>

namespace zl {

namespace {

// An ESC key that no sequence byte follows within this time is the key alone (a person
// at the terminal; terminals send a sequence at once).
constexpr int kLoneEscMs = 50;

// The descriptor has a byte to read within ms.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

// The terminal as it was before the reader took it, and the reader's mode, for the
// signal handlers.
int g_terminal_fd = -1;
struct termios g_saved_mode;
struct termios g_reader_mode;

void RestoreTerminal() {
  if (g_terminal_fd >= 0) ::tcsetattr(g_terminal_fd, TCSANOW, &g_saved_mode);
}

// A signal that ends the program: the terminal is given back first.
void OnEndingSignal(int sig) {
  RestoreTerminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Ctrl-Z: the terminal as it was while the program is stopped, the reader's mode again
// when it goes on.
void OnStopSignal(int) {
  int saved_errno = errno;
  RestoreTerminal();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);  // stopped here until continued
  std::signal(SIGTSTP, OnStopSignal);
  if (g_terminal_fd >= 0) ::tcsetattr(g_terminal_fd, TCSANOW, &g_reader_mode);
  errno = saved_errno;
}

// Terminal cells of UTF-8 text: two for the wide East Asian characters, none for
// combining marks, one for the rest.
int Cells(std::string_view text) {
  int cells = 0;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    bool combining = cp >= 0x300 && cp <= 0x36F;
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
                (cp >= 0x20000 && cp <= 0x3FFFD);
    cells += combining ? 0 : wide ? 2 : 1;
  }
  return cells;
}

// Bytes of the last UTF-8 character of text.
size_t LastCharBytes(std::string_view text) {
  size_t n = text.size();
  if (n == 0) return 0;
  size_t start = n - 1;
  while (start > 0 && n - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  return n - start;
}

// Bytes of the last word of text and the blanks behind it.
size_t LastWordBytes(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  while (end > 0 && text[end - 1] != ' ') --end;
  return text.size() - end;
}

}  // namespace

TerminalLineReader::TerminalLineReader(int fd, std::ostream& out,
                                       volatile std::sig_atomic_t* interrupt)
    : fd_(fd), out_(out), interrupt_(interrupt) {
  if (!::isatty(fd) || ::tcgetattr(fd, &g_saved_mode) != 0) return;
  g_reader_mode = g_saved_mode;
  g_reader_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  g_reader_mode.c_cc[VMIN] = 1;
  g_reader_mode.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &g_reader_mode) != 0) return;
  g_terminal_fd = fd;
  active_ = true;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, OnEndingSignal);
  std::signal(SIGTSTP, OnStopSignal);
  // Ctrl-C interrupts a read at the prompt, so that it can drop the line being typed.
  struct sigaction interrupt_action;
  if (::sigaction(SIGINT, nullptr, &interrupt_action) == 0) {
    interrupt_action.sa_flags &= ~SA_RESTART;
    ::sigaction(SIGINT, &interrupt_action, nullptr);
  }
}

TerminalLineReader::~TerminalLineReader() {
  if (!active_) return;
  RestoreTerminal();
  g_terminal_fd = -1;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) std::signal(sig, SIG_DFL);
}

// 1 with a byte, 0 at the end of input, -1 when Ctrl-C interrupted the read.
int TerminalLineReader::ReadByte(unsigned char* c) {
  if (!typed_.empty()) {
    *c = static_cast<unsigned char>(typed_.front());
    typed_.erase(0, 1);
    return 1;
  }
  for (;;) {
    ssize_t n = ::read(fd_, c, 1);
    if (n == 1) return 1;
    if (n < 0 && errno == EINTR) {
      if (interrupt_ && *interrupt_) return -1;
      continue;
    }
    return 0;
  }
}

bool TerminalLineReader::ByteWithin(int ms) {
  if (!typed_.empty()) return true;
  return Readable(fd_, ms);
}

void TerminalLineReader::ReadAhead() {
  unsigned char buf[256];
  while (Readable(fd_, 0) && typed_.size() < 4096) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    typed_.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
}

bool TerminalLineReader::SequenceAt(size_t i) const {
  return i + 1 < typed_.size() && (typed_[i + 1] == '[' || typed_[i + 1] == 'O');
}

uint8_t TerminalLineReader::TakeKey() {
  if (!active_) return 0;
  ReadAhead();
  while (!typed_.empty()) {
    const auto c = static_cast<unsigned char>(typed_.front());
    if (c != 0x1B) {
      typed_.erase(0, 1);
      return c == '\n' ? '\r' : c == 0x7F ? '\b' : c;
    }
    if (!SequenceAt(0)) {
      typed_.erase(0, 1);
      return c;
    }
    // A sequence: ESC O and a byte, or ESC [ up to its final byte; one not yet whole waits.
    size_t end = 2;
    if (typed_[1] == 'O') {
      end = 3;
    } else {
      while (end < typed_.size() && (static_cast<unsigned char>(typed_[end]) < 0x40 ||
                                     static_cast<unsigned char>(typed_[end]) > 0x7E))
        ++end;
      ++end;
    }
    if (end > typed_.size()) return 0;
    typed_.erase(0, end);
  }
  return 0;
}

bool TerminalLineReader::TakeEsc() {
  if (!active_) return false;
  ReadAhead();
  for (size_t i = 0; i < typed_.size(); ++i) {
    if (typed_[i] != 0x1B) continue;
    if (SequenceAt(i)) continue;
    typed_.erase(i, 1);
    return true;
  }
  return false;
}

void TerminalLineReader::Erase(std::string_view prompt, std::string* text, size_t bytes) {
  std::string gone = text->substr(text->size() - bytes);
  text->resize(text->size() - bytes);
  if (gone.find('\t') != std::string::npos) {
    out_ << '\r' << prompt << *text << "\x1b[K";
  } else {
    for (int i = Cells(gone); i > 0; --i) out_ << "\b \b";
  }
}

bool TerminalLineReader::ReadLine(std::string_view prompt, std::string_view prefill,
                                  std::string* line) {
  std::string text(prefill);
  out_ << prompt << text << std::flush;
  for (;;) {
    unsigned char c = 0;
    int got = ReadByte(&c);
    if (got == 0) {
      out_ << '\n' << std::flush;
      return false;
    }
    if (got < 0) {  // Ctrl-C: the line is dropped
      *interrupt_ = 0;
      text.clear();
      out_ << "^C\n" << prompt << std::flush;
      continue;
    }
    switch (c) {
      case '\r':
      case '\n':
        out_ << '\n' << std::flush;
        *line = text;
        return true;
      case 0x7F:
      case '\b':
        Erase(prompt, &text, LastCharBytes(text));
        break;
      case 0x15:  // Ctrl-U
        Erase(prompt, &text, text.size());
        break;
      case 0x17:  // Ctrl-W
        Erase(prompt, &text, LastWordBytes(text));
        break;
      case 0x04:  // Ctrl-D
        if (text.empty()) {
          out_ << '\n' << std::flush;
          return false;
        }
        break;
      case 0x1B: {
        // An escape sequence (cursor and function keys) is ignored. The ESC key alone (no
        // '[' or 'O' behind it) on an empty line is the key itself.
        unsigned char next = 0;
        const bool more = ByteWithin(kLoneEscMs) && ReadByte(&next) == 1;
        if (!more || (next != '[' && next != 'O')) {
          if (more) typed_.insert(0, 1, static_cast<char>(next));  // not part of a sequence
          if (text.empty()) {
            out_ << '\n' << std::flush;
            *line = "\x1b";
            return true;
          }
          break;
        }
        if (next == 'O') {
          ReadByte(&c);
        } else {
          while (ReadByte(&c) == 1 && (c < 0x40 || c > 0x7E)) {
          }
        }
        break;
      }
      default:
        if (c >= 0x20 || c == '\t') {
          text += static_cast<char>(c);
          out_ << static_cast<char>(c);
        }
    }
    out_.flush();
  }
}

}  // namespace zl
