#include "symbolic/inspect.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "debuginfo/frames.h"
#include "debuginfo/type_slots.h"
#include "engine/args.h"
#include "engine/coroutine.h"
#include "engine/dispatch.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/source_files.h"
#include "symbolic/code_pane.h"
#include "symbolic/types.h"
#include "symbolic/variable_views.h"
#include "target/memory_commands.h"

namespace zl {

InspectState g_inspect;

void ResetInspectState() { g_inspect = InspectState{}; }

namespace {

// A line of an inspect view: what one capture holds (the console's width).
constexpr size_t kLineBytes = 256;
// Lines of the source searched upwards for a function's name followed by "(".
constexpr uint32_t kDefinitionSearchLines = 20;
// Members walked for one structure's lines (a descriptor that contains itself ends there).
constexpr uint32_t kMemberLimit = 4096;

bool IsNameByte(char c) {
  const auto u = static_cast<uint8_t>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
}

// The position behind the bracket that closes the one at `at`, or npos.
size_t CloseOf(std::string_view text, size_t at) {
  const char open = text[at], close = open == '(' ? ')' : ']';
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] == open) ++depth;
    else if (text[i] == close && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// The indentation of a line: two blanks, or in tree form four and two per level.
std::string Indent(uint16_t flags) {
  if (!(flags & kInspectTreeForm)) return "  ";
  return std::string(4 + 2 * (flags >> kInspectDepthShift), ' ');
}

// Runs print with output captured into out (the console's width at most), InspectHead reset
// and the location probe armed; an abort ends the line where it was, never the caller.
template <class F>
void CaptureLine(std::string* out, F&& print) {
  out->clear();
  if (g_output.pending_message) return;  // a message waits: nothing is printed
  std::array<char, kLineBytes> buffer{};
  // A capture of the caller's (a view being built) is put back afterwards.
  char* const outer = g_output.capture;
  const uint16_t outer_count = g_output.capture_count, outer_limit = g_output.capture_limit;
  ArmCapture(buffer.data(), buffer.size());
  ClearCommandError();
  g_value_print.InspectHead = InspectHeadRecord{};
  g_value_print.probe_register = 0xFFFF;
  const int16_t saved_pane = g_screen.CurrentPane;
  RunAbortable(print);
  g_screen.CurrentPane = saved_pane;
  if (g_output.capture == buffer.data()) EndCapture();
  out->assign(buffer.data());
  g_output.capture = outer;
  g_output.capture_count = outer_count;
  g_output.capture_limit = outer_limit;
}

// A pointer whose target is a structure or class: that structure's type.
bool PointsToStructure(uint32_t type, uint32_t* structure) {
  uint32_t pointee = 0;
  type = ResolveTypeAlias(ReferencedType(type));
  if (!IsPointerType(type) || IsArrayType(type) || !PointeeType(type, &pointee)) return false;
  StructInfo info;
  if (!ReadStructInfo(pointee, &info)) return false;
  *structure = pointee;
  return true;
}

uint32_t CountMembers(uint32_t type) {
  uint32_t n = 0;
  MemberWalk(type, [&](const MemberItem& m) {
    if (m.is_static && !StaticMemberAddress(m.tag, m.name)) return true;
    return ++n < kMemberLimit;
  });
  return n;
}

// The snapshot of what the last head line printed.
void TakeSnapshot(const ExprValue& value, std::string_view text) {
  InspectSnapshot& s = g_inspect.last;
  s = InspectSnapshot{};
  s.value = value;
  s.head = g_value_print.InspectHead;
  s.scope = g_inspect.InspectScope;
  s.text = std::string(text);
  s.lines_of = s.head.value;
  if (g_value_print.probe_register != 0xFFFF) {
    s.located = true;
    s.in_register = g_value_print.probe_in_register;
    s.location_register = g_value_print.probe_register;
    s.location_address = g_value_print.probe_address;
  }
  uint32_t structure = 0;
  switch (s.head.kind) {
    case kInspectPointer:
      if (PointsToStructure(s.head.value.type, &structure)) {
        // Shown as the structure it points to: the member lines are p->m.
        ExprValue target = s.head.value;
        if (IndexValue(target, 0)) {
          s.head.kind = kInspectStructure;
          s.lines_of = target;
          s.through_pointer = true;
          s.member_count = CountMembers(target.type);
        }
        break;
      }
      s.element_count = static_cast<uint32_t>(std::max<int16_t>(s.head.count, 1));
      break;
    case kInspectStructure:
      s.member_count = CountMembers(s.head.value.type);
      break;
    case kInspectArray:
      s.element_size = s.head.element_size;
      s.element_count = s.element_size ? s.head.total_size / s.element_size : 0;
      break;
    default:
      break;
  }
}

// The member of index in walk order.
bool MemberAt(const InspectSnapshot& s, uint32_t index, MemberItem* item, std::string* name) {
  uint32_t n = 0;
  bool found = false;
  MemberWalk(s.lines_of.type, [&](const MemberItem& m) {
    if (m.is_static && !StaticMemberAddress(m.tag, m.name)) return true;
    if (n++ < index) return n < kMemberLimit;
    *item = m;
    std::string_view member = m.name;
    if (const size_t q = member.rfind("::"); q != std::string_view::npos) member.remove_prefix(q + 2);
    *name = std::string(member);
    found = true;
    return false;
  });
  return found;
}

}  // namespace

// ---- child expressions: the variable views' rules ----

std::string ArrayElementExpression(std::string_view parent, int32_t index) {
  return ElementExpression(parent, false, index);
}

std::string PointerElementExpression(std::string_view parent, int32_t index) {
  return ElementExpression(parent, true, index);
}

std::string DereferenceExpression(std::string_view parent) { return ElementExpression(parent, true, 0); }

namespace {

// A name or a parenthesised group followed only by indexes, ".m" and "->m": "->m" can be
// written behind it as it stands.
bool IsPostfixExpression(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '(') {
    i = CloseOf(text, i);
    if (i == std::string_view::npos) return false;
  } else if (i < text.size() && IsNameByte(text[i]) && !(text[i] >= '0' && text[i] <= '9')) {
    while (i < text.size() && IsNameByte(text[i])) ++i;
  } else {
    return false;
  }
  while (i < text.size()) {
    if (text[i] == '[') {
      i = CloseOf(text, i);
      if (i == std::string_view::npos) return false;
      continue;
    }
    if (text[i] == '.') ++i;
    else if (text.substr(i, 2) == "->") i += 2;
    else return false;
    const size_t name = i;
    while (i < text.size() && IsNameByte(text[i])) ++i;
    if (i == name) return false;
  }
  return true;
}

}  // namespace

