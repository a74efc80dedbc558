/*
 * Shows the rows of an option table as dialog controls and writes the controls back into the
 * settings the rows point at. RunOptionDialog hands an OptionDialog to the window side, which
 * calls Open with its view and then Command for what the user does. Open fills the controls;
 * Command handles a click on one control or, on OK, reads the table back. Edit box text is parsed
 * by ReadOptionRowValue, the command line's own reader, so ReadValueText has to borrow the global
 * parser state. Row order matters: dependents, combo box items and skipped rows are found by
 * position.
 */
#include "target/option_dialog.h"

#include <cstring>

#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/format_text.h"
#include "engine/gui_request.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/errors.h"
#include "target/float_text.h"

namespace zl {


namespace {

bool HasControl(const OptionRecord& row) { return row.control != 0; }

// The parser state a read-back borrows; put back when it ends.
struct ParseStateSaver {
  // Both members take the live parser state at construction, so the object has to exist before the
  // cursor is pointed elsewhere.
  char* cursor = g_parse.ParseCursor;
  int16_t radix = g_parse.InputRadix;
  ~ParseStateSaver() {
    g_parse.ParseCursor = cursor;
    g_parse.InputRadix = radix;
  }
};

std::string Hex(uint64_t v, int digits) {
  return FormatToString(digits == 2 ? "%02X" : digits == 4 ? "%04X" : "%08X", {static_cast<uint32_t>(v)});
}

}  // namespace

std::string FormatOptionValue(const OptionRecord& row) {
  const OptionKindInfo info = KindInfo(row.kind);
  std::string text = row.label ? row.label : "";
  switch (info.cls) {
    case OptionClass::kMasked:
      if (info.bytes == 8) {
        const auto* v = static_cast<const uint32_t*>(row.target);
        const auto* m = static_cast<const uint32_t*>(row.extra);
        const uint32_t vl = v ? v[0] : 0, vh = v ? v[1] : 0;
        const uint32_t ml = m ? m[0] : ~0u, mh = m ? m[1] : ~0u;
        text += FormatMaskedValue(vh, mh, 8) + FormatMaskedValue(vl, ml, 8);
      } else {
        const int digits = info.bytes == 4 ? 8 : 4;
        OptionRecord mask_row = row;
        mask_row.target = row.extra;
        const uint64_t mask = row.extra ? LoadOptionSetting(mask_row) : ~uint64_t{0};
        text += FormatMaskedValue(LoadOptionSetting(row), mask, digits);
      }
      break;
    case OptionClass::kHex:
      if (info.bytes == 8) {
        const uint32_t high = row.extra ? *static_cast<const uint32_t*>(row.extra) : 0;
        // For a 64-bit kind LoadOptionSetting returns the low word, so the high word comes from
        // extra and is printed first: high 1 and low 2 give 0000000100000002.
        text += Hex(high, 8) + Hex(LoadOptionSetting(row), 8);
      } else {
        text += Hex(LoadOptionSetting(row), OptionHexDigits(row));
      }
      break;
    case OptionClass::kPositional:
      text += Hex(LoadOptionSetting(row), 8);
      break;
    case OptionClass::kDecimal:
      text += FormatToString("%ld", {static_cast<uint32_t>(LoadOptionSetting(row))});
      break;
    case OptionClass::kFloat: {
      const uint32_t low = row.target ? *static_cast<const uint32_t*>(row.target) : 0;
      const uint32_t high = row.extra ? *static_cast<const uint32_t*>(row.extra) : 0;
      // The two words are the halves of one IEEE double: 1.0 is high 3FF00000 and low 0. memcpy
      // moves the bits without reading an integer through a double pointer.
      const uint64_t bits = uint64_t{high} << 32 | low;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      text += FormatFloatText(d, kDoublePrecisionDigits);
      break;
    }
    default:
      break;
  }
  return text;
}

OptionDialog::OptionDialog(uint16_t resource, uint16_t help_context, std::span<OptionRecord> rows, std::string title)
    : resource_(resource), help_context_(help_context), rows_(rows), title_(std::move(title)) {}

void OptionDialog::Open(OptionDialogView& view) {
  view_ = &view;
  combo_selection_.clear();
  // An abort of a settings function ends here: it never unwinds the window side's dialog.
  RunAbortable([this] { Fill(); });
}

void OptionDialog::Fill() {
  // The settings first, then what is enabled; the callback rows come last, so that their
  // settings functions may fill and enable controls of their own.
  for (size_t r = 0; r < rows_.size(); ++r)
    if (!IsCallbackClass(KindInfo(rows_[r].kind).cls)) FillRow(r);
  // Has to run before UpdateDependents, or this pass would switch the disabled dependents on
  // again.
  for (const OptionRecord& row : rows_)
    if (HasControl(row) && row.control != kOkControl) view_->Enable(row.control, !(row.kind & kOptAlwaysDisabled));
  // Needs the check marks set by the first pass, since the state is read from the control, not the
  // setting. Going down the table lets an inner check box settle its own dependents after the
  // outer one.
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].kind & (kOptStopsChain | kOptInverted)) UpdateDependents(r);
  for (size_t r = 0; r < rows_.size(); ++r)
    if (IsCallbackClass(KindInfo(rows_[r].kind).cls)) FillRow(r);
  // Taken after the callbacks have filled their combo boxes, so that Click compares with what the
  // box showed when filling ended.
  for (const OptionRecord& row : rows_)
    if (row.Kind() == OptionKind::kComboCallback && HasControl(row))
      combo_selection_[row.control] = view_->SelectedItem(row.control);
}

