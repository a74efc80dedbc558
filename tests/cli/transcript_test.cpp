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
// Lines in expect/absent are compared with trailing blanks removed; empty lines at the end
// of an expect block are dropped.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
  std::string input;
  std::vector<std::vector<std::string>> expect;  // blocks, each contiguous, in order
  std::vector<std::string> absent;
  std::vector<std::string> env;
  std::vector<std::string> match;
  std::vector<std::string> stderr_lines;
  int exit_status = 0;
  std::map<std::string, std::string> bytes;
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
        if (section == "expect") c.expect.emplace_back();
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

TEST_P(TranscriptTest, Runs) {
  const Case& c = GetParam();
  fs::path work = fs::temp_directory_path() / ("zl-case-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  // The work folder holds the sample set-up that scripts/run starts with.
  fs::copy(fs::path(ZL_TEST_SOURCE_DIR) / "resources/sample", work, fs::copy_options::recursive);
  for (const std::string& name : c.removed) fs::remove(work / name);
  for (const auto& [name, text] : c.files) std::ofstream(work / name, std::ios::binary) << text;
  std::ofstream(work / "input.txt", std::ios::binary) << c.input;

  std::string env;
  for (const std::string& e : c.env) env += "'" + e + "' ";
  std::string cmd = "cd '" + work.string() + "' && env " + env + "'" + ZL_CLI_PATH + "' --input input.txt " +
                    c.host + " " + c.options + " > output.txt 2> stderr.txt";
  int status = std::system(cmd.c_str());
  auto read_lines = [&](const char* name, std::string* text) {
    std::ifstream file(work / name, std::ios::binary);
    text->assign(std::istreambuf_iterator<char>(file), {});
    std::vector<std::string> lines;
    std::istringstream split(*text);
    for (std::string l; std::getline(split, l);) lines.push_back(RTrim(l));
    return lines;
  };
  std::string output, errors;
  const std::vector<std::string> lines = read_lines("output.txt", &output);
  const std::vector<std::string> error_lines = read_lines("stderr.txt", &errors);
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
