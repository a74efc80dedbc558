/*
 * Edits one line in place on the console's input row and keeps accepted lines in a byte ring for
 * recall. EditCommandLine marks the editor active and runs an Editor, which loops: publish the
 * text, wait for a key, change text and cursor, repaint the row. History recall, copying from the
 * newest entry and symbol completion all put their result into the same working text, so the user
 * can go on editing it. The ring, the completion position, the list buffer and a held lead byte
 * live in g_line_editor and outlast a single edit.
 */
#include "engine/line_editor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/coroutine.h"
#include "engine/cp932.h"
#include "engine/errors.h"
#include "engine/gui_request.h"
#include "engine/input.h"
#include "engine/keyboard.h"
#include "engine/messages.h"
#include "engine/output.h"
#include "engine/ports.h"
#include "engine/screen.h"
#include "engine/settings.h"
#include "engine/string_helpers.h"
#include "engine/strings.h"
#include "engine/wait.h"

namespace zl {

LineEditorState g_line_editor;

// ---- output ----

void EditorOut(uint8_t c) {
  OutChar(c);
}

void EditorOutString(std::string_view text) {
  for (char c : text) EditorOut(static_cast<uint8_t>(c));
}


namespace {

// Arrives as an input byte and is never inserted as text: Run answers it by setting the text
// attribute back to 7.
constexpr uint8_t kColourReset = 0xFF;

void Status(int n) { ReportError(n, 0); }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// ---- history ring ----

HistoryRing& R() {
  return g_line_editor.history;
}
// Wraps by comparison, not by a mask, because the ring's size is no power of two: 1399 is followed
// by 0.
uint16_t Next(uint16_t p) {
  return p + 1 == kHistoryBytes ? 0 : static_cast<uint16_t>(p + 1);
}
uint16_t Prev(uint16_t p) {
  return p == 0 ? kHistoryBytes - 1 : static_cast<uint16_t>(p - 1);
}

// Start of the entry after the one starting at p.
uint16_t EntryAfter(uint16_t p) {
  // The count ends the walk after one lap even if the ring holds no NUL.
  for (int n = 0; n < kHistoryBytes; ++n) {
    uint8_t b = R().bytes[p];
    p = Next(p);
    if (b == 0) break;
  }
  return p;
}

// Start of the entry that ends just before p.
uint16_t EntryBefore(uint16_t p) {
  // With "ab" at 0 to 2 and "cd" at 3 to 5, a call with 6 starts at the NUL in 5, walks back to 3
  // and stops there because byte 2 is a NUL.
  uint16_t q = Prev(p);  // the NUL of that entry
  for (int n = 0; n < kHistoryBytes; ++n) {
    // What lies before the oldest entry is free space with leftover bytes, so its start can't be
    // told by a NUL in front of it and needs this test.
    if (q == R().oldest) return q;
    uint16_t b = Prev(q);
    if (R().bytes[b] == 0) return q;
    q = b;
  }
  return q;
}

std::string EntryText(uint16_t p) {
  std::string out;
  for (int n = 0; n < kHistoryBytes && R().bytes[p] != 0; ++n, p = Next(p))
    out += static_cast<char>(R().bytes[p]);
  return out;
}

// The write position is where the next entry will start, so the entry before it is the newest. An
// empty ring has none and gives an empty string.
std::string NewestEntry() {
  return R().nonempty ? EntryText(EntryBefore(R().write)) : std::string();
}

// ---- the list shown by the window side (request 12) ----

// Hands the items to the window side one per resume; returns the chosen text.
bool ShowList(uint32_t mode, const std::vector<std::string>& items, std::string* chosen) {
  // One buffer carries the items out and the choice back. Callers check for an empty list first,
  // as the loop below yields once per item.
  char* buffer = g_line_editor.list_item.data();
  constexpr size_t kBytes = kListItemBytes;  // the window side writes the choice here
  buffer[0] = 0;
  g_gui_request.item_text = buffer;
  PostGuiRequest(kReqHistoryList, mode, static_cast<uint32_t>(items.size()));
  for (const std::string& item : items) {
    // Cuts an item to 1023 bytes so that its NUL still fits.
    size_t n = std::min(item.size(), kBytes - 1);
    std::memcpy(buffer, item.data(), n);
    buffer[n] = 0;
    // The window side has to take the item during this yield; the next pass overwrites it.
    YieldToGui();
  }
  // A null pointer after the last item means that nothing was chosen.
  if (!g_gui_request.item_text) return false;
  buffer[kBytes - 1] = 0;
  *chosen = buffer;
  g_gui_request.item_text = nullptr;
  return !chosen->empty();
}

// ---- the editor ----

size_t CharLength(const std::string& text, size_t i) {
  // A lead byte at the very end has no partner yet and counts as one byte, so that erasing and
  // cursor steps stay inside the text.
  return i + 1 < text.size() && IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
}

// Scans from the start of the text because a CP932 trail byte can have the value of a lead byte,
// so looking backwards from the cursor would be ambiguous. Cursor 0 gives 0.
size_t PrevCharStart(const std::string& text, size_t cursor) {
  size_t i = 0, last = 0;
  while (i < cursor) {
    last = i;
    i += CharLength(text, i);
  }
  return last;
}

// The wildcards '?' and '*' count as part of a name, so a user can type them into the pattern that
// CompleteSymbol searches for.
bool IsIdentifierChar(uint8_t c) {
  return std::isalnum(c) || c == '_' || c == '?' || c == '*';
}

// State of one edit. cursor_ and display_start_ are byte offsets into text_, not columns, and
// cursor_ stays between 0 and text_.size().
class Editor {
 public:
  Editor(std::string& out, size_t limit, unsigned flags)
      : out_(out),
        limit_(limit),
        flags_(flags),
        row_(g_screen.cur.row),
        start_col_(g_screen.cur.col) {
    if (flags & kEditPrefilled) text_ = out;
    if (text_.size() > limit_) text_.resize(limit_);
    // An empty prefill doesn't count, since the first typed character would have nothing to
    // replace.
    prefilled_ = (flags & kEditPrefilled) && !text_.empty();
    cursor_ = text_.size();
  }