std::string PointerMemberExpression(std::string_view pointer, std::string_view member) {
  if (IsPostfixExpression(pointer)) return std::string(pointer) + "->" + std::string(member);
  return "(" + std::string(pointer) + ")->" + std::string(member);
}

// ---- the line builders ----

int BuildInspectLine(uint16_t flags, ExprValue& value, std::string* out, std::string_view text) {
  out->clear();
  if (flags == 0) {
    const int error = EvaluateExpression(value, g_inspect.InspectScope, text, false);
    if (error != 0) return error;
  }
  CaptureLine(out, [&] {
    if (flags & kInspectTreeForm) OutString(Indent(flags));
    else OutChar(' ');
    OutString(TypePrefix(value.type));
    OutString(text);
    OutString(" = ");
    PrintVariableValue(value);
  });
  TakeSnapshot(value, text);
  return 0;
}

void BuildElementLine(uint16_t flags, const InspectSnapshot& s, std::string* out, int32_t index) {
  CaptureLine(out, [&] {
    ExprValue e = s.lines_of;
    if (!IndexValue(e, index)) return;
    OutString(Indent(flags));
    OutString("[" + std::to_string(index) + "] = ");
    PrintValue(e, kPrintFull);
  });
}

void BuildMemberLine(uint16_t flags, const InspectSnapshot& s, std::string* out, uint32_t index, std::string* name) {
  std::string member;
  CaptureLine(out, [&] {
    MemberItem m;
    if (!MemberAt(s, index, &m, &member)) return;
    ExprValue e;
    if (m.is_static) {
      e.kind = 3;
      e.location = StaticMemberAddress(m.tag, m.name);
    } else {
      e = s.lines_of;
      // Through a pointer: the structure it points to now.
      if (s.through_pointer) {
        e = s.head.value;
        if (!IndexValue(e, 0)) return;
      }
      if (e.kind == 0) {  // a structure known by its address
        e.kind = 6;
        e.location = e.value;
      }
      e.location += m.offset;
      e.bit_field = m.bit_field;
    }
    e.type = m.type;
    e.flags = 0;
    OutString(Indent(flags));
    OutString(TypePrefix(m.type));
    OutString(member);
    OutString(" = ");
    PrintValue(e, kPrintFull);
  });
  if (name) *name = member;
}

namespace {

// The element of line n (n >= 1) from first_element; false past the 32-bit indexes.
bool ElementIndex(int32_t first_element, uint32_t n, int32_t* index) {
  const int64_t i = int64_t{first_element} + n - 1;
  if (i < INT32_MIN || i > INT32_MAX) return false;
  *index = static_cast<int32_t>(i);
  return true;
}

}  // namespace

