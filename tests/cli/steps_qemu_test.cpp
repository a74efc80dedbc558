// P against gdb-multiarch's next, and K against its bt, on QEMU's 4Kc (Malta board; gdb
// loads the program into its RAM). From the first stop of a breakpoint on each line that
// has a statement row, one P and one next must leave the PC at the same address, and K
// there must list the functions and return addresses bt lists (gdb's inline frames aside:
// K shows an inlined helper's code as its caller's frame). Then the whole sequence of steps
// from main's breakpoint until main returns must be gdb's.
//
// ZL_STEPS_PROGRAMS (ELF files; a program's byte order chooses the board's) compares those
// programs instead and prints the counts: scripts/steps-vs-gdb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/symbolic/tool_run.h"

namespace zl::test {
namespace {

std::string Fixture(const std::string& name) { return std::string(ZL_TEST_BINARY_DIR) + "/tests/fixtures/run/" + name; }

bool BigEndian(const std::string& elf) {
  return RunTool({"readelf", "-h", elf}).output.find("big endian") != std::string::npos;
}

// gdb's side, in its Python: QEMU started on a free port; the program loaded afresh (its
// .bss zeroed) for each line; the park loop behind _start's call of main ends a run that
// never reaches the line. It prints "LINE spec", "START pc", "BT pc name" (real frames only)
// and "STOP pc"; in the sequence from main, "STOP pc" after each next.
constexpr const char* kGdbScript = R"PY(
import atexit, gdb, socket, subprocess, time
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("set width 0")
so = socket.socket(); so.bind(("127.0.0.1", 0)); port = so.getsockname()[1]; so.close()
qemu = subprocess.Popen([QEMU, "-M", "malta", "-cpu", "4Kc", "-m", "64", "-display", "none", "-monitor", "none",
                         "-serial", "none", "-nodefaults", "-bios", ZERO, "-gdb", "tcp:127.0.0.1:%d" % port, "-S"],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
atexit.register(qemu.kill)  # also when the script fails
for i in range(200):
    try:
        gdb.execute("target remote 127.0.0.1:%d" % port, to_string=True)
        break
    except gdb.error:
        time.sleep(0.05)
inf = gdb.selected_inferior()
bss = (0, 0)
for l in gdb.execute("info files", to_string=True).splitlines():
    p = l.split()
    if len(p) >= 5 and p[4] == ".bss":
        bss = (int(p[0], 16), int(p[2], 16))
main = int(gdb.parse_and_eval("(unsigned)&main")) & 0xffffffff
start = int(gdb.parse_and_eval("(unsigned)&_start")) & 0xffffffff
park = None
stops = []
gdb.events.stop.connect(lambda ev: stops.append(ev))

def real(f):
    while f is not None and f.type() == gdb.INLINE_FRAME:
        f = f.older()
    return f

def show(tag):
    f = gdb.selected_frame()
    print("%s %08x" % (tag, f.pc() & 0xffffffff), flush=True)

def bt():
    g, n = gdb.selected_frame(), 0
    while g is not None and n < 40:
        if g.type() != gdb.INLINE_FRAME:
            print("BT %08x %s" % (g.pc() & 0xffffffff, g.name()), flush=True)
        try:
            g = g.older()
        except gdb.error:
            break
        n += 1

def fresh(spec):
    global park
    gdb.execute("load", to_string=True)
    if park is None:  # read from the target's memory: only after the load
        for insn in gdb.selected_frame().architecture().disassemble(start, count=16):
            if insn["asm"].startswith("jal") and ("%x" % main) in insn["asm"]:
                park = insn["addr"] + 8
    if bss[1] > bss[0]:
        inf.write_memory(bss[0], b"\0" * (bss[1] - bss[0]))
    gdb.execute("set $pc = %d" % start)
    gdb.execute("set $sp = 0x81000000")
    gdb.execute("delete", to_string=True)
    gdb.execute("tbreak %s" % spec, to_string=True)
    if park is not None:
        gdb.execute("break *%d" % park, to_string=True)
    del stops[:]
    gdb.execute("continue", to_string=True)
    pc = gdb.selected_frame().pc() & 0xffffffff
    return stops and isinstance(stops[-1], gdb.BreakpointEvent) and pc != park

for spec in LINES:
    print("LINE", spec, flush=True)
    try:
        if not fresh(spec):
            continue
        show("START")
        bt()
        gdb.execute("next", to_string=True)
        show("STOP")
    except gdb.error as e:
        print("ERROR", e, flush=True)
print("LINE main", flush=True)
if fresh("main"):
    show("START")
    for i in range(300):
        gdb.execute("next", to_string=True)
        f = real(gdb.selected_frame())
        if f is None or f.name() != "main":
            break
        show("STOP")
gdb.execute("kill")
qemu.wait()
)PY";

// The lines with a statement row in the program's C files ("file:line"), by readelf.
std::vector<std::string> StatementLines(const std::string& elf) {
  const std::string out = RunTool({"mipsel-linux-gnu-readelf", "--debug-dump=decodedline", elf}).output;
  std::vector<std::string> lines;
  const std::regex row(R"(^(\S+\.c)\s+(\d+)\s+0x[0-9a-f]+(?:\s+\d+)?\s+x\s*$)");
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    const std::string spec = std::regex_match(l, m, row) ? m[1].str() + ":" + m[2].str() : "";
    if (!spec.empty() && std::find(lines.begin(), lines.end(), spec) == lines.end()) lines.push_back(spec);
  }
  return lines;
}

using Frames = std::vector<std::pair<uint32_t, std::string>>;  // {pc, function}, innermost first

struct Run {
  std::string spec;       // "file:line" or "main"
  uint32_t start = 0;
  Frames frames;          // gdb's bt at the start
  std::vector<uint32_t> stops;
};

std::vector<Run> GdbRuns(const std::string& elf, const std::vector<std::string>& lines, std::string* log) {
  ScratchDir dir("steps_qemu");
  WriteFile(dir.File("zero.bin"), std::string(4, '\0'));
  std::string list = "[";
  for (const std::string& l : lines) list += "\"" + l + "\",";
  list += "]";
  WriteFile(dir.File("steps.py"), std::string("QEMU = \"") + (BigEndian(elf) ? "qemu-system-mips" : "qemu-system-mipsel") +
                                      "\"\nZERO = \"" + dir.File("zero.bin") + "\"\nLINES = " + list + "\n" + kGdbScript);
  *log = RunTool({"timeout", "900", "gdb-multiarch", "-batch", "-nx", "-x", dir.File("steps.py"), elf}).output;
  std::vector<Run> runs;
  std::istringstream in(*log);
  for (std::string l; std::getline(in, l);) {
    std::istringstream words(l);
    std::string tag, a, b;
    words >> tag >> a >> b;
    if (tag == "LINE") {
      runs.emplace_back();
      runs.back().spec = a;
    }
    if (runs.empty() || (tag != "START" && tag != "BT" && tag != "STOP") || a.empty()) continue;
    const uint32_t pc = static_cast<uint32_t>(std::stoul(a, nullptr, 16));
    if (tag == "START") runs.back().start = pc;
    if (tag == "BT") runs.back().frames.push_back({pc, b});
    if (tag == "STOP") runs.back().stops.push_back(pc);
  }
  std::erase_if(runs, [](const Run& r) { return r.start == 0 || r.stops.empty(); });
  return runs;
}

// zelmaro-cli's side: per run the program loaded afresh, G to gdb's start, K, then as many
// P as gdb made nexts; the PC after each (H _PC) and K's frames at the start.
struct Ours {
  std::vector<std::vector<uint32_t>> pcs;  // per run: the start, then after each P
  std::vector<Frames> frames;              // per run: K at the start, innermost first
  std::string output;
};

Ours OurRuns(const std::string& elf, const std::vector<Run>& runs) {
  ScratchDir dir("steps_cli");
  WriteFile(dir.File("ZLXQM32X.CFG"), "; every address is valid\n");
  uint32_t bss = 0, bss_end = 0;
  {
    std::istringstream in(RunTool({"readelf", "-SW", elf}).output);
    const std::regex section(R"(\s\.bss\s+NOBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))");
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (std::regex_search(l, m, section)) {
        bss = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
        bss_end = bss + static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16));
      }
    }
  }
  char hex[64];
  std::string input = ">run.log\n";
  for (const Run& r : runs) {
    input += "L " + elf + "\nR R29=81000000\n";
    if (bss_end > bss) {
      std::snprintf(hex, sizeof hex, "F %08X,%08X,0\n", bss, bss_end - 1);
      input += hex;
    }
    std::snprintf(hex, sizeof hex, "G %08X\nH _PC\nK\n", r.start);
    input += hex;
    for (size_t i = 0; i < r.stops.size(); ++i) input += "P\nH _PC\n";
  }
  WriteFile(dir.File("input.txt"), input + ">\n");
  std::string env = BigEndian(elf) ? "ZLPROBE_BOARD=eb.board " : "";
  if (!env.empty()) WriteFile(dir.File("eb.board"), "endian big\n");
  Ours ours;
  const std::string command = "cd '" + dir.path() + "' && " + env + "timeout 900 '" + ZL_CLI_PATH +
                              "' --input input.txt -XG -B40000 > output.txt 2>&1";
  if (std::system(command.c_str()) != 0) ours.output = "(zelmaro-cli failed)\n";
  ours.output += ReadFile(dir.File("output.txt"));
  std::istringstream in(ReadFile(dir.File("run.log")));
  std::string command_word;
  const std::regex pc(R"(^\s+\d+\s+-?\d+\s+([0-9A-F]{8})\s)");
  const std::regex frame(R"(: ([0-9A-F]{8}) (\S+?)(?:[+-][0-9A-F]+)?\()");
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();  // the log's lines end in CR LF
    if (!l.empty() && l[0] == '>') {
      command_word = l.substr(1);
      if (command_word.starts_with("G ")) ours.pcs.emplace_back();
      if (command_word == "K") ours.frames.emplace_back();
      continue;
    }
    std::smatch m;
    if (command_word == "H _PC" && std::regex_search(l, m, pc) && !ours.pcs.empty())
      ours.pcs.back().push_back(static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)));
    if (command_word == "K" && std::regex_search(l, m, frame) && !ours.frames.empty())
      ours.frames.back().insert(ours.frames.back().begin(),
                                {static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16)), m[2].str()});
  }
  return ours;
}

