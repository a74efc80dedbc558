/*
 * Shows target memory as lines of equal units and lets the user step a unit cursor over them and
 * write new values. Line n stands for address n * LineSize() + base; the host formats each line,
 * and GetLine() cuts out what is scrolled off sideways. settings_ holds the layout: a change of
 * unit, radix or address works out base and the line count again, then resets the unit cursor and
 * sideways scroll before redrawing. Letter keys and menu items run the same commands, and changes
 * are refused while the target runs. The column methods must agree with GetLine() on widths and
 * gaps.
 */
#include "windows/memory_window.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "shell/command_ids.h"
#include "shell/services.h"
#include "windows/command_dialogs.h"

namespace zl::win {

namespace {

// Kinds up to 2 take a radix (see EnableRadix), 3 to 5 are floats and 6 is text.
constexpr int kKindAscii = 6;
// These are codes, not number bases: WriteMemoryWindowData() turns 3 into base 10 and anything
// else into 16.
constexpr int kRadixHex = 0, kRadixDecimal = 3;
// Larger than any unit index in use, so tests such as unit_cursor_ >= middle_gap_ come out false
// without a special case.
constexpr int kNoMiddleGap = 0xFFFF;
constexpr int kMemoryAddressHelp = 1066, kMemoryDataHelp = 1027;

bool IsFloatKind(int kind) { return kind >= 3 && kind <= 5; }

// The target must be stopped: otherwise the status bar says the command cannot be used now.
bool RequireTargetStopped() {
  if (!host::TargetRunning()) return true;
  host::ReportNotAvailable();
  return false;
}

template <typename T>
T* Control(QDialog* dialog, int id) {
  // Id 100 is looked up as "ctl100". findChild() gives null when the name or the type does not
  // match, and callers use the result directly, so both must agree with the dialog that was built.
  return dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// The box's list as the history says, its text kept.
void ShowHistory(QComboBox* box, const QStringList& history, const QString& text) {
  // Keeps the half-filled states from reaching slots connected to the box. The text is set last
  // because filling an empty box selects its first item and overwrites the text.
  QSignalBlocker quiet(box);
  box->clear();
  box->addItems(history);
  box->setCurrentText(text);
}

std::string Hex8(uint32_t value) {
  // Eight digits and the closing zero; 0x1A2 becomes "000001A2".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Lines of a range of the given size (end - start) for a line size.
uint32_t LinesOf(uint32_t start, uint32_t end, uint32_t line_size) {
  // The sum needs 64 bits: 0 to 0xFFFFFFFF with a line size of 1 gives 0x100000000 lines, which is
  // capped at 0xFFFFFFFF. With 16 it gives 0x10000000. A part line at the end counts as a line.
  return static_cast<uint32_t>(std::min<uint64_t>((uint64_t{end} - start) / line_size + 1, 0xFFFFFFFFu));
}

struct LetterRow {
  char letter;
  int command;
};
// The letter keys: each runs its menu command.
constexpr std::array<LetterRow, 12> kLetters = {{
    {'B', kCmdMemoryByte},   {'W', kCmdMemoryWord},       {'D', kCmdMemoryDouble},  {'S', kCmdMemoryShortFloat},
    {'F', kCmdMemoryShortFloat}, {'L', kCmdMemoryLongFloat}, {'C', kCmdMemoryAscii}, {'6', kCmdMemoryHex},
    {'H', kCmdMemoryHex},    {'1', kCmdMemoryDecimal},    {'A', kCmdMemoryAddress}, {'E', kCmdMemoryEnter},
}};

}  // namespace

TMemoryWindow::TMemoryWindow(QMdiArea* client, const QString& title) : TListWindow(client, title, kMemoryWindow) {
  uint32_t start = 0, end = 0xFFFFFFFF;
  host::FirstMemoryRange(&start, &end);
  // The first count assumes 16 to a line; Relayout() and SetMemoryWindowAddress() count again with
  // LineSize().
  memory_lines_ = LinesOf(start, end, 16);
}

uint32_t TMemoryWindow::LineSize() const {
  // Relayout() sets units_per_line to 0 before the host formats, so the product can be 0; the
  // floor of 1 keeps the divisions by LineSize() valid.
  return std::max<uint32_t>(1, static_cast<uint16_t>(settings_.units_per_line * settings_.unit_size));
}

int TMemoryWindow::GetLine(int row, int32_t index, std::string* text) {
  if (host::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  text->clear();
  if (index < 0 || static_cast<uint32_t>(index) >= memory_lines_) return kNoMoreLines;
  // Copied before the call, which is handed settings_ itself, so the test below sees the state
  // from before the formatting.
  const int32_t noted = settings_.layout_state;
  std::string line;
  host::FormatMemoryLine(&line, static_cast<uint32_t>(index), settings_, horizontal_offset_);
  // Formatting can itself raise a message, which then takes the place of the line.
  if (host::PendingMessage()) return TZLWindow::GetLine(row, index, text);
  // A whole line: for copying (attribute 0) and for the search, which finds its columns in
  // the line as formatted, whatever the sideways scroll.
  if (row == -1 || row == kSearchRow) {
    *text = line;
    return row == -1 ? 0 : kLineNormal;
  }
  // After a layout change the values used for column sums are taken anew. With 16 byte units the
  // middle gap is 8, one extra blank before unit 8; an odd count or ASCII has none. Copying and
  // searching return earlier and leave these values alone.
  if (noted != 0) {
    units_shown_ = settings_.units_per_line;
    const bool ascii = settings_.unit_kind == kKindAscii;
    unit_gap_ = ascii ? 0 : 1;
    middle_gap_ = (!ascii && units_shown_ % 2 == 0) ? units_shown_ / 2 : kNoMiddleGap;
  }
  if (horizontal_offset_ == 0) {
    *text = line;
  } else {
    // Where the visible units start in the full line. With an address width of 10, a step of 3 and
    // a middle gap at 8, offset 4 gives 10 + 12 = 22; offset 8 hides the gap's blank too and gives
    // 10 + 24 + 1 = 35.
    size_t from = static_cast<size_t>(address_width_ + horizontal_offset_ * UnitStep() +
                                      (middle_gap_ <= horizontal_offset_ ? 1 : 0));
    *text = line.substr(0, static_cast<size_t>(address_width_));
    // The address part stays in place during sideways scrolling; a line with nothing past the cut
    // shows only that part.
    if (from < line.size()) *text += line.substr(from);
  }
  return row == cursor_row() ? kLineCursor : kLineNormal;
}

int TMemoryWindow::UnitColumn() const {
  int column = (unit_cursor_ - horizontal_offset_) * UnitStep() + address_width_;
  // The extra blank counts only while it is on screen. With the same widths, unit 9 at offset 4 is
  // at 15 + 10 + 1 = 26; at offset 8 the blank is scrolled away and the unit is at 13.
  if (unit_cursor_ >= middle_gap_ && horizontal_offset_ < middle_gap_) ++column;
  // For the float kinds the text under the cursor starts a fixed distance further right in the
  // unit.
  switch (settings_.unit_kind) {
    case 3: column += 16; break;
    case 4: column += 28; break;
    case 5: column += 34; break;
    default: break;
  }
  return column;
}

// The cursor row shows its unit under the unit cursor inverted, the rest of it plain.
int TMemoryWindow::FormatLine(int row) {
  const int length = TListWindow::FormatLine(row);
  if (row != cursor_row() || cursor_line() >= memory_lines_ || host::PendingMessage()) return length;
  // Removes the highlight that kLineCursor gave the whole row. Without focus the row stays plain.
  std::fill(g_line.attr.begin(), g_line.attr.end(), static_cast<uint8_t>(kLineNormal));
  if (!Focused()) return length;
  const int column = UnitColumn();
  // The unit can lie partly outside the buffer, so both ends are checked.
  for (int c = column; c < column + settings_.unit_chars && c < kLineBufferBytes; ++c)
    if (c >= 0) g_line.attr[static_cast<size_t>(c)] = kLineCursor;
  return length;
}

std::string TMemoryWindow::UnitText() {
  std::string line;
  // UnitColumn() allows for the sideways scroll, so the text here must be the shifted line and not
  // the whole one that copying gets.
  if (GetLine(-3, static_cast<int32_t>(cursor_line()), &line) == kNoMoreLines) return {};
  const int column = UnitColumn();
  if (column < 0 || static_cast<size_t>(column) >= line.size()) return {};
  std::string unit = line.substr(static_cast<size_t>(column), static_cast<size_t>(settings_.unit_chars));
  const size_t first = unit.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Strips the padding on both sides: " 1A " gives "1A". A blank unit has already returned an
  // empty string.
  return unit.substr(first, unit.find_last_not_of(' ') - first + 1);
}

int TMemoryWindow::UnitOfColumn(int column) const {
  if (column < address_width_) return 0;
  // The middle gap's extra blank counts with the unit behind it.
  if (middle_gap_ != kNoMiddleGap && column > address_width_ + middle_gap_ * UnitStep()) --column;
  // Adding the gap makes the blank before a unit belong to that unit: with width 10 and step 3,
  // column 12 gives (12 - 10 + 1) / 3 = 1. Columns past the last unit are held at the last one.
  const int unit = (column - address_width_ + unit_gap_) / std::max(1, UnitStep());
  return std::clamp(unit, 0, std::max(0, units_shown_ - 1));
}

int TMemoryWindow::ShownColumn(int column) const {
  if (column < address_width_ || horizontal_offset_ == 0) return column;
  // Must match the cut in GetLine(). At offset 4 with step 3, 12 columns are hidden: column 25
  // moves to 13, while column 20 would fall in the address part and gives -1.
  const int hidden = horizontal_offset_ * UnitStep() + (middle_gap_ <= horizontal_offset_ ? 1 : 0);
  return column - hidden >= address_width_ ? column - hidden : -1;
}

void TMemoryWindow::GotoLine() {
  if (marked_line() == 0) return;
  // The marked column counts in the whole line, so it is turned into a unit before FitColumns()
  // scrolls that unit into view.
  unit_cursor_ = UnitOfColumn(marked_column());
  FitColumns(0);
  TListWindow::GotoLine();
}

uint32_t TMemoryWindow::UnitAddress() const {
  return cursor_line() * LineSize() + static_cast<uint32_t>(unit_cursor_ * settings_.unit_size) + settings_.base;
}

bool TMemoryWindow::FitColumns(int mode) {
  // Mode 1 counts again how many units fit and leaves redrawing to the caller; mode 0 redraws here
  // when the scroll changed. The result says whether it changed.
  if (mode == 1) {
    visible_units_ = (columns() - address_width_ - 1) / std::max(1, UnitStep());
    visible_units_ = std::max(1, std::min(visible_units_, settings_.units_per_line));
  }
  // Scrolling goes by a third of the visible units, so the cursor does not shift the view at each
  // step. With 9 visible and offset 0, moving to unit 9 sets the offset to 3.
  const int step = std::max(1, visible_units_ / 3);
  const int before = horizontal_offset_;
  // No blank space right of the last unit while units are hidden on the left (a wider window).
  horizontal_offset_ = std::min(horizontal_offset_, std::max(0, settings_.units_per_line - visible_units_));
  while (unit_cursor_ < horizontal_offset_) horizontal_offset_ = std::max(0, horizontal_offset_ - step);
  while (unit_cursor_ >= horizontal_offset_ + visible_units_) horizontal_offset_ += step;
  if (horizontal_offset_ == before) return false;
  if (mode == 0) Refresh(false);
  return true;
}

// A new unit kind or radix: the top line keeps its address, the unit cursor goes home.
void TMemoryWindow::Relayout(int kind, int radix) {
  // Has to be worked out before settings_ changes, since LineSize() depends on it.
  const uint32_t top_address = top_line() * LineSize() + settings_.base;
  settings_.unit_kind = kind;
  settings_.radix = static_cast<uint8_t>(radix);
  settings_.units_per_line = 0;
  settings_.layout_state = 2;
  // Called without an output string, only for its effect on settings_: the LineSize() calls that
  // follow need the new layout.
  host::FormatMemoryLine(nullptr, 0, settings_, 0);
  uint32_t start = 0, end = 0;
  uint32_t top = (top_address - settings_.base) / LineSize();
  if (host::MemoryRangeOf(top_address, &start, &end)) {
    // The lines are laid out again from the range's start so that one starts exactly at the
    // old top address, whatever the new line size.
    settings_.base = start + (top_address - start) % LineSize();
    top = (top_address - start) / LineSize();
    memory_lines_ = LinesOf(start, end, LineSize());
  } else {
    // The address lies in no memory range: with no lines, GetLine() answers kNoMoreLines for any
    // index.
    memory_lines_ = 0;
    host::ReportMessage(kMsgBusError);
  }
  SetPosition(top, cursor_row());
  unit_cursor_ = 0;
  horizontal_offset_ = 0;
  Refresh(false);
  // The step may have changed, so the visible units are counted again. Unit and offset are both 0,
  // so nothing can scroll and the result is not needed.
  FitColumns(1);
}

void TMemoryWindow::SetMemoryUnit(int kind) {
  // Choosing the kind already shown stops here, so the unit cursor and the scroll keep their
  // place.
  if (!RequireTargetStopped() || settings_.unit_kind == kind) return;
  Relayout(kind, settings_.radix);
}

void TMemoryWindow::SetMemoryRadix(int radix) {
  if (!RequireTargetStopped() || settings_.radix == radix) return;
  Relayout(settings_.unit_kind, radix);
}

bool TMemoryWindow::SetMemoryWindowAddress(uint32_t address, int units) {
  uint32_t start = 0, end = 0;
  if (!host::MemoryRangeOf(address, &start, &end)) {
    host::ReportMessage(kMsgBusError);
    return false;
  }
  // Zero keeps the present count. A bad address or count returns before settings_ is touched.
  if (units != 0) {
    const int kind = settings_.unit_kind;
    const int most = kind == kKindAscii ? 128 : IsFloatKind(kind) ? 1 : 32;
    if (units < 0 || units > most) {
      host::ReportMessage(kMsgBadData);
      return false;
    }
    settings_.units_per_line = units;
  }
  // Read after units_per_line is set, because base, line count and top line must all follow the
  // new size.
  const uint32_t line_size = LineSize();
  // The first line starts at the address whatever the line size and the range's start.
  settings_.base = start + (address - start) % line_size;
  memory_lines_ = LinesOf(start, end, line_size);
  uint32_t top = (address - start) / line_size;
  int cursor = 0;
  const auto window_rows = static_cast<uint32_t>(std::max(1, rows()));
  const uint32_t last_top = memory_lines_ > window_rows ? memory_lines_ - window_rows : 0;
  if (top > last_top) {
    cursor = static_cast<int>(top - last_top);
    top = last_top;
  }
  SetPosition(top, cursor);
  unit_cursor_ = 0;
  horizontal_offset_ = 0;
  // Any value but 0 makes GetLine() take the unit count and gaps anew, so this must come before
  // the refresh.
  settings_.layout_state = 1;
  Refresh(false);
  FitColumns(1);
  return true;
}

int TMemoryWindow::WriteMemoryWindowData(uint32_t address, const std::string& data, std::string* address_text,
                                         std::string* unit_text) {
  // The window moves first: a move that fails writes nothing, so OK again never writes twice.
  if (address != UnitAddress() && !SetMemoryWindowAddress(address, 0)) return 1;
  // The operation reads its address, number base and unit kind from here, so they are set before
  // it runs.
  host::SetOperationParameters(address, settings_.radix == kRadixDecimal ? 10 : 16,
                               static_cast<uint32_t>(settings_.unit_kind));
  if (host::RunGuiOperation(data, kOpWriteValues) != 0) return 1;
  const uint32_t written = host::Request().answer;
  if (written == 0) return 1;
  // The answer is a size, not a count of units: 8 written with a unit size of 2 moves the cursor
  // on by 4.
  MoveUnit(static_cast<int>(written / static_cast<uint32_t>(std::max(1, settings_.unit_size))));
  Refresh(false);
  *unit_text = UnitText();
  *address_text = Hex8(UnitAddress());
  return 0;
}

// The unit cursor moves by delta units, wrapping to the neighbouring lines.
void TMemoryWindow::MoveUnit(int delta) {
  const int units = std::max(1, settings_.units_per_line);
  for (; delta > 0; --delta) {
    // With 16 units, two steps from unit 15 go to unit 0 of the next line and then to unit 1. On
    // the last line the cursor stops at the last unit, on the first line at unit 0.
    if (++unit_cursor_ < units) continue;
    if (!CursorDown()) {
      unit_cursor_ = units - 1;
      break;
    }
    unit_cursor_ = 0;
  }
  for (; delta < 0; ++delta) {
    if (--unit_cursor_ >= 0) continue;
    if (cursor_line() == 0) {
      unit_cursor_ = 0;
      break;
    }
    CursorUp();
    unit_cursor_ = units - 1;
  }
  FitColumns(0);
  // The move is the window's position: the next refresh keeps it.
  RecordDrawn();
}

void TMemoryWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && click_state() == kClickPressed) {
    // A click on the address part counts as one on the first visible unit.
    const int column = std::max(static_cast<int>(event->position().x()) / char_width(), address_width_);
    const int row = static_cast<int>(event->position().y()) / line_height();
    if (row >= 0 && row < rows() && top_line() + static_cast<uint32_t>(row) < memory_lines_) {
      // The offset is added because the click counts from the first visible unit: column 25 with
      // width 10, step 3 and offset 4 gives 5 + 4 = 9. Clicks further right take the last unit.
      unit_cursor_ = std::min((column - address_width_) / std::max(1, UnitStep()) + horizontal_offset_,
                              settings_.units_per_line - 1);
      SetPosition(top_line(), row);
      Refresh(false);
    }
  }
  TListWindow::mouseReleaseEvent(event);
}

bool TMemoryWindow::EvKeyDown(const shell::KeyStroke& key) {
  const bool plain = (key.shift & (kShiftCtrl | kShiftAlt)) == 0;
  if (plain) {
    switch (key.key) {
      // MoveUnit() redraws only when the view scrolls sideways, so the refresh is needed to show
      // the cursor in its new place.
      case shell::kKeyLeft: MoveUnit(-1); Refresh(false); return true;
      case shell::kKeyRight: MoveUnit(1); Refresh(false); return true;
      case shell::kKeyF1 + 5: ExecuteCommand(kCmdMemoryEnter); return true;    // F6
      case shell::kKeyF1 + 6: ExecuteCommand(kCmdMemoryAddress); return true;  // F7
      default: break;
    }
  }
  if (TListWindow::EvKeyDown(key)) return true;
  if (plain && key.chars.size() == 1) return EvChar(static_cast<uint8_t>(key.chars[0]));
  return false;
}

bool TMemoryWindow::EvChar(uint8_t character) {
  if (g_selection.SelectionWindow == this) return true;  // a mouse selection is in progress
  const char upper = static_cast<char>(character >= 'a' && character <= 'z' ? character - 0x20 : character);
  for (const LetterRow& row : kLetters) {
    if (row.letter != upper) continue;
    shell::CommandEnabler state;
    // Asks the same enabler as the menu. A command that is disabled while the target is stopped,
    // such as a radix for floats, does nothing, but the letter still counts as handled.
    EnableCommand(row.command, state);
    if (state.enabled || host::TargetRunning()) ExecuteCommand(row.command);  // running: the status bar says why
    return true;
  }
  // The list windows' control keys.
  return TListWindow::EvChar(character);
}

void TMemoryWindow::SelectLine() { DataDialog(); }

void TMemoryWindow::EvSize(int size_type, QSize size) {
  const int old_columns = columns();
  TListWindow::EvSize(size_type, size);
  // Only a change of width can change how many units fit. FitColumns(1) does not redraw, so that
  // is done here when the scroll moved.
  if (!iconic() && columns() != old_columns && FitColumns(1)) Refresh(false);
}

namespace {

// Each command named in kLetters has a row here, so a letter key and a menu item end in the same
// method.
constexpr std::array<shell::CommandRow<TMemoryWindow>, 10> kCommands = {{
    {kCmdMemoryByte, &TMemoryWindow::ByteUnits, &TMemoryWindow::EnableByte},
    {kCmdMemoryWord, &TMemoryWindow::WordUnits, &TMemoryWindow::EnableWord},
    {kCmdMemoryDouble, &TMemoryWindow::DoubleUnits, &TMemoryWindow::EnableDouble},
    {kCmdMemoryShortFloat, &TMemoryWindow::ShortFloatUnits, &TMemoryWindow::EnableShortFloat},
    {kCmdMemoryLongFloat, &TMemoryWindow::LongFloatUnits, &TMemoryWindow::EnableLongFloat},
    {kCmdMemoryAscii, &TMemoryWindow::AsciiUnits, &TMemoryWindow::EnableAscii},
    {kCmdMemoryHex, &TMemoryWindow::HexRadix, &TMemoryWindow::EnableHex},
    {kCmdMemoryDecimal, &TMemoryWindow::DecimalRadix, &TMemoryWindow::EnableDecimal},
    {kCmdMemoryAddress, &TMemoryWindow::AddressDialog, &TMemoryWindow::EnableAddress},
    {kCmdMemoryEnter, &TMemoryWindow::DataDialog, &TMemoryWindow::EnableData},
}};

}  // namespace

bool TMemoryWindow::ExecuteCommand(int id) {
  if (shell::ExecuteFromTable<TMemoryWindow>(kCommands, this, id)) return true;
  return TListWindow::ExecuteCommand(id);
}

bool TMemoryWindow::EnableCommand(int id, shell::CommandEnabler& state) {
  if (shell::EnableFromTable<TMemoryWindow>(kCommands, this, id, state)) return true;
  return TListWindow::EnableCommand(id, state);
}

void TMemoryWindow::EnableKind(shell::CommandEnabler& state, int kind) {
  state.Enable(!host::TargetRunning());
  state.SetCheck(settings_.unit_kind == kind);
}

void TMemoryWindow::EnableRadix(shell::CommandEnabler& state, int radix) {
  // Radix applies to kinds 0 to 2 only; the check mark is still set for the others.
  state.Enable(!host::TargetRunning() && settings_.unit_kind <= 2);
  state.SetCheck(settings_.radix == radix);
}

void TMemoryWindow::EnableAddress(shell::CommandEnabler& state) { state.Enable(!host::TargetRunning()); }

void TMemoryWindow::EnableData(shell::CommandEnabler& state) {
  state.Enable(!host::TargetRunning() && settings_.unit_kind != kKindAscii);
}

void TMemoryWindow::AddressDialog() {
  if (!RequireTargetStopped()) return;
  const DialogSpec spec = {"ｱﾄﾞﾚｽ指定",
                           kMemoryAddressHelp,
                           {{100, ControlSpec::kCombo, "ｱﾄﾞﾚｽ(&A)"}, {101, ControlSpec::kEdit, "表示列数(&C)"}}};
  std::unique_ptr<QDialog> dialog(BuildDialog(this, spec));
  auto* address = Control<QComboBox>(dialog.get(), 100);
  // value(0) gives an empty string while the history is still empty.
  ShowHistory(address, address_history, address_history.value(0));
  Control<QLineEdit>(dialog.get(), 101)->setText(QString::number(settings_.units_per_line));
  // The handler captures locals by reference, which holds because exec() does not return until the
  // dialog closes. Each failure returns before accept(), so the dialog stays open with the text as
  // typed.
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), [&] {
    const QString where = address->currentText();
    UpdateComboHistory(&address_history, where);
    ShowHistory(address, address_history, where);
    // Address and column count are evaluated together as one text, such as "1000,16", and come
    // back as p1 and p2.
    const QString text = where + QLatin1Char(',') + Control<QLineEdit>(dialog.get(), 101)->text();
    host::SetOperationParameters(0, 0, 0);
    if (host::RunGuiOperation(shell::ToCp932(text), kOpEvalAddress) != 0) return;
    if (!SetMemoryWindowAddress(host::Request().p1, static_cast<int>(host::Request().p2))) return;
    dialog->accept();
  });
  dialog->exec();
}

