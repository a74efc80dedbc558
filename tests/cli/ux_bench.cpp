// Benchmark driver of scripts/bench-ux (not a test): the UX listing of a loaded program,
// timed from the end of the load to the end of the listing, through the whole command
// loop of the headless host (the console text goes to a string).
// Usage: zl_ux_bench PROGRAM START END [START-UP OPTIONS]
// Prints "seconds S lines N": the listing's time and its instruction lines.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

using Clock = std::chrono::steady_clock;

int Main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zl_ux_bench PROGRAM START END [OPTIONS]\n");
    return 2;
  }
  const std::filesystem::path program = std::filesystem::absolute(argv[1]);
  const std::string start = argv[2], end = argv[3];
  const auto dir = std::filesystem::temp_directory_path() / ("zl_ux_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("ZLXQM32X.CFG") << "; every address is valid\n";
  ResetAllState();
  probetest::ResetAll();
  probetest::SetDeterministic(true);
  g_settings.StartupText = argc > 4 ? argv[4] : "-XG -B1048576";
  Clock::time_point from, to;
  ScriptBuffer script;
  script.Line("L " + program.string());
  script.Call([&] { from = Clock::now(); });
  script.Line("UX " + start + "," + end);
  script.Call([&] { to = Clock::now(); });
  std::istream in(&script);
  std::ostringstream out;
  HostOptions options;
  options.open_probe = true;
  HeadlessHost host(in, out, options);
  host.Run(CoreMain);
  ResetAllState();
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  const std::string text = out.str();
  size_t lines = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    if (at + 18 < text.size() && text[at + 9] == ' ' && text.compare(at + 18, 4, "    ") == 0) ++lines;
  std::printf("seconds %.4f lines %zu\n", std::chrono::duration<double>(to - from).count(), lines);
  return lines ? 0 : 1;
}

}  // namespace
}  // namespace zl::test

int main(int argc, char** argv) { return zl::test::Main(argc, argv); }
