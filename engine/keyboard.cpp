/*
 * Turns key records into characters for GetKey's callers and carries out keys bound to an action
 * on the way. GetKey counts its nesting and calls ReadKeyboard, which takes a character from
 * PendingInputString or lets GetRawKey fill g_key_record from the replay file or the window side.
 * BeginKey then advances the prefix state, and MapSpecialKey or MapCharacterKey picks a handler
 * index for CallKeyHandler. A result of 0 means nothing to type; kEsc with a nonzero edit_code is
 * an edit command. The steps share g_keyboard, so BeginKey must run once per key, before the
 * mapping.
 */
#include "engine/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/args.h"
#include "engine/codec.h"
#include "engine/core_main.h"
#include "engine/coroutine.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/line_editor.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/option_command.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/pseudo_keys.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/wait.h"

namespace zl {

KeyboardState g_keyboard;

namespace {

KeyboardState& K() {
  return g_keyboard;
}

constexpr int kViewDisassembly = 1;
constexpr int kViewSource = 2;
constexpr int kReplayCrTicks = 15;

int ViewMode() {
  return CodePane().CodeViewMode();
}
bool CursorIn(int mode) {
  return K().code_cursor && ViewMode() == mode;
}
bool TargetRunning() {
  return Target().IsRunning();
}
bool Prefixed() {
  return K().prefix == 3;
}
void Beep() {
  Window().Beep();
}
void Status(int n, int cls) {
  ReportError(n, cls);
}
int Code(CodeKey key, int arg = 0) {
  return CodePane().CodeAction(key, arg);
}

// The caller tells an edit command from a typed Esc by edit_code: BeginKey clears it for each key,
// so a real Esc arrives with 0 there.
uint8_t Edit(uint8_t code) {
  K().edit_code = code;
  return kEsc;
}
// An edit code while the line editor reads a line, otherwise a beep.
uint8_t EditOrBeep(uint8_t code) {
  if (K().line_editor_active) return Edit(code);
  Beep();
  return 0;
}

uint8_t PageUp() {
  if (K().code_cursor)
    Code(Prefixed() ? CodeKey::kTop : CodeKey::kPageUp);
  else if (Prefixed())
    ScrollbackToTop();
  else
    ScrollbackPageUp();
  return 0;
}

uint8_t PageDown() {
  if (K().code_cursor)
    Code(Prefixed() ? CodeKey::kEnd : CodeKey::kPageDown);
  else if (Prefixed())
    ScrollbackToEnd();
  else
    ScrollbackPageDown();
  return 0;
}

uint8_t LineUp() {
  if (K().code_cursor) {
    Code(CodeKey::kLineUp);
    Code(CodeKey::kKeepColumnVisible);
  } else {
    ScrollbackLineUp();
  }
  return 0;
}

// When the pane already follows its end, ContinueDump gets the key first; the view scrolls only if
// that returns false or the pane is scrolled back.
uint8_t LineDown() {
  if (K().code_cursor) {
    Code(CodeKey::kLineDown);
    Code(CodeKey::kKeepColumnVisible);
  } else if (!(g_screen.ring.follow_end && Target().ContinueDump())) {
    ScrollbackLineDown();
  }
  return 0;
}

uint8_t Act(CodeKey key, int arg = 0) {
  Code(key, arg);
  return 0;
}

uint8_t Request(uint16_t code, uint32_t p1 = 0) {
  PostGuiRequest(code, p1);
  return 0;
}

// ---- the key handlers, by index ----
using KeyHandler = uint8_t (*)();

uint8_t NoKey() {
  return 0;
}
template <uint8_t code>
uint8_t EditKey() {
  return Edit(code);
}
uint8_t WordLeftOrLineStart() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kWordLeft);
  else if (CursorIn(kViewDisassembly))
    Beep();
  else
    return Edit('a');
  return 0;
}
uint8_t InspectAtCursorOrStatus() {
  if (CursorIn(kViewSource)) {
    if (!TargetRunning()) Code(CodeKey::kInspectAtCursor, 0);
  } else {
    Status(kMsgBadFormat, 0);
  }
  return 0;
}
// The key does nothing on its own: both branches return 0, and the request is posted only right
// after the prefix key.
uint8_t ReloadLayoutAfterPrefix() {
  return Prefixed() ? Request(kReqReloadLayout) : 0;
}
uint8_t NextWindow() {
  return Request(kReqCycleWindows, 0);
}
uint8_t CodePcPositionAfterPrefix() {
  return Prefixed() ? Request(kReqCodePcPosition) : 0;
}
// Sets 2, not 3, because BeginKey moves the state on at the next key: 2 becomes 3 for that key,
// and 3 becomes 0 for the one after it.
uint8_t PrefixKey() {
  K().prefix = 2;
  return 0;
}
uint8_t PageUpKey() {
  return PageUp();
}
uint8_t PageDownKey() {
  return PageDown();
}
uint8_t LineUpKey() {
  return LineUp();
}
uint8_t FindOrLineEndOrWordRight() {
  if (Prefixed())
    Code(CodeKey::kFind, 0);
  else if (!K().code_cursor)
    return Edit('f');
  else if (ViewMode() == kViewDisassembly)
    Code(CodeKey::kCycleDisassemblyDisplay);
  else if (ViewMode() == kViewSource)
    Code(CodeKey::kWordRight);
  return 0;
}
// The order of the tests matters: in disassembly view with the target running, the key is refused
// even after the prefix. After the prefix it opens the dialog only in code-cursor mode and
// otherwise does nothing.
uint8_t FindOrCodeLineDialog() {
  if (CursorIn(kViewDisassembly) && TargetRunning())
    Status(kStatusNotAvailable, 1);
  else if (Prefixed())
    return K().code_cursor ? Request(kReqCodeLineDialog) : 0;
  else
    Code(CodeKey::kFind, 1);
  return 0;
}
uint8_t PreviousWindow() {
  return Request(kReqCycleWindows, 1);
}
// Outside code-cursor mode this is an edit code. In source view the code pane does the work; in
// the other view the text from CursorText is queued in PendingInputString, so that later reads
// deliver it as typed keys.
uint8_t DeleteOrTakeCursorText() {
  if (!K().code_cursor) return EditOrBeep('d');
  if (CursorIn(kViewSource)) {
    Code(CodeKey::kTakeCursorText);
    return 0;
  }
  std::string text;
  if (CodePane().CursorText(&text)) PendingInputString.Set(text);
  return 0;
}
uint8_t CursorLeftKey() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kCursorLeft);
  else
    return Edit('l');
  return 0;
}
uint8_t CursorRightKey() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kCursorRight);
  else
    return Edit('r');
  return 0;
}
uint8_t LineDownKey() {
  return LineDown();
}
uint8_t InspectOrInsertMode() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kInspectAtCursor, 1);
  else
    return EditOrBeep('i');
  return 0;
}
uint8_t AddWatchOrOlderEntry() {
  if (Prefixed()) return 0;
  if (CursorIn(kViewSource))
    Code(CodeKey::kAddWatchAtCursor);
  else
    return EditOrBeep('u');
  return 0;
}
uint8_t ToggleCodeCursorKey() {
  ToggleCodeCursor();
  return 0;
}
uint8_t NextSourceFileKey() {
  return Act(CodeKey::kShowNextSourceFile);
}
uint8_t SwitchViewKey() {
  return Act(CodeKey::kSwitchView, 0);
}
uint8_t SwitchViewOtherKey() {
  return Act(CodeKey::kSwitchView, 1);
}
uint8_t FindKey() {
  return Act(CodeKey::kFind, 1);
}
uint8_t FindOtherKey() {
  return Act(CodeKey::kFind, 0);
}
uint8_t CopyCursorTextKey() {
  std::string& clip = K().copy_text;
  if (!K().code_cursor || !CodePane().CursorText(&clip)) {
    Beep();
    return 0;
  }
  g_gui_request.text = clip.c_str();
  return Request(kReqCopyText);
}
uint8_t HelpKey() {
  if (RefuseWhileRunning()) return 0;
  return Request(kReqHelpTopic, static_cast<uint32_t>(g_parse.CommandHelpCode));
}
uint8_t ChooseSourceFileKey() {
  return Act(CodeKey::kChooseSourceFile);
}
template <int kind>
uint8_t RunKey() {
  RunControlRequest(kind);
  return 0;
}
uint8_t ToggleBreakpointKey() {
  if (!TargetRunning()) Code(CodeKey::kToggleBreakpoint);
  return 0;
}
uint8_t OptionDialogKey() {
  return Request(kReqOptionDialog);
}
// Only raises a flag; nothing is stopped in this handler.
uint8_t StopKey() {
  K().keyboard_stop_request = 1;
  return 0;
}
uint8_t ZoomKey() {
  return Request(kReqZoom);
}
uint8_t CursorLineDownOrNewerEntry() {
  if (K().code_cursor)
    Code(CodeKey::kCursorLineDown);
  else
    return Edit('n');
  return 0;
}
uint8_t CursorLineUpOrOlderEntry() {
  if (K().code_cursor)
    Code(CodeKey::kCursorLineUp);
  else
    return Edit('u');
  return 0;
}
// CodeAction's result matters here: 0 means there was no step to take, which the user hears as a
// beep.
uint8_t CodeHistoryBackKey() {
  if (!Code(CodeKey::kHistoryBack)) Beep();
  return 0;
}
uint8_t CodeHistoryForwardKey() {
  if (!Code(CodeKey::kHistoryForward)) Beep();
  return 0;
}
uint8_t PasteKey() {
  return Request(kReqPaste);
}
uint8_t PageCopyKey() {
  return Request(kReqPageCopy);
}