  bool Run() {
    Redraw();
    for (;;) {
      g_line_editor.editing = text_;  // for a window side that does not paint the screen
      uint8_t c = WaitForInput();
      // The window side may have moved the input row (a console window changed its size).
      row_ = g_screen.cur.row;
      // Editing keys arrive as kEsc with a letter in edit_code; a zero code is handled as a plain
      // Esc.
      uint8_t code = c == kEsc ? g_keyboard.edit_code : 0;
      // Any other key ends a recall run, so the next older or newer key takes the line as it then
      // stands for its prefix.
      if (code != 'u' && code != 'n') recalling_ = false;
      if (c != kEsc && c < 32 && c != '\t' && c != '\b' && c != '\r') continue;
      if (c < 32) lead_typed_ = false;  // a double-byte character is typed as two bytes in a row
      if (c == '\b') {
        prefilled_ = false;
        if (cursor_ > 0) {
          size_t start = PrevCharStart(text_, cursor_);
          text_.erase(start, cursor_ - start);
          cursor_ = start;
        }
      } else if (c == '\r') {
        // A true result means that Enter was used up by the recall; the line stays open for
        // editing.
        if (BangRecall()) continue;
        Finish();
        AddHistory(text_);
        out_ = text_;
        return true;
      } else if (c == kEsc) {
        if (code) {
          prefilled_ = false;
          EditCode(code);
        } else if (!(flags_ & kEditCommandLine)) {
          // A cancelled edit blanks the row but leaves the caller's string as it was.
          text_.clear();
          cursor_ = 0;
          Redraw();
          LocateCursor(start_col_, row_);
          return false;
        } else {
          continue;
        }
      } else if (c == kColourReset) {
        g_screen.TextAttribute = 7;
      } else {
        Type(c);
        // A full line is delivered without Enter and isn't added to the history. With a limit of 1
        // the first typed character ends the edit.
        if (text_.size() >= limit_) {
          Finish();
          out_ = text_;
          return true;
        }
      }
      Redraw();
    }
  }

