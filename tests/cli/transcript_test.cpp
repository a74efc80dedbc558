// Whole-program tests: each case file under cases/ holds blocks of command lines for
// zelmaro-cli and the console text expected back. The program runs in a fresh folder
// holding the shipped sample set-up (as scripts/run does) and any files the case declares.
//
// Case file format (sections start with "--- "):
//   === name                 starts a case
//   --- options              one line: the engine's start-up options
//   --- host                 one line: extra zelmaro-cli options (e.g. --answers YN)
//   --- file NAME            the file's text (lines end with LF) until the next section
//   --- remove NAME          the sample set-up's file is not there
//   --- fixture NAME         a program built under tests/fixtures/run is copied in (the case
//                            is skipped when the cross tools did not build it)
//   --- source NAME          a source file of tests/fixtures/run is copied in (NAME may
//                            name folders: they are made)
//   --- input                command lines, typed in order
//   --- env                  NAME=value lines: the environment of the run
//   --- expect               lines that must appear in the output, contiguous; several blocks
//                            must appear in their order
//   --- match                regular expressions (ECMAScript), each matching a whole output
//                            line after the line the one before matched
//   --- absent               lines that must not appear in the output
//   --- stderr               lines that must appear in the error output
//   --- exit                 one line: the exit status (0 when not given)
//   --- bytes NAME           one line: the file's exact bytes after the run, C escapes (\r \n \t \\ \xHH)
//   --- dir NAME             a directory made before the run
//   --- mode NAME OCTAL      the permissions of a file (or "." for the folder) during the run;
//                            when the suite runs as root, the case runs as the user nobody so
//                            that they hold
//   --- limit BYTES          the program's file-size limit
//   --- nofile PREFIX        no name in the folder begins with PREFIX after the run
//   --- terminal             the program runs on a pseudo-terminal; once it shows its first
//                            prompt the whole input is typed at once, then Ctrl-D
// Lines in expect/absent are compared with trailing blanks removed; empty lines at the end
// of an expect block are dropped. The code pane's "[code]" and "[cursor]" lines and the
// variable views' "[watch]" and "[local]" lines are left out of the output that expect and
// match blocks see, each kind unless one of the case's expect blocks names it.
#include <gtest/gtest.h>

#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string file;
  std::string name;
  std::string options;
  std::string host;
  std::map<std::string, std::string> files;
  std::vector<std::string> removed;
  std::vector<std::string> fixtures;
  std::vector<std::string> sources;
  std::string input;
  std::vector<std::vector<std::string>> expect;  // blocks, each contiguous, in order
  std::vector<std::string> absent;
  std::vector<std::string> env;
  std::vector<std::string> match;
  std::vector<std::string> stderr_lines;
  int exit_status = 0;
  std::map<std::string, std::string> bytes;
  std::vector<std::string> dirs;
  std::vector<std::pair<std::string, fs::perms>> modes;
  rlim_t file_size_limit = RLIM_INFINITY;
  std::vector<std::string> no_file_prefixes;
  bool terminal = false;
};

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'x':
        out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default: out += c;
    }
  }
  return out;
}

std::string RTrim(std::string s) {
  s.erase(s.find_last_not_of(" \r") + 1);
  return s;
}

