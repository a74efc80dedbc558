// Benchmark driver of scripts/bench-search (not a test): S over the simulated target's 32 MB
// of RAM through the whole command loop of the headless host, timed from the end of the line
// before it to the next prompt. The pattern stands once near the end of the range.
// Usage: zl_search_bench [REPEATS]
// Prints "seconds S found F" per search: its time and the addresses it printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_session.h"

namespace zl::test {
namespace {

using Clock = std::chrono::steady_clock;

int Main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const auto dir = std::filesystem::temp_directory_path() / ("zl_search_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("ZLXQM32X.CFG") << "; every address is valid\n";
  ResetAllState();
  probetest::ResetAll();
  probetest::SetDeterministic(true);
  std::vector<Clock::time_point> from(repeats), to(repeats);
  ScriptBuffer script;
  script.Line("EB 81FFFFF0,12,34,56");
  for (int i = 0; i < repeats; ++i) {
    script.Call([&from, i] { from[i] = Clock::now(); });
    script.Line("S 80000000,81FFFFFF,12,34,56");
    script.Call([&to, i] { to[i] = Clock::now(); });
  }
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
  size_t found = 0;
  for (size_t at = text.find("\n81FFFFF0"); at != std::string::npos; at = text.find("\n81FFFFF0", at + 1)) ++found;
  for (int i = 0; i < repeats; ++i)
    std::printf("seconds %.4f found %zu\n", std::chrono::duration<double>(to[i] - from[i]).count(), found / repeats);
  return found == static_cast<size_t>(repeats) ? 0 : 1;
}

}  // namespace
}  // namespace zl::test

int main(int argc, char** argv) { return zl::test::Main(argc, argv); }