uint32_t InspectLineCount(const InspectSnapshot& s) {
  switch (s.head.kind) {
    case kInspectPointer:
    case kInspectArray:
      return s.element_count + 1;
    case kInspectStructure:
      return s.member_count + 1;
    default:
      return 1;
  }
}

void BuildViewLine(const InspectSnapshot& s, uint32_t n, int32_t first_element, std::string* out) {
  if (n == 0) {
    ExprValue v = s.value;
    const uint32_t scope = g_inspect.InspectScope;
    const InspectSnapshot kept = g_inspect.last;
    g_inspect.InspectScope = s.scope;
    BuildInspectLine(0, v, out, s.text);
    g_inspect.InspectScope = scope;
    g_inspect.last = kept;
    return;
  }
  if (s.head.kind == kInspectStructure) {
    BuildMemberLine(0, s, out, n - 1);
    return;
  }
  int32_t index = 0;
  if (ElementIndex(first_element, n, &index)) BuildElementLine(0, s, out, index);
  else out->clear();
}

std::string ViewLineExpression(const InspectSnapshot& s, uint32_t n, int32_t first_element) {
  if (n == 0) return s.text;
  if (s.head.kind == kInspectStructure) {
    std::string line, name;
    BuildMemberLine(0, s, &line, n - 1, &name);
    if (name.empty()) return std::string();
    return s.through_pointer ? PointerMemberExpression(s.text, name) : MemberExpression(s.text, name);
  }
  int32_t index = 0;
  if (!ElementIndex(first_element, n, &index)) return std::string();
  return s.head.kind == kInspectArray ? ArrayElementExpression(s.text, index) : PointerElementExpression(s.text, index);
}

// ---- values and ranges ----

int IsReadOnlyExpression(std::string_view text) {
  ExprValue v;
  if (EvaluateExpression(v, g_inspect.InspectScope, text, false) != 0) return 1;
  const int c = ValueClassOf(v);
  if (v.flags & (kValueScalar | kValueAddress)) return IsAggregateClass(c) ? 1 : 0;
  // Not fetched: only a floating-point variable can be stored through the evaluator.
  return c == kClassFloat || c == kClassDouble ? 0 : 1;
}

int AssignExpressionText(std::string_view text) {
  int error = 1;
  RunAbortable([&] {
    ExprValue v;
    error = EvaluateExpression(v, g_inspect.InspectScope, text, true);
  });
  if (error != 0) ReportError(kMsgBadData, kReportMessage);
  return error == 0 ? 0 : 1;
}

namespace {

// A scalar index from text in InspectScope.
bool EvaluateIndex(std::string_view text, int32_t* out) {
  ExprValue v;
  if (text.find_first_not_of(" \t") == std::string_view::npos) return false;
  if (EvaluateExpression(v, g_inspect.InspectScope, text, false) != 0) return false;
  if (!(v.flags & kValueScalar)) {
    FetchValue(v);
    if (!(v.flags & kValueScalar)) return false;
  }
  const int c = ValueClassOf(v);
  if (IsPointerClass(c) || c == kClassFunction || c == kClassFloat || c == kClassDouble) return false;
  *out = static_cast<int32_t>(v.value);
  return true;
}

// The first comma outside brackets and quotes, or npos.
size_t TopLevelComma(std::string_view text) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == '\\' && i + 1 < text.size()) ++i;
      else if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

int ParseIndexRange(std::string_view text, IndexRange* range) {
  IndexRange r;
  bool ok = false;
  RunAbortable([&] {
    const size_t comma = TopLevelComma(text);
    if (comma == std::string_view::npos) {
      r.single = true;
      ok = EvaluateIndex(text, &r.first);
      r.last = r.first;
    } else {
      ok = EvaluateIndex(text.substr(0, comma), &r.first) && EvaluateIndex(text.substr(comma + 1), &r.last) &&
           r.last >= r.first;
    }
  });
  if (!ok) {
    ReportError(kMsgBadData, kReportMessage);
    return 0;
  }
  *range = r;
  return 1;
}

// ---- the entry points ----

