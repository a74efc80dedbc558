/*
 * Turns one Qt key event into a key code, a shift state and the CP932 bytes the key types.
 * TranslateKeyPress combines a key lookup, ShiftAfter and its own rules for the characters,
 * falling back on the event's text for ordinary keys. The tracked shift state is separate:
 * translating a key does not update it, so callers must pass the state to TrackShift.
 */
#include "shell/keys.h"

#include "shell/engine_port.h"

namespace zl::shell {

namespace {

// One value for the whole process, shared by the windows; it changes through TrackShift and
// ResetKeyState alone.
uint8_t g_tracked_shift = 0;

uint8_t ModifierBits(Qt::KeyboardModifiers m) {
  uint8_t bits = 0;
  if (m & Qt::ShiftModifier) bits |= kShiftShift;
  if (m & Qt::AltModifier) bits |= kShiftAlt;
  if (m & Qt::ControlModifier) bits |= kShiftCtrl;
  return bits;
}

struct NamedKey {
  int qt;
  int key;
};

// Qt keys and the keys the windows name.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, kKeyBack}, {Qt::Key_Tab, kKeyTab},         {Qt::Key_Backtab, kKeyTab},
    {Qt::Key_Return, kKeyReturn},  {Qt::Key_Enter, kKeyReturn},    {Qt::Key_Escape, kKeyEscape},
    {Qt::Key_PageUp, kKeyPageUp},  {Qt::Key_PageDown, kKeyPageDown}, {Qt::Key_End, kKeyEnd},
    {Qt::Key_Home, kKeyHome},      {Qt::Key_Left, kKeyLeft},       {Qt::Key_Up, kKeyUp},
    {Qt::Key_Right, kKeyRight},    {Qt::Key_Down, kKeyDown},       {Qt::Key_Insert, kKeyInsert},
    {Qt::Key_Delete, kKeyDelete},  {Qt::Key_Clear, kKeyClear},     {Qt::Key_Help, kKeyHelp},
    {Qt::Key_Shift, kKeyShift},    {Qt::Key_Control, kKeyControl}, {Qt::Key_Alt, kKeyAlt},
};

// Qt's codes for letters and digits are already their upper-case ASCII codes and pass unchanged.
// Function keys are offset from F1, so F5 gives kKeyF1 + 4.
int KeyOf(int qt) {
  if ((qt >= Qt::Key_A && qt <= Qt::Key_Z) || (qt >= Qt::Key_0 && qt <= Qt::Key_9)) return qt;
  if (qt >= Qt::Key_F1 && qt <= Qt::Key_F12) return kKeyF1 + (qt - Qt::Key_F1);
  for (const NamedKey& k : kNamedKeys)
    if (k.qt == qt) return k.key;
  return kKeyNone;
}

// Ctrl with these keys types a control character.
char ControlCharacter(int qt) {
  // Letters count from 1, so Ctrl+C gives 3.
  if (qt >= Qt::Key_A && qt <= Qt::Key_Z) return static_cast<char>(qt - Qt::Key_A + 1);
  switch (qt) {
    case Qt::Key_BracketLeft: return kEsc;
    case Qt::Key_Backslash: return 0x1C;
    case Qt::Key_BracketRight: return 0x1D;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0A;
    case Qt::Key_Backspace: return 0x7F;
    default: return 0;
  }
}

}  // namespace

// Whether modifiers() already includes the modifier key being pressed or released is not the same
// everywhere, so that key's own bit is forced on or off. Releasing Shift while Ctrl is held leaves
// just kShiftCtrl, even if the event still reports Shift.
uint8_t ShiftAfter(const QKeyEvent& event) {
  uint8_t bits = ModifierBits(event.modifiers());
  uint8_t own = 0;
  switch (event.key()) {
    case Qt::Key_Shift: own = kShiftShift; break;
    case Qt::Key_Control: own = kShiftCtrl; break;
    case Qt::Key_Alt: own = kShiftAlt; break;
    default: break;
  }
  if (event.type() == QEvent::KeyPress)
    bits |= own;
  else
    bits &= static_cast<uint8_t>(~own);
  return bits;
}

KeyStroke TranslateKeyPress(const QKeyEvent& event) {
  KeyStroke stroke;
  int qt = event.key();
  stroke.key = KeyOf(qt);
  stroke.shift = ShiftAfter(event);
  bool ctrl = stroke.shift & kShiftCtrl, alt = stroke.shift & kShiftAlt;
  if (alt || stroke.key == kKeyEscape) return stroke;
  if (ctrl) {
    // A zero means no control character. Ctrl+5 then types a plain "5", and other keys type
    // nothing.
    if (char c = ControlCharacter(qt)) stroke.chars = std::string(1, c);
    else if (qt >= Qt::Key_0 && qt <= Qt::Key_9) stroke.chars = std::string(1, static_cast<char>(qt));
    // Returns even with no characters, so the event's own text is never used for a Ctrl key.
    return stroke;
  }
  // These bytes are fixed here and do not depend on the event's text. Return types "\r", whereas
  // Ctrl+Return has already left above with 0x0A.
  switch (stroke.key) {
    case kKeyBack: stroke.chars = "\b"; return stroke;
    case kKeyTab: stroke.chars = "\t"; return stroke;
    case kKeyReturn: stroke.chars = "\r"; return stroke;
    default: break;
  }
  QString text = event.text();
  // Text of a control key (the platform's own rendering of a key above) is not typed.
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
    stroke.chars = shell::ToCp932(text);
  return stroke;
}

uint8_t TrackedShift() { return g_tracked_shift; }
void TrackShift(uint8_t shift) { g_tracked_shift = shift; }
void ResetKeyState() { g_tracked_shift = 0; }

}  // namespace zl::shell