struct Counts {
  int steps = 0, equal_steps = 0;    // P against next, from each line and along main's run
  int stops = 0, equal_frames = 0;   // K against bt at each line's first stop
  std::vector<std::string> differences;
};

// The frames agree: the same functions, and the same return addresses above the innermost.
bool SameFrames(const Frames& gdb, const Frames& ours) {
  if (gdb.size() != ours.size()) return false;
  for (size_t i = 0; i < gdb.size(); ++i)
    if (gdb[i].second != ours[i].second || (i > 0 && gdb[i].first != ours[i].first)) return false;
  return true;
}

std::string FramesText(const Frames& frames) {
  std::string out;
  char buf[16];
  for (const auto& [pc, name] : frames) {
    std::snprintf(buf, sizeof buf, "%08x", pc);
    out += std::string(" ") + buf + ":" + name;
  }
  return out;
}

Counts Compare(const std::string& elf) {
  Counts c;
  std::string log;
  const std::vector<Run> runs = GdbRuns(elf, StatementLines(elf), &log);
  if (runs.empty()) {
    c.differences.push_back("gdb made no run:\n" + log);
    return c;
  }
  const Ours ours = OurRuns(elf, runs);
  if (ours.pcs.size() != runs.size()) c.differences.push_back("zelmaro-cli made no run:\n" + ours.output.substr(0, 4000));
  char buf[160];
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    const std::vector<uint32_t> none;
    const std::vector<uint32_t>& pcs = r < ours.pcs.size() ? ours.pcs[r] : none;
    if (run.spec != "main") {
      ++c.stops;
      const Frames our_frames = r < ours.frames.size() ? ours.frames[r] : Frames{};
      if (SameFrames(run.frames, our_frames)) ++c.equal_frames;
      else c.differences.push_back("K at " + run.spec + ":" + FramesText(run.frames) + " |" + FramesText(our_frames));
    }
    for (size_t i = 0; i < run.stops.size(); ++i) {
      ++c.steps;
      const bool same = i + 1 < pcs.size() && pcs[0] == run.start && pcs[i + 1] == run.stops[i];
      if (same) {
        ++c.equal_steps;
        continue;
      }
      std::snprintf(buf, sizeof buf, "P from %s (step %zu): next %08x, P %08x", run.spec.c_str(), i + 1, run.stops[i],
                    i + 1 < pcs.size() ? pcs[i + 1] : 0u);
      c.differences.push_back(buf);
      c.steps += static_cast<int>(run.stops.size() - i - 1);  // the sequence parts here
      break;
    }
  }
  return c;
}

