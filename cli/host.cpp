#include "cli/host.h"

#include <poll.h>

#include <chrono>
#include <thread>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <ostream>

#include "cli/terminal.h"
#include "wiring/host.h"

namespace zl {

namespace {

constexpr int kBusyPollsBeforeExit = 50;
// At the end of a script a target that still runs is given this long to stop by itself.
constexpr std::chrono::milliseconds kEndOfInputGrace{1000};
// After a signal that ends the session the target is given this many turns to stop; the
// session then ends all the same.
constexpr int kStopTurnsOnSignal = 2000;
constexpr const char* kSystemErrorCaption = "System Error";
constexpr const char* kEscLine = "\x1b";  // an input line that is the ESC key
constexpr const char* kLoadAtStartLine = "L";  // loads the program named at start-up

// The engine's CP932 text as UTF-8 for the terminal: control characters other than TAB,
// CR and LF are shown as ^X (DEL as ^?), never passed on raw.
// A line of plain ASCII shows as it stands.
bool PlainAscii(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

std::string Visible(std::string_view cp932) {
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < cp932.size(); ++i) {
    auto c = static_cast<unsigned char>(cp932[i]);
    if ((c >= 0x20 && c != 0x7F) || c == '\t' || c == '\r' || c == '\n') continue;
    out += host::Cp932ToUtf8(cp932.substr(start, i - start));
    out += '^';
    out += static_cast<char>(c ^ 0x40);
    start = i + 1;
  }
  return out + host::Cp932ToUtf8(cp932.substr(start));
}

}  // namespace

HeadlessHost::HeadlessHost(std::istream& in, std::ostream& out, HostOptions options, std::ostream* err)
    : in_(in), out_(out), err_(err ? *err : std::cerr), options_(std::move(options)) {}

void HeadlessHost::CodePaneShown() { code_pending_ = true; }

void HeadlessHost::PrintCodePane() {
  code_pending_ = false;
  if (host::Screen().cells.empty()) return;
  const int16_t first = 1;
  int16_t end = static_cast<int16_t>(host::Screen().SplitRow - 1);
  while (end > first && host::RowText(static_cast<int16_t>(end - 1)).empty()) --end;
  out_ << "[code] " << Visible(host::CodePaneTitle()) << '\n';
  for (int16_t row = first; row < end; ++row) {
    const uint8_t attribute = host::CellAttribute(5, row);
    const char mark = attribute == 96 ? '>' : attribute == 15 ? '*' : attribute == 32 ? '+' : ' ';
    out_ << "[code]" << mark << Visible(host::RowText(row)) << '\n';
  }
  int16_t col = 0, row = 0;
  if (host::CodeCursorActive() && host::CodeCursorCell(&col, &row))
    out_ << "[cursor] row " << row - first + 1 << " column " << col << '\n';
  // The variable views as the Watch and Local windows show them after the stop.
  PrintView(kWatchView, "[watch]");
  PrintView(kLocalView, "[local]");
}

void HeadlessHost::PrintView(ViewId id, const char* mark) {
  ViewSource& view = host::View(id);
  view.OnRefresh(positions_[id]);
  const uint32_t count = view.LineCount();
  for (uint32_t i = 0; i < count; ++i) {
    ViewLine line;
    view.Line(i, &line);
    out_ << mark << Visible(line.text) << '\n';
  }
}

void HeadlessHost::CommandPaneByte(uint8_t c) {
  if (escape_) {
    escape_ = 0;
    if (c >= 1 && c <= 7) return;
  } else if (c == 0xFF) {
    escape_ = 1;
    return;
  }
  switch (c) {
    case 0xFE:
      return;
    case '\n':
      // A line printed early (before a box) is not ended a second time.
      if (!(flushed_early_ && line_.empty())) FlushLine(true);
      flushed_early_ = false;
      return;
    case '\r':
      col_ = 0;
      return;
    case '\b':
      if (col_ > 0) line_[--col_] = ' ';
      return;
    case '\t':
      do {
        CommandPaneByte(' ');
      } while (col_ % 8);
      return;
    default:
      flushed_early_ = false;
      if (col_ < line_.size())
        line_[col_] = c;
      else
        line_.push_back(c);
      ++col_;
  }
}

// Plain characters: what CommandPaneByte does with each, at once.
void HeadlessHost::CommandPaneText(std::string_view run) {
  if (run.empty()) return;
  escape_ = 0;
  flushed_early_ = false;
  if (line_.size() < col_ + run.size()) line_.resize(col_ + run.size());
  std::copy(run.begin(), run.end(), line_.begin() + static_cast<std::ptrdiff_t>(col_));
  col_ += run.size();
}

void HeadlessHost::Print(std::string_view cp932_line) {
  if (PlainAscii(cp932_line))
    out_.write(cp932_line.data(), static_cast<std::streamsize>(cp932_line.size()));
  else
    out_ << Visible(cp932_line);
  out_ << '\n';
}

// The terminal (or the file the output goes to) keeps what scrolled by: listings are not
// paused, so no key wait takes a script's next line or a line typed ahead.
bool HeadlessHost::PausesListings() { return false; }

void HeadlessHost::Beep() {
  if (options_.interactive) out_ << '\a' << std::flush;
}

void HeadlessHost::FlushLine(bool force) {
  size_t length = line_.size();
  while (length > 0 && line_[length - 1] == ' ') --length;
  const std::string_view text(reinterpret_cast<const char*>(line_.data()), length);
  bool echo = echo_pending_ && text == shown_prompt_ + fed_line_;
  echo_pending_ = false;
  if (echo) {
    // The terminal has shown the prompt and the typed line already.
  } else if (force || !text.empty()) {
    Print(text);
    flushed_early_ = !force;
  }
  line_.clear();
  col_ = 0;
  PrintHeldStatus();
}

// The next input line: from the terminal, shown after its prompt with the line editor's
// text (prefill) to edit, or from the input stream.
bool HeadlessHost::ReadInputLine(const std::string& prefill, std::string* raw) {
  if (input_end_) return false;
  if (options_.terminal) {
    input_end_ = !options_.terminal->ReadLine(Visible(shown_prompt_), Visible(prefill), raw);
    return !input_end_;
  }
  if (!std::getline(in_, *raw)) {
    input_end_ = true;
    return false;
  }
  if (!raw->empty() && raw->back() == '\r') raw->pop_back();
  return true;
}

// A line (or the end of the input) can be read without waiting for it: what the stream
// holds already, or what its descriptor has. A stream in memory without a descriptor never
// waits; with buffered_only only the text it holds already counts.
bool HeadlessHost::InputReady(bool buffered_only) {
  if (in_.rdbuf()->in_avail() > 0) return true;
  if (options_.input_fd < 0) return !buffered_only;
  pollfd p{options_.input_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Reading ahead while the target runs or the engine works (a script, never a terminal):
// a line not there yet is not waited for. While only the engine works (a command file, a
// macro, a WAIT, a long search), a stream in memory is read only as far as it holds text.
bool HeadlessHost::NextLineIsEsc() {
  if (rest_) return false;  // the rest of a line the program read comes first
  if (!peeked_) {
    std::string raw;
    if (input_end_ || !InputReady(!host::TargetRunning()) || !ReadInputLine("", &raw)) return false;
    ++line_number_;
    peeked_ = std::move(raw);
  }
  return *peeked_ == kEscLine;
}

// The input has ended while the target runs: true once when the target is to be stopped
// now. A script's target is given a moment to stop by itself; a person's end of input
// (Ctrl-D) stops it at once.
bool HeadlessHost::StopAtEndOfInput() {
  if (!input_end_ || end_stop_sent_ || !host::TargetRunning()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!end_seen_) end_seen_ = now;
  if (!options_.interactive && !ending_signal_ && now - *end_seen_ < kEndOfInputGrace) return false;
  end_stop_sent_ = true;
  return true;
}

uint8_t HeadlessHost::TakeTypedKey() {
  if (options_.terminal) {
    const uint8_t key = options_.terminal->TakeKey();
    if (key == kEsc) host::StopWaitedRun();
    return key;
  }
  if (options_.interactive) return 0;
  if (!rest_) {
    if (NextLineIsEsc()) {
      peeked_.reset();  // the line is the key
      host::StopWaitedRun();
      return kEsc;
    }
    if (!peeked_) return 0;
    rest_ = host::FileTextToCp932(*peeked_);
    peeked_.reset();
  }
  if (rest_->empty()) {
    rest_.reset();
    return '\r';
  }
  const auto key = static_cast<uint8_t>(rest_->front());
  rest_->erase(0, 1);
  return key;
}

bool HeadlessHost::EscWhileBusy() {
  if (options_.terminal) return options_.terminal->TakeEsc();
  if (options_.interactive || !NextLineIsEsc()) return false;
  peeked_.reset();  // the line is the key
  return true;
}

bool HeadlessHost::FeedLine() {
  // A program named on the command line is loaded at the first prompt, before any input,
  // as the window program loads it once its windows exist.
  if (!start_load_checked_) {
    start_load_checked_ = true;
    if (host::LoadProgramAtStart()) {
      host::AppendPendingInput(std::string(kLoadAtStartLine) + '\r');
      if (options_.interactive) {
        fed_line_ = kLoadAtStartLine;
        echo_pending_ = true;
      }
      return true;
    }
  }
  if (rest_) {
    // The rest of a line the program read: typed at the prompt as it stands (CP932).
    std::string line = std::move(*rest_);
    rest_.reset();
    if (line.size() <= host::kCommandLineLimit) {
      host::AppendPendingInput(line + '\r');
      return true;
    }
    err_ << "zelmaro-cli: input line " << line_number_ << " is longer than " << host::kCommandLineLimit
         << " characters; not run\n";
  }
  if (input_end_ && !peeked_) return false;
  std::string raw;
  std::string prefill;  // the text the line editor holds, shown for editing at a terminal
  if (options_.interactive) {
    // Show the prompt (the Command pane's unfinished line) before the person types.
    shown_prompt_.assign(line_.begin(), line_.end());
    shown_prompt_.erase(shown_prompt_.find_last_not_of(' ') + 1);
    prefill = host::LineBeingEdited();
    if (!options_.terminal) out_ << Visible(shown_prompt_ + prefill) << std::flush;
  }
  for (;;) {
    if (peeked_) {
      raw = std::move(*peeked_);
      peeked_.reset();
    } else {
      out_.flush();  // the prompt and all before it, ahead of a read that may wait
      if (!ReadInputLine(prefill, &raw)) {
        if (options_.interactive) {  // the prompt has been shown
          line_.clear();
          col_ = 0;
        }
        return false;
      }
      ++line_number_;
    }
    if (raw == kEscLine) {
      host::PostCharacter(kEsc);  // typed as the key, not as a line
      return true;
    }
    std::string line = host::FileTextToCp932(raw);
    // The line editor delivers a full line at its limit and would run the rest as a
    // second command: a longer input line is refused whole.
    if (line.size() <= host::kCommandLineLimit) {
      // The line read from the terminal holds the prefill as edited: it replaces it.
      bool replaces = options_.terminal && !prefill.empty();
      host::AppendPendingInput((replaces ? std::string(1, static_cast<char>(kCtrlU)) : std::string()) + line + '\r');
      if (options_.interactive) {
        fed_line_ = line;
        echo_pending_ = true;
      }
      return true;
    }
    err_ << "zelmaro-cli: input line " << line_number_ << " is longer than " << host::kCommandLineLimit
         << " characters; not run\n";
  }
}

uint32_t HeadlessHost::ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind /*kind*/) {
  char answer = NextAnswer();
  size_t start = cp932_text.find_first_not_of("\n ");
  FlushLine(false);
  out_ << "[box " << caption << "] "
       << Visible(start == std::string_view::npos ? std::string_view() : cp932_text.substr(start)) << '\n';
  return (answer == 'Y' || answer == 'y') ? 1 : 0;
}

void HeadlessHost::ServeMessageBox(GuiRequestBlock& r) {
  BoxKind kind;
  std::string text = host::FatalBoxText(r.text ? r.text : "", &kind);
  const uint32_t answer = ShowMessageBox(kErrorCaption, text, kind);
  host::AnswerRequest(answer);
  host::TakeFatalBoxAnswer(kind, answer);
}

// The engine's pending message, as the window side's timer shows it: most ask whether to
// re-initialise the target.
void HeadlessHost::ServeSystemError() {
  host::SystemErrorResult result = host::ServeSystemError([this](std::string_view text, bool question) {
    return ShowMessageBox(kSystemErrorCaption, text, question ? BoxKind::kYesNo : BoxKind::kError) != 0;
  });
  if (result == host::SystemErrorResult::kQuit) host::EndProgram();  // the re-initialisation ended the program
}

// The status bar's text for the engine's last error report, on a line of its own; a line
// the engine is still printing (a command's echo) stays whole and comes first.
void HeadlessHost::ShowStatusText() {
  const uint16_t word = host::TakeErrorWord();
  if (!word) return;
  held_status_.push_back("[status] " + Visible(host::StatusTextOf(word).text));
  if (line_.empty()) PrintHeldStatus();
}

void HeadlessHost::PrintHeldStatus() {
  for (const std::string& line : held_status_) out_ << line << '\n';
  held_status_.clear();
}

char HeadlessHost::NextAnswer() {
  return answer_index_ < options_.answers.size() ? options_.answers[answer_index_++]
                                                 : options_.default_answer;
}

void HeadlessHost::ServeList(GuiRequestBlock& r) {
  // The engine hands over one item per resume, then takes the choice.
  bool history = r.p1 != 0;
  uint32_t count = r.p2;
  std::vector<std::string> items;
  for (uint32_t i = 0; i < count && !host::Parked(); ++i) {
    host::Resume();
    items.emplace_back(r.item_text ? r.item_text : "");
  }
  FlushLine(false);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string shown = items[i];
    if (history) {
      char number[16];
      std::snprintf(number, sizeof number, "%3u: ", static_cast<unsigned>(items.size() - i));
      shown = number + shown;
    }
    out_ << "[list] " << Visible(shown) << '\n';
  }
  char answer = NextAnswer();
  if ((answer == 'Y' || answer == 'y') && !items.empty())
    host::AnswerList(history ? items.back() : items.front());
  else
    host::AnswerList(std::nullopt);
}

// The module list: one "[list]" line per module in the engine's order, the preselected one
// marked with "*"; answered Y it is chosen, otherwise none.
void HeadlessHost::ServeModuleList() {
  const std::vector<std::string> names = host::OfferedModules();
  const uint16_t selection = host::OfferedModuleSelection();
  FlushLine(false);
  for (size_t i = 0; i < names.size(); ++i) out_ << "[list]" << (i == selection ? '*' : ' ') << Visible(names[i]) << '\n';
  const char answer = NextAnswer();
  if (answer != 'Y' && answer != 'y') host::AnswerModuleChoice(0xFFFF);
}

// The find: "[find] text", then the engine's lines are searched from where it says, as the
// Command window searches them; the hit (or nothing) is the answer.
void HeadlessHost::ServeFind(GuiRequestBlock& r) {
  FindRequest& f = r.find;
  f.found = 0;
  const bool again = (f.mode & kFindAgain) || (f.options & kFindOptionNext);
  if (!again || find_text_.empty()) {
    if (find_index_ >= options_.find_texts.size()) return;  // the dialog is cancelled
    find_text_ = options_.find_texts[find_index_++];
  }
  if (find_text_.empty()) return;
  FlushLine(false);
  out_ << "[find] " << Visible(find_text_) << '\n';
  const bool upwards = (f.options & kFindOptionUpwards) && !(f.options & kFindOptionForwardOnly);
  std::string text;
  constexpr int64_t kLinesPerEscCheck = 4096;
  for (int64_t line = f.start_line, fetched = 0; line >= 0 && line <= INT32_MAX; line += upwards ? -1 : 1, ++fetched) {
    // Esc at the terminal, or a script's line holding only ESC, ends a long search as not found.
    if (fetched % kLinesPerEscCheck == kLinesPerEscCheck - 1 && EscWhileBusy()) break;
    if (!host::ViewLineText(static_cast<int32_t>(line), &text)) break;
    size_t from = 0;
    if (line + 1 == f.continue_line && f.start_column < text.size())
      from = f.start_column + (IsLeadByte(static_cast<uint8_t>(text[f.start_column])) ? 2 : 1);
    for (size_t i = 0; i < text.size(); i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1) {
      if (i < from || text.compare(i, find_text_.size(), find_text_) != 0) continue;
      host::AnswerFind(1, upwards, static_cast<uint32_t>(line), static_cast<uint32_t>(i),
                 static_cast<uint32_t>(i + find_text_.size()));
      return;
    }
  }
  host::ReportNotFound();
}

// An Inspect window: its view's lines as "[inspect]" lines, the head line first, then every
// element or member (at most kInspectLinesShown).
void HeadlessHost::ServeInspect() {
  constexpr uint32_t kInspectLinesShown = 1000;
  FlushLine(false);
  const std::unique_ptr<InspectViewSource> view = host::Inspection();
  const uint32_t count = view->LineCount();
  for (uint32_t n = 0; n < count && n < kInspectLinesShown; ++n) {
    ViewLine line;
    view->Line(n, &line);
    out_ << "[inspect] " << Visible(line.text) << '\n';
  }
  if (count > kInspectLinesShown) out_ << "[inspect] ...\n";
}

void HeadlessHost::ServeRequest(GuiRequestBlock& r) {
  switch (r.CoreRequest) {
    case kReqFind:
      ServeFind(r);
      break;
    case kReqInspect:
      ServeInspect();
      break;
    case kReqModuleDialog:
      ServeModuleList();
      break;
    case kReqMessageBox:
      ServeMessageBox(r);
      break;
    case kReqHistoryList:
      ServeList(r);
      break;
    case kReqStatusLegend:
      break;
    case kReqShowWatch:
      FlushLine(false);
      PrintView(kWatchView, "[watch]");
      break;
    case kReqHelpTopic:
      FlushLine(false);
      out_ << "[help] topic " << r.p1 << '\n';
      break;
    case kReqClose:
      // The window side accepts the close; at its end the engine gets the exit pseudo-key,
      // saves its state and parks.
      closing_ = true;
      break;
    default:
      break;  // window refreshes have nothing to do here
  }
}

void HeadlessHost::RunTimerTick() {
  host::TickInput();
  ServeSystemError();
  if (host::ProgramEnding() || host::EngineActive() || host::ResumeBlocked() || host::Parked()) return;
  host::Resume();
  ShowStatusText();
  host::ServeRequest();
  // A wait that only lets time pass gets it, as between the host's own resumes.
  if (host::Polling() && host::WaitsForTime()) Pause();
}

void HeadlessHost::Pause() {
  out_.flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool HeadlessHost::Ending() {
  if (!ending_signal_ && options_.end_signal && *options_.end_signal) {
    ending_signal_ = *options_.end_signal;
    input_end_ = true;  // no further line is read
    peeked_.reset();
    rest_.reset();
  }
  return ending_signal_ != 0;
}

int HeadlessHost::Run(EngineMainFn engine_main) {
  // One session of a folder writes its state file.
  const host::StateFileLock state_lock;
  bool opened = true;
  if (options_.open_probe) opened = host::OpenProgram(this, host::StartupText());
  else host::ConnectSubsystems(this);
  if (!opened) {
    // The engine is never started.
    host::EndProgram();
    err_ << "zelmaro-cli: cannot open the probe: " << host::Cp932ToUtf8(host::ProbeErrorText()) << '\n';
    out_.flush();
    host::CloseProbeSession();
    return 1;
  }
  host::StartPlugin(nullptr, host::StartupText());
  host::SeedEngine(engine_main);
  host::NoteWindowsCreated();
  bool input_ended = false;
  int exit_keys = 0;
  int busy_polls = 0;  // polling resumes since the input ended (a command still running)
  for (;;) {
    host::TickInput();  // one timer tick per resume
    // A signal to end: as at the end of the input, without waiting for the target to stop
    // by itself.
    if (Ending()) input_ended = true;
    if (options_.interrupt && *options_.interrupt) {
      *options_.interrupt = 0;
      host::PostCharacter(kEsc);
    }
    ServeSystemError();
    if (host::ProgramEnding()) break;  // the program is to end: the engine is not resumed again
    host::Resume();
    ShowStatusText();
    if (host::ServeRequest()) continue;
    if (host::Parked()) break;
    if (closing_) input_ended = true;
    // A report text the engine waits to have taken counts it as idle, yet it reads no line.
    bool waiting = host::WaitingForKey() && !host::WaitsForReport();
    // The status of the command that ended comes before the next prompt.
    if (waiting) PrintHeldStatus();
    // The code pane as the command left it, ahead of the next prompt (still unprinted); while
    // keys are replayed, as each key left it.
    if (code_pending_ && (waiting || (host::KeysReplaying() && host::LineEditorActive()))) PrintCodePane();
    if (!host::TargetRunning()) {
      end_seen_.reset();
      end_stop_sent_ = false;
    }
    if (!waiting) {
      // A target running inside a command (a run with system calls, a step, the first
      // moments of G): a script's line holding only ESC, or the ESC key at the terminal,
      // stops it. It goes to run control's ESC watch, which no other poll of keys takes.
      // A long operation that polls for keys (a command file, a macro, a WAIT, a search)
      // takes it as the ESC key. While keys are replayed the line is left for what the keys
      // start (a search served by this host checks for it).
      // At the end of the input a run inside a command of the input's own (no command file
      // or macro left to run) is stopped too.
      if (host::TargetRunning()) {
        if (EscWhileBusy() || ((ending_signal_ || !host::ScriptRunning()) && StopAtEndOfInput()))
          host::StopWaitedRun();
      } else if (host::Polling() && !host::KeysReplaying() && EscWhileBusy()) {
        host::PostCharacter(kEsc);
      }
      // A wait that only lets time pass gets it without the host spinning a core; a poll
      // between pieces of work (a command file, a macro) is resumed at once.
      if (host::Polling() && host::WaitsForTime()) Pause();
      // Running or polling: resume again. A command that still polls long after the input
      // ended is given the exit as the window side gives it; key replay runs to its end.
      bool busy = input_ended && host::Polling() && !host::KeysReplaying();
      if (!busy || ++busy_polls < kBusyPollsBeforeExit) continue;
    } else if (host::PendingInputActive()) {
      continue;
    } else if (ending_signal_ && stop_turns_ > kStopTurnsOnSignal) {
      // The target did not stop after the signal: the session ends all the same.
    } else if (host::TargetRunning() && input_end_) {
      // The input has ended while the target runs: it is stopped as ESC stops it, its stop
      // is shown, then the program ends.
      if (ending_signal_) ++stop_turns_;
      if (StopAtEndOfInput()) host::PostCharacter(kEsc);
      else Pause();
      continue;
    } else if (options_.terminal && host::TargetRunning() && !options_.terminal->InputReady()) {
      // At the terminal the running target is polled until a key comes; the ESC key
      // alone stops it.
      if (options_.terminal->TakeEsc()) host::StopWaitedRun();
      else Pause();
      continue;
    } else if (!options_.interactive && host::TargetRunning()) {
      // A script waits for the stop of a target that runs; a line holding only ESC is
      // typed at once.
      if (NextLineIsEsc()) FeedLine();
      else Pause();
      continue;
    } else if (!input_ended && FeedLine()) {
      continue;
    } else if (!input_ended && host::TargetRunning()) {
      continue;  // the input has ended (Ctrl-D): the target is stopped first
    }
    // End of input: close as the window side does, with the exit pseudo-key, at most ten times.
    input_ended = true;
    if (exit_keys == 0) host::UnloadPlugin();  // before the engine is given its exit
    if (++exit_keys > 10) break;
    host::PostSpecialKey(kExitPseudoKey);
  }
  if (code_pending_) {
    FlushLine(false);
    PrintCodePane();
  }
  FlushLine(false);
  if (options_.dump_screen) {
    out_ << "[screen]\n";
    for (int row = 0; row <= host::Screen().ConsoleLastRow; ++row)
      out_ << Visible(host::RowText(static_cast<int16_t>(row))) << '\n';
  }
  out_.flush();
  host::ReleaseEngine();
  host::CloseProbeSession();
  if (ending_signal_) return 128 + ending_signal_;
  return host::ProgramEnding() ? host::ExitCode() : 0;
}

}  // namespace zl