// Index → handler. Rows 1-9 and 63-67 leave edit codes for the line editor.
// clang-format off
constexpr std::array<KeyHandler, kKeyHandlerCount> kKeyHandlerTable = {{
    /*  0 */ NoKey, EditKey<'i'>, EditKey<'d'>, EditKey<'u'>, EditKey<'n'>,
    /*  5 */ EditKey<'f'>, EditKey<'r'>, EditKey<'l'>, EditKey<'a'>, EditKey<'c'>,
    /* 10 */ WordLeftOrLineStart, InspectAtCursorOrStatus, ReloadLayoutAfterPrefix, NextWindow, CodePcPositionAfterPrefix,
    /* 15 */ PrefixKey, PageUpKey, PageDownKey, LineUpKey, FindOrLineEndOrWordRight,
    /* 20 */ FindOrCodeLineDialog, PreviousWindow, DeleteOrTakeCursorText, CursorLeftKey, CursorRightKey,
    /* 25 */ LineDownKey, InspectOrInsertMode, AddWatchOrOlderEntry, NoKey, ToggleCodeCursorKey,
    /* 30 */ NextSourceFileKey, SwitchViewKey, FindKey, CopyCursorTextKey, HelpKey,
    /* 35 */ NoKey, NoKey, NoKey, ChooseSourceFileKey, NoKey,
    /* 40 */ SwitchViewOtherKey, FindOtherKey, RunKey<0>, RunKey<kRunToCursor>, RunKey<3>,
    /* 45 */ ToggleBreakpointKey, RunKey<4>, OptionDialogKey, NoKey, NoKey,
    /* 50 */ StopKey, NoKey, NoKey, NoKey, NoKey,
    /* 55 */ NoKey, NoKey, NoKey, NoKey, ZoomKey,
    /* 60 */ RunKey<1>, CursorLineDownOrNewerEntry, CursorLineUpOrOlderEntry, EditKey<'1'>, EditKey<'h'>,
    /* 65 */ EditKey<'C'>, EditKey<'A'>, EditKey<'H'>, CodeHistoryBackKey, CodeHistoryForwardKey,
    /* 70 */ PasteKey, PageCopyKey,
}};
// clang-format on

