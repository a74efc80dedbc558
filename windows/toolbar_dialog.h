// The tool-bar customisation dialog: the available buttons beside the tool bar's definition,
// with Add, Delete, Up, Down and Reset. Controls are named "ctl<id>".
#pragma once

#include <QDialog>
#include <QListWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;

namespace zl::win {

class ToolBarDialog;

// A list box of the dialog: Ctrl+C/E/R/X page down, up, page up and down, Ctrl+G deletes;
// Page Up and Page Down move by the items that fit.
class ToolListBox : public QListWidget {
 public:
  ToolListBox(ToolBarDialog* dialog, bool definition);
  bool definition() const { return definition_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  ToolBarDialog* dialog_;
  bool definition_;
};

class ToolBarDialog : public QDialog {
 public:
  // The definition holds command ids and separators (kToolSeparator).
  ToolBarDialog(QWidget* owner, const std::vector<int32_t>& definition);
  std::vector<int32_t> Definition() const;

  void Add();
  void Delete();
  void Up();
  void Down();
  void Reset();
  // The buttons follow the list that had the focus last.
  void UpdateButtons(ToolListBox* focused);

 private:
  void Fill(QListWidget* list, const std::vector<int32_t>& ids);
  QListWidgetItem* Item(int32_t id) const;
  void Describe(QListWidgetItem* item);

  ToolListBox* available_;
  ToolListBox* definition_;
  ToolListBox* focused_ = nullptr;
  QPushButton *add_, *delete_, *up_, *down_;
  QLabel* description_;
};

// Runs the dialog over owner; on OK the definition is replaced and true returned.
bool CustomizeToolBar(QWidget* owner, std::vector<int32_t>* definition);

}  // namespace zl::win
