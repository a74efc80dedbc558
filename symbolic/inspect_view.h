// The Inspect windows' view sources: each made from a snapshot of an inspected expression
// (symbolic/inspect.h), its lines built by the inspect builders in the snapshot's scope with
// the view's radix, inside an abort point of their own.
#pragma once

#include <memory>
#include <string>

#include "engine/view_port.h"
#include "symbolic/inspect.h"

namespace zl {

class InspectView : public InspectViewSource {
 public:
  // head: the head line as the inspection printed it (built again after a refresh). An array
  // or a pointer whose range was set last, for the same text and type, shows that range's
  // line count.
  InspectView(const InspectSnapshot& snapshot, std::string head);

  uint32_t LineCount() override { return lines_; }
  bool Line(uint32_t index, ViewLine* line) override;
  uint32_t Actions(uint32_t index) override;
  // The head line is built again at the next asking.
  void OnRefresh(ViewPosition&) override { head_.clear(); }
  void SetRadix(int16_t radix) override { radix_ = radix; }
  std::string PlaceLabel() override;
  std::string Expression(uint32_t index) override;
  std::unique_ptr<InspectViewSource> InspectLine(uint32_t index) override;
  int32_t FirstElement() override { return first_; }
  bool SetRange(std::string_view text, int rows, uint32_t* top) override;
  bool Assign(uint32_t index, std::string_view value) override;

 private:
  // Runs body in the snapshot's scope with the view's radix as the engine's, inside an abort
  // point; the store's current state, the scope, the radix and the command error are as
  // before afterwards.
  template <class F>
  void InScope(bool with_radix, F&& body);

  InspectSnapshot snapshot_;
  std::string head_;     // the head line's cache
  int16_t radix_ = 0;
  int32_t first_ = 0;    // the first element shown
  uint32_t lines_ = 1;   // the lines shown, head included
};

// The view of request 1's inspection: the engine's last snapshot and its head line.
std::unique_ptr<InspectViewSource> LastInspectionView();

}  // namespace zl