// ---- key replay ----

// Yields once with the polling status; counts a change of the window side's tick byte.
bool YieldForTick() {
  g_core.CoreStatus = kCorePolling;
  YieldToGui();
  g_core.CoreStatus = kCoreRunning;
  // Only a difference is tested, so the byte may wrap from 255 to 0 and still count; several ticks
  // passing during one yield count as one.
  if (g_window_input.tick == K().last_tick) return false;
  K().last_tick = g_window_input.tick;
  ++K().replay_ticks_total;
  return true;
}

// Reads one line of the replay file; a line ends at LF, CR LF or CR. False at the end.
bool ReadReplayLine(std::string* line) {
  std::FILE* f = K().replay;
  line->clear();
  int c = std::fgetc(f);
  // End of file counts only before the first character. An empty line therefore returns true with
  // empty text, and a last line without a line end is still delivered.
  if (c == EOF) return false;
  for (; c != EOF; c = std::fgetc(f)) {
    if (c == '\n') break;
    if (c == '\r') {
      // Looks one character ahead so that CR LF ends one line, not two; any other character goes
      // back and starts the next line.
      int next = std::fgetc(f);
      if (next != '\n' && next != EOF) std::ungetc(next, f);
      break;
    }
    *line += static_cast<char>(c);
  }
  *line = DecodeTextFile(*line);
  return true;
}

