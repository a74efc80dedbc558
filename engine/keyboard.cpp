#include "engine/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/codec.h"
#include "engine/coroutine.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/line_editor.h"
#include "engine/pseudo_keys.h"
#include "engine/screen.h"
#include "target/wait.h"

namespace zl {

KeyboardState g_keyboard;
KeyboardHooks g_keyboard_hooks;

namespace {

KeyboardState& K() {
  return g_keyboard;
}
const KeyboardHooks& H() {
  return g_keyboard_hooks;
}

constexpr int kViewDisassembly = 1;
constexpr int kViewSource = 2;
constexpr uint8_t kEsc = 27;
constexpr int kReplayCrTicks = 15;
constexpr int kMessageDiskFull = 40;

int ViewMode() {
  return H().code_view_mode ? H().code_view_mode() : 0;
}
bool CursorIn(int mode) {
  return K().code_cursor && ViewMode() == mode;
}
bool TargetRunning() {
  return H().target_running && H().target_running();
}
bool Prefixed() {
  return K().prefix == 3;
}
void Beep() {
  if (H().beep) H().beep();
}
void Status(int n, int cls) {
  if (H().report_status) H().report_status(n, cls);
}
int Code(CodeKey key, int arg = 0) {
  return H().code_action ? H().code_action(key, arg) : 0;
}
// The running target refuses the action (string 725 in the status bar).
bool Refused() {
  if (!TargetRunning()) return false;
  Status(5, 1);
  return true;
}

uint8_t Edit(uint8_t code) {
  K().EditCode = code;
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

uint8_t LineDown() {
  if (K().code_cursor) {
    Code(CodeKey::kLineDown);
    Code(CodeKey::kKeepColumnVisible);
  } else {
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

uint8_t HNothing() {
  return 0;
}
template <uint8_t code>
uint8_t HEdit() {
  return Edit(code);
}
uint8_t H10() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kWordLeft);
  else if (CursorIn(kViewDisassembly))
    Beep();
  else
    return Edit('a');
  return 0;
}
uint8_t H11() {
  if (CursorIn(kViewSource)) {
    if (!TargetRunning()) Code(CodeKey::kInspectAtCursor, 0);
  } else {
    Status(2, 0);
  }
  return 0;
}
uint8_t H12() {
  return Prefixed() ? Request(kReqReloadLayout) : 0;
}
uint8_t H13() {
  return Request(kReqCycleWindows, 0);
}
uint8_t H14() {
  return Prefixed() ? Request(kReqCodePcPosition) : 0;
}
uint8_t H15() {
  K().prefix = 2;
  return 0;
}
uint8_t H16() {
  return PageUp();
}
uint8_t H17() {
  return PageDown();
}
uint8_t H18() {
  return LineUp();
}
uint8_t H19() {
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
uint8_t H20() {
  if (CursorIn(kViewDisassembly) && TargetRunning())
    Status(7, 1);
  else if (Prefixed())
    return K().code_cursor ? Request(kReqCodeLineDialog) : 0;
  else
    Code(CodeKey::kFind, 1);
  return 0;
}
uint8_t H21() {
  return Request(kReqCycleWindows, 1);
}
uint8_t H22() {
  if (!K().code_cursor) return EditOrBeep('d');
  std::string text;
  if (H().cursor_text && H().cursor_text(&text)) PendingInputString.Set(text);
  return 0;
}
uint8_t H23() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kCursorLeft);
  else
    return Edit('l');
  return 0;
}
uint8_t H24() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kCursorRight);
  else
    return Edit('r');
  return 0;
}
uint8_t H25() {
  return LineDown();
}
uint8_t H26() {
  if (CursorIn(kViewSource))
    Code(CodeKey::kInspectAtCursor, 1);
  else
    return EditOrBeep('i');
  return 0;
}
uint8_t H27() {
  if (Prefixed()) return 0;
  if (CursorIn(kViewSource))
    Code(CodeKey::kAddWatchAtCursor);
  else
    return EditOrBeep('u');
  return 0;
}
uint8_t H29() {
  ToggleCodeCursor();
  return 0;
}
uint8_t H30() {
  return Act(CodeKey::kShowNextSourceFile);
}
uint8_t H31() {
  return Act(CodeKey::kSwitchView, 0);
}
uint8_t H40() {
  return Act(CodeKey::kSwitchView, 1);
}
uint8_t H32() {
  return Act(CodeKey::kFind, 1);
}
uint8_t H41() {
  return Act(CodeKey::kFind, 0);
}
uint8_t H33() {
  static std::string clip;
  if (!K().code_cursor || !H().cursor_text || !H().cursor_text(&clip)) {
    Beep();
    return 0;
  }
  g_gui_request.text = clip.c_str();
  return Request(kReqCopyText);
}
uint8_t H34() {
  if (Refused()) return 0;
  return Request(kReqHelpTopic, static_cast<uint32_t>(H().help_code ? H().help_code() : 0));
}
uint8_t H38() {
  return Act(CodeKey::kChooseSourceFile);
}
template <int kind>
uint8_t HRun() {
  RunControlRequest(kind);
  return 0;
}
uint8_t H45() {
  if (!TargetRunning()) Code(CodeKey::kToggleBreakpoint);
  return 0;
}
uint8_t H47() {
  return Request(kReqOptionDialog);
}
uint8_t H50() {
  K().KeyboardStopRequest = 1;
  return 0;
}
uint8_t H59() {
  return Request(kReqZoom);
}
uint8_t H61() {
  if (K().code_cursor)
    Code(CodeKey::kCursorLineDown);
  else
    return Edit('n');
  return 0;
}
uint8_t H62() {
  if (K().code_cursor)
    Code(CodeKey::kCursorLineUp);
  else
    return Edit('u');
  return 0;
}
uint8_t H68() {
  if (!Code(CodeKey::kHistoryBack)) Beep();
  return 0;
}
uint8_t H69() {
  if (!Code(CodeKey::kHistoryForward)) Beep();
  return 0;
}
uint8_t H70() {
  return Request(kReqPaste);
}
uint8_t H71() {
  return Request(kReqPageCopy);
}