namespace {

// A function's name: its value is its address, nothing to inspect.
bool NamesFunction(const ExprValue& v) { return v.type != kUntyped && ValueClassOfType(v.type) == kClassFunction; }

// The text as a function: a line place whose line, or one of the 20 above it, holds the
// name followed by "("; the code pane then shows the file from there with the cursor on.
bool ShowFunctionDefinition(std::string_view text) {
  std::string name(text);
  const char* cursor = name.c_str();
  std::string module;
  uint32_t line = 0;
  if (ParseLineSpec(&cursor, &module, &line) != 0 || *cursor != 0) return false;
  std::string word(text);
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.pop_back();
  if (const size_t plus = word.find_first_of("+-:"); plus != std::string::npos) word.resize(plus);
  uint32_t found = 0;
  {
    // The source reader's copy mode writes the execute buffer: keep the command's.
    std::array<char, kExecuteBufferBytes> kept;
    std::memcpy(kept.data(), g_parse.ExecuteBuffer, kept.size());
    const char* parse = g_parse.ParseCursor;
    for (uint32_t n = line; n >= 1 && line - n < kDefinitionSearchLines && !found; --n) {
      if (GetSourceLine(module, n, SourceLineMode::kExecuteBuffer) != 1) continue;
      std::string_view source(g_parse.ExecuteBuffer);
      for (size_t at = source.find(word); at != std::string_view::npos; at = source.find(word, at + 1)) {
        size_t behind = at + word.size();
        while (behind < source.size() && (source[behind] == ' ' || source[behind] == '\t')) ++behind;
        const bool starts = at == 0 || !IsNameByte(source[at - 1]);
        if (starts && behind < source.size() && source[behind] == '(') {
          found = n;
          break;
        }
      }
    }
    std::memcpy(g_parse.ExecuteBuffer, kept.data(), kept.size());
    g_parse.ParseCursor = const_cast<char*>(parse);
  }
  if (!found) return false;
  if (ShowSourceFile(module, found) != 0) return false;
  ShowCodeCursor();
  AnnounceCodePane();
  return true;
}

}  // namespace

int InspectExpression(int mode, uint32_t scope, std::string_view text) {
  g_inspect.InspectScope = scope;
  g_eval.scope_low = g_eval.scope_high = 0;
  ExprValue v;
  const int error = EvaluateExpression(v, scope, text, false);
  // A function's name is inspected as its definition.
  if (error != 0 || g_eval.scope_high == 0 || NamesFunction(v)) {
    if (!ShowFunctionDefinition(text)) ReportError(kStatusNotInspectable, kReportStatus);
    return 0xFF;
  }
  std::string head;
  BuildInspectLine(kInspectScalar, v, &head, text);
  if (head.empty()) return 0xFF;  // a message waits
  g_inspect.request_head = head;
  g_inspect.request_text = std::string(text);
  if (mode == 1 || mode == 2) {
    OutChar('\n');
    OutString(head);
    OutChar('\n');
    OutChar(static_cast<uint8_t>(g_settings.PromptChar));
  }
  if (mode == 0 || mode == 2) {
    g_gui_request.inspect_head = g_inspect.request_head.c_str();
    g_gui_request.inspect_text = g_inspect.request_text.c_str();
    const CaretState& caret = g_screen.CaretCell;
    PostGuiRequest(kReqInspect, static_cast<uint16_t>(caret.col), static_cast<uint16_t>(caret.row));
  }
  return 0;
}

int InspectAtCursor(uint16_t flags) {
  uint32_t scope = 0;
  if (!CursorLineAddress(&scope, false, false)) {
    scope = Target().RegisterWord(kRegisterWordPc);
  } else if (FindEnclosingFunction(scope) != 0) {
    scope = g_walk.function_start;
  }
  std::string text;
  if (flags & 0x8000) {
    text = g_settings.StartupText;
  } else if (!PickExpressionAtCursor(&text, 0)) {
    ReportError(kStatusNotInspectable, kReportStatus);
    return 0;
  }
  const int16_t radix = g_parse.InputRadix;
  InspectExpression(flags & 0xFF, scope, text);
  if (g_parse.InputRadix != radix) {
    g_parse.InputRadix = radix;
    RequestRefresh();
  }
  return 1;
}

void InspectCommand() {
  std::string text(SkipBlanks());
  uint32_t scope = Target().RegisterWord(kRegisterWordPc);
  // A trailing ",address" is the scope: the last comma outside brackets and quotes.
  size_t comma = std::string::npos;
  for (size_t at = TopLevelComma(text), base = 0; at != std::string::npos;) {
    comma = base + at;
    base = comma + 1;
    at = TopLevelComma(std::string_view(text).substr(base));
  }
  if (comma != std::string::npos) {
    const std::string address = text.substr(comma + 1);
    text.resize(comma);
    SetParseText(address.c_str());
    scope = ArgAddress();
    if (g_parse.CommandErrorFlag) {
      ClearCommandError();
      ReportCommandError(kMsgBadData);
      return;
    }
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  g_eval.scope_low = g_eval.scope_high = 0;
  ExprValue v;
  const int error = text.empty() ? 1 : EvaluateExpression(v, scope, text, false);
  if (error == kEvalUnreadable || (error == 0 && !ValueReadable(v))) {
    ReportOutsideMemory();
    return;
  }
  if (error != 0 || g_eval.scope_high == 0 || NamesFunction(v)) {
    ReportCommandError(kMsgBadData);
    return;
  }
  InspectExpression(0, scope, text);
}

}  // namespace zl
