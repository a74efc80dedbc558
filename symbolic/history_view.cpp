#include "symbolic/history_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "debuginfo/store.h"
#include "engine/gui_request.h"
#include "engine/messages.h"
#include "engine/strings.h"
#include "target/config_file.h"
#include "target/trace.h"

namespace zl {

HistoryViewState g_history;

void ResetHistoryViewState() { g_history = HistoryViewState{}; }

namespace {

constexpr const char* kHistoryError = "History Error";

HistoryViewState& H() { return g_history; }

// Lines of a page below the heading.
int Page() { return std::max(1, H().rows - kHistoryHeaderRows); }

// The last frame index the cache can hold: every index used is clamped to 0..LastIndex().
int32_t LastIndex() {
  return std::clamp<int32_t>(H().record.last_frame_index, 0, static_cast<int32_t>(kHistoryFrames) - 1);
}

// There are frames to walk: the last reset found a trace.
bool HasFrames() { return !H().cache.empty() && H().line_count > 1; }

// Decodes frame f (the line counts of it and of the empty frames passed over go into the
// cache); false when the formatter could not.
bool Decode(int32_t f, bool backwards) {
  HistoryDecodeRecord& r = H().record;
  r.frame_index = f;
  r.line_cache = H().cache.data();
  const uint16_t mode = r.display_mode;
  if (backwards) r.display_mode = static_cast<uint16_t>(mode | kShowBackwards);
  {
    StoreCurrentGuard keep;
    FetchTraceHistoryLine(r);
  }
  r.display_mode = mode;
  if (r.frame_index < 0) {
    H().decoded = -1;
    return false;
  }
  H().decoded = r.frame_index - 1;
  return true;
}

// The line count of frame f, decoded when not known yet; -1 when it cannot be decoded.
int LinesOf(int32_t f, bool backwards) {
  uint16_t& entry = H().cache[static_cast<size_t>(f)];
  if (entry == kHistoryNotDecoded && !Decode(f, backwards)) return -1;
  // A formatter that gave no count for the frame asked for: it shows nothing.
  if (entry == kHistoryNotDecoded) entry = 0;
  return entry;
}

// A frame that cannot be decoded: it keeps no lines, and the window goes to the end (once:
// the walk to the end may meet another).
int32_t FailedWalk(int32_t f, int16_t* line) {
  H().cache[static_cast<size_t>(f)] = 0;
  if (!H().ending) {
    H().ending = true;
    RefreshHistory(kHistoryRefreshEnd);
    H().ending = false;
  }
  *line = H().top_line;
  return H().top_frame;
}

uint32_t SumOfKnownLines() {
  uint32_t sum = 0;
  for (int32_t f = 0; f <= LastIndex(); ++f)
    if (H().cache[static_cast<size_t>(f)] != kHistoryNotDecoded) sum += H().cache[static_cast<size_t>(f)];
  return sum;
}

bool AtStart() { return H().top_frame == 0 && H().top_line == 0; }

void MoveTop(int32_t delta) {
  int16_t line = 0;
  const int32_t f = WalkHistoryLines(delta, false, -1, &line);
  if (f < 0) return;
  H().top_frame = f;
  H().top_line = line;
}

void ToLastPage() {
  H().top_frame = WalkHistoryLines(-Page(), false, LastIndex(), &H().top_line);
}

// The console's colour markers (0xFF and the attribute digit after it, 0xFE) have no place
// in a row of one attribute.
std::string WithoutColourMarkers(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 0xFE) continue;
    if (c == 0xFF) {
      if (i + 1 < text.size() && text[i + 1] >= 1 && text[i + 1] <= 7) ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Line n of the decoded frame's text (its lines one after another, each ended by NUL).
bool DecodedLine(int n, std::string* text) {
  const HistoryDecodeRecord& r = H().record;
  if (n < 0 || n >= r.lines) return false;
  const char* p = r.frame_text;
  const char* end = r.frame_text + sizeof r.frame_text;
  for (int i = 0; i < n && p < end; ++i) p += strnlen(p, static_cast<size_t>(end - p)) + 1;
  if (p >= end) return false;
  *text = WithoutColourMarkers(std::string_view(p, strnlen(p, static_cast<size_t>(end - p))));
  return true;
}

// A walk of delta lines from a frame and a line within it (the walk itself starts at the top).
int32_t WalkFrom(int32_t frame, int16_t line, int32_t delta, int16_t* out) {
  HistoryViewState& h = H();
  const int32_t top_frame = h.top_frame;
  const int16_t top_line = h.top_line;
  h.top_frame = frame;
  h.top_line = line;
  const int32_t f = WalkHistoryLines(delta, false, -1, out);
  // A failed decode took the window to the end: that position stays.
  if (h.top_frame == frame && h.top_line == line) {
    h.top_frame = top_frame;
    h.top_line = top_line;
  }
  return f;
}

// Less than a page of lines from the top to the end.
bool LastPageShown() {
  int16_t line = 0;
  return WalkHistoryLines(Page(), false, -1, &line) < 0;
}

}  // namespace

void OpenHistoryView() {
  HistoryViewState& h = H();
  h.cache.assign(kHistoryFrames, kHistoryNotDecoded);
  h.record.line_cache = h.cache.data();
  h.line_count = 1;
  h.decoded = -1;
}

void CloseHistoryView() {
  std::vector<uint16_t>().swap(H().cache);
  H().record.line_cache = nullptr;
  H().line_count = 1;
  H().decoded = -1;
}

bool HistoryViewOpen() { return !H().cache.empty(); }

void SetHistoryRows(int rows) { H().rows = std::clamp(rows, kHistoryHeaderRows + 1, kHistoryMaxRows); }

int32_t WalkHistoryLines(int32_t delta, bool to_last_page, int32_t start_frame, int16_t* line) {
  HistoryViewState& h = H();
  *line = 0;
  if (start_frame >= static_cast<int32_t>(kHistoryFrames) || !HasFrames()) return -1;
  const int32_t last = LastIndex();
  int32_t f = start_frame < 0 ? h.top_frame : start_frame;
  int64_t l = start_frame < 0 ? h.top_line : 0;
  if (f > last) return -1;
  f = std::max(f, 0);
  l = std::max<int64_t>(l, 0);

  if (delta == 0) {
    for (; f <= last; ++f, l = 0) {
      const int n = LinesOf(f, false);
      if (n < 0) return FailedWalk(f, line);
      if (n > 0) {
        *line = static_cast<int16_t>(std::min<int64_t>(l, n - 1));
        return f;
      }
    }
    return -1;
  }

  if (delta > 0) {
    int64_t rest = delta;
    for (; f <= last; ++f, l = 0) {
      const int n = LinesOf(f, false);
      if (n < 0) return FailedWalk(f, line);
      l = std::min<int64_t>(l, n);
      if (l + rest < n) {
        *line = static_cast<int16_t>(l + rest);
        return f;
      }
      rest -= n - l;
    }
    if (!to_last_page) return -1;
    h.cursor_row = h.rows - 1;
    return WalkHistoryLines(-Page(), false, last, line);
  }

  // Up: from a given frame, behind its last line.
  int64_t rest = -static_cast<int64_t>(delta);
  if (start_frame >= 0) {
    const int n = LinesOf(f, true);
    if (n < 0) return FailedWalk(f, line);
    l = n;
  }
  while (rest > 0) {
    if (l >= rest) {
      l -= rest;
      break;
    }
    rest -= l;
    l = 0;
    if (f == 0) break;
    --f;
    const int n = LinesOf(f, true);
    if (n < 0) return FailedWalk(f, line);
    l = n;
  }
  *line = static_cast<int16_t>(l);
  return f;
}

int HistoryRowText(int row, std::string* text) {
  HistoryViewState& h = H();
  text->clear();
  if (!HistoryTraceShown()) {
    if (row == 0) text->assign(StringText(kStringHistorySampling));
    return kLineNormal;
  }
  if (row == 0) {
    HistoryDecodeRecord heading;
    heading.display_mode = h.record.display_mode;
    heading.line_cache = nullptr;
    FetchTraceHistoryLine(heading);
    text->assign(heading.frame_text, strnlen(heading.frame_text, sizeof heading.frame_text));
    if (!h.highlighted) {
      h.cursor_row = kHistoryHeaderRows;
      h.highlighted = true;
    }
    return kLineNormal;
  }
  if (!HasFrames()) return kHistoryEmptyLine;
  int16_t line = 0;
  const int32_t f = WalkHistoryLines(row - kHistoryHeaderRows, false, -1, &line);
  if (f < 0) {
    // The end is above this row: the last page, painted again (later, not from here).
    h.cursor_row = h.rows - 1;
    ToLastPage();
    if (AtStart()) {
      h.cursor_row = kHistoryHeaderRows;
      h.line_count = static_cast<int32_t>(1 + SumOfKnownLines());
      h.scroll_bar = false;  // all of it is on this page
    }
    h.repaint_wanted = true;
    return kHistoryNothingPainted;
  }
  if (f != h.decoded && !Decode(f, false)) {
    text->assign(kHistoryError);
    return kLineNormal;
  }
  if (!DecodedLine(line, text)) {
    text->assign(kHistoryError);
    return kLineNormal;
  }
  // Near the end of the estimate with frames left: the estimate grows.
  if (static_cast<int64_t>(h.top_frame) + row >= static_cast<int64_t>(h.line_count) - 2 && f < LastIndex())
    ++h.line_count;
  if (row == h.cursor_row) return kLineCursor;
  return text->empty() || (*text)[0] == ' ' || (*text)[0] == '-' ? kLineNormal : kLineSecond;
}

void RefreshHistory(int mode) {
  HistoryViewState& h = H();
  if (h.cache.empty()) return;
  if (!HistoryTraceShown()) {
    // Sampling: the window waits for the next stop.
    h.line_count = 1;
    g_trace.TraceStateWord = 1;
    return;
  }
  const bool reset = mode == kHistoryRefreshReset ||
                     (h.refresh_on_request && mode <= kHistoryRefreshPlain && h.line_count == 1) ||
                     g_trace.history_reset_pending;
  if (reset) {
    std::fill(h.cache.begin(), h.cache.end(), kHistoryNotDecoded);
    h.record.line_cache = h.cache.data();
    h.top_frame = 0;
    h.top_line = 0;
    h.current_frame = -1;
    h.decoded = -1;
    h.highlighted = false;
    h.cursor_row = kHistoryHeaderRows;
    h.line_count = ResetTraceHistory(h.record);
  }
  if (mode == kHistoryRefreshEnd && HasFrames()) {
    h.record.last_frame_index = h.record.last_frame - h.record.first_frame;
    h.line_count = LastIndex() + kHistoryEstimateSlack;
    ToLastPage();
  }
  g_trace.history_reset_pending = false;
  if (h.line_count <= 1) {
    h.scroll_bar = false;
    return;
  }
  int16_t line = 0;
  if (WalkHistoryLines(Page(), false, 0, &line) < 0) {
    // All of the trace fits on one page.
    h.top_frame = 0;
    h.top_line = 0;
    h.cursor_row = kHistoryHeaderRows;
    h.scroll_bar = false;
    h.line_count = static_cast<int32_t>(1 + SumOfKnownLines());
    return;
  }
  h.scroll_bar = true;
  if (WalkHistoryLines(Page(), false, -1, &line) < 0)
    h.line_count = std::max(h.line_count, LastIndex() + kHistoryEstimateSlack);
}

bool MoveHistory(PageMove how) {
  HistoryViewState& h = H();
  if (!HasFrames() || !HistoryTraceShown()) return false;
  int16_t line = 0;
  switch (how) {
    case PageMove::kPageDown:
      if (WalkHistoryLines(2 * Page(), false, -1, &line) < 0) {
        ToLastPage();
        h.cursor_row = h.rows - 1;
      } else {
        MoveTop(Page());
      }
      return true;
    case PageMove::kPageUp:
      if (AtStart()) return false;
      MoveTop(-Page());
      return true;
    case PageMove::kCursorDown:
      if (h.cursor_row < h.rows - 1) {
        if (WalkHistoryLines(h.cursor_row - kHistoryHeaderRows + 1, false, -1, &line) < 0) return false;
        ++h.cursor_row;
        return true;
      }
      [[fallthrough]];
    case PageMove::kLineDown:
      // Less than a page below the top: nothing moves.
      if (WalkHistoryLines(Page(), false, -1, &line) < 0) return false;
      MoveTop(1);
      return true;
    case PageMove::kCursorUp:
      if (h.cursor_row > kHistoryHeaderRows) {
        --h.cursor_row;
        return true;
      }
      [[fallthrough]];
    case PageMove::kLineUp:
      if (AtStart()) return false;
      MoveTop(-1);
      return true;
  }
  return false;
}

void JumpToHistoryFrame(int32_t frame_number) {
  HistoryViewState& h = H();
  if (!HasFrames()) return;
  const int64_t index = static_cast<int64_t>(frame_number) - h.record.first_frame;
  h.top_line = 0;
  if (index > LastIndex()) {
    RefreshHistory(kHistoryRefreshEnd);
    return;
  }
  // Below the first frame: the first.
  int16_t line = 0;
  const int32_t f = WalkHistoryLines(0, false, static_cast<int32_t>(std::max<int64_t>(index, 0)), &line);
  if (f < 0) {
    RefreshHistory(kHistoryRefreshEnd);
    return;
  }
  h.top_frame = f;
  h.top_line = 0;
}

void BeginHistorySearch() {
  HistoryViewState& h = H();
  h.search_frame = -1;
  h.search_line = 0;
  h.search_delta = 0;
  if (!HasFrames() || !HistoryTraceShown()) return;
  int16_t line = 0;
  const int32_t f = WalkHistoryLines(std::max(h.cursor_row - kHistoryHeaderRows, 0), false, -1, &line);
  if (f < 0) return;
  h.search_frame = f;
  h.search_line = line;
}

bool HistorySearchLine(int64_t delta, std::string* text) {
  HistoryViewState& h = H();
  text->clear();
  if (h.search_frame < 0 || !HasFrames() || !HistoryTraceShown()) return false;
  while (h.search_delta != delta) {
    const int step = delta > h.search_delta ? 1 : -1;
    if (step < 0 && h.search_frame == 0 && h.search_line == 0) return false;
    int16_t line = 0;
    const int32_t f = WalkFrom(h.search_frame, h.search_line, step, &line);
    if (f < 0) return false;
    h.search_frame = f;
    h.search_line = line;
    h.search_delta += step;
  }
  // A frame that cannot be decoded has no text to match.
  if (h.search_frame != h.decoded && !Decode(h.search_frame, false)) return true;
  DecodedLine(h.search_line, text);
  return true;
}

bool GoToHistorySearchHit() {
  HistoryViewState& h = H();
  if (h.search_frame < 0 || !HasFrames()) return false;
  const int64_t row = h.cursor_row + h.search_delta;
  if (row >= kHistoryHeaderRows && row < h.rows) {
    h.cursor_row = static_cast<int>(row);
    return true;
  }
  // The page moves: the hit a third of the way down, or on the last page.
  int32_t f = h.search_frame;
  int16_t l = h.search_line;
  int above = 0;
  while (above < h.rows / 3 && !(f == 0 && l == 0)) {
    int16_t line = 0;
    const int32_t g = WalkFrom(f, l, -1, &line);
    if (g < 0) break;
    f = g;
    l = line;
    ++above;
  }
  h.top_frame = f;
  h.top_line = l;
  h.cursor_row = kHistoryHeaderRows + above;
  if (!LastPageShown()) return true;
  ToLastPage();
  f = h.top_frame;
  l = h.top_line;
  int row_of_hit = kHistoryHeaderRows;
  while (row_of_hit < h.rows - 1 && (f != h.search_frame || l != h.search_line)) {
    int16_t line = 0;
    const int32_t g = WalkFrom(f, l, 1, &line);
    if (g < 0) break;
    f = g;
    l = line;
    ++row_of_hit;
  }
  h.cursor_row = row_of_hit;
  return true;
}

int HistoryScrollPosition() {
  HistoryViewState& h = H();
  constexpr int kRange = 1000;
  if (!HasFrames()) return 0;
  if (!AtStart() && LastPageShown()) return kRange;
  const int64_t span = static_cast<int64_t>(h.line_count) - h.rows;
  if (span <= 0 || static_cast<int64_t>(h.top_frame) >= span) return kRange;
  return static_cast<int>(static_cast<int64_t>(h.top_frame) * kRange / span);
}

void ScrollHistoryTo(int position) {
  HistoryViewState& h = H();
  if (!HasFrames() || !HistoryTraceShown()) return;
  const int64_t span = std::max<int64_t>(static_cast<int64_t>(h.line_count) - h.rows, 0);
  const int64_t at = span * std::clamp(position, 0, 1000) / 1000;
  h.top_frame = static_cast<int32_t>(std::clamp<int64_t>(at, 0, LastIndex()));
  h.top_line = 0;
  int16_t line = 0;
  const int32_t f = WalkHistoryLines(0, false, h.top_frame, &line);
  if (f >= 0) {
    h.top_frame = f;
    h.top_line = 0;
  }
  if (f < 0 || (!AtStart() && LastPageShown())) ToLastPage();
}

void ToggleHistoryDisplayMode() {
  // Only the form changes: the trace is recorded alike in both (the settings word's
  // stop-when-full bit is not the form's), and it is available from now on.
  const uint16_t mode = (H().record.display_mode & kTraceViewBits) == kShowDump ? kShowDisassembly : kShowDump;
  g_trace.TraceSettingsWord &= static_cast<uint16_t>(~kTraceUnavailable);
  g_trace.TraceViewWord = static_cast<uint16_t>((g_trace.TraceViewWord & ~kTraceViewBits) | mode);
  H().record.display_mode = mode;
  RefreshHistory(kHistoryRefreshReset);
}

void ToggleHistoryTimeTag() {
  g_trace.TimeTagWord = g_trace.TimeTagWord ? 0 : 1;
  RefreshHistory(kHistoryRefreshReset);
}

bool HistoryTimeTagsOffered() { return g_config.ProbeUnitKind != 0; }

uint16_t HistoryDisplayMode() { return H().record.display_mode & kTraceViewBits; }

bool HistoryTraceShown() { return IsTraceAvailable(); }

uint32_t HistoryView::LineCount() { return static_cast<uint32_t>(std::max(H().line_count, 0)); }

bool HistoryView::Line(uint32_t row, ViewLine* line) {
  if (row >= static_cast<uint32_t>(H().rows)) return false;
  std::string text;
  const int attribute = HistoryRowText(static_cast<int>(row), &text);
  line->text = text;
  line->attribute = attribute == kHistoryNothingPainted ? kHistoryEmptyLine : static_cast<uint8_t>(attribute);
  return attribute != kHistoryNothingPainted;
}

uint32_t HistoryView::Actions(uint32_t) {
  return kViewSwitchForm | (HistoryTimeTagsOffered() ? uint32_t{kViewSwitchTimeTag} : 0u);
}

int HistoryView::Act(uint32_t, ViewAction action) {
  switch (action) {
    case kViewSwitchForm: ToggleHistoryDisplayMode(); return 0;
    case kViewSwitchTimeTag: ToggleHistoryTimeTag(); return 0;
    default: return 1;
  }
}

void HistoryView::OnRefresh(ViewPosition&) {
  H().refresh_on_request = g_gui_request.CoreRequest == kReqRefreshHistory;
  RefreshHistory(kHistoryRefreshPlain);
  H().refresh_on_request = false;
}

void HistoryView::OpenPage(bool open) {
  if (open)
    OpenHistoryView();
  else
    CloseHistoryView();
}

void HistoryView::SetPageRows(int rows) { SetHistoryRows(rows); }
int HistoryView::CursorRow() { return H().cursor_row; }
uint64_t HistoryView::PageTop() {
  return (uint64_t{static_cast<uint32_t>(H().top_frame)} << 16) | static_cast<uint16_t>(H().top_line);
}
bool HistoryView::Move(PageMove move) { return MoveHistory(move); }
bool HistoryView::TakeRepaint() { return std::exchange(H().repaint_wanted, false); }
bool HistoryView::ScrollBarShown() { return H().scroll_bar; }
int HistoryView::ScrollPosition() { return HistoryScrollPosition(); }
void HistoryView::ScrollTo(int position) { ScrollHistoryTo(position); }
void HistoryView::JumpTo(int32_t frame_number) { JumpToHistoryFrame(frame_number); }

bool HistoryView::BeginSearch() {
  if (!HistoryTraceShown()) return false;
  BeginHistorySearch();
  return true;
}
bool HistoryView::SearchLine(int64_t delta, std::string* text) { return HistorySearchLine(delta, text); }
bool HistoryView::GoToSearchHit() { return GoToHistorySearchHit(); }

}  // namespace zl