void TMemoryWindow::DataDialog() {
  if (!RequireTargetStopped() || settings_.unit_kind == kKindAscii) return;
  const DialogSpec spec = {"ﾃﾞｰﾀ設定",
                           kMemoryDataHelp,
                           {{102, ControlSpec::kCombo, "ﾃﾞｰﾀ(&D)"}, {100, ControlSpec::kCombo, "ｱﾄﾞﾚｽ(&A)"}}};
  std::unique_ptr<QDialog> dialog(BuildDialog(this, spec));
  auto* data = Control<QComboBox>(dialog.get(), 102);
  auto* address = Control<QComboBox>(dialog.get(), 100);
  // What the dialog itself last put in the boxes; comparing with these tells whether the user
  // edited anything.
  QString shown_address = shell::ToQString(Hex8(UnitAddress()));
  QString shown_data = shell::ToQString(UnitText());
  ShowHistory(address, address_history, shown_address);
  ShowHistory(data, data_history, shown_data);
  data->setFocus();
  QObject::connect(Control<QPushButton>(dialog.get(), 1), &QPushButton::clicked, dialog.get(), [&] {
    const QString where = address->currentText(), value = data->currentText();
    if (where != shown_address || value != shown_data) {
      UpdateComboHistory(&address_history, where);
      UpdateComboHistory(&data_history, value);
      ShowHistory(address, address_history, where);
      ShowHistory(data, data_history, value);
    }
    std::string next_address, next_unit;
    if (where == shown_address && value == shown_data) {
      // Unedited: the unit keeps its bytes (its text need not give them back), the cursor moves on.
      MoveUnit(1);
      Refresh(false);
      next_unit = UnitText();
      next_address = Hex8(UnitAddress());
    } else {
      // The address is evaluated first and its result handed over by value, before the write sets
      // parameters of its own.
      if (host::RunGuiOperation(shell::ToCp932(where), kOpEvalAddress) != 0) return;
      if (WriteMemoryWindowData(host::Request().p1, shell::ToCp932(value), &next_address, &next_unit) != 0) return;
    }
    // The next unit becomes the new reference, and the dialog stays open so that repeated OKs step
    // through memory.
    shown_address = shell::ToQString(next_address);
    shown_data = shell::ToQString(next_unit);
    address->setCurrentText(shown_address);
    if (QLineEdit* edit = address->lineEdit()) edit->deselect();
    data->setCurrentText(shown_data);
    data->setFocus();
    // With the whole value selected, typing replaces it at once.
    if (QLineEdit* edit = data->lineEdit()) edit->selectAll();
  });
  dialog->exec();
}

}  // namespace zl::win
