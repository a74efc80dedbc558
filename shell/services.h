// Services of the desktop that the window side uses, behind one interface so that tests can
// script them: the beep, the status bar's texts, message boxes, the file and font dialogs,
// help by context number, the clipboard, starting a process and the single-instance lock.
// The default implementation uses Qt; SetServices replaces it (nullptr restores the default).
#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QWidget;

namespace zl::shell {

enum class BoxButtons { kOk, kOkCancel, kYesNo };
enum class BoxIcon { kNone, kInformation, kExclamation, kStop };
enum class BoxAnswer { kOk, kCancel, kYes, kNo };

struct BoxStyle {
  BoxButtons buttons = BoxButtons::kOk;
  BoxIcon icon = BoxIcon::kNone;
  bool second_default = false;  // the second button (Cancel, No) is the default
};

// Status-bar modes of a text: 0 legend, 1 message (white on red), 2 engine detail text (blue
// on yellow).
enum StatusMode : int { kStatusLegend = 0, kStatusMessage = 1, kStatusDetail = 2 };

// What the status bar shows; the frame's status bar implements it.
class StatusView {
 public:
  virtual ~StatusView() = default;
  virtual void SetText(const QString& text, int mode) = 0;
  virtual void SetValue(const QString& text) = 0;  // the PC gadget
  virtual bool HintShown() const = 0;              // a menu hint stands in the bar
  virtual void ClearHint() = 0;
};

// Moves a window (without repaint) so that its centre lies on the frame's, kept on the frame's
// screen: every dialog of the program opens so.
void CentreOverFrame(QWidget* window, QWidget* frame);

class Services {
 public:
  virtual ~Services() = default;
  virtual void Beep();
  virtual void SetStatusText(const QString& text, int mode);
  virtual void SetStatusValue(const QString& text);
  virtual bool StatusHintShown();
  virtual void ClearStatusHint();
  virtual BoxAnswer MessageBox(QWidget* owner, const QString& text, const QString& caption, BoxStyle style);
  // The file-open dialog (not the desktop's own, so that tests can drive it): an existing
  // file from directory, filters as Qt name filters matched ignoring case; the Help button
  // opens help_context. Empty on Cancel.
  virtual QString OpenFileName(QWidget* owner, const QString& caption, const QString& directory,
                               const QStringList& filters, int help_context);
  // The font dialog over fixed-pitch fonts, starting from *font; false on Cancel.
  virtual bool ChooseFont(QWidget* owner, const QString& caption, QFont* font, int help_context);
  virtual void ShowHelp(int context);
  // The help's keyword search, opened with key.
  virtual void ShowHelpKeyword(const QString& key);
  // The help pages are there (a folder "help" beside the program).
  virtual bool HelpPagesExist();
  // A help text in a window of its own (the engine's text of a command).
  virtual void ShowHelpText(QWidget* owner, const QString& title, const QString& text);
  virtual bool ClipboardHasText();
  virtual QString ClipboardText();
  virtual void SetClipboardText(const QString& text);
  // Starts a program by its absolute path with an argument list (never through a shell).
  virtual bool StartProcess(const QString& program, const QStringList& arguments, const QString& directory);
  // Takes the per-user lock of the given name; false when another process holds it.
  virtual bool TakeInstanceLock(const QString& name);
};

Services& Svc();
void SetServices(Services* services);
// The status bar that the default status services write to (none: they do nothing).
void SetStatusView(StatusView* view);

}  // namespace zl::shell
