// The colour dialog: per window kind the background, text and (Code windows) line-number
// colours, set with red, green and blue scroll bars over a live sample. It edits a copy of
// the layout records and writes the copy back on OK. Controls are named "ctl<id>".
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

#include "windows/layout_record.h"

class QListWidget;
class QScrollBar;

namespace zl::win {

class ColourDialog : public QDialog {
 public:
  static constexpr int kCopiedRecords = kLayoutRecords;
  using Records = LayoutRecords;

  // active_kind: the window the dialog was opened from (the second Code window counts as
  // the first).
  ColourDialog(QWidget* owner, const Records& records, int active_kind);

  // The working copy with the Code colours carried to the windows that share them.
  Records Result() const;
  int kind() const { return kind_; }
  int part() const { return part_; }
  uint32_t colour() const { return copy_[kind_].colour[part_]; }
  // Paints the sample into an image of the given size (the sample control shows the same).
  void PaintSample(QPainter& painter, const QRect& area) const;

 private:
  void Select(int item);
  void BarMoved();

  // A line of the list: whose colour it sets (0 background, 1 text, 2 line numbers).
  struct Item {
    int kind;
    int part;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> items_;
  Records original_, copy_;
  int kind_ = 0, part_ = 0;
  QListWidget* list_;
  std::array<QScrollBar*, 3> bars_{};
  QWidget* sample_;
};

// Runs the dialog over owner on the window side's layout records; on OK they are replaced
// and the kind selected last is returned, else -1.
int RunColourDialog(QWidget* owner, int active_kind);

}  // namespace zl::win