 private:
  void Type(uint8_t c) {
    // The first character typed over a prefilled text replaces it whole. An editing key or
    // backspace clears the flag first and so keeps the text.
    if (prefilled_) {
      prefilled_ = false;
      text_.clear();
      cursor_ = 0;
    }
    bool trail = lead_typed_;
    // A trail byte may look like a lead byte, so the byte after a lead is never taken for a new
    // lead.
    lead_typed_ = !trail && IsLeadByte(c);
    // In overwrite mode the first byte of a pair already removed a whole character; the second
    // must not remove another.
    if (cursor_ < text_.size() && !insert_ && !trail) {
      text_.erase(cursor_, CharLength(text_, cursor_));
    }
    text_.insert(text_.begin() + static_cast<ptrdiff_t>(cursor_), static_cast<char>(c));
    ++cursor_;
  }

  void Append(std::string_view more) {
    // Recalled or copied text stops one byte below the limit. With limit 10 and 7 bytes held, a
    // piece of 5 is cut to 2. The inner min keeps the subtraction from wrapping when a prefilled
    // text already fills the limit.
    if (text_.size() + more.size() > limit_ - 1)
      more = more.substr(0, limit_ - 1 - std::min(limit_ - 1, text_.size()));
    text_.append(more);
    cursor_ = text_.size();
  }

  void SetLine(const std::string& line) {
    text_ = line.substr(0, limit_ - 1);
    cursor_ = text_.size();
  }

  // "!!" and "!prefix": the line becomes a history entry for further editing. Without
  // one the line is emptied with a beep, so that the next Enter delivers a fresh line
  // instead of retrying the recall.
  bool BangRecall() {
    // A lone "!" or one followed by a blank is an ordinary line.
    if (text_.size() < 2 || text_[0] != '!' || static_cast<uint8_t>(text_[1]) <= 32) return false;
    // "!!" searches with an empty prefix, which the newest entry matches; "!ab" searches for "ab".
    std::string prefix = text_[1] == '!' ? std::string() : text_.substr(1), entry;
    uint16_t saved = R().recall;
    // The search starts behind the newest entry, and the old position is put back so that this
    // recall doesn't move it.
    R().recall = R().write;
    bool found = RecallHistory(prefix, &entry, 1) != 0;
    R().recall = saved;
    text_.clear();
    cursor_ = 0;
    if (found)
      SetLine(entry);
    else
      Window().Beep();
    Redraw();
    return true;
  }

  void EditCode(uint8_t code) {
    std::string entry;
    switch (code) {
      case 'u':
      case 'n':
        // The first key of a run fixes the typed text as the prefix. With "du" typed, each older
        // key goes to the next older entry starting with "du", though the line by then shows a
        // recalled entry.
        if (!recalling_) {
          recalling_ = true;
          recall_prefix_ = text_;
          R().recall = R().write;
        }
        // With no further match the line stays as it is.
        if (RecallHistory(recall_prefix_, &entry, code == 'u' ? 1 : 0)) SetLine(entry);
        recalling_ = true;
        break;
      case 'r':
        // At the end of the line this key copies one character of the newest entry instead.
        if (cursor_ < text_.size())
          cursor_ += CharLength(text_, cursor_);
        else
          EditCode('1');
        break;
      case 'l':
        if (cursor_ > 0) cursor_ = PrevCharStart(text_, cursor_);
        break;
      case 'i':
        insert_ = !insert_;
        break;
      case 'd':
        if (cursor_ < text_.size()) text_.erase(cursor_, CharLength(text_, cursor_));
        break;
      case 'a':
        cursor_ = 0;
        break;
      case 'f':
        if (cursor_ < text_.size())
          cursor_ = text_.size();
        else
          EditCode('c');
        break;
      case '1':
        // Copies by position and doesn't compare the texts. With "dw" held and "db 100" as the
        // newest entry, '1' adds the blank, while 'c' adds " 100" and gives "dw 100".
        if (cursor_ == text_.size()) {
          std::string newest = NewestEntry();
          if (newest.size() > text_.size())
            Append(newest.substr(text_.size(), CharLength(newest, text_.size())));
        }
        break;
      case 'c':
        if (cursor_ == text_.size()) {
          std::string newest = NewestEntry();
          if (newest.size() > text_.size()) Append(newest.substr(text_.size()));
        }
        break;
      case 'C':
        text_.clear();
        cursor_ = 0;
        break;
      case 'A':
        ClearHistory();
        text_.clear();
        cursor_ = 0;
        break;
      case 'h':
        HistoryList();
        break;
      case 'H':
        CompleteSymbol();
        break;
      default:
        break;
    }
  }

