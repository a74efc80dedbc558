/*
 * Builds the text rows of two tree views, the watched expressions and the variables of the
 * selected frame, and also serves the watch commands, a variable listing and the text of a frame's
 * arguments. A refresh moves the previous rows and states of a view into a ViewBuilder, which
 * pairs each new row with its old state by level and expression text and hands the new set back
 * when it goes out of scope. Child rows come from composing an expression text out of the parent's
 * and evaluating it again. Toggling a row just marks its state; the next refresh acts on the mark.
 * Evaluation and printing work through shared globals such as g_store.current and g_value_print,
 * so the refreshes save and restore what they disturb.
 */
#include "symbolic/variable_views.h"

#include <algorithm>
#include <cstring>

#include "debuginfo/frames.h"
#include "debuginfo/scopes.h"
#include "debuginfo/store.h"
#include "debuginfo/symbols.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/errors.h"
#include "engine/format_text.h"
#include "engine/gui_request.h"
#include "engine/line_exec.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/strings.h"
#include "target/memory_layer.h"
#include "target/register_table.h"
#include "target/registers.h"
#include "symbolic/code_pane.h"
#include "symbolic/evaluator.h"
#include "symbolic/types.h"
#include "symbolic/value_print.h"

namespace zl {

VariableViewState g_views;

void ResetVariableViewState() { g_views = VariableViewState{}; }

namespace {

// Set in a line number to ask FetchLine for the row's expression instead of its display text: 2
// gives row 2 as shown, 0x8002 the expression behind it.
constexpr uint32_t kFetchTextBit = 0x8000;
constexpr size_t kMarkerLocal = 1;   // "  name = value": the second blank
constexpr size_t kMarkerWatch = 3;   // " 1| (type)text = value": the blank after '|'

uint32_t Pc() { return Target().RegisterWord(kRegisterWordPc); }

// Control characters of printed text become blanks (a view line is one row).
std::string OneRow(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  if (s.size() > kViewLineChars) {
    // end advances by whole characters, two bytes at a lead byte, so the cut does not separate a
    // pair. With one byte of room left and a lead byte next, the loop stops and the row ends one
    // byte short.
    size_t end = 0;
    while (end < kViewLineChars) {
      const size_t step = IsLeadByte(static_cast<uint8_t>(s[end])) ? 2 : 1;
      if (end + step > kViewLineChars) break;
      end += step;
    }
    s.resize(end);
  }
  return s;
}

// Runs print with the output captured into a view line; the shape of the first value
// printed comes back in head.
template <class F>
std::string CaptureLine(F&& print, InspectHeadRecord* head = nullptr) {
  char buffer[kViewLineChars + 1];
  // Both recorders are reset before printing. A print that shows no value then leaves kind 0,
  // which Expandable rejects, and a record of an earlier row cannot be taken for this one.
  g_value_print.InspectHead = InspectHeadRecord{};
  g_value_print.probe_register = 0xFFFF;
  g_value_print.probe_held = false;
  ArmCapture(buffer, sizeof buffer, false);
  RunAbortable(print);
  EndCapture();
  if (head) *head = g_value_print.InspectHead;
  return OneRow(buffer);
}

// Takes the record by value because PrintVariableValue wants a modifiable one; the caller's copy
// stays as it was evaluated.
std::string ValueText(ExprValue v, InspectHeadRecord* head) {
  return CaptureLine([&] { PrintVariableValue(v); }, head);
}

// Pointer, structure and array have children; a scalar (1) or nothing printed (0) has none.
bool Expandable(const InspectHeadRecord& h) { return h.kind >= 2 && h.kind <= 4; }

// Complexity of a parent text: 0 a name with indexes, 1 the same behind '*', 2 anything else.
int TextComplexity(std::string_view t) {
  // Traced: "a[1]" is consumed whole and gives 0, "*p" and "*(p+1)" give 1, "a.b" stops at the dot
  // and gives 2. A text that is one bracketed group, such as "(p+1)", counts as a plain name.
  size_t i = 0;
  int c = 0;
  while (i < t.size() && t[i] == '*') {
    ++i;
    c = 1;
  }
  // Leaves i just behind the bracket that closes the group. Depth is counted so that in "a[b[1]]"
  // the first ']' merely goes from 2 to 1 and the second ends the group; an unclosed group runs to
  // the end of the text.
  auto skip_group = [&](char open, char close) {
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (t[i] == open) ++depth;
      else if (t[i] == close && --depth == 0) {
        ++i;
        return;
      }
    }
  };
  if (i < t.size() && t[i] == '(') {
    skip_group('(', ')');
  } else {
    while (i < t.size()) {
      auto b = static_cast<uint8_t>(t[i]);
      // A pair is stepped over as one unit, since the trail byte of a CP932 character can have the
      // value of '[' or another ASCII sign and would otherwise end the name too early.
      if (IsLeadByte(b) && i + 1 < t.size()) i += 2;
      else if (b == '_' || b == ':' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) ++i;
      else break;
    }
  }
  while (i < t.size() && t[i] == '[') skip_group('[', ']');
  return i < t.size() ? 2 : c;
}

// ---- building a view ----

// Builds a view's lines and states, taking each line's state from the previous build by
// its level and expression text (lines that appear or vanish do not shift the others').
class ViewBuilder {
 public:
  // The old vectors are moved out in the initializer list and the store is then cleared
  // explicitly, because a moved-from vector has no guaranteed contents. The store stays empty as
  // long as the builder lives.
  ViewBuilder(ViewStore& store, uint32_t scope)
      : store_(store), old_states_(std::move(store.states)), old_lines_(std::move(store.lines)), scope_(scope) {
    store.states.clear();
    store.lines.clear();
  }
  // Puts back whatever was built, complete or not. The refresh functions give the builder a block
  // of its own so that this has run before they count the rows.
  ~ViewBuilder() {
    store_.lines = std::move(lines_);
    store_.states = std::move(states_);
  }

