#include "symbolic/inspect_view.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "engine/args.h"
#include "engine/coroutine.h"
#include "symbolic/value_print.h"
#include "target/register_table.h"

namespace zl {

InspectView::InspectView(const InspectSnapshot& snapshot, std::string head)
    : snapshot_(snapshot), head_(std::move(head)) {
  const int16_t kind = snapshot_.head.kind;
  // The type is compared too, since equal text can name something else in another scope.
  if ((kind == kInspectPointer || kind == kInspectArray) && snapshot_.text == g_inspect.range_text &&
      snapshot_.value.type == g_inspect.range_type)
    lines_ = g_inspect.range_lines;
  else
    lines_ = InspectLineCount(snapshot_);
}

template <class F>
void InspectView::InScope(bool with_radix, F&& body) {
  StoreCurrentGuard keep;
  const uint32_t scope = g_inspect.InspectScope;
  const int16_t saved_radix = g_parse.InputRadix;
  const int16_t saved_error = g_parse.CommandErrorFlag;
  g_inspect.InspectScope = snapshot_.scope;
  // A radix_ other than 10 or 16, such as the initial 0, leaves the engine's input radix in force.
  if (with_radix && (radix_ == 10 || radix_ == 16)) g_parse.InputRadix = radix_;
  // An abort in body ends here, so the restores below still run. Callers preset their captured
  // results to failure or empty, which is what an abort before the assignment leaves them with.
  RunAbortable(std::forward<F>(body));
  g_parse.InputRadix = saved_radix;
  g_inspect.InspectScope = scope;
  SetCommandError(saved_error);
}

bool InspectView::Line(uint32_t index, ViewLine* line) {
  *line = ViewLine{};
  if (index >= lines_) return false;
  if (index == 0 && !head_.empty()) {
    line->text = head_;
    return true;
  }
  InScope(true, [&] { BuildViewLine(snapshot_, index, first_, &line->text); });
  if (index == 0) head_ = line->text;
  return true;
}

uint32_t InspectView::Actions(uint32_t index) {
  uint32_t actions = 0;
  int read_only = 1;
  const std::string text = Expression(index);
  InScope(false, [&] { read_only = IsReadOnlyExpression(text); });
  if (!read_only) actions |= kViewChange;
  if (snapshot_.head.kind == kInspectPointer || snapshot_.head.kind == kInspectArray) actions |= kViewRange;
  return actions;
}

std::string InspectView::PlaceLabel() {
  const InspectSnapshot& s = snapshot_;
  if (s.head.kind == kInspectNone || !s.located) return {};
  char label[24];
  if (!s.in_register)
    std::snprintf(label, sizeof label, "(@%08lx)", static_cast<unsigned long>(s.location_address));
  else
    std::snprintf(label, sizeof label, "(%s)", PlaceRegisterName(s.location_register).c_str());
  return label;
}

std::string InspectView::Expression(uint32_t index) {
  std::string text;
  InScope(false, [&] { text = ViewLineExpression(snapshot_, index, first_); });
  return text;
}

std::unique_ptr<InspectViewSource> InspectView::InspectLine(uint32_t index) {
  const std::string text = Expression(index);
  if (text.empty()) return nullptr;
  InspectSnapshot child;
  std::string head;
  bool ok = false;
  InScope(true, [&] {
    // The engine's own last inspection stays as it was.
    const InspectSnapshot kept = g_inspect.last;
    ExprValue v;
    ok = BuildInspectLine(0, v, &head, text) == 0 && !head.empty();
    // BuildInspectLine leaves its snapshot in g_inspect.last, so it must be copied out before the
    // old one goes back.
    if (ok) child = g_inspect.last;
    g_inspect.last = kept;
  });
  if (!ok) return nullptr;
  auto view = std::make_unique<InspectView>(child, head);
  view->SetRadix(radix_);
  return view;
}

bool InspectView::SetRange(std::string_view text, int rows, uint32_t* top) {
  IndexRange range;
  int ok = 0;
  InScope(false, [&] { ok = ParseIndexRange(text, &range); });
  if (!ok) return false;
  int64_t lines = 0;
  int64_t first_line = 0;
  if (!range.single) {
    // Both ends count and the head takes one more line: elements 3 to 7 give 7 - 3 + 2 = 6.
    lines = int64_t{range.last} - range.first + 2;
    first_ = range.first;
  } else {
    // One index: the range grows to take it in, and it goes to the top.
    const int64_t n = range.first;
    const int64_t start = std::min<int64_t>(first_, n);
    // The end leaves room from n on for a window of rows lines, one of them the head. With first_
    // 0, lines_ 11, rows 5 and n 20, the old end is 9 and the new one 23, so lines becomes 25 and
    // *top 20.
    const int64_t end = std::max<int64_t>(int64_t{first_} + lines_ - 2, n + rows - 2);
    lines = end - start + 2;
    first_ = static_cast<int32_t>(start);
    first_line = n - start;
  }
  // The head line stays in any case: a range of 5 to 3 would come to 0 lines.
  lines_ = static_cast<uint32_t>(std::clamp<int64_t>(lines, 1, UINT32_MAX));
  g_inspect.range_text = snapshot_.text;
  g_inspect.range_type = snapshot_.value.type;
  g_inspect.range_lines = lines_;
  head_.clear();
  *top = static_cast<uint32_t>(std::max<int64_t>(0, first_line));
  return true;
}

bool InspectView::Assign(uint32_t index, std::string_view value) {
  // The parentheses keep the line's expression together as the target: p->x and 5 give (p->x)=5.
  const std::string assignment = "(" + Expression(index) + ")=" + std::string(value);
  int result = 1;
  InScope(false, [&] { result = AssignExpressionText(assignment); });
  return result == 0;
}

std::unique_ptr<InspectViewSource> LastInspectionView() {
  return std::make_unique<InspectView>(g_inspect.last, g_inspect.request_head);
}

}  // namespace zl