std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  fs::path dir = fs::path(ZL_TEST_SOURCE_DIR) / "tests/cli/cases";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".case") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::ifstream in(path);
    std::string line, section, section_arg;
    while (std::getline(in, line)) {
      if (line.rfind("=== ", 0) == 0) {
        Case fresh;
        fresh.file = path.filename().string();
        fresh.name = line.substr(4);
        cases.push_back(std::move(fresh));
        section.clear();
        continue;
      }
      if (cases.empty()) continue;
      Case& c = cases.back();
      if (line.rfind("--- ", 0) == 0) {
        std::istringstream words(line.substr(4));
        words >> section;
        std::getline(words >> std::ws, section_arg);
        if (section == "file") c.files[section_arg];
        if (section == "remove") c.removed.push_back(section_arg);
        if (section == "fixture") c.fixtures.push_back(section_arg);
        if (section == "source") c.sources.push_back(section_arg);
        if (section == "expect") c.expect.emplace_back();
        if (section == "dir") c.dirs.push_back(section_arg);
        if (section == "limit") c.file_size_limit = std::stoul(section_arg);
        if (section == "nofile") c.no_file_prefixes.push_back(section_arg);
        if (section == "terminal") c.terminal = true;
        if (section == "mode") {
          size_t blank = section_arg.rfind(' ');
          c.modes.emplace_back(section_arg.substr(0, blank),
                               static_cast<fs::perms>(std::stoul(section_arg.substr(blank + 1), nullptr, 8)));
        }
        continue;
      }
      if (section == "options") c.options = line;
      else if (section == "host") c.host = line;
      else if (section == "file") c.files[section_arg] += line + "\n";
      else if (section == "input") c.input += line + "\n";
      else if (section == "expect") c.expect.back().push_back(RTrim(line));
      else if (section == "absent") c.absent.push_back(RTrim(line));
      else if (section == "env" && !line.empty()) c.env.push_back(line);
      else if (section == "match" && !line.empty()) c.match.push_back(line);
      else if (section == "stderr" && !line.empty()) c.stderr_lines.push_back(RTrim(line));
      else if (section == "exit" && !line.empty()) c.exit_status = std::stoi(line);
      else if (section == "bytes" && !line.empty()) c.bytes[section_arg] = Unescape(line);
    }
  }
  // A blank line that separates cases is not part of an expected block.
  for (Case& c : cases) {
    for (auto& block : c.expect)
      while (!block.empty() && block.back().empty()) block.pop_back();
    while (!c.absent.empty() && c.absent.back().empty()) c.absent.pop_back();
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ": " << c.name; }

class TranscriptTest : public ::testing::TestWithParam<Case> {};

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The lines of a text, trailing blanks removed.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string l; std::getline(split, l);) lines.push_back(RTrim(l));
  return lines;
}

constexpr uid_t kNobody = 65534;