  bool Full() const { return lines_.size() >= kViewLineLimit; }
  uint32_t scope() const { return scope_; }

  // The previous state of the line at level with that text (flags 0 when none), and the
  // position behind it in the old store.
  TreeLineState Take(uint8_t level, const std::string& text, size_t* old_at = nullptr) {
    // The search runs forward from the last match and leaves the position alone when it fails, so
    // a new row does not cost the following rows their states. Equal names, as in nested blocks,
    // are paired in order because a match moves the position behind itself.
    for (size_t j = next_old_; j < old_states_.size(); ++j) {
      const TreeLineState& o = old_states_[j];
      // A lower level means the parent's children are over. With old rows "a" (0), "a[0]" (2), "b"
      // (0), a search for "a[1]" at level 2 stops at "b" and gets a fresh state.
      if (o.level < level) break;
      if (o.level == level && o.text == text) {
        next_old_ = j + 1;
        if (old_at) *old_at = j;
        return o;
      }
    }
    if (old_at) *old_at = old_states_.size();
    return TreeLineState{level, 0, text};
  }

  // Row and state are added together, so one index names both in the finished store; toggling, the
  // row actions and RemoveWatch depend on that.
  size_t Add(std::string line, TreeLineState state) {
    lines_.push_back(std::move(line));
    states_.push_back(std::move(state));
    return lines_.size() - 1;
  }
  std::string& LineAt(size_t n) { return lines_[n]; }
  TreeLineState& StateAt(size_t n) { return states_[n]; }

  const std::vector<TreeLineState>& old_states() const { return old_states_; }
  const std::vector<std::string>& old_lines() const { return old_lines_; }
  void SkipOld(size_t to) { next_old_ = std::max(next_old_, to); }

