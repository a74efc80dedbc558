// zelmaro-cli: the debugger's engine without windows. Command lines come from standard
// input or from the file named by --input; the Command pane's text goes to standard output.
// Window-side texts appear on marked lines: "[box caption] text" for message boxes,
// "[status] text" for the status bar, "[list] item" for lists, "[help] topic n".
#include <signal.h>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>
#include <iostream>
#include <optional>
#include <string>

#include "cli/host.h"
#include "cli/terminal.h"
#include "wiring/host.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
volatile std::sig_atomic_t g_end_signal = 0;
void OnEndSignal(int sig) { g_end_signal = sig; }

// A signal that ends the session: it interrupts a read that waits, so that the end comes at once.
void EndOn(int sig) {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(sig, &action, nullptr);
}

void Usage() {
  std::cerr << "usage: zelmaro-cli [--input FILE] [--answers YN...] [--find TEXT]... [--screen] [engine options] [program]\n";
}

}  // namespace

int main(int argc, char** argv) {
  zl::HostOptions options;
  std::string input_file;
  std::string engine_options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--input" && i + 1 < argc) {
      input_file = argv[++i];
    } else if (arg == "--answers" && i + 1 < argc) {
      options.answers = argv[++i];
    } else if (arg == "--find" && i + 1 < argc) {
      options.find_texts.push_back(zl::host::FileTextToCp932(argv[++i]));
    } else if (arg == "--screen") {
      options.dump_screen = true;
    } else if (arg == "--help") {
      Usage();
      return 0;
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "zelmaro-cli: unknown option " << arg << "\n";
      Usage();
      return 2;
    } else {
      // Terminal text, converted for the engine as its input lines are.
      if (!engine_options.empty()) engine_options += ' ';
      engine_options += zl::host::FileTextToCp932(arg);
    }
  }
  options.interactive = input_file.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (!input_file.empty()) {
    // The file becomes the standard input.
    const int fd = ::open(input_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) {
      std::cerr << "zelmaro-cli: cannot open " << input_file << ": " << std::strerror(errno) << "\n";
      return 2;
    }
    ::close(fd);
  }
  // The input is read through a buffer whose content the host sees: a script's next line
  // is read ahead while the engine works only when it is there.
  __gnu_cxx::stdio_filebuf<char> input_buffer(STDIN_FILENO, std::ios::in);
  std::istream in(&input_buffer);
  options.input_fd = STDIN_FILENO;
  zl::host::SetStartupText(engine_options);
  // While a person watches the output at a terminal, Ctrl-C reaches the engine as ESC, which
  // stops a running macro or command file. Output to a file or a pipe (a script, a CI job)
  // ends at SIGINT as at SIGTERM and SIGHUP: the target is stopped, what is pending written,
  // the state saved, and the status is 128 + the signal (a person's terminal reader ends the
  // session at SIGTERM and SIGHUP itself).
  options.interrupt = &g_interrupted;
  options.end_signal = &g_end_signal;
  options.open_probe = true;
  if (isatty(STDOUT_FILENO))
    std::signal(SIGINT, OnInterrupt);
  else
    EndOn(SIGINT);
  EndOn(SIGTERM);
  EndOn(SIGHUP);
  std::optional<zl::TerminalLineReader> terminal;
  if (options.interactive) {
    terminal.emplace(STDIN_FILENO, std::cout, &g_interrupted);
    if (terminal->Active()) options.terminal = &*terminal;
  }
  zl::HeadlessHost host(in, std::cout, options);
  return host.Run(zl::host::CoreMain);
}