// In the child: the file-size limit, then the user (when permissions must hold for root).
void EnterRunLimits(const Case& c, bool as_nobody) {
  if (c.file_size_limit != RLIM_INFINITY) {
    rlimit limit{c.file_size_limit, c.file_size_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
    ::_exit(126);
}

// Runs command through the shell in work; its standard output and error go to the given
// files. Returns the wait status.
int RunWithFiles(const Case& c, const fs::path& work, const std::string& command, bool as_nobody) {
  pid_t pid = ::fork();
  if (pid == 0) {
    EnterRunLimits(c, as_nobody);
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Runs command on a pseudo-terminal: once the first prompt shows, the input is typed at
// once and ended with Ctrl-D. Returns the wait status; *output is what the terminal showed.
int RunOnTerminal(const Case& c, const fs::path& work, const std::string& command, std::string* output) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    EnterRunLimits(c, false);
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool typed = false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program has ended (EIO)
    output->append(buf, static_cast<size_t>(n));
    if (!typed && output->find('>') != std::string::npos) {
      typed = true;
      std::string keys = c.input + "\x04";
      EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  output->erase(std::remove(output->begin(), output->end(), '\r'), output->end());
  return status;
}

TEST_P(TranscriptTest, Runs) {
  const Case& c = GetParam();
  const fs::path fixtures = fs::path(ZL_TEST_BINARY_DIR) / "tests/fixtures/run";
  for (const std::string& name : c.fixtures)
    if (!fs::exists(fixtures / name)) GTEST_SKIP() << "fixture " << name << " not built (no cross tools)";
  fs::path work = fs::temp_directory_path() / ("zl-case-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  // The work folder holds the sample set-up that scripts/run starts with.
  fs::copy(fs::path(ZL_TEST_SOURCE_DIR) / "resources/sample", work, fs::copy_options::recursive);
  for (const std::string& name : c.removed) fs::remove(work / name);
  for (const std::string& name : c.fixtures) fs::copy_file(fixtures / name, work / name);
  for (const std::string& name : c.sources) {
    fs::create_directories((work / name).parent_path());
    fs::copy_file(fs::path(ZL_TEST_SOURCE_DIR) / "tests/fixtures/run" / name, work / name);
  }
  for (const auto& [name, text] : c.files) {
    fs::create_directories((work / name).parent_path());
    std::ofstream(work / name, std::ios::binary) << text;
  }
  for (const std::string& name : c.dirs) fs::create_directories(work / name);
  std::ofstream(work / "input.txt", std::ios::binary) << c.input;
  for (const char* name : {"output.txt", "stderr.txt"}) std::ofstream(work / name);
  // Root reads and writes past permissions: a case that sets them runs as nobody.
  bool as_nobody = !c.modes.empty() && ::geteuid() == 0;
  if (as_nobody) {
    for (const auto& e : fs::recursive_directory_iterator(work)) ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(work.c_str(), kNobody, kNobody), 0);
  }
  for (const auto& [name, perms] : c.modes) fs::permissions(work / name, perms);

  std::string env;
  for (const std::string& e : c.env) env += "'" + e + "' ";
  // The user nobody may not reach the build tree (a clone under /root): it runs a copy.
  fs::path cli(ZL_CLI_PATH);
  if (as_nobody) {
    fs::copy_file(cli, work / ".zelmaro-cli", fs::copy_options::overwrite_existing);
    ASSERT_EQ(::lchown((work / ".zelmaro-cli").c_str(), kNobody, kNobody), 0);
    cli = work / ".zelmaro-cli";
  }
  std::string program = "env " + env + "'" + cli.string() + "' " + c.host + " " + c.options;
  std::string output, errors;
  int status = 0;
  if (c.terminal) {
    status = RunOnTerminal(c, work, "exec " + program + " 2> stderr.txt", &output);
  } else {
    status = RunWithFiles(c, work, program + " --input input.txt > output.txt 2> stderr.txt", as_nobody);
    output = ReadText(work / "output.txt");
  }
  errors = ReadText(work / "stderr.txt");
  std::vector<std::string> lines = SplitLines(output);
  // The code pane's and the variable views' marked lines, each kind left out unless expected.
  for (const char* mark : {"[code]", "[cursor]", "[watch]", "[local]"}) {
    const auto is_marked = [mark](const std::string& l) { return l.rfind(mark, 0) == 0; };
    bool expected = false;
    for (const std::vector<std::string>& block : c.expect)
      for (const std::string& l : block) expected = expected || is_marked(l);
    if (!expected) std::erase_if(lines, is_marked);
  }
  const std::vector<std::string> error_lines = SplitLines(errors);
  SCOPED_TRACE(c.file + ": " + c.name + "\n--- output\n" + output + "--- stderr\n" + errors);
  ASSERT_TRUE(WIFEXITED(status)) << "the program did not exit normally";
  EXPECT_EQ(WEXITSTATUS(status), c.exit_status);

  size_t from = 0;
  for (size_t b = 0; b < c.expect.size(); ++b) {
    const std::vector<std::string>& block = c.expect[b];
    bool found = false;
    for (size_t i = from; !found && i + block.size() <= lines.size(); ++i) {
      found = true;
      for (size_t k = 0; found && k < block.size(); ++k) found = lines[i + k] == block[k];
      if (found) from = i + block.size();
    }
    EXPECT_TRUE(found) << "expected block " << b + 1 << " not found in order";
    if (!found) break;
  }
  size_t next = 0;
  for (const std::string& pattern : c.match) {
    const std::regex re(pattern);
    while (next < lines.size() && !std::regex_match(lines[next], re)) ++next;
    EXPECT_LT(next, lines.size()) << "no line after the previous match matches " << pattern;
    ++next;
  }
  for (const std::string& e : c.stderr_lines)
    EXPECT_NE(std::find(error_lines.begin(), error_lines.end(), e), error_lines.end()) << "not on stderr: " << e;
  for (const std::string& a : c.absent)
    EXPECT_EQ(std::find(lines.begin(), lines.end(), a), lines.end()) << "unexpected line: " << a;
  for (const auto& [name, bytes] : c.bytes) {
    std::ifstream f(work / name, std::ios::binary);
    std::string actual((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(actual, bytes) << "file " << name;
  }
  for (const std::string& prefix : c.no_file_prefixes)
    for (const auto& e : fs::directory_iterator(work))
      EXPECT_NE(e.path().filename().string().rfind(prefix, 0), 0u) << "left behind: " << e.path().filename();
  fs::permissions(work, fs::perms::owner_all);
  fs::remove_all(work);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptTest, ::testing::ValuesIn(LoadCases()), CaseName);

}  // namespace
