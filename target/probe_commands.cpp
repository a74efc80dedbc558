#include "target/probe_commands.h"

#include <cstring>
#include <string>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/format_text.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/source_files.h"
#include "target/probe_calls.h"
#include "target/probe_link.h"

namespace zl {

namespace {

constexpr size_t kTextLimit = kPrbCommandBufferSize - 2;  // the lead byte and the NUL

std::string_view SkipLead(std::string_view text) {
  if (!text.empty() && text[0] == '&') text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text[0]) <= ' ' && text[0] != '\0') text.remove_prefix(1);
  return text;
}

// One text to the probe (0xFC and the text); its reply is printed.
void SendText(std::string_view text) {
  if (text.size() > kTextLimit) {
    ReportCommandError(kMsgBadData);
    return;
  }
  uint8_t* buffer = g_probe.ProbeCommandBuffer;
  std::memset(buffer, 0, kPrbCommandBufferSize);
  buffer[0] = kPrbCommandText;
  std::memcpy(buffer + 1, text.data(), text.size());
  if (CheckProbeResult(CallPrbCommand(g_probe.ProbeHandle, buffer, 1)) != kPrbOk) return;
  buffer[kPrbCommandBufferSize - 1] = '\0';
  OutString(reinterpret_cast<const char*>(buffer + 1));
}

void SendNamed(const char* word) {
  SendProbeTextCommand(std::string("&") + word + g_parse.ParseCursor);
}

}  // namespace

void SendProbeTextCommand(std::string_view text) {
  OutChar('\n');
  text = SkipLead(text);
  if (!text.empty()) {
    SendText(text);
    return;
  }
  // Interactive: lines until one that begins with "&". (The code pane's line cursor is to
  // be switched off meanwhile, once the code pane exists.)
  for (;;) {
    OutChar('#');
    if (!ReadCommandLine()) return;
    std::string_view line = g_exec.CurrentLine;
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    if (!line.empty() && line[0] == '&') return;
    OutChar('\n');
    SendText(line);
    if (g_parse.CommandErrorFlag) return;
    OutChar('\n');
  }
}

void NcCommand() { SendNamed("nc"); }
void NromCommand() { SendNamed("nrom"); }
void NromdCommand() { SendNamed("nromd"); }
void NsbpCommand() { SendNamed("nsbp"); }
void NsbpdCommand() { SendNamed("nsbpd"); }

void PathCommand() {
  std::string dir(SkipBlanks());
  while (!dir.empty() && static_cast<uint8_t>(dir.back()) <= ' ') dir.pop_back();
  if (dir.size() > kDebugFileDirectoryChars) dir.resize(kDebugFileDirectoryChars);
  if (!dir.empty() && !SetSourceDir(dir)) {
    ReportCommandError(kMsgNoSuchFile);
    return;
  }
  // Source files are looked for there too: the code view reads its file again.
  if (!dir.empty()) CodePane().RedrawBreakMarks();
  std::string shown = Utf8ToCp932(PrefixSourceDir("").string());
  PrintMessage("\n %s\n", {FormatValue(shown)});
}

}  // namespace zl