void OptionDialog::FillRow(size_t r) {
  const OptionRecord& row = rows_[r];
  if (!HasControl(row)) return;
  const OptionKindInfo info = KindInfo(row.kind);
  switch (info.cls) {
    case OptionClass::kMasked:
    case OptionClass::kHex:
    case OptionClass::kDecimal:
    case OptionClass::kFloat:
    case OptionClass::kPositional:
      view_->SetText(row.control, FormatOptionValue(row));
      break;
    case OptionClass::kBits:
      view_->SetChecked(row.control, (LoadOptionSetting(row) & row.constant) != 0);
      break;
    case OptionClass::kRadio:
      view_->SetChecked(row.control, LoadOptionSetting(row) == row.constant);
      break;
    case OptionClass::kCombo: {
      // The first row of a combo box fills its items; the row whose constant is the value
      // gives the selection.
      for (size_t i = 0; i < r; ++i)
        if (rows_[i].control == row.control && KindInfo(rows_[i].kind).cls == OptionClass::kCombo) return;
      view_->ClearItems(row.control);
      std::string selected;
      for (size_t i = r; i < rows_.size(); ++i) {
        const OptionRecord& item = rows_[i];
        if (item.control != row.control || KindInfo(item.kind).cls != OptionClass::kCombo) continue;
        const char* label = item.label ? item.label : "";
        view_->AddItem(row.control, label);
        if (LoadOptionSetting(item) == item.constant && selected.empty()) selected = label;
      }
      view_->SelectItem(row.control, selected);
      break;
    }
    case OptionClass::kUnchecked:
      // The constant means unchecked: with constant 0, a setting of 5 shows a check mark and 0
      // shows none.
      view_->SetChecked(row.control, LoadOptionSetting(row) != row.constant);
      break;
    case OptionClass::kButton:
    case OptionClass::kCheckCallback:
    case OptionClass::kComboCallback:
      if (row.control != kOkControl) CallOptionRow(rows_, r, this, kActionFill);
      break;
    case OptionClass::kNone:
    case OptionClass::kGroupEnd:
    case OptionClass::kInvalid:
      break;
  }
}

bool OptionDialog::IsChecked(size_t r) { return view_->Checked(rows_[r].control); }

// Walks down from the row below r until a row without kOptDependent, or a group end, closes the
// group. The check box is read from the view, so its mark must already be set.
void OptionDialog::UpdateDependents(size_t r) {
  bool on = IsChecked(r);
  if (rows_[r].kind & kOptInverted) on = !on;
  for (size_t i = r + 1; i < rows_.size(); ++i) {
    const OptionRecord& row = rows_[i];
    if (!(row.kind & kOptDependent) || row.Kind() == OptionKind::kGroupEnd) break;
    bool enabled = on && !(row.kind & kOptAlwaysDisabled);
    const bool gated = KindInfo(row.kind).cls == OptionClass::kUnchecked && (row.kind & kOptContinue);
    if (gated) enabled = enabled && LoadOptionSetting(row) == row.constant;
    if (HasControl(row)) view_->Enable(row.control, enabled);
    if (gated) {
      ++i;  // the row after it is left as it is
      continue;
    }
    // An enabled but unchecked inner box ends the walk and leaves the rows below it as they were.
    // A disabled inner box does not end it, so switching the outer box off reaches the rest of the
    // group.
    if (enabled && (row.kind & kOptStopsChain) && HasControl(row) && !view_->Checked(row.control)) break;
  }
}

void OptionDialog::Click(uint16_t control) {
  for (size_t r = 0; r < rows_.size(); ++r) {
    OptionRecord& row = rows_[r];
    if (row.control != control) continue;
    const OptionKindInfo info = KindInfo(row.kind);
    switch (info.cls) {
      case OptionClass::kButton:
        CallOptionRow(rows_, r, this, kActionClick);
        break;
      case OptionClass::kCheckCallback:
        // The settings are read back first so that the callback sees what the controls show; a bad
        // value cancels the click. ReadBack also sends kActionApply to the callback rows except
        // OK, this one included, before kActionClick follows.
        if (ReadBack(false)) CallOptionRow(rows_, r, this, kActionClick);
        break;
      case OptionClass::kComboCallback: {
        std::string now = view_->SelectedItem(control);
        if (now != combo_selection_[control]) {
          combo_selection_[control] = now;
          CallOptionRow(rows_, r, this, kActionClick);
        }
        break;
      }
      case OptionClass::kUnchecked:
        // Stored at once and not only on OK, because UpdateDependents from a box above tests a
        // gated row's setting, not its check mark.
        StoreOptionSetting(row, view_->Checked(control) ? 0 : row.constant);
        break;
      default:
        break;
    }
    if (row.kind & (kOptStopsChain | kOptInverted)) UpdateDependents(r);
    return;  // the first row of the control takes the click
  }
}