// The directive word at the start of a line (any case), or false.
bool Directive(const std::string& line, const char* word, std::string* rest) {
  size_t n = std::strlen(word);
  if (line.size() < n) return false;
  // Only the line's letters are folded, so word must be given in upper case. The cast to uint8_t
  // keeps bytes above 127 from reaching toupper as negative values, which would be undefined.
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<uint8_t>(line[i])) != word[i]) return false;
  *rest = line.substr(n);
  return true;
}

bool ParseReplayValue(std::string text, uint32_t* value) {
  size_t a = text.find_first_not_of(" \t");
  size_t b = text.find_last_not_of(" \t");
  if (a == std::string::npos) return false;
  text = text.substr(a, b - a + 1);
  // An expression in the input radix; the command's error flag is left as it was.
  SavedCommandError saved;
  const char* cursor = text.c_str();
  uint32_t v = Symbols().EvaluateNumber(&cursor);
  // The whole text must be consumed: a number followed by anything else fails, and *value then
  // keeps its old content.
  bool ok = g_parse.CommandErrorFlag == 0 && *cursor == '\0';
  if (ok) *value = v;
  return ok;
}

// A *TM_MAX or *TM_KEY count: decimal, read as 0 when negative and cut at INT_MAX, so that
// counting the ticks cannot overflow.
int ReplayTicks(const std::string& text) {
  // strtol skips leading blanks and gives 0 when no digits follow, so " 5" is 5 and "=5" is 0.
  long v = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, 0, INT_MAX));
}

int TypeReplayChar() {
  KeyboardState& k = K();
  if (k.replay_pos < k.replay_line.size()) {
    g_key_record = {0, 0, static_cast<uint8_t>(k.replay_line[k.replay_pos++])};
    // Charging TM_KEY to the counter sets the pace. With TM_MAX 2 and TM_KEY 3 the count drops
    // from 2 to -1, and ReplayKey waits three ticks to reach 2 again; with TM_KEY 0 the next
    // character comes at once.
    k.replay_ticks -= k.TM_KEY;
  } else {
    g_key_record = {0, 0, '\r'};
    k.replay_typing = false;
    // Starting from 0 makes the next line wait the full TM_MAX ticks.
    k.replay_ticks = 0;
  }
  return 1;
}