// Index → handler. Rows 1-9 and 63-67 leave edit codes for the line editor.
// clang-format off
constexpr std::array<KeyHandler, kKeyHandlerCount> kKeyHandlerTable = {{
    /*  0 */ HNothing, HEdit<'i'>, HEdit<'d'>, HEdit<'u'>, HEdit<'n'>,
    /*  5 */ HEdit<'f'>, HEdit<'r'>, HEdit<'l'>, HEdit<'a'>, HEdit<'c'>,
    /* 10 */ H10, H11, H12, H13, H14,
    /* 15 */ H15, H16, H17, H18, H19,
    /* 20 */ H20, H21, H22, H23, H24,
    /* 25 */ H25, H26, H27, HNothing, H29,
    /* 30 */ H30, H31, H32, H33, H34,
    /* 35 */ HNothing, HNothing, HNothing, H38, HNothing,
    /* 40 */ H40, H41, HRun<0>, HRun<2>, HRun<3>,
    /* 45 */ H45, HRun<4>, H47, HNothing, HNothing,
    /* 50 */ H50, HNothing, HNothing, HNothing, HNothing,
    /* 55 */ HNothing, HNothing, HNothing, HNothing, H59,
    /* 60 */ HRun<1>, H61, H62, HEdit<'1'>, HEdit<'h'>,
    /* 65 */ HEdit<'C'>, HEdit<'A'>, HEdit<'H'>, H68, H69,
    /* 70 */ H70, H71,
}};
// clang-format on

// ---- key replay ----

