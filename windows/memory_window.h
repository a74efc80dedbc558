// The Memory window: target memory as dump lines over the whole memory range that holds the
// shown address, one line per fixed number of units (bytes, 16- or 32-bit words, floats or
// characters, hexadecimal or decimal), formatted by the engine's memory-line formatter with
// the window's own settings. Inside the cursor line a unit cursor marks the unit that the
// data dialog changes; the line scrolls sideways to keep it in view while the address
// column stays. Its two dialogs set the address and units per line, and write values unit
// by unit.
#pragma once

#include <QStringList>

#include "shell/engine_port.h"
#include "windows/list_window.h"

class QMouseEvent;

namespace zl::win {

class TMemoryWindow : public TListWindow {
 public:
  TMemoryWindow(QMdiArea* client, const QString& title);

  int GetLine(int row, int32_t index, std::string* text) override;
  int FormatLine(int row) override;
  bool EvKeyDown(const shell::KeyStroke& key) override;
  // A new width recounts the visible units and keeps the unit cursor in view.
  void EvSize(int size_type, QSize size) override;
  void SelectLine() override;
  // After a find: the unit cursor onto the unit that holds the found column, in view, then
  // the cursor onto the found line.
  void GotoLine() override;
  int ShownColumn(int column) const override;
  bool ExecuteCommand(int id) override;
  bool EnableCommand(int id, shell::CommandEnabler& state) override;

  // Unit kinds (0 'B', 1 'W', 2 'D', 3 'S', 4 'L', 6 'A') and radixes (0 hex, 3 decimal).
  void SetMemoryUnit(int kind);
  void SetMemoryRadix(int radix);
  // Shows the address on the first line (units per line: 0 keeps the count); false with the
  // status bar's message when no memory range holds it or the count is too large.
  bool SetMemoryWindowAddress(uint32_t address, int units);
  // Writes the value list at the address in the window's unit kind and radix (the window
  // moves there first); the unit cursor then walks past the units written. 0 done (the next
  // unit's address and text come back), 1 failed.
  int WriteMemoryWindowData(uint32_t address, const std::string& data, std::string* address_text,
                            std::string* unit_text);
  // Characters and commands of the window (letters B W D S F L C 6 H 1 A E).
  bool EvChar(uint8_t character) override;
  void AddressDialog();
  void DataDialog();
  // The menu's commands and their enablers (unit kinds checked; the radix only for the
  // integer kinds; the data dialog not for characters; all only while the target is stopped).
  void ByteUnits() { SetMemoryUnit(0); }
  void WordUnits() { SetMemoryUnit(1); }
  void DoubleUnits() { SetMemoryUnit(2); }
  void ShortFloatUnits() { SetMemoryUnit(3); }
  void LongFloatUnits() { SetMemoryUnit(4); }
  void AsciiUnits() { SetMemoryUnit(6); }
  void HexRadix() { SetMemoryRadix(0); }
  void DecimalRadix() { SetMemoryRadix(3); }
  void EnableByte(shell::CommandEnabler& state) { EnableKind(state, 0); }
  void EnableWord(shell::CommandEnabler& state) { EnableKind(state, 1); }
  void EnableDouble(shell::CommandEnabler& state) { EnableKind(state, 2); }
  void EnableShortFloat(shell::CommandEnabler& state) { EnableKind(state, 3); }
  void EnableLongFloat(shell::CommandEnabler& state) { EnableKind(state, 4); }
  void EnableAscii(shell::CommandEnabler& state) { EnableKind(state, 6); }
  void EnableHex(shell::CommandEnabler& state) { EnableRadix(state, 0); }
  void EnableDecimal(shell::CommandEnabler& state) { EnableRadix(state, 3); }
  void EnableAddress(shell::CommandEnabler& state);
  void EnableData(shell::CommandEnabler& state);
  // Scrolls sideways until the unit cursor is in view; mode 1 first recounts the visible
  // units. True when the offset changed (mode 0 then repaints).
  bool FitColumns(int mode) override;

  const MemoryViewSettings& settings() const { return settings_; }
  int unit_cursor() const { return unit_cursor_; }
  int horizontal_offset() const { return horizontal_offset_; }
  uint32_t UnitAddress() const;
  // The text of the unit under the unit cursor (blanks trimmed).
  std::string UnitText();
  QStringList address_history, data_history;

 protected:
  uint32_t RefreshLineCount() override { return memory_lines_; }
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  uint32_t LineSize() const;
  int UnitStep() const { return unit_gap_ + settings_.unit_chars; }
  // The column of the unit under the unit cursor in the shown (scrolled) line.
  int UnitColumn() const;
  // The unit that holds a column of the whole (unscrolled) line; 0 in the address column.
  int UnitOfColumn(int column) const;
  void MoveUnit(int delta);
  void Relayout(int kind, int radix);
  void Repaint0() { Refresh(false); }
  void EnableKind(shell::CommandEnabler& state, int kind);
  void EnableRadix(shell::CommandEnabler& state, int radix);

  MemoryViewSettings settings_;
  uint32_t memory_lines_ = 0;
  int address_width_ = 11;   // the address column, kept when the line scrolls
  int unit_gap_ = 1;          // blanks between units (0 for characters)
  int middle_gap_ = 8;        // the unit before which one more blank stands (0xFFFF none)
  int units_shown_ = 16;      // units per line at the last layout
  int visible_units_ = 16;    // units that fit beside the address column
  int horizontal_offset_ = 0; // the first unit shown
  int unit_cursor_ = 0;       // the cursor's unit in the cursor line
};

}  // namespace zl::win