// The replay step of GetRawKey; -1 when the file has ended (replay is then off).
int ReplayKey() {
  KeyboardState& k = K();
  // While the count is short, each call yields once and reports no key, so the caller's loop keeps
  // running during the wait.
  if (k.replay_ticks < k.TM_MAX) {
    g_key_record = KeyRecord{};
    if (YieldForTick()) ++k.replay_ticks;
    return 0;
  }
  if (k.replay_typing) return TypeReplayChar();
  std::string line, rest;
  // Timing directives are used up without producing a key, and the loop goes straight on to the
  // next line; a *CODE line or a text line ends it.
  while (ReadReplayLine(&line)) {
    if (Directive(line, "*TM_MAX", &rest)) {
      k.TM_MAX = ReplayTicks(rest);
    } else if (Directive(line, "*TM_KEY", &rest)) {
      k.TM_KEY = ReplayTicks(rest);
    } else if (Directive(line, "*CODE ", &rest)) {
      uint32_t v[3] = {};
      size_t start = 0;
      // The fields are shift, special and character; a missing or bad one becomes 0. With "1,2"
      // the first pass takes "1", the second takes "2" and sets start to the text's length, and
      // the third gets an empty part, which fails to parse: {1, 2, 0}.
      for (int i = 0; i < 3; ++i) {
        size_t comma = rest.find(',', start);
        std::string part =
            rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ParseReplayValue(part, &v[i])) v[i] = 0;
        start = comma == std::string::npos ? rest.size() : comma + 1;
      }
      g_key_record = {static_cast<uint8_t>(v[0]), static_cast<uint16_t>(v[1]),
                      static_cast<uint8_t>(v[2])};
      return 1;
    } else {
      k.replay_line = line;
      k.replay_pos = 0;
      k.replay_typing = true;
      return TypeReplayChar();
    }
  }
  CloseKeyReplay();
  return -1;
}

// ---- key log ----

void LogKey() {
  KeyboardState& k = K();
  if (k.log_fd < 0 || IsPseudoKey(g_key_record.special)) return;
  // A log entry is three bytes, and only the low eight bits of the special key fit in it.
  uint8_t bytes[3] = {g_key_record.shift, static_cast<uint8_t>(g_key_record.special),
                      g_key_record.character};
  if (::write(k.log_fd, bytes, 3) == 3) return;
  // Reported once; the log is off from now on.
  CloseKeyLog();
  k.log_failed = true;
  ReportError(kMsgDiskFull, 0);
}

// ---- mapping ----

void UpdateLegend() {
  KeyboardState& k = K();
  uint8_t shift = g_key_record.shift;
  bool ctrl = shift & kShiftCtrl, sh = shift & kShiftShift;
  int16_t legend;
  if (k.KeyMode == kKeysCommandLine)
    legend = ctrl && sh ? kLegendNone : ctrl ? kLegendCtrl : sh ? kLegendShift : kLegendPlain;
  else
    legend = ctrl && sh ? kLegendNone : kLegendShift;
  // A legend of 0 or more forced by the window side wins over the one worked out from the shift
  // keys.
  if (g_window_input.forced_legend >= 0) legend = g_window_input.forced_legend;
  // ReadKeyboard comes here on each idle read in a mapped mode, so the setting is posted only when
  // the row changes.
  if (legend == k.legend) return;
  k.legend = legend;
  PostDisplaySetting();
}

// F1, key number 11, picks saved[0] and F10, number 20, picks saved[9]. Callers must check for at
// least 11 first, or the index would be negative.
uint8_t TypeSavedString(int key_number) {
  const std::string& text = g_line_editor.saved[key_number - 11];
  if (!text.empty()) PendingInputString.Set(text);
  return 0;
}

uint8_t MapSpecialKey() {
  KeyboardState& k = K();
  const KeyRecord& key = g_key_record;
  bool ctrl = key.shift & kShiftCtrl, shift = key.shift & kShiftShift;
  if (k.KeyMode == kKeysCommandLine) {
    if (IsPseudoKey(key.special)) {
      DispatchConsoleCode();
      return 0;
    }
    int n = FKeyNumber(key.special);
    // Shift with Ctrl is settled in order: function keys type a saved string, and the other keys
    // fall through to the Ctrl map. Ctrl+Shift+Insert has key number 3, so kCtrlKeyMap[3] gives
    // 71, PageCopyKey. An unknown key has number 0, whose entry is 0 in each map and does nothing.
    if (shift && !ctrl) return CallKeyHandler(kShiftKeyMap[n]);
    if (shift && ctrl && n >= 11) return TypeSavedString(n);
    if (ctrl) return CallKeyHandler(kCtrlKeyMap[n]);
    return CallKeyHandler(kPlainKeyMap[n]);
  }
  int n = FKeyNumber(key.special);
  if (shift && ctrl && n >= 11) return TypeSavedString(n);
  return CallKeyHandler(kMode2KeyMap[n]);
}