bool OptionDialog::ReadValueText(size_t r) {
  const OptionRecord& row = rows_[r];
  // At most 31 characters of the control's text are read; a longer text is no value (it
  // would lose its last digits).
  const std::string shown = view_->Text(row.control);
  if (shown.size() > kOptionTextLimit) return false;
  char text[kOptionTextLimit + 1] = {};
  std::memcpy(text, shown.data(), shown.size());
  char* value = text;
  const size_t label = row.label ? std::strlen(row.label) : 0;
  // The label is skipped only when the text still begins with it, so the user may delete it: with
  // label N= both N=1F and 1F read as 1F.
  if (label && std::strncmp(text, row.label, label) == 0) value += label;

  // text is a local array, so the global cursor must not keep pointing into it after the return.
  ParseStateSaver saver;
  // ReadOptionRowValue judges several kinds by CommandErrorFlag; a flag left from earlier would
  // refuse a good value.
  ClearCommandError();
  g_parse.ParseCursor = value;
  bool ok = ReadOptionRowValue(rows_, r, true);
  if (ok && *SkipBlanks() != '\0') ok = false;  // the whole text is the value
  return ok;
}

// Stores row by row in table order and stops at the first refusal, so a false result leaves the
// rows above already stored.
bool OptionDialog::ReadBack(bool ok) {
  for (size_t r = 0; r < rows_.size(); ++r) {
    OptionRecord& row = rows_[r];
    if (!HasControl(row)) continue;
    const OptionKindInfo info = KindInfo(row.kind);
    switch (info.cls) {
      case OptionClass::kMasked:
      case OptionClass::kHex:
      case OptionClass::kDecimal:
      case OptionClass::kFloat:
      case OptionClass::kPositional:
        if (!ReadValueText(r)) {
          SetDetailText(LoadText(kOptionDataError));
          ReportError(kErrorWordMessageText, kReportWord);
          ClearCommandError();
          return false;
        }
        break;
      case OptionClass::kBits: {
        const uint64_t v = LoadOptionSetting(row);
        StoreOptionSetting(row, view_->Checked(row.control) ? v | row.constant : v & ~uint64_t{row.constant});
        break;
      }
      case OptionClass::kRadio:
        // An unchecked button stores nothing, so it cannot overwrite what the checked one of its
        // group stored.
        if (view_->Checked(row.control)) StoreOptionSetting(row, row.constant);
        break;
      case OptionClass::kCombo:
        if (view_->SelectedItem(row.control) == (row.label ? row.label : "")) StoreOptionSetting(row, row.constant);
        break;
      case OptionClass::kUnchecked:
        if (!view_->Checked(row.control)) {
          StoreOptionSetting(row, row.constant);
          // Reading that row could replace the constant just stored if both share a setting. Its
          // text is not checked either, so a bad value there does not refuse the read-back.
          ++r;  // the next row keeps its setting
        }
        break;
      case OptionClass::kButton:
      case OptionClass::kCheckCallback:
      case OptionClass::kComboCallback:
        // Click reads back with ok false, and the command itself must not be carried out then.
        if (row.control == kOkControl && !ok) break;
        if (CallOptionRow(rows_, r, this, kActionApply) == 0) return false;
        break;
      case OptionClass::kNone:
      case OptionClass::kGroupEnd:
      case OptionClass::kInvalid:
        break;
    }
  }
  return true;
}

OptionDialog::Step OptionDialog::Command(uint16_t control) {
  switch (control) {
    case kHelpControl:
      return Step::kHelp;
    case kCancelControl:
      return Step::kEndCancel;
    default:
      break;
  }
  // An abort of a settings function or of an expression ends here: the dialog stays.
  Step step = Step::kStay;
  // step is assigned only once ReadBack has returned, so an abort leaves it at kStay.
  RunAbortable([&] {
    if (control == kOkControl) step = ReadBack(true) ? Step::kEndOk : Step::kStay;
    else Click(control);
  });
  return step;
}

int RunOptionDialog(uint16_t resource, uint16_t help_context, std::span<OptionRecord> rows, std::string title) {
  ClearCommandError();
  SetDetailText("");
  OptionDialog dialog(resource, help_context, rows, std::move(title));
  // The dialog runs on the window side's stack, as an operation does: the requests its
  // settings functions post are served at once.
  int shown = 0;
  RunOnWindowSide([&] {
    // Saved and put back rather than cleared, so a dialog opened during a running operation leaves
    // that operation's flag set.
    const bool running = g_gui_request.operation_running;
    g_gui_request.operation_running = true;
    // Ending an abort here makes sure the flag is put back below; shown then stays 0, the same
    // result as without OK.
    RunAbortable([&] { shown = Window().ShowOptionDialog(dialog); });
    g_gui_request.operation_running = running;
  });
  return shown ? 1 : 0;
}

}  // namespace zl