  void HistoryList() {
    std::vector<std::string> items;
    // Only entries that begin with the whole current line are listed; an empty line lists all of
    // them.
    for (std::string& e : HistoryEntries())
      if (StartsWith(e, text_)) items.push_back(std::move(e));
    if (items.empty()) {
      Status(kMsgBadData);
      return;
    }
    std::string chosen;
    if (ShowList(1, items, &chosen)) SetLine(chosen);
  }

  void CompleteSymbol() {
    size_t start = cursor_;
    // Walks back over name characters and "::" pairs; a single ':' ends the name. With the cursor
    // behind "bp foo::ba", start becomes 3 and the pattern "foo::ba*".
    while (start > 0) {
      uint8_t c = static_cast<uint8_t>(text_[start - 1]);
      if (IsIdentifierChar(c)) {
        --start;
      } else if (c == ':' && start >= 2 && text_[start - 2] == ':') {
        start -= 2;
      } else {
        break;
      }
    }
    if (start == cursor_) {
      Status(kMsgBadData);
      return;
    }
    std::string pattern = text_.substr(start, cursor_ - start) + "*";
    std::vector<std::string> items;
    std::string name;
    // Starts at the first symbol; each call then goes on behind the last match. The list is capped
    // at 4096 names.
    g_line_editor.symbol_recall = 0;
    while (items.size() < 4096 && CompleteSymbolName(pattern, &name, 1)) items.push_back(name);
    if (items.empty()) {
      Status(kMsgBadData);
      return;
    }
    std::string chosen;
    if (!ShowList(0, items, &chosen)) return;
    // The name is cut so that it and the text around it fit into limit_ - 1 bytes.
    text_.replace(
        start, cursor_ - start,
        chosen.substr(0, limit_ - 1 - std::min(limit_ - 1, text_.size() - (cursor_ - start))));
    cursor_ = start + std::min(chosen.size(), text_.size() - start);
  }

  // Draws the visible part of the line (scrolled so that the cursor shows) and places the cursor.
  void Redraw() {
    // The last column is kept for the cursor: with 80 columns the line scrolls before the cursor
    // would reach column 79.
    int16_t width = static_cast<int16_t>(g_screen.ConsoleColumns - 1);
    if (cursor_ < display_start_) display_start_ = cursor_;
    // Drops whole characters on the left, so a double-byte character is never split at the edge.
    while (display_start_ < cursor_ && ColumnOf(cursor_) >= width)
      display_start_ += CharLength(text_, display_start_);
    int16_t saved_attribute = g_screen.TextAttribute;
    if (prefilled_) g_screen.TextAttribute = 0x70;
    LocateCursor(start_col_, row_);
    // Stays -1 if the loop doesn't meet the cursor, which then stands behind the last drawn
    // character.
    int16_t cursor_col = -1;
    for (size_t i = display_start_; i < text_.size() && g_screen.cur.col < g_screen.ConsoleColumns;
         ++i) {
      if (i == cursor_) cursor_col = g_screen.cur.col;
      EchoEditChar(static_cast<uint8_t>(text_[i]));
    }
    if (cursor_col < 0) cursor_col = g_screen.cur.col;
    g_screen.TextAttribute = saved_attribute;
    int16_t end = g_screen.cur.col;
    int16_t saved_attr2 = g_screen.TextAttribute;
    g_screen.TextAttribute = 7;
    // Blanks what a longer previous paint left over: if that ended at column 20 and this one at
    // 15, columns 15 to 19 are cleared.
    while (g_screen.cur.col < drawn_end_ && g_screen.cur.col < g_screen.ConsoleColumns)
      TerminalPutChar(' ');
    g_screen.TextAttribute = saved_attr2;
    drawn_end_ = end;
    LocateCursor(std::min<int16_t>(cursor_col, width), row_);
    PlaceCaret();
  }