uint8_t MapCharacterKey() {
  KeyboardState& k = K();
  uint8_t c = g_key_record.character;
  // Tested before KeyMode, so Esc goes to the running target in unmapped mode too; the caller gets
  // 0 and never sees the key.
  if (c == kEsc && k.edit_code == 0 && TargetRunning()) {
    Target().SetEscapeWatch(2);
    return 0;
  }
  if (k.KeyMode == kKeysUnmapped) return c;
  // The key after the Ctrl+Q prefix is a control key with or without Ctrl held: Ctrl+Q L is Ctrl+Q Ctrl+L.
  if (Prefixed() && k.nesting == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    // Keeping the low five bits makes both cases the same control character: 'l' (0x6C) and 'L'
    // (0x4C) both give 12. Adding the Ctrl flag sends it through the block below, where
    // control_map1[12] is 20, FindOrCodeLineDialog, which still sees the prefix.
    c &= 0x1F;
    g_key_record.character = c;
    g_key_record.shift |= kShiftCtrl;
  }
  // At a deeper nesting level, as when a handler itself calls GetKey, control characters are
  // returned unchanged instead of starting another handler.
  if ((g_key_record.shift & kShiftCtrl) && k.nesting == 1) {
    if (c >= 1 && c <= 26) {
      uint8_t index = k.KeyMode == kKeysCommandLine ? k.control_map1[c] : kControlKeyMap2[c];
      // Index 0 means unbound, and the character itself is returned. That is how Enter gets
      // through: 13 has entry 0 in both control maps.
      if (index) return CallKeyHandler(index);
    } else if (c >= '0' && c <= '9' && k.KeyMode == kKeysCommandLine) {
      return CallKeyHandler(kCtrlDigitKeyMap[c - '0']);  // Ctrl-9 has no handler: dropped
    }
  }
  return c;
}

// Steps common to every key: the layout, the edit code and the prefix state.
void BeginKey() {
  KeyboardState& k = K();
  if (g_window_input.layout_changed) {
    // Cleared before the refresh, so that a change flagged while it runs is kept for the next key.
    g_window_input.layout_changed = false;
    RefreshConsoleLayout();
  }
  k.edit_code = 0;
  k.prefix = k.prefix == 2 ? 3 : 0;
}

}  // namespace

// Since callers outside the maps can pass any number, an index outside 0 to 71 is ignored and
// gives 0.
uint8_t CallKeyHandler(int index) {
  if (index < 0 || index >= kKeyHandlerCount) return 0;
  return kKeyHandlerTable[static_cast<size_t>(index)]();
}

int GetRawKey() {
  KeyboardState& k = K();
  if (k.replay) {
    int r = ReplayKey();
    // A result of -1 means the replay file has just ended; the same call then goes on to wait for
    // a live key.
    if (r >= 0) return r;
  }
  int got = WaitForWindowSide(kCoreWaiting);
  if (g_window_input.tick != k.last_tick) {
    k.last_tick = g_window_input.tick;
    ++k.replay_ticks_total;
  }
  if (!got) {
    Target().ReportPendingBusError();
    return 0;
  }
  if (IsPseudoKey(g_key_record.special))
    CoreInputEvent.special = 0;  // taken now
  else
    LogKey();
  return 1;
}

// During replay the result is only ever 0 or CR, so CheckBreakKey can then break only through
// stop_request. The CR comes when replay_ticks reaches 15, and the count starts again from 0.
uint8_t PollKey() {
  KeyboardState& k = K();
  if (k.replay) {
    if (YieldForTick()) ++k.replay_ticks;
    if (k.replay_ticks >= kReplayCrTicks) {
      k.replay_ticks = 0;
      return '\r';
    }
    ReplayKey();  // the key typed is not returned; at the file's end replay stops here
    return 0;
  }
  // Emptied first, so that a poll that brings nothing does not return the previous key again.
  g_key_record = KeyRecord{};
  PollGuiEventsThrottled();
  return IsPseudoKey(g_key_record.special) ? 0 : g_key_record.character;
}

