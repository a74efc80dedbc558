// The inspect line builders and the INS command. An inspected expression is shown as a head
// line (" (type)text = value") and, for a pointer, an array or a structure, one line per
// element ("  [i] = value") or member ("  (type)name = value"); each line has an expression
// text of its own (x[i], (*p)[i], *p, *(p+i), p->m, (*pp)->m, x.m) that a further inspection
// or a change of the value evaluates. The Inspect windows call these builders directly; the
// watch and local views use their tree form.
//
// Every text here is a std::string: a child expression grows with its parent and is never
// built in place in a fixed buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbolic/evaluator.h"
#include "symbolic/value_print.h"

namespace zl {

// Builder flags: the parent's InspectHead kind, the tree form and its depth.
enum : uint16_t {
  kInspectKindMask = 0x000F,
  kInspectTreeForm = 0x0080,
  kInspectDepthShift = 12,
};

// Kinds of an inspected value (InspectHead's).
enum InspectKind : int16_t {
  kInspectNone = 0,
  kInspectScalar = 1,
  kInspectPointer = 2,
  kInspectStructure = 3,
  kInspectArray = 4,
};

// What a window keeps of an inspected expression: the value as evaluated, the shape the
// printer found (InspectHead), the scope it was evaluated in and its text. A pointer to a
// structure or class is shown as that structure (its member lines are p->m).
struct InspectSnapshot {
  ExprValue value;              // the evaluated head value
  InspectHeadRecord head;       // its shape; head.kind is the view's kind
  ExprValue lines_of;           // the value whose elements or members the lines show
  uint32_t scope = 0;           // the code address whose scope evaluates every text
  std::string text;             // the expression
  bool through_pointer = false; // a pointer shown as its structure: members are text->m
  uint32_t element_size = 0;    // arrays: the element's size; pointers: 0 (the pointee's)
  uint32_t element_count = 0;   // arrays: their elements; pointers: InspectHead's count
  uint32_t member_count = 0;    // structures: the members the walk gives
  // Where the head value lives, as the value printer's location probe recorded it: a
  // register (0-31 general, 0x20 + n floating-point register n) or an address; none when
  // the head line printed no variable.
  bool located = false;
  bool in_register = false;
  uint16_t location_register = 0;
  uint32_t location_address = 0;
};

struct InspectState {
  uint32_t InspectScope = 0;    // the scope of every inspect text; set by each entry point
  InspectSnapshot last;         // the engine's inspect state: the last head line built
  // Request 1's texts, kept while the window side reads them.
  std::string request_head;
  std::string request_text;
  // The line count of the last range set in an Inspect window, reused by an array or pointer
  // view of the same expression text and type.
  std::string range_text;
  uint32_t range_type = 0xFFFFFFFF;
  uint32_t range_lines = 0;
};
extern InspectState g_inspect;
void ResetInspectState();

// The child expressions (the rules of the variable views, symbolic/variable_views.h, where
// MemberExpression is).
std::string ArrayElementExpression(std::string_view parent, int32_t index);
std::string PointerElementExpression(std::string_view parent, int32_t index);
// The text of what a pointer text points to: *p, *(a+b).
std::string DereferenceExpression(std::string_view parent);
// Member m of the structure a pointer text points to: p->m, p->next->m, (*pp)->m, (a+b)->m.
std::string PointerMemberExpression(std::string_view pointer, std::string_view member);

// The head line of text in InspectScope: evaluated without assignment into value (flags
// 0) or from the value given (flags not 0), printed into out. Returns 0, or the
// evaluator's error (out then empty). Fills g_inspect.last.
int BuildInspectLine(uint16_t flags, ExprValue& value, std::string* out, std::string_view text);
// Element index of the snapshot's lines (pointers: the pointee's size), "  [i] = value".
void BuildElementLine(uint16_t flags, const InspectSnapshot& s, std::string* out, int32_t index);
// Member index in walk order, "  (type)name = value"; name gets the member's name.
void BuildMemberLine(uint16_t flags, const InspectSnapshot& s, std::string* out, uint32_t index,
                     std::string* name = nullptr);
// Line n of an inspect view: 0 the head line, then elements from first_element, or members.
void BuildViewLine(const InspectSnapshot& s, uint32_t n, int32_t first_element, std::string* out);
// The expression of line n (0 the snapshot's own).
std::string ViewLineExpression(const InspectSnapshot& s, uint32_t n, int32_t first_element);

// 1 when the value of text cannot be changed (an aggregate; a value that is no variable,
// floats excepted).
int IsReadOnlyExpression(std::string_view text);
// Evaluates text with assignment allowed; 0 done, else error 1 of class 0 is reported.
int AssignExpressionText(std::string_view text);

// An index range: "first,last" or one index. Both the INS side and the Inspect windows
// take this one meaning: first and last inclusive, single when one index was given.
struct IndexRange {
  int32_t first = 0;
  int32_t last = 0;
  bool single = false;
};
// 1 with range set; 0 when an index is no scalar or last is below first (error 1 of class
// 0 reported).
int ParseIndexRange(std::string_view text, IndexRange* range);

// Inspects InspectText in scope: mode 0 asks for an Inspect window (request 1), 1 prints
// the head line in the command pane, 2 both. Returns 0, or 0xFF when nothing was inspected.
int InspectExpression(int mode, uint32_t scope, std::string_view text);
// The code pane's inspect action; flags bit 15: the text is in the action buffer already.
int InspectAtCursor(uint16_t flags);
// INS expr[,scope]
void InspectCommand();

// The view lines a snapshot has (head line included) from its kind.
uint32_t InspectLineCount(const InspectSnapshot& s);

}  // namespace zl
