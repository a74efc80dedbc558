// The option dialog: the dialog of a settings command, generated from its option table.
// The window side owns the dialog's window (laid out from the resource id, controls found
// by id) and implements OptionDialogView over it; it runs the dialog modally and hands
// every command of the user to OptionDialog, which fills the controls from the settings,
// enables and disables dependent controls, and reads the controls back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "target/option_table.h"

namespace zl {

// The window side's half: the controls of one dialog by id. Texts are CP932.
class OptionDialogView {
 public:
  virtual ~OptionDialogView() = default;
  virtual void SetText(uint16_t control, std::string_view text) = 0;   // edit boxes
  virtual std::string Text(uint16_t control) = 0;
  virtual void SetChecked(uint16_t control, bool checked) = 0;         // check boxes, radio buttons
  virtual bool Checked(uint16_t control) = 0;
  virtual void ClearItems(uint16_t control) = 0;                        // combo boxes
  virtual void AddItem(uint16_t control, std::string_view text) = 0;
  virtual void SelectItem(uint16_t control, std::string_view text) = 0; // "" selects none
  virtual std::string SelectedItem(uint16_t control) = 0;
  virtual void Enable(uint16_t control, bool enabled) = 0;
};

// The engine's half of one dialog (what the dialog function does with each message).
class OptionDialog {
 public:
  // What the window side does after a command.
  enum class Step { kStay, kEndOk, kEndCancel, kHelp };

  OptionDialog(uint16_t resource, uint16_t help_context, std::span<OptionRecord> rows, std::string title = {});

  uint16_t resource() const { return resource_; }
  uint16_t help_context() const { return help_context_; }
  // The window's title when it differs from the resource's (the register change dialog).
  const std::string& title() const { return title_; }
  std::span<OptionRecord> rows() const { return rows_; }
  OptionDialogView& view() const { return *view_; }

  // The dialog was created: every control is filled from its setting and the dependent
  // controls are enabled or disabled (the window side then centres it over the frame).
  void Open(OptionDialogView& view);
  // A control was used: 9 Help, 10 OK (read back; the dialog ends only when that worked),
  // 11 Cancel, any other a click on the rows of that control.
  Step Command(uint16_t control);

  // Fills every row's control again (after a callback re-pointed rows at other settings).
  void Fill();
  // Reads the controls back into the settings; with ok the OK row's callback runs last.
  // A bad value leaves the dialog open with message 1 in the status bar.
  bool ReadBack(bool ok);
  // Enables or disables the rows that depend on row r's check box.
  void UpdateDependents(size_t r);

 private:
  void FillRow(size_t r);
  void Click(uint16_t control);
  bool ReadValueText(size_t r);
  bool IsChecked(size_t r);

  uint16_t resource_;
  uint16_t help_context_;
  std::span<OptionRecord> rows_;
  std::string title_;
  OptionDialogView* view_ = nullptr;
  std::unordered_map<uint16_t, std::string> combo_selection_;  // kind-103 selections seen last
};

// CommandErrorFlag := 0, the detail text emptied, the dialog run: 1 after OK, else 0.
int RunOptionDialog(uint16_t resource, uint16_t help_context, std::span<OptionRecord> rows, std::string title = {});

// The value a row's edit box shows, label first.
std::string FormatOptionValue(const OptionRecord& row);

}  // namespace zl