 private:
  ViewStore& store_;
  std::vector<TreeLineState> old_states_;
  std::vector<std::string> old_lines_;
  std::vector<std::string> lines_;
  std::vector<TreeLineState> states_;
  size_t next_old_ = 0;
  uint32_t scope_;
};

// The toggle rule for an expandable line: true when it is to show its children.
bool ApplyToggle(TreeLineState& s, std::string& line, size_t marker, bool child) {
  // A pending toggle flips the expansion once and is cleared here, so the next refresh does not
  // flip it back.
  if (s.flags & kLineToggle) {
    s.flags ^= kLineExpanded;
    s.flags &= static_cast<uint8_t>(~kLineToggle);
  }
  s.flags = static_cast<uint8_t>((s.flags & ~kLineUnavailable) | kLineExpandable);
  // A child whose expression text has reached kCollapsedTextChars stays closed even when toggled;
  // top rows pass child as false and are exempt. The flag is then dropped below, so that state and
  // marker agree.
  const bool expanded = (s.flags & kLineExpanded) && !(child && s.text.size() >= kCollapsedTextChars);
  if (!expanded) s.flags &= static_cast<uint8_t>(~kLineExpanded);
  // The test matters for a row that was cut or is shorter than its marker column.
  if (marker < line.size()) line[marker] = expanded ? '-' : '+';
  return expanded;
}

// Declared ahead because it and AddChildLine call each other: an expanded child row opens its own
// children one depth further in.
int ExpandMembers(ViewBuilder& b, const std::string& text, const InspectHeadRecord& head, int depth);

// One child line: its state, its marker, its own children. 1 when the store is full.
int AddChildLine(ViewBuilder& b, std::string line, const std::string& text, const InspectHeadRecord& head,
                 int depth) {
  if (b.Full()) return 1;
  const uint8_t level = static_cast<uint8_t>(depth + 1);
  TreeLineState s = b.Take(level, text);
  s.level = level;
  s.text = text;
  // At depth 1 the level is 2, six blanks are put in front and the marker is column 7, the second
  // of the two blanks the row came with; each further depth moves it by 2. BuildWatch recomputes
  // the same column from the level.
  const size_t marker = 4 + 2 * static_cast<size_t>(depth) + 1;
  line.insert(0, 4 + 2 * static_cast<size_t>(depth), ' ');
  if (line.size() > kViewLineChars) line.resize(kViewLineChars);
  bool expand = false;
  if (Expandable(head) && text.size() < kLineTextBytes) {
    expand = ApplyToggle(s, line, marker, true);
  } else {
    // Without children any earlier expansion is forgotten, for example when a pointer became
    // unreadable and its value printed nothing expandable.
    s.flags = 0;
  }
  b.Add(std::move(line), std::move(s));
  // The row is already stored at this point, so its children land directly behind it. The depth
  // bound limits the recursion however many states are marked expanded.
  if (expand && depth < kMaxExpansionDepth) return ExpandMembers(b, text, head, depth + 1);
  return 0;
}

// The child lines of an expanded line whose value (just printed) head describes.
int ExpandMembers(ViewBuilder& b, const std::string& text, const InspectHeadRecord& head, int depth) {
  // Evaluating children can read target memory that fails. The Restore object puts the
  // access-error word back on every way out of the function.
  const int16_t saved_access = g_memory.AccessErrorWord;
  struct Restore {
    int16_t saved;
    ~Restore() { g_memory.AccessErrorWord = saved; }
  } restore{saved_access};
  const uint32_t scope = b.scope();
  // label: "[i]" for an element; a member's name, which follows its type prefix.
  auto child = [&](std::string child_text, const std::string& label, bool member) -> int {
    ExprValue v;
    InspectHeadRecord h;
    // The length is tested first, so an overlong text is not evaluated at all. On failure h keeps
    // kind 0, and the row shows the unavailable text and cannot be expanded.
    bool ok = child_text.size() < kLineTextBytes && EvaluateExpression(v, scope, child_text, false) == 0;
    std::string line = "  ";
    if (member && ok) line += TypePrefix(v.type);
    line += label + " = " + (ok ? ValueText(v, &h) : std::string(kUnavailableValue));
    return AddChildLine(b, OneRow(line.c_str()), child_text, h, depth);
  };
  // A pointer has one child, its target: "p" gives the row "[0]" with the expression "*p".
  if (head.kind == 2) return child(ElementExpression(text, true, 0), "[0]", false);
  if (head.kind == 4) {
    // A zero element size would divide by zero below. Otherwise 40 bytes of 4-byte elements give
    // 10 rows, capped at kViewLineLimit.
    if (head.element_size == 0) return 0;
    const uint32_t count = std::min<uint32_t>(head.total_size / head.element_size, kViewLineLimit);
    for (uint32_t i = 0; i < count; ++i)
      if (child(ElementExpression(text, false, static_cast<int32_t>(i)), FormatToString("[%ld]", {i}), false))
        return 1;
    return 0;
  }
  if (head.kind == 3) {
    // Names are gathered first and evaluated after the walk, so no evaluation runs inside the
    // callback. Static and unnamed members get no row.
    std::vector<std::string> names;
    MemberWalk(head.value.type, [&](const MemberItem& m) {
      if (m.item == 0x83 && !m.is_static && !m.name.empty()) names.emplace_back(m.name);
      return names.size() < kViewLineLimit;
    });
    // A 1 from child means the store is full; it is passed up so that the enclosing expansions
    // stop as well.
    for (const std::string& name : names)
      if (child(MemberExpression(text, name), name, true)) return 1;
  }
  return 0;
}

// ---- the watch view ----

bool SameWatch(const WatchEntry& a, const WatchEntry& b) {
  if (a.expression != b.expression) return false;
  // For expressions the text alone decides, not the scope or type: the same name watched from a
  // second function counts as a duplicate.
  if (a.expression) return a.text == b.text;
  return a.start == b.start && a.layout.radix == b.layout.radix && a.layout.size == b.layout.size &&
         a.layout.units == b.layout.units;
}

void BuildWatch(ViewBuilder& b, size_t index) {
  const WatchEntry& w = g_views.watches[index];
  // Watches are numbered from 1: index 0 gives " 1| ", whose last blank is column 3, the place of
  // the expansion marker.
  std::string line = FormatToString("%2d| ", {static_cast<uint32_t>(index + 1)});
  if (!w.expression) {
    const uint32_t start = w.start;
    const DumpLayout layout = w.layout;
    line += CaptureLine([&] { DumpLine(start, layout, kDumpWatch); });
    // The returned state is of no use to a memory watch; the call moves the old position past this
    // watch's row.
    b.Take(1, std::string());
    // A memory watch has exactly one level 1 state with an empty text. RemoveWatch and the delete
    // action find a watch by counting level 1 states, so it must not be left out.
    b.Add(OneRow(line.c_str()), TreeLineState{1, 0, std::string()});
    return;
  }
  size_t old_at = 0;
  TreeLineState s = b.Take(1, w.text, &old_at);
  s.level = 1;
  s.text = w.text;
  ExprValue v;
  InspectHeadRecord head;
  // The evaluation uses the scope recorded when the watch was added, not the present program
  // counter. A result of another type than the recorded one counts as unavailable.
  const bool available = EvaluateExpression(v, w.scope_low, w.text, false) == 0 && SameType(v.type, w.type);
  if (available) {
    line += TypePrefix(v.type) + w.text + " = " + ValueText(v, &head);
  } else {
    // The type prefix comes from the watch, since v may hold no type after a failed evaluation.
    line += TypePrefix(w.type) + w.text + " = " + kUnavailableValue;
  }
  line = OneRow(line.c_str());
  if (available && Expandable(head)) {
    const bool expand = ApplyToggle(s, line, kMarkerWatch, false);
    b.Add(std::move(line), s);
    if (expand) ExpandMembers(b, w.text, head, 1);
    return;
  }
  if (!available) {
    // Not available now: an expanded line keeps its '-' and its children of the last build,
    // whose values show as "???"; a pending toggle collapses it.
    if ((s.flags & kLineExpanded) && (s.flags & kLineToggle)) s.flags = 0;
    if (s.flags & kLineExpanded) {
      s.flags = static_cast<uint8_t>((s.flags & ~kLineToggle) | kLineUnavailable | kLineExpandable);
      line[kMarkerWatch] = '-';
      b.Add(std::move(line), s);
      const auto& olds = b.old_states();
      const auto& old_lines = b.old_lines();
      // The children are the old rows behind the watch's own row, up to the next one at level 1.
      size_t j = old_at + 1;
      for (; j < olds.size() && olds[j].level > 1 && !b.Full(); ++j) {
        TreeLineState c = olds[j];
        if (c.flags & kLineToggle) c.flags &= static_cast<uint8_t>(~(kLineToggle | kLineExpanded));
        // Marked unavailable, a closed child cannot be opened: ToggleLine refuses it, and its '+'
        // is blanked below. An open one keeps its '-'.
        c.flags |= kLineUnavailable;
        std::string old = j < old_lines.size() ? old_lines[j] : std::string();
        const size_t marker = 4 + 2 * static_cast<size_t>(c.level - 1) + 1;
        if (marker < old.size() && old[marker] == '+') old[marker] = ' ';
        const size_t eq = old.find(" = ");
        if (eq != std::string::npos) old = old.substr(0, eq + 3) + "???";
        b.Add(std::move(old), std::move(c));
      }
      // The copied rows are used up; the search for the next watch starts behind them.
      b.SkipOld(j);
      return;
    }
    b.Add(std::move(line), TreeLineState{1, 0, w.text});
    return;
  }
  // Available but not expandable.
  s.flags = 0;
  b.Add(std::move(line), s);
}

// ---- the local view and the listing ----

struct FrameVariable {
  std::string name;
  ExprValue value;
  bool available = true;  // the variable has a place where its frame runs
};

// A frame variable's value as ExprValue, with its place where the selected frame runs
// (false when it has none there) and, in argument mode, an argument's home.
bool FrameVariableValue(const ScopeRecord& record, uint32_t block, uint32_t record_number, ExprValue* v) {
  ScopeRecord r;
  bool available = VariablePlaceAt(record, SelectedFramePlaceAddress(), &r);
  const StoreCurrent keep = g_store.current;
  // PlaceVariableValue stands left of the && so that it is called even when no place was found,
  // because a listing prints the type prefix of a variable without a value too.
  available = PlaceVariableValue(r, v) && available;
  bool argument = false;
  // The search by name must lead to this very record (its result is the index plus 1); otherwise a
  // variable of the same name would be given the argument's home. The call comes before
  // argument_found in the condition because the argument fields are read after it.
  if (keep.argument_mode && FindFrameLocalFrom(ScopeRecordName(record), block) == record_number + 1 &&
      g_store.current.argument_found) {
    // Kind 5 makes location a register number, kind 6 an address. A structure or array in
    // registers is then turned into held bytes, from which its members can be read.
    v->kind = g_store.current.argument_in_register ? 5 : 6;
    v->location = g_store.current.argument_location;
    HoldRegisterAggregate(v);
    argument = true;
  }
  // The name search works on g_store.current, so the state from before it is put back for the
  // caller's next variable.
  g_store.current = keep;
  // A place in a frame or a register derives from the registers of the stop.
  if ((v->kind == 4 || v->kind == 5 || argument) && !RegistersKnown()) return false;
  // An argument's home is enough for a value, even if the variable's own record gave no place.
  return available || argument;
}

// The value text of a variable without a place: as a value that cannot be read.
constexpr std::string_view kNoValueText = "????";

// The variables of the frame holding scope, innermost block first, with the frame base
// they are read from.
std::vector<FrameVariable> FrameVariables(uint32_t scope, uint32_t* block_out, uint32_t* frame_base) {
  std::vector<FrameVariable> out;
  *block_out = 0;
  if (g_scopes.count == 0) return out;
  // The frame base is read right after this call, before any evaluation can replace it. A result
  // of 0 means no frame: the loop does not run and the list is empty.
  const uint32_t block = FindCallerFrame(scope);
  *block_out = block;
  *frame_base = g_store.current.frame_base;
  for (uint32_t b = block; b != 0; b = NextOuterBlock(b)) {
    std::vector<uint32_t> records;
    // A block's variables are the unbroken run of records from index b on; the first record of
    // another kind ends it.
    for (uint32_t i = b; i < g_scopes.count; ++i) {
      const uint8_t kind = ScopeAt(i).kind;
      if (kind < kScopeStatic || kind > 6) break;
      records.push_back(i);
    }
    for (uint32_t i : records) {
      const ScopeRecord r = ScopeAt(i);
      if (!IsVariableType(r.type)) continue;
      FrameVariable f;
      f.name = ScopeRecordName(r);
      f.available = FrameVariableValue(r, b, i, &f.value);
      out.push_back(std::move(f));
    }
  }
  return out;
}

std::string LocationPrefix(const ExprValue& v, uint32_t frame_base) {
  if (v.kind == 4) {
    // The location is a signed offset: 0xFFFFFFF8 reads as -8 and prints "[FP-0008] ", 0x10 prints
    // "[FP+0010] ". Register names are padded to seven characters so that they fill the same ten
    // columns.
    const auto offset = static_cast<int32_t>(v.location);
    return offset < 0 ? FormatToString("[FP-%04lx] ", {static_cast<uint32_t>(-offset)})
                      : FormatToString("[FP+%04lx] ", {static_cast<uint32_t>(offset)});
  }
  if (v.kind == 5) return FormatToString("[%7s] ", {PlaceRegisterName(v.location)});
  if (v.kind == kValueHeld) return FormatToString("[%7s] ", {std::string("value")});
  (void)frame_base;
  return FormatToString("[%04x   ] ", {v.location});
}

void BuildLocals(ViewBuilder& b, uint32_t scope) {
  uint32_t block = 0, frame_base = 0;
  std::vector<FrameVariable> vars = FrameVariables(scope, &block, &frame_base);
  for (FrameVariable& f : vars) {
    if (b.Full()) return;
    // Set again for each variable, because expanding the one before evaluates expressions and may
    // leave another frame base behind.
    g_store.current.frame_base = frame_base;
    InspectHeadRecord head;
    std::string line = "  ";
    if ((g_views.LocalViewFlags & 1) && f.available) line += LocationPrefix(f.value, frame_base);
    line += f.name + " = " + (f.available ? ValueText(f.value, &head) : std::string(kNoValueText));
    line = OneRow(line.c_str());
    // A variable's row has level 0 and its children start at level 2. A variable without a place
    // leaves head at kind 0 and ends up with cleared flags.
    TreeLineState s = b.Take(0, f.name);
    s.level = 0;
    s.text = f.name;
    if (Expandable(head)) {
      const bool expand = ApplyToggle(s, line, kMarkerLocal, false);
      b.Add(std::move(line), s);
      if (expand) {
        // The children are evaluated by their texts in the scope of the frame.
        ExpandMembers(b, f.name, head, 1);
      }
    } else {
      s.flags = 0;
      b.Add(std::move(line), s);
    }
  }
}

}  // namespace

