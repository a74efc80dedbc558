// The settings dialogs of the option tables (hardware breaks, CPU environment, emulation
// ROM, cache, a register's value, a TLB entry): a QDialog laid out from the description of
// its resource (each control's id, kind, label and place, kept as data below), which shows
// the controls of an OptionDialog and hands it the user's clicks. The window port's
// ShowOptionDialog runs it modally over the frame; the engine is not resumed meanwhile.
#pragma once

#include <QDialog>

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "shell/engine_port.h"

namespace zl::win {

// One control of a settings dialog.
struct OptionControl {
  enum Kind : uint8_t { kStatic, kEdit, kCheck, kRadio, kCombo };
  uint16_t id;
  Kind kind;
  const char* label;  // UTF-8: a button's own text; for an edit or combo box the label before it
  int row, column;    // the place in the dialog's grid; a label and its box take two columns
  int group = 0;      // radio buttons of one group exclude each other
};

struct OptionResource {
  uint16_t resource;
  const char* title;  // UTF-8; a dialog that brings its own title shows that one
  int help;           // the help context when the dialog has none of its own
  std::span<const OptionControl> controls;
};

// The description of a dialog resource; nullptr when there is none.
const OptionResource* FindOptionResource(uint16_t resource);

// Control ids of the buttons every settings dialog has.
inline constexpr uint16_t kOptionHelpButton = 9, kOptionOkButton = 10, kOptionCancelButton = 11;

class TOptDialog : public QDialog, public host::OptionDialogView {
 public:
  TOptDialog(QWidget* owner, host::OptionDialog& dialog);
  // Fills the controls from the settings, centres the dialog over the frame and runs it:
  // true when it ended with OK.
  bool Run();

  // The controls as the engine's half sees them (texts in CP932).
  void SetText(uint16_t control, std::string_view text) override;
  std::string Text(uint16_t control) override;
  void SetChecked(uint16_t control, bool checked) override;
  bool Checked(uint16_t control) override;
  void ClearItems(uint16_t control) override;
  void AddItem(uint16_t control, std::string_view text) override;
  void SelectItem(uint16_t control, std::string_view text) override;
  std::string SelectedItem(uint16_t control) override;
  void Enable(uint16_t control, bool enabled) override;

 private:
  void Build(const OptionResource& resource);
  // A control was used: the engine's half decides; OK ends the dialog only when the
  // controls were read back.
  void Command(uint16_t control);
  void RadioClicked(uint16_t control);
  template <typename T>
  T* ControlOf(uint16_t control) const;

  host::OptionDialog& dialog_;
  std::unordered_map<uint16_t, QWidget*> controls_;
  std::unordered_map<uint16_t, int> groups_;  // radio button -> its group
  bool busy_ = false;  // the engine's half is at work: its own changes of the controls are no clicks
};

}  // namespace zl::win