// Yields once with the polling status; counts a change of the window side's tick byte.
bool YieldForTick() {
  g_core.CoreStatus = kCorePolling;
  YieldToGui();
  g_core.CoreStatus = kCoreRunning;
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
  if (c == EOF) return false;
  for (; c != EOF; c = std::fgetc(f)) {
    if (c == '\n') break;
    if (c == '\r') {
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
  if (H().parse_value) return H().parse_value(text.c_str(), value);
  const char* s = text.c_str();
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 16);
  if (end == s || *end) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

int TypeReplayChar() {
  KeyboardState& k = K();
  if (k.replay_pos < k.replay_line.size()) {
    g_key_record = {0, 0, static_cast<uint8_t>(k.replay_line[k.replay_pos++])};
    k.replay_ticks -= k.TM_KEY;
  } else {
    g_key_record = {0, 0, '\r'};
    k.replay_typing = false;
    k.replay_ticks = 0;
  }
  return 1;
}

// The replay step of GetRawKey; -1 when the file has ended (replay is then off).
int ReplayKey() {
  KeyboardState& k = K();
  if (k.replay_ticks < k.TM_MAX) {
    g_key_record = KeyRecord{};
    if (YieldForTick()) ++k.replay_ticks;
    return 0;
  }
  if (k.replay_typing) return TypeReplayChar();
  std::string line, rest;
  while (ReadReplayLine(&line)) {
    if (Directive(line, "*TM_MAX", &rest)) {
      k.TM_MAX = std::atoi(rest.c_str());
    } else if (Directive(line, "*TM_KEY", &rest)) {
      k.TM_KEY = std::atoi(rest.c_str());
    } else if (Directive(line, "*CODE ", &rest)) {
      uint32_t v[3] = {};
      size_t start = 0;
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
  uint8_t bytes[3] = {g_key_record.shift, static_cast<uint8_t>(g_key_record.special),
                      g_key_record.character};
  if (::write(k.log_fd, bytes, 3) == 3) return;
  // Reported once; the log is off from now on.
  CloseKeyLog();
  k.log_failed = true;
  if (H().report_status)
    H().report_status(kMessageDiskFull, 0);
  else
    EditorMessage(kMessageDiskFull);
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
  if (g_window_input.forced_legend >= 0) legend = g_window_input.forced_legend;
  if (legend == k.legend) return;
  k.legend = legend;
  if (H().post_legend) H().post_legend(legend);
}

uint8_t TypeSavedString(int key_number) {
  const std::string& text = g_line_editor.saved[key_number - 11];
  if (!text.empty()) PendingInputString.Set(text);
  return 0;
}

uint8_t SpecialKey() {
  KeyboardState& k = K();
  const KeyRecord& key = g_key_record;
  bool ctrl = key.shift & kShiftCtrl, shift = key.shift & kShiftShift;
  if (k.KeyMode == kKeysCommandLine) {
    if (IsPseudoKey(key.special)) {
      DispatchConsoleCode();
      return 0;
    }
    int n = FKeyNumber(key.special);
    if (shift && !ctrl) return CallKeyHandler(kShiftKeyMap[n]);
    if (shift && ctrl && n >= 11) return TypeSavedString(n);
    if (ctrl) return CallKeyHandler(kCtrlKeyMap[n]);
    return CallKeyHandler(kPlainKeyMap[n]);
  }
  int n = FKeyNumber(key.special);
  if (shift && ctrl && n >= 11) return TypeSavedString(n);
  return CallKeyHandler(kMode2KeyMap[n]);
}

uint8_t CharacterKey() {
  KeyboardState& k = K();
  uint8_t c = g_key_record.character;
  if (c == kEsc && k.EditCode == 0 && TargetRunning()) {
    if (H().set_escape_watch) H().set_escape_watch(2);
    return 0;
  }
  if (k.KeyMode == kKeysUnmapped) return c;
  if ((g_key_record.shift & kShiftCtrl) && k.nesting == 1) {
    if (c >= 1 && c <= 26) {
      uint8_t index = k.KeyMode == kKeysCommandLine ? k.control_map1[c] : kControlKeyMap2[c];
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
    g_window_input.layout_changed = false;
    RefreshConsoleLayout();
  }
  k.EditCode = 0;
  k.prefix = k.prefix == 2 ? 3 : 0;
}

int16_t g_last_command_width = -1;

}  // namespace

uint8_t CallKeyHandler(int index) {
  if (index < 0 || index >= kKeyHandlerCount) return 0;
  return kKeyHandlerTable[static_cast<size_t>(index)]();
}

int GetRawKey() {
  KeyboardState& k = K();
  if (k.replay) {
    int r = ReplayKey();
    if (r >= 0) return r;
  }
  int got = WaitForWindowSide(kCoreWaiting);
  if (g_window_input.tick != k.last_tick) {
    k.last_tick = g_window_input.tick;
    ++k.replay_ticks_total;
  }
  if (!got) {
    if (H().report_bus_error) H().report_bus_error();
    return 0;
  }
  if (IsPseudoKey(g_key_record.special))
    CoreInputEvent.special = 0;  // taken now
  else
    LogKey();
  return 1;
}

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
  g_key_record = KeyRecord{};
  PollGuiEventsThrottled();
  return IsPseudoKey(g_key_record.special) ? 0 : g_key_record.character;
}

int CheckBreakKey() {
  uint8_t c = PollKey();
  if (c == 3 || c == kEsc) return 1;
  return H().take_stop_request && H().take_stop_request() ? 1 : 0;
}

uint8_t GetKey() {
  struct Level {
    Level() { ++K().nesting; }
    ~Level() { --K().nesting; }
  } level;
  StartEventThrottle();
  return ReadKeyboard();
}

uint8_t ReadKeyboard() {
  KeyboardState& k = K();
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
    do {
      c = PendingInputString.Take();
    } while (c == '\n');
    if (c >= 0) {
      k.last_pending_cr = c == '\r';
      // Control characters come as if typed with Ctrl; a TAB stays a TAB.
      uint8_t shift = c >= 1 && c <= 26 && c != '\t' ? kShiftCtrl : 0;
      g_key_record = {shift, 0, static_cast<uint8_t>(c)};
      BeginKey();
      return CharacterKey();
    }
  }
  k.last_pending_cr = false;
  if (!GetRawKey()) {
    if (k.KeyMode != kKeysUnmapped) UpdateLegend();
    return 0;
  }
  BeginKey();
  if (g_key_record.character == 0) {
    if (k.nesting == 1 && k.KeyMode != kKeysUnmapped) return SpecialKey();
    return 0;
  }
  return CharacterKey();
}

int GetMenuKey(uint8_t* out) {
  KeyboardState& k = K();
  struct Mode {
    int16_t saved = K().KeyMode;
    ~Mode() { K().KeyMode = saved; }
  } mode;
  k.KeyMode = kKeysUnmapped;
  for (;;) {
    uint8_t c = GetKey();
    if (c == 0) {
      if (g_key_record.special && !IsPseudoKey(g_key_record.special))
        return FKeyNumber(g_key_record.special);
      continue;
    }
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
  if (g_screen.CommandWindowColumns == g_last_command_width) return;
  g_last_command_width = g_screen.CommandWindowColumns;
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
  if (K().code_cursor) ToggleCodeCursor();
}

void RunControlRequest(int kind) {
  if (Refused()) return;
  struct Mode {
    ~Mode() { K().KeyMode = kKeysCommandLine; }
  } restore;
  K().KeyMode = kKeysUnmapped;
  if (H().run_control) H().run_control(kind);
}

void ApplyTwexoKeys() {
  K().control_map1[24] = kTwexoCtrlX;
  K().control_map1[5] = kTwexoCtrlE;
}

bool OpenKeyReplay(const std::string& name) {
  CloseKeyReplay();
  KeyboardState& k = K();
  k.replay = std::fopen(HostFileName(name).c_str(), "rb");
  k.replay_typing = false;
  k.replay_ticks = 0;
  return k.replay != nullptr;
}

bool OpenKeyLog(const std::string& name) {
  CloseKeyLog();
  KeyboardState& k = K();
  k.log_fd = ::open(HostFileName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  k.log_name = name;
  k.log_failed = false;
  return k.log_fd >= 0;
}

void CloseKeyReplay() {
  KeyboardState& k = K();
  if (k.replay) std::fclose(k.replay);
  k.replay = nullptr;
  k.replay_typing = false;
}

void CloseKeyLog() {
  KeyboardState& k = K();
  if (k.log_fd >= 0) ::close(k.log_fd);
  k.log_fd = -1;
}

void ResetKeyboardForTests() {
  CloseKeyReplay();
  CloseKeyLog();
  g_keyboard = KeyboardState{};
  g_keyboard_hooks = KeyboardHooks{};
  g_last_command_width = -1;
}

}  // namespace zl