bool HaveTools(bool big) {
  return HaveTool("gdb-multiarch") && HaveTool(big ? "qemu-system-mips" : "qemu-system-mipsel");
}

class StepsVsGdb : public ::testing::TestWithParam<std::string> {};

TEST_P(StepsVsGdb, PIsNextAndKIsBt) {
  const std::string elf = Fixture(GetParam() + ".elf");
  if (!std::filesystem::exists(elf)) GTEST_SKIP() << GetParam() << " not built";
  if (!HaveTools(BigEndian(elf))) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  const Counts c = Compare(elf);
  std::string text;
  for (const std::string& d : c.differences) text += d + "\n";
  EXPECT_GT(c.steps, 0) << text;
  EXPECT_EQ(c.equal_steps, c.steps) << text;
  EXPECT_EQ(c.equal_frames, c.stops) << text;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StepsVsGdb,
                         ::testing::Values("walk-O1", "walk-O2", "walk-Os", "walk-O2-eb", "rows-O0", "rows-O2",
                                           "opt-O0", "opt-O2", "stepinl-O2"));

// The user's programs (scripts/steps-vs-gdb runs it): the counts, each difference, and no failure.
TEST(StepsVsGdbPrograms, DISABLED_Counts) {
  const char* programs = std::getenv("ZL_STEPS_PROGRAMS");
  if (!programs) GTEST_SKIP() << "ZL_STEPS_PROGRAMS not set";
  std::istringstream list(programs);
  int steps = 0, equal_steps = 0, stops = 0, equal_frames = 0;
  for (std::string elf; list >> elf;) {
    if (!HaveTools(BigEndian(elf))) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    const Counts c = Compare(elf);
    std::printf("%-32s P = next %4d/%-4d  K = bt %4d/%-4d\n", std::filesystem::path(elf).filename().c_str(),
                c.equal_steps, c.steps, c.equal_frames, c.stops);
    for (const std::string& d : c.differences) std::printf("    %s\n", d.c_str());
    steps += c.steps;
    equal_steps += c.equal_steps;
    stops += c.stops;
    equal_frames += c.equal_frames;
  }
  std::printf("all: P = next %d/%d, K = bt %d/%d\n", equal_steps, steps, equal_frames, stops);
}

}  // namespace
}  // namespace zl::test