// ---- the child expression rules ----

std::string ElementExpression(std::string_view parent, bool pointer, int32_t index) {
  const int complexity = TextComplexity(parent);
  std::string p(parent);
  if (pointer) {
    // "p" becomes "*p", while "a.b" becomes "*(a.b)" so that the star applies to the whole text.
    if (index == 0) return complexity == 2 ? "*(" + p + ")" : "*" + p;
    // The sign is written by hand and the number stays positive: index 2 of "p" gives "*(p+2)",
    // index -1 gives "*(p-1)".
    return "*(" + p + (index < 0 ? FormatToString("-%ld)", {static_cast<uint32_t>(-index)})
                                 : FormatToString("+%ld)", {static_cast<uint32_t>(index)}));
  }
  // An index binds tighter than a star, so element 3 of "*p" must be "(*p)[3]"; "a[1]" needs no
  // brackets and gives "a[1][3]".
  if (complexity != 0) p = "(" + p + ")";
  return p + FormatToString("[%ld]", {static_cast<uint32_t>(index)});
}

std::string MemberExpression(std::string_view parent, std::string_view member) {
  // Just the part behind the last "::" is kept, so "Base::x" is reached as "x".
  const size_t qualifier = member.rfind("::");
  if (qualifier != std::string_view::npos) member.remove_prefix(qualifier + 2);
  std::string p(parent);
  // One star is traded for the arrow: "**pp" gives "(*pp)->x" and "*p" gives "p->x". The first
  // form needs brackets because "->" binds tighter than the star that remains.
  if (p.starts_with("**")) return "(" + p.substr(1) + ")->" + std::string(member);
  if (TextComplexity(parent) == 1) return p.substr(1) + "->" + std::string(member);
  return p + "." + std::string(member);
}