  // The screen column of text position pos, counted from the display start.
  int16_t ColumnOf(size_t pos) const {
    int col = start_col_;
    // A tab goes to the next multiple of 8, from column 3 to 8 and from 8 to 16, the same stops as
    // in EchoEditChar.
    for (size_t i = display_start_; i < pos && i < text_.size(); ++i)
      col = text_[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
    return static_cast<int16_t>(std::min(col, 0x7FFF));
  }

  // Leaves the cursor at the line's start, where ReadEditedLine prints the accepted line over the
  // edited one.
  void Finish() { LocateCursor(start_col_, row_); }

  std::string& out_;  // the caller's buffer: written only when a line is delivered
  std::string text_;
  size_t limit_;
  unsigned flags_;
  int16_t row_, start_col_;
  size_t cursor_ = 0;
  size_t display_start_ = 0;
  int16_t drawn_end_ = 0;
  bool insert_ = true;
  bool prefilled_ = false;
  bool recalling_ = false;
  bool lead_typed_ = false;
  std::string recall_prefix_;
};

}  // namespace

// ---- public ----

void EchoEditChar(uint8_t c) {
  // A lead byte is held until its partner comes, so that the terminal gets the two directly after
  // each other.
  if (g_line_editor.held_lead) {
    TerminalPutChar(g_line_editor.held_lead);
    g_line_editor.held_lead = 0;
    TerminalPutChar(c);
    return;
  }
  if (c == '\t') {
    do {
      TerminalPutChar(' ');
    } while (g_screen.cur.col % 8 != 0 && g_screen.cur.col < g_screen.ConsoleColumns);
    return;
  }
  if (IsLeadByte(c)) {
    g_line_editor.held_lead = c;
    return;
  }
  TerminalPutChar(c);
}

std::string_view LineBeingEdited() { return g_line_editor.editing; }

void PlaceCaret() {
  g_screen.CaretCell.selection_start = (g_key_record.shift & kShiftShift) != 0;
  if (g_keyboard.code_cursor && CodePane().CodeCursorCell(&g_screen.CaretCell.col, &g_screen.CaretCell.row))
    return;
  // The current pane's live cursor is in cur; the table entry is used when another pane is
  // selected.
  const Viewport& v =
      g_screen.CurrentPane == kCommandPane ? g_screen.cur : g_screen.ViewportTable[kCommandPane];
  g_screen.CaretCell.col = v.col;
  g_screen.CaretCell.row = v.row;
}

bool EditCommandLine(std::string& text, size_t limit, unsigned flags) {
  // With a limit of 0, the limit_ - 1 in the editor would wrap around.
  if (limit == 0) return false;
  // Undoes the marks on every way out, exceptions included. The old flag is restored, not cleared,
  // so an edit inside another leaves the outer one marked active.
  struct Active {
    bool saved = g_keyboard.line_editor_active;
    Active() { g_keyboard.line_editor_active = true; }
    ~Active() {
      g_keyboard.line_editor_active = saved;
      g_line_editor.editing.clear();
      g_line_editor.held_lead = 0;
    }
  } active;
  Editor editor(text, limit, flags);
  return editor.Run();
}

void ReadEditedLine(std::string& line) {
  struct Mode {
    Mode() { g_keyboard.KeyMode = kKeysCommandLine; }
    ~Mode() {
      g_keyboard.KeyMode = kKeysUnmapped;
      g_screen.CaretCell.col = g_screen.CaretCell.row = -1;
    }
  } mode;
  // kEditPrefilled isn't passed, so the old content of line is ignored.
  while (!EditCommandLine(line, kCommandLineLimit, kEditCommandLine)) {
  }
  EditorOutString(line);
}

void AddHistory(std::string_view text) {
  if (text.empty()) return;
  // With its NUL an entry takes at most 1024 of the 1400 bytes, so it can't overrun its own start.
  if (text.size() > kCommandLineLimit) text = text.substr(0, kCommandLineLimit);
  HistoryRing& r = R();
  // A repeated line isn't stored twice in a row, but recall still starts from the newest entry
  // again.
  if (r.nonempty && NewestEntry() == text) {
    r.recall = r.write;
    return;
  }
  if (!r.nonempty) r.oldest = r.write;
  uint16_t p = r.write;
  auto put = [&](uint8_t b) {
    // Writing over the oldest entry drops it whole.
    if (r.nonempty && p == r.oldest) r.oldest = EntryAfter(r.oldest);
    // The oldest entry has to be dropped before this write: EntryAfter reads the old bytes, and a
    // new NUL here would pass for that entry's end.
    r.bytes[p] = b;
    p = Next(p);
  };
  for (char c : text) put(static_cast<uint8_t>(c));
  put(0);
  // Keep a free byte between the newest and the oldest entry.
  if (r.nonempty && p == r.oldest) r.oldest = EntryAfter(r.oldest);
  r.write = p;
  // Set last, because the first entry starts at oldest and put would otherwise try to drop it.
  r.nonempty = 1;
  r.recall = r.write;
}

int RecallHistory(std::string_view prefix, std::string* out, int direction) {
  // 0x81 completes forwards and 0x80 backwards.
  if (direction & 0x80) return CompleteSymbolName(prefix, out, direction & 1);
  HistoryRing& r = R();
  if (!r.nonempty) return 0;
  uint16_t p = r.recall;
  for (int guard = 0; guard < kHistoryBytes; ++guard) {
    if (direction == 1) {
      if (p == r.oldest) return 0;
      p = EntryBefore(p);
    } else {
      // The write position means behind the newest entry, so nothing newer is left, also when the
      // step below arrives there.
      if (p == r.write) return 0;
      p = EntryAfter(p);
      if (p == r.write) return 0;
    }
    std::string entry = EntryText(p);
    if (StartsWith(entry, prefix)) {
      *out = entry;
      // Moved only on a match; a failed search keeps its place.
      r.recall = p;
      return 1;
    }
  }
  return 0;
}

int CompleteSymbolName(std::string_view pattern, std::string* out, int direction) {
  // Unless the pattern itself starts with '_', one leading underscore is hidden: "ma*" finds
  // "_main" and returns "main".
  bool keep_underscore = !pattern.empty() && pattern[0] == '_';
  uint32_t& pos = g_line_editor.symbol_recall;
  auto try_index = [&](uint32_t i, bool* exists) {
    std::string name;
    *exists = Symbols().SymbolNameAt(i, &name);
    if (!*exists) return false;
    std::string_view shown = name;
    if (!keep_underscore && !shown.empty() && shown[0] == '_') shown.remove_prefix(1);
    if (!MatchWildcard(pattern, shown, g_settings.CaseSensitiveNames == 0)) return false;
    *out = std::string(shown);
    return true;
  };
  bool exists = true;
  if (direction == 1) {
    // Goes on until an index has no symbol. The stored position is one past the index last
    // returned.
    for (uint32_t i = pos; exists; ++i)
      if (try_index(i, &exists)) {
        pos = i + 1;
        return 1;
      }
  } else {
    // After index 4 was returned the position is 5, so this starts at 3 and a match there stores
    // 4. Below 2 nothing comes before.
    for (uint32_t i = pos >= 2 ? pos - 2 : 0; pos >= 2; --i) {
      if (try_index(i, &exists)) {
        pos = i + 1;
        return 1;
      }
      // Leaves before the unsigned index would wrap below zero.
      if (i == 0) break;
    }
  }
  return 0;
}

void ClearHistory() {
  HistoryRing& r = R();
  // The bytes stay in place; nonempty at 0 keeps the readers away from them.
  r.write = r.oldest = r.recall = r.nonempty = 0;
}

std::vector<std::string> HistoryEntries() {
  std::vector<std::string> out;
  const HistoryRing& r = R();
  if (!r.nonempty) return out;
  uint16_t p = r.oldest;
  for (int guard = 0; guard < kHistoryBytes && p != r.write; ++guard) {
    out.push_back(EntryText(p));
    p = EntryAfter(p);
  }
  return out;
}

void ResetLineEditorState() { g_line_editor = LineEditorState{}; }

}  // namespace zl
