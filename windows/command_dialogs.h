// The command-building dialogs and what they share: the combo histories (newest first, no
// duplicates, at most 30 entries of 29 characters), centring over the frame, dialogs built
// from descriptions (controls named "ctl<id>", buttons 1 OK, 2 Cancel, 9 Help with the
// dialog's help context), and the dialogs that hand their text to the engine's operations.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QComboBox;
class QDialog;
class QWidget;

namespace zl::win {

inline constexpr int kComboHistoryEntries = 30;
inline constexpr int kComboHistoryChars = 29;
inline constexpr int kFieldChars = 30;  // every edit and combo of the dialogs unless stated

// The histories of the dialogs' combo boxes (the search strings are find_dialog.h's).
enum ComboList { kChangedDataHistory, kInspectRangeHistory, kExpressionHistory, kBreakAddressHistory, kComboLists };
struct ComboHistoryState {
  std::array<QStringList, kComboLists> lists;
};
extern ComboHistoryState g_combo_history;
void ResetComboHistoryState();

// Puts text at the front of list: an equal entry goes, the list keeps 30 entries, and the
// entry is the text's first 29 characters.
void UpdateComboHistory(QStringList* list, const QString& text);

// Moves the window so that its centre lies on the frame's, kept on the screen.
void CenterOnMainFrame(QWidget* window);
// Centres the window now and whenever it shows.
void CentreWhenShown(QWidget* window);

// A dialog as data.
struct ControlSpec {
  enum Kind : uint8_t { kStatic, kEdit, kCombo };
  int id;
  Kind kind;
  const char* label;  // UTF-8; a static's text
  int limit = kFieldChars;
};
struct DialogSpec {
  const char* title;  // UTF-8
  int help;           // the help context of button 9
  std::vector<ControlSpec> controls;
};
// Builds the dialog over owner: each control under its label, then OK, Cancel and Help.
QDialog* BuildDialog(QWidget* owner, const DialogSpec& spec);

// The breakpoint dialog: "address,pass[,command]" to the breakpoint operation; stays open
// while the engine refuses. True when a breakpoint was set.
bool BreakPointDialog(QWidget* owner);
// The text of a breakpoint from the dialog's fields; empty when it is refused (a pass count
// that is not a decimal number, or a text longer than the engine takes).
QString BreakPointText(const QString& address, const QString& pass, const QString& command);
// The inspect (inspect set) or watch expression dialog: the whole text typed, or false.
bool InsWatchString(QWidget* owner, bool inspect, QString* text);
// The code pane's line (source mode) or address dialog: the code-line operation; stays open
// while the engine refuses. True when it ran.
bool CodeLineDialog(QWidget* owner, bool source);

// The History window's frame-number dialog: "0," and the text to the address operation, the
// frame number read as its second value, in decimal; stays open while the engine refuses.
// True with the number in *frame.
bool HistoryFrameDialog(QWidget* owner, int32_t* frame);

// The option dialog: the case-sensitivity of symbol look-up (the execution-mode buttons are
// shown disabled). True on OK.
bool OptionDialog(QWidget* owner);
// The module dialog of request 2: the modules the engine offers; the choice (or none) goes
// back to the engine. True when one was chosen.
bool ModuleDialog(QWidget* owner);

class ZLVer;
// The about box: the product name, file version and legal notice that version holds.
void AboutDialog(QWidget* owner, const ZLVer& version);
// Its dialog, not yet shown (the caller owns it).
QDialog* BuildAboutDialog(QWidget* owner, const ZLVer& version);

// Help contexts of these dialogs.
inline constexpr int kBreakPointHelp = 1051;
inline constexpr int kInspectHelp = 1003, kWatchHelp = 1006;
inline constexpr int kSourceLineHelp = 1063, kAddressHelp = 1000;
inline constexpr int kHistoryFrameHelp = 1070;
inline constexpr int kOptionHelp = 86;
inline constexpr int kModuleHelp = 1073;
inline constexpr int kFindHelp = 1076;

}  // namespace zl::win