// ---- the watch list ----

int AddWatch(int source, std::string_view text) {
  // Source 0 is the command, which reports its errors; the other callers get the result 1 and no
  // message.
  const bool quiet = source != 0;
  auto refuse = [&](int message) {
    if (!quiet) ReportCommandError(message);
    return 1;
  };
  if (Target().IsRunning()) return refuse(kMsgTargetRunning);
  if (g_views.watches.size() >= kMaxWatches) return refuse(kMsgWatchNotSet);
  WatchEntry w;
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  if (source == 0 && (t.empty() || t.front() != '?')) {
    // A memory watch through the dump's set-up, which reports its own errors. A size letter
    // stands directly behind the command word ("WB x") or as a word of its own ("W B x");
    // "W bytes" is the symbol bytes, not size B at "ytes".
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // For " B x" the text is passed on from the 'B'. For " bytes" the second character is no
    // blank, so the original text goes on with its leading blank and is read as a symbol.
    const bool lone_letter = t.size() > 1 && std::strchr("ABDLQSTWabdlqstw", t[0]) && blank(t[1]);
    SetParseText(std::string(lone_letter ? t : text).c_str());
    if (!ReadDumpWatchArguments(&w.start, &w.layout)) return 1;
  } else {
    // The other callers pass an expression without '?', so the mark is optional here. Trimming
    // both ends lets SameWatch compare texts directly.
    if (!t.empty() && t.front() == '?') t.remove_prefix(1);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.empty()) return refuse(kMsgBadData);
    if (t.size() >= kLineTextBytes) return refuse(kMsgWatchTooLong);
    w.expression = true;
    w.text = std::string(t);
    // Cleared beforehand so that the test below can tell whether this evaluation set a scope: an
    // expression that succeeds but leaves scope_high at 0 is refused.
    g_eval.scope_low = 0;
    g_eval.scope_high = 0;
    ExprValue v;
    const int error = EvaluateExpression(v, Pc(), w.text, false);
    if (error == 1 && g_eval.fault == EvalFault::kUnreadableType) return refuse(kMsgDebugFormat);
    if (error == 1 && g_eval.fault == EvalFault::kTooDeep) return refuse(kMsgTooDeep);
    if (error != 0 || g_eval.scope_high == 0) return refuse(kMsgBadData);
    w.scope_low = g_eval.scope_low;
    w.scope_high = g_eval.scope_high;
    w.type = v.type;
  }
  // The list changes after this last check, so a refused watch leaves the existing ones untouched.
  for (const WatchEntry& e : g_views.watches)
    if (SameWatch(e, w)) return refuse(kMsgWatchDuplicate);
  g_views.watches.push_back(std::move(w));
  PostGuiRequest(kReqShowWatch);
  RequestRefresh();
  return 0;
}

void WatchCommand() { AddWatch(0, g_parse.ParseCursor); }

int WatchAtCursor() {
  std::string text;
  // Returns 1 for success, the reverse of AddWatch. AddWatch is quiet for source 1, which is why
  // the status is reported here.
  if (PickExpressionAtCursor(&text, 0) && AddWatch(1, text) == 0) return 1;
  ReportError(kStatusNoWatch, kReportStatus);
  return 0;
}

void ClearWatches() {
  g_views.watches.clear();
  g_views.watch_view = ViewStore{};
}