int CheckBreakKey() {
  uint8_t c = PollKey();
  if (c == 3 || c == kEsc) return 1;
  if (!g_parse.stop_request) return 0;
  // Cleared as it is taken, so one request causes one break.
  g_parse.stop_request = 0;
  return 1;
}

uint8_t GetKey() {
  // The destructor lowers the count on every way out, exceptions included; a count left too high
  // would keep the outermost level from reaching 1 and turn the key maps off.
  struct Level {
    Level() { ++K().nesting; }
    ~Level() { --K().nesting; }
  } level;
  StartEventThrottle();
  uint8_t key = ReadKeyboard();
  // A key for the command line while the Command pane is scrolled back: the view returns to
  // the end first, so that the line is typed under the last lines.
  if (key && !K().code_cursor && !g_screen.ring.follow_end && !g_screen.ring.buf.empty()) ScrollbackToEnd();
  return key;
}

uint8_t ReadKeyboard() {
  KeyboardState& k = K();
  // Runs once, and only after the windows exist. If init.mcr is readable, a command naming it is
  // queued as pending text and so takes the same path as typed input.
  if (!k.init_checked && g_window_input.windows_exist) {
    k.init_checked = true;
    if (::access("init.mcr", R_OK) == 0) PendingInputString.Set("<init.mcr\r");
  }
  if (PendingInputString.active()) {
    if (k.last_pending_cr) {
      // Let the window side interrupt a long paste between lines.
      k.last_pending_cr = false;
      uint8_t c = PollKey();
      if (c == 3 || c == kEsc) PendingInputString.Drop();
    }
    int c;
    // Line feeds are dropped so that CR LF in pasted text counts as one Enter: "a", CR, LF, "b" is
    // read as a, CR, b. A negative result means the text has run out, and the read goes on to a
    // live key.
    do {
      c = PendingInputString.Take();
    } while (c == '\n');
    if (c >= 0) {
      k.last_pending_cr = c == '\r';
      // Control characters come as if typed with Ctrl; a TAB stays a TAB.
      uint8_t shift = c >= 1 && c <= 26 && c != '\t' ? kShiftCtrl : 0;
      // Pending characters get a key record as well, because MapCharacterKey reads g_key_record.
      // With the Ctrl flag set, character 6 in the text runs the handler of Ctrl-F.
      g_key_record = {shift, 0, static_cast<uint8_t>(c)};
      BeginKey();
      return MapCharacterKey();
    }
  }
  k.last_pending_cr = false;
  if (!GetRawKey()) {
    if (k.KeyMode != kKeysUnmapped) UpdateLegend();
    return 0;
  }
  BeginKey();
  // Character 0 marks a special key. When it is not mapped, because of nesting or an unmapped
  // mode, 0 is returned but g_key_record keeps the key, which is where GetMenuKey finds it.
  if (g_key_record.character == 0) {
    if (k.nesting == 1 && k.KeyMode != kKeysUnmapped) return MapSpecialKey();
    return 0;
  }
  return MapCharacterKey();
}

int GetMenuKey(uint8_t* out) {
  KeyboardState& k = K();
  struct Mode {
    int16_t saved = K().KeyMode;
    ~Mode() { K().KeyMode = saved; }
  } mode;
  // Unmapped mode stops keys from running handlers while a menu waits; the guard above puts the
  // caller's mode back on return.
  k.KeyMode = kKeysUnmapped;
  for (;;) {
    uint8_t c = GetKey();
    if (c == 0) {
      if (g_key_record.special && !IsPseudoKey(g_key_record.special))
        return FKeyNumber(g_key_record.special);
      continue;
    }
    // These control characters stand in for the navigation keys by returning their key numbers:
    // Ctrl-C and Ctrl-R are PgDn and PgUp (1, 2), and Ctrl-E, Ctrl-S, Ctrl-D and Ctrl-X are Up,
    // Left, Right and Down (5 to 8).
    switch (c) {
      case 3:
        return 1;
      case 18:
        return 2;
      case 5:
        return 5;
      case 19:
        return 6;
      case 4:
        return 7;
      case 24:
        return 8;
      default:
        *out = c;
        return 0;
    }
  }
}

