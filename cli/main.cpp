// zelmaro-cli: the debugger's engine without windows. Command lines come from standard
// input or from the file named by --input; the Command pane's text goes to standard output.
// Window-side texts appear on marked lines: "[box caption] text" for message boxes,
// "[status] text" for the status bar, "[list] item" for lists, "[help] topic n".
#include <csignal>
#include <cstring>

#include <unistd.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "cli/host.h"
#include "cli/terminal.h"
#include "engine/codec.h"
#include "engine/core_main.h"
#include "engine/settings.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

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
      options.find_texts.push_back(zl::DecodeTextFile(argv[++i]));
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
      engine_options += zl::DecodeTextFile(arg);
    }
  }
  std::ifstream file;
  if (!input_file.empty()) {
    file.open(input_file, std::ios::binary);
    if (!file) {
      std::cerr << "zelmaro-cli: cannot open " << input_file << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  std::istream& in = input_file.empty() ? std::cin : file;
  options.interactive = input_file.empty() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  zl::g_settings.StartupText = engine_options;
  // Ctrl-C reaches the engine as ESC, which stops a running macro or command file.
  options.interrupt = &g_interrupted;
  options.open_probe = true;
  std::signal(SIGINT, OnInterrupt);
  std::optional<zl::TerminalLineReader> terminal;
  if (options.interactive) {
    terminal.emplace(STDIN_FILENO, std::cout, &g_interrupted);
    if (terminal->Active()) options.terminal = &*terminal;
  }
  zl::HeadlessHost host(in, std::cout, options);
  return host.Run(zl::CoreMain);
}