namespace {

// Removes watch index and its lines from the watch view; the other watches keep their states.
void RemoveWatch(size_t index) {
  ViewStore& view = g_views.watch_view;
  // With levels 1, 2, 2, 1 and index 0, head is 0 and end becomes 3, so the watch goes with its
  // children. If the view has no row for the watch yet, just the list entry is removed.
  size_t head = 0, seen = 0;
  for (; head < view.states.size(); ++head)
    if (view.states[head].level == 1 && seen++ == index) break;
  if (head < view.states.size()) {
    size_t end = head + 1;
    while (end < view.states.size() && view.states[end].level > 1) ++end;
    view.states.erase(view.states.begin() + static_cast<ptrdiff_t>(head), view.states.begin() + static_cast<ptrdiff_t>(end));
    // While the target ran, the rows were replaced by a single notice and the states kept, so the
    // rows may be fewer than the states and are erased only when they cover the range.
    if (end <= view.lines.size())
      view.lines.erase(view.lines.begin() + static_cast<ptrdiff_t>(head), view.lines.begin() + static_cast<ptrdiff_t>(end));
  }
  g_views.watches.erase(g_views.watches.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace

void DeleteWatches() {
  if (Target().IsRunning()) {
    ReportCommandError(kMsgTargetRunning);
    return;
  }
  char* p = SkipBlanks();
  std::vector<uint32_t> numbers;
  bool all = *p == '\0';
  // A star means all entries if nothing but blanks follows. The cursor is set back either way, so
  // that "*" with more text behind it goes through the number parser.
  if (*p == '*') {
    g_parse.ParseCursor = p + 1;
    all = *SkipBlanks() == '\0';
    g_parse.ParseCursor = p;
  }
  if (all) {
    for (uint32_t n = 1; n <= g_views.watches.size(); ++n) numbers.push_back(n);
  } else {
    for (;;) {
      const uint32_t n = ArgDecimal();  // as the list shows them
      if (g_parse.CommandErrorFlag || n < 1 || n > g_views.watches.size()) {
        // The parser's own error is cleared first, so that a malformed number and one out of range
        // give the same message. Nothing has been deleted yet: one bad entry refuses the whole
        // list.
        ClearCommandError();
        ReportCommandError(kMsgNoSuchEntry);
        return;
      }
      numbers.push_back(n);
      p = SkipBlanks();
      if (*p != ',') break;
      g_parse.ParseCursor = p + 1;
    }
    if (*SkipBlanks() != '\0') {
      ReportCommandError(kMsgNoSuchEntry);
      return;
    }
  }
  // "3,1,3" becomes 1, 3 and is removed from the highest down, because each removal shifts the
  // numbers behind it.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) RemoveWatch(*it - 1);
  RequestRefresh();
}

// ---- the views ----

uint32_t RefreshWatchView() {
  ViewStore& view = g_views.watch_view;
  if (Target().IsRunning()) {
    std::string text(StringText(kMsgTargetRunning + 1));
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.erase(0, 1);
    // The states stay for the next build: the lines are only the notice.
    view.lines.assign(1, text);
    return 1;
  }
  if (!g_views.watch_refreshed) {
    // The first refresh drops the flags of states already present, so the tree starts collapsed.
    g_views.watch_refreshed = true;
    for (TreeLineState& s : view.states) s.flags = 0;
  }
  // With a message pending the rows stay as they are, and their present count is the answer.
  if (g_output.pending_message) return static_cast<uint32_t>(view.lines.size());
  StoreCurrentGuard keep_store;
  SavedCommandError keep_error;
  {
    ViewBuilder b(view, Pc());
    RunAbortable([&] {
      for (size_t i = 0; i < g_views.watches.size() && !b.Full(); ++i) BuildWatch(b, i);
    });
    DropCapture();
  }
  return static_cast<uint32_t>(view.lines.size());
}


uint32_t RefreshLocalView(uint16_t* top_line, uint16_t* cursor_row) {
  ViewStore& view = g_views.local_view;
  if (Target().IsRunning()) {
    view.lines.clear();
    return 0;
  }
  if (g_output.pending_message) return static_cast<uint32_t>(view.lines.size());
  StoreCurrentGuard keep_store;
  SavedCommandError keep_error;
  const uint32_t pc = Pc();
  uint32_t function = 0;
  // FindCallerFrame is called first because outermost_block is taken from what it leaves in
  // g_store.current. Function 0 stands for no known function.
  if (g_scopes.count != 0 && FindCallerFrame(pc) != 0) function = g_store.current.outermost_block;
  if (function != g_views.LocalViewFunction) {
    // On entering another function, the position and expansions of the one left are stored and
    // those of the one entered are looked up.
    const uint16_t saved_top = *top_line, saved_cursor = *cursor_row;
    *top_line = 0;
    *cursor_row = g_views.remembered_cursor;
    auto& cache = g_views.cache;
    // The older entry of the function being left goes first, so the cache holds at most one per
    // function.
    std::erase_if(cache, [&](const LocalCacheEntry& e) { return e.function == g_views.LocalViewFunction; });
    LocalCacheEntry entry{g_views.LocalViewFunction, saved_top, saved_cursor, {}};
    for (size_t i = 0; i < view.states.size() && entry.lines.size() < kCachedLines; ++i)
      if (view.states[i].flags & 0x7F) entry.lines.emplace_back(static_cast<uint8_t>(i), view.states[i]);
    // With no flagged row and no scrolling there is nothing worth an entry; the cursor row alone
    // is kept, as the default for a function without one.
    if (!entry.lines.empty() || saved_top != 0) {
      // New entries go to the front, so shortening the list drops the oldest.
      cache.insert(cache.begin(), std::move(entry));
      if (cache.size() > kLocalCacheEntries) cache.resize(kLocalCacheEntries);
    } else {
      g_views.remembered_cursor = saved_cursor;
    }
    // The cached states need not match the coming rows in number: Take finds them by level and
    // text, and rows without an entry start fresh.
    view.states.clear();
    for (const LocalCacheEntry& e : cache) {
      if (e.function != function) continue;
      for (const auto& line : e.lines) view.states.push_back(line.second);
      *top_line = e.top_line;
      *cursor_row = e.cursor_row;
      break;
    }
    g_views.LocalViewFunction = function;
  }
  {
    ViewBuilder b(view, pc);
    RunAbortable([&] { BuildLocals(b, pc); });
    DropCapture();
  }
  return static_cast<uint32_t>(view.lines.size());
}

namespace {

std::string FetchLine(const ViewStore& view, uint32_t n) {
  const uint32_t index = n & ~kFetchTextBit;
  if (n & kFetchTextBit)
    return index < view.states.size() && index < view.lines.size() && !Target().IsRunning() ? view.states[index].text
                                                                                            : std::string();
  return index < view.lines.size() ? view.lines[index] : std::string();
}

int ToggleLine(ViewStore& view, int request, uint32_t n) {
  if (Target().IsRunning() || n >= view.states.size() || n >= view.lines.size()) return 0;
  TreeLineState& s = view.states[n];
  // Request 0 is a query for the flags; any other request marks the row and returns 1, or 0 when
  // refused.
  if (request == 0) return s.flags;
  if (!(s.flags & kLineExpandable)) return 0;
  // An unavailable row may still be closed but not opened.
  if ((s.flags & kLineUnavailable) && !(s.flags & kLineExpanded)) return 0;
  s.flags |= kLineToggle;
  return 1;
}

size_t CharLength(std::string_view s, size_t i) {
  // A lead byte in last place counts as one byte, so stepping by this length does not pass the end
  // of the text.
  return IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// One variable of a listing on the Command pane; true when the user stopped it.
bool PrintListLine(const std::string& name, ExprValue v, bool available = true) {
  if (NextOutputLine()) return true;
  OutChar('\n');
  OutString(TypePrefix(v.type));
  OutString(name);
  OutString(" = ");
  if (available) RunAbortable([&] { PrintVariableValue(v); });
  else OutString(kNoValueText);
  return false;
}

}  // namespace

std::string FetchWatchViewLine(uint32_t n) { return FetchLine(g_views.watch_view, n); }
std::string FetchLocalViewLine(uint32_t n) { return FetchLine(g_views.local_view, n); }
int ToggleWatchViewLine(int request, uint32_t n) { return ToggleLine(g_views.watch_view, request, n); }
int ToggleLocalViewLine(int request, uint32_t n) { return ToggleLine(g_views.local_view, request, n); }

int MatchWildcard(std::string_view pattern, std::string_view name) {
  const bool fold = NamesIgnoreCase();
  bool wild = false;
  size_t p = 0, n = 0, star_p = std::string_view::npos, star_n = 0;
  auto same = [&](size_t pi, size_t ni) {
    const size_t len = CharLength(name, ni);
    if (CharLength(pattern, pi) != len) return false;
    // Pairs are compared byte for byte without case folding, since a trail byte may have the value
    // of an ASCII letter.
    if (len == 2) return pattern[pi] == name[ni] && pattern[pi + 1] == name[ni + 1];
    return fold ? FoldAscii(pattern[pi]) == FoldAscii(name[ni]) : pattern[pi] == name[ni];
  };
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      wild = true;
      // Remembers where to resume if the rest fails. For "a*c" against "abcc" the star first takes
      // nothing, then "b", then "bc", after which the last 'c' matches and the result is 2.
      star_p = ++p;
      star_n = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      wild = true;
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size() && same(p, n)) {
      p += CharLength(pattern, p);
      n += CharLength(name, n);
    } else if (star_p != std::string_view::npos) {
      // The star takes one more whole character, and the pattern goes back to just behind the
      // star.
      star_n += CharLength(name, star_n);
      n = star_n;
      p = star_p;
    } else {
      return 0;
    }
  }
  // Stars left at the end match nothing, so "ab*" fits "ab".
  while (p < pattern.size() && pattern[p] == '*') {
    wild = true;
    ++p;
  }
  // 2 says that a wildcard took part, 1 that the name matched as written.
  return p == pattern.size() ? (wild ? 2 : 1) : 0;
}

uint32_t ListFrameVariables(uint32_t scope, std::string_view pattern, bool scope_is_pc) {
  g_exec.lines_on_page = 0;
  uint32_t listed = 0;
  auto matches = [&](std::string_view name) { return pattern.empty() || MatchWildcard(pattern, name) != 0; };
  uint32_t block = 0, frame_base = 0;
  std::vector<FrameVariable> vars;
  const StoreCurrent keep_current = g_store.current;
  vars = FrameVariables(scope, &block, &frame_base);
  // A name without wildcards is the innermost variable of that name: it hides those of
  // outer blocks, the unit's statics and the globals.
  const bool one_name = !pattern.empty() && pattern.find_first_of("*?") == std::string_view::npos;
  for (FrameVariable& f : vars) {
    if (!matches(f.name)) continue;
    g_store.current.frame_base = frame_base;
    // Counted before printing, so the variable at which the user stopped is included in the
    // result.
    ++listed;
    if (PrintListLine(f.name, f.value, f.available) || one_name) {
      g_store.current = keep_current;
      return listed;
    }
  }
  g_store.current = keep_current;
  // Without a pattern, or when the scope is not a program counter, the listing ends with the
  // frame's variables; unit statics and globals are added just for a name or wildcard search.
  if (pattern.empty() || !scope_is_pc) return listed;
  std::vector<uint32_t> statics;
  ForEachUnitStatic(scope, [&](uint32_t n) { statics.push_back(n); });
  for (uint32_t n : statics) {
    const ScopeRecord r = ScopeAt(n);
    const std::string name = ScopeRecordName(r);
    if (!IsVariableType(r.type) || !matches(name)) continue;
    ExprValue v;
    v.kind = kScopeStatic;
    v.location = r.value;
    v.type = r.type;
    ++listed;
    if (PrintListLine(name, v)) return listed;
  }
  for (uint32_t n = 0; n < g_symbols.count; ++n) {
    const SymbolRecord& s = SymbolAt(n);
    // Symbols without a value or a type are passed over, as are those whose type is no variable's.
    if (s.value == 0xFFFFFFFF || s.type == 0 || s.type == 0xFFFFFFFF || !IsVariableType(s.type)) continue;
    const std::string name(SymbolName(s));
    if (!matches(name)) continue;
    ExprValue v;
    v.kind = 6;
    v.location = s.value;
    v.type = s.type;
    ++listed;
    if (PrintListLine(name, v)) return listed;
  }
  return listed;
}

// ---- the view sources ----

namespace {

// A view's line as it was built (an empty ordinary line past the end).
bool StoredLine(const ViewStore& view, uint32_t index, ViewLine* line) {
  line->attribute = kLineNormal;
  line->text.clear();
  if (index >= view.lines.size()) return false;
  line->text = view.lines[index];
  return true;
}

}  // namespace

uint32_t WatchViewSource::LineCount() { return static_cast<uint32_t>(g_views.watch_view.lines.size()); }

bool WatchViewSource::Line(uint32_t index, ViewLine* line) { return StoredLine(g_views.watch_view, index, line); }

namespace {

// A line's expression into the action buffer, which the inspect pseudo-key inspects.
int PutInActionBuffer(const std::string& text) {
  // The row of a memory watch has an empty expression and cannot be inspected.
  if (text.empty()) return 1;
  g_settings.StartupText = text;
  return 0;
}

}  // namespace

uint32_t WatchViewSource::Actions(uint32_t index) {
  const ViewStore& view = g_views.watch_view;
  if (index >= view.states.size() || Target().IsRunning()) return 0;
  uint32_t actions = kViewInspect;
  if (view.states[index].flags & kLineExpandable) actions |= kViewToggle;
  if (view.states[index].level == 1) actions |= kViewDelete;
  else if (g_views.watches.size() < kMaxWatches) actions |= kViewWatch;  // a member line
  return actions;
}

int WatchViewSource::Act(uint32_t index, ViewAction action) {
  ViewStore& view = g_views.watch_view;
  if (index >= view.states.size() || Target().IsRunning()) return 1;
  if (action == kViewToggle) {
    if (!ToggleWatchViewLine(1, index)) return 1;
    RefreshWatchView();
    return 0;
  }
  if (action == kViewDelete && view.states[index].level == 1) {
    size_t watch = 0;
    // The level 1 rows above this one are counted, which gives the index of the watch in the list.
    for (uint32_t i = 0; i < index; ++i) watch += view.states[i].level == 1;
    if (watch >= g_views.watches.size()) return 1;
    RemoveWatch(watch);
    RefreshWatchView();
    return 0;
  }
  if (action == kViewInspect) return PutInActionBuffer(view.states[index].text);
  if (action == kViewWatch && view.states[index].level > 1) {
    const std::string text = view.states[index].text;
    // The command error state is saved around the quiet attempt, so a refusal leaves no error
    // behind for the command line.
    SavedCommandError keep;
    if (AddWatch(2, text)) return 1;
    RefreshWatchView();
    return 0;
  }
  return 1;
}

void WatchViewSource::OnRefresh(ViewPosition&) { RefreshWatchView(); }

uint32_t LocalViewSource::LineCount() { return static_cast<uint32_t>(g_views.local_view.lines.size()); }

bool LocalViewSource::Line(uint32_t index, ViewLine* line) { return StoredLine(g_views.local_view, index, line); }

uint32_t LocalViewSource::Actions(uint32_t index) {
  const ViewStore& view = g_views.local_view;
  if (index >= view.states.size() || Target().IsRunning()) return 0;
  uint32_t actions = kViewWatch | kViewInspect;
  if (view.states[index].flags & kLineExpandable) actions |= kViewToggle;
  return actions;
}

int LocalViewSource::Act(uint32_t index, ViewAction action) {
  ViewStore& view = g_views.local_view;
  if (index >= view.states.size() || Target().IsRunning()) return 1;
  if (action == kViewToggle) {
    if (!ToggleLocalViewLine(1, index)) return 1;
    RefreshLocalView(&top_line, &cursor_row);
    return 0;
  }
  if (action == kViewInspect) return PutInActionBuffer(view.states[index].text);
  if (action == kViewWatch) {
    const std::string text = view.states[index].text;
    SavedCommandError keep;
    if (AddWatch(2, text)) return 1;
    RefreshWatchView();
    return 0;
  }
  return 1;
}

// The position goes in and comes back out: when the function has changed, RefreshLocalView
// replaces it with the cached one, and the pane must take that over instead of its old scroll
// position.
void LocalViewSource::OnRefresh(ViewPosition& position) {
  top_line = static_cast<uint16_t>(position.top_line);
  cursor_row = static_cast<uint16_t>(position.cursor_row);
  RefreshLocalView(&top_line, &cursor_row);
  position = {top_line, cursor_row};
}

uint16_t LocalViewFlags() { return g_views.LocalViewFlags; }
void SetLocalViewFlags(uint16_t flags) { g_views.LocalViewFlags = flags & kLocalViewLocations; }
size_t WatchCount() { return g_views.watches.size(); }

bool FrameArgumentsText(uint32_t block, uint32_t count, std::string* text) {
  // The result has the form "a=1,b=2". It is empty with true for a function without arguments, and
  // empty with false for a block number out of range.
  text->clear();
  if (block == 0 || block > g_scopes.count) return false;
  const StoreCurrent keep = g_store.current;
  const int16_t layout = g_value_print.PrintLayout;
  bool first = true;
  for (uint32_t n : FunctionArguments(block, count)) {
    const ScopeRecord r = ScopeAt(n);
    ExprValue v;
    // After a read of the walk failed, the frame's places are not known either.
    const bool available = !g_walk.read_failed && FrameVariableValue(r, block, n, &v);
    const std::string name = ScopeRecordName(r);
    // The one-line layout is set just around the capture and put back for each argument, so other
    // printing keeps its own layout.
    g_value_print.PrintLayout = 2;
    const std::string value =
        available ? CaptureLine([&] { PrintVariableValue(v); }) : std::string(kNoValueText);
    g_value_print.PrintLayout = layout;
    if (!first) *text += ',';
    first = false;
    *text += name + '=' + value;
  }
  g_store.current = keep;
  return true;
}

}  // namespace zl