void RefreshConsoleLayout() {
  ConsoleLayoutHook();
  // The hook runs at each call, but the title is redrawn only when the Command pane's width has
  // changed.
  if (g_screen.CommandWindowColumns == K().last_command_width) return;
  K().last_command_width = g_screen.CommandWindowColumns;
  PushViewport(7, 0);
  DrawPaneTitle(true);
  PushViewport(7, 1);
}

void ToggleCodeCursor() {
  KeyboardState& k = K();
  k.code_cursor = !k.code_cursor;
  Code(k.code_cursor ? CodeKey::kShowCursor : CodeKey::kHideCursor);
  PlaceCaret();
}

void LeaveCodeCursorMode() {
  // The test is needed because the call is a toggle: without it, leaving a mode that is off would
  // switch it on.
  if (K().code_cursor) ToggleCodeCursor();
}

void RunControlRequest(int kind) {
  // Refusal comes before the guard exists, so a refused request leaves KeyMode as it was. Past
  // this point the mode always ends as kKeysCommandLine, whatever it was at the start.
  if (RefuseWhileRunning()) return;
  struct Mode {
    ~Mode() { K().KeyMode = kKeysCommandLine; }
  } restore;
  K().KeyMode = kKeysUnmapped;
  // A copy, not a reference: the cursor in g_screen.cur may move during the run, and the old
  // position is needed for the comparison below.
  const Viewport before = g_screen.cur;
  if (kind == kRunToCursor) CodePane().RunToCursor();
  else Target().RunControl(kind);
  // A step's report printed under the command line's prompt moved the Command pane's
  // cursor: the prompt follows the report, so that the line is typed there, not over it.
  if (g_exec.at_prompt && g_screen.CurrentPane == kCommandPane &&
      (g_screen.cur.row != before.row || g_screen.cur.col != before.col))
    NewPrompt();
}

// Ctrl-X changes from LineDownKey to CursorLineDownOrNewerEntry, and Ctrl-E from LineUpKey to
// CursorLineUpOrOlderEntry. Only the copy in g_keyboard is changed, so ResetKeyboardState brings
// the default map back.
void ApplyTwexoKeys() {
  K().control_map1[24] = kTwexoCtrlX;
  K().control_map1[5] = kTwexoCtrlE;
}

bool OpenKeyReplay(const std::string& name) {
  CloseKeyReplay();
  KeyboardState& k = K();
  // Binary mode keeps the line ends as they are in the file; ReadReplayLine sorts them out itself.
  k.replay = std::fopen(HostFileName(name).c_str(), "rb");
  k.replay_typing = false;
  // The first line waits TM_MAX ticks. TM_MAX and TM_KEY themselves are not reset, so values set
  // by an earlier replay file still apply.
  k.replay_ticks = 0;
  return k.replay != nullptr;
}

bool OpenKeyLog(const std::string& name) {
  CloseKeyLog();
  KeyboardState& k = K();
  // An existing log is emptied on opening, and O_CLOEXEC keeps the descriptor from being inherited
  // by programs started with exec.
  k.log_fd = ::open(HostFileName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  k.log_name = name;
  k.log_failed = false;
  return k.log_fd >= 0;
}

void CloseKeyReplay() {
  KeyboardState& k = K();
  if (k.replay) std::fclose(k.replay);
  k.replay = nullptr;
  // Drops a line that was only partly typed, so a later replay does not continue it.
  k.replay_typing = false;
}

void CloseKeyLog() {
  KeyboardState& k = K();
  if (k.log_fd >= 0) ::close(k.log_fd);
  k.log_fd = -1;
}

void ResetKeyboardState() {
  // Both files must be closed before the state is overwritten, or their handles would be lost
  // while still open.
  CloseKeyReplay();
  CloseKeyLog();
  g_keyboard = KeyboardState{};
}

}  // namespace zl
