#include "windows/layout.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>

#include <algorithm>

#include "shell/engine_port.h"
#include "shell/mdi_child.h"
#include "shell/services.h"
#include "windows/app.h"
#include "windows/frame.h"
#include "windows/version.h"
#include "windows/window_rows.h"
#include "windows/zl_window.h"

namespace zl::win {

namespace {

constexpr std::string_view kCurrentDirectory = "@Current";
constexpr int32_t kScaleOne = 10000;

// The file whole; false when it cannot be read or is too large to be a project file.
bool ReadProjectFile(std::string* bytes) {
  QFile file(QString::fromLatin1(kProjectFileName));
  if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(kProjectFileLimit)) return false;
  QByteArray data = file.read(static_cast<qint64>(kProjectFileLimit) + 1);
  if (data.size() > static_cast<qsizetype>(kProjectFileLimit) || file.error() != QFileDevice::NoError) return false;
  bytes->assign(data.constData(), static_cast<size_t>(data.size()));
  return true;
}

void FileBox(const char* what) {
  shell::Svc().MessageBox(g_windows.MainFrame, QString::fromLatin1(what) + QString::fromLatin1(kProjectFileName),
                          QStringLiteral("ZELMARO ERROR"), {shell::BoxButtons::kOk, shell::BoxIcon::kStop, false});
}

std::string_view WithoutLineEnd(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The Register, Stack, Back-trace and Local windows' display words, as the start-up read of
// %SYS gave them, to the views that read them (and that keep them from then on).
void HandOverViewFlags() {
  host::SetRegisterViewFlags(static_cast<uint16_t>(g_project.RegisterViewFlags));
  host::SetStackViewFlags(static_cast<uint16_t>(g_project.StackViewFlags));
  host::SetBacktraceViewFlags(static_cast<uint16_t>(g_project.BacktraceViewFlags));
  host::SetLocalViewFlags(static_cast<uint16_t>(g_project.LocalViewFlags));
}

// The start-up layout where the project file gives none: without %SYS all of it; a frame or
// Command window without an area takes the default's. Says once when defaults were used.
void FillLayoutDefaults(bool have_sys, bool trace) {
  LayoutRecords records;
  ProjectState state;
  DefaultLayout(trace, records, state);
  bool used = false;
  if (!have_sys) {
    g_windows.LayoutRecords = records;
    g_project.BarFlags = state.BarFlags;
    g_project.ToolBarDefinition = state.ToolBarDefinition;
    g_project.StatusBarShown = state.StatusBarShown;
    used = true;
  } else {
    for (int kind : {static_cast<int>(kCommandWindow), static_cast<int>(kFrameRecord)}) {
      WindowLayoutRecord& r = g_windows.LayoutRecords[static_cast<size_t>(kind)];
      if (r.width() > 0 && r.height() > 0) continue;
      r = records[static_cast<size_t>(kind)];
      used = true;
    }
  }
  if (!used) return;
  QString text = QString::fromLatin1(kProjectFileName) +
                 (host::EnglishTexts() ? QStringLiteral(": no usable window layout; the default layout is used")
                                       : QStringLiteral(": ウィンドウ配置が読めないため、既定の配置を使います"));
  shell::Svc().MessageBox(g_windows.MainFrame, text, QStringLiteral("ZELMARO"),
                          {shell::BoxButtons::kOk, shell::BoxIcon::kInformation, false});
}

// The end of the start-up read of %SYS: the version texts, then the probe.
void FinishStartupRead() {
  ZLVer version;
  host::SetVersionTexts(version.GetProductName().value_or(""), version.GetFileVersion().value_or(""),
                        version.GetLegalCopyright().value_or(""));
  if (host::OpenProbe(g_windows.StartupText) != 0) host::EndProgram();
}

QRect RecordRect(const WindowLayoutRecord& r) {
  return QRect(r.left, r.top, r.width(), r.height());
}

void SetRecordRect(WindowLayoutRecord& r, const QRect& rect) {
  r.left = rect.left();
  r.top = rect.top();
  r.right = rect.left() + rect.width();
  r.bottom = rect.top() + rect.height();
}

QSize ClientSize() {
  return g_windows.Client ? g_windows.Client->viewport()->size() : QSize();
}

// The windows of a layout in the order of their records' creation order.
std::vector<TZLWindow*> WindowsInSlotOrder() {
  std::vector<TZLWindow*> windows;
  for (int order = 1; order <= LayoutSlots(); ++order)
    for (const WindowRow& row : WindowRows())
      if (g_windows.LayoutRecords[row.kind].creation_order == order) {
        if (TZLWindow* window = WindowOf(row.kind)) windows.push_back(window);
        break;
      }
  return windows;
}

int64_t Scaled(int32_t value, int64_t factor) {
  return (int64_t{value} * factor + kScaleOne / 2) / kScaleOne;
}

}  // namespace

LayoutKeyTexts LayoutKeys() {
  LayoutKeyTexts keys;
  auto add = [&](int string, KeyLine line, uint16_t record = 0, bool needs_trace = false) {
    keys.push_back({std::string(host::StringBytes(string)), line, record, needs_trace});
  };
  for (const WindowRow& row : WindowRows()) add(row.key, KeyLine::kWindow, row.kind, (row.traits & kTraceWindow) != 0);
  add(kStringKeyFrame, KeyLine::kWindow, kFrameRecord);
  add(kStringKeyClient, KeyLine::kWindow, kClientRecord);
  add(kStringKeyToolBar, KeyLine::kToolBar);
  add(kStringKeyStatusBar, KeyLine::kStatusBar);
  add(kStringKeyResizeStatus, KeyLine::kResizeStatus);
  add(kStringKeyOptWinStatus, KeyLine::kOptWinStatus);
  return keys;
}

void DefaultLayout(bool trace_available, LayoutRecords& records, ProjectState& state) {
  auto place = [](WindowLayoutRecord& r, const WindowPlace& p) {
    r = WindowLayoutRecord{};
    r.left = p.left;
    r.top = p.top;
    r.right = p.right;
    r.bottom = p.bottom;
    r.show_state = p.show_state;
    r.creation_order = p.creation_order;
    r.colour = {0xFFFFFF, 0x000000, 0x800000};
    r.font_height = -15;
    r.font_weight = 400;
    r.pitch_family = 49;  // fixed pitch, modern
    r.charset = 128;      // Shift-JIS
    r.face = "Noto Sans Mono CJK JP";
  };
  for (const WindowRow& row : WindowRows())
    if (trace_available || !(row.traits & kTraceWindow)) place(records[row.kind], row.place);
  place(records[kFrameRecord], {0, 0, 1000, 720, kShowNormal, 0});
  place(records[kClientRecord], {0, 0, 996, 596, kShowNormal, 0});
  state.BarFlags = 5;  // both bars shown at the top
  state.ToolBarDefinition.assign(kDefaultToolButtons.begin(), kDefaultToolButtons.end());
  state.StatusBarShown = 1;
}

void LoadProjectSection(int argument, bool fatal) {
  CloseInspectWindows();
  int section = argument & 0xFF;
  std::string bytes;
  if (!ReadProjectFile(&bytes)) {
    FileBox("Can't Open ");
    if (fatal) host::EndProgram();
    return;
  }
  std::string_view text = WithoutEndMark(bytes);
  std::optional<SectionSpan> span = FindSection(text, section);
  bool startup_sys = argument == kSectionSys;
  if (!span) {
    // Without %SYS the default layout is taken and the probe is opened all the same.
    if (startup_sys) {
      FillLayoutDefaults(false, host::TraceAvailable());
      FinishStartupRead();
    }
    return;
  }
  std::string_view body = text.substr(span->body, span->end - span->body);
  switch (section) {
    case kSectionBrk:
      host::LoadBreakpoints(host::FileTextToCp932(body));
      return;
    case kSectionOpt:
      if (body.empty()) return;
      g_project.KeptOptionText.emplace(body);
      g_windows.ProjectOptions = host::FileTextToCp932(WithoutLineEnd(body));
      g_windows.StartupText = g_windows.ProjectOptions + " " + g_windows.StartupText;
      return;
    case kSectionDir: {
      std::string_view dir = WithoutLineEnd(body);
      g_project.DirectoryIsCurrent = dir.empty() || dir == kCurrentDirectory;
      g_project.DebugFileDirectory =
          g_project.DirectoryIsCurrent ? QDir::currentPath().toStdString() : host::FileTextToUtf8(dir);
      return;
    }
    case kSectionPrj:
      if (!body.empty()) g_project.KeptProjectBlock.emplace(body);
      return;
    case kSectionEnd:
      return;
    default:
      break;
  }
  bool trace = host::TraceAvailable();
  ParseKeySection(body, LayoutKeys(), startup_sys, trace, g_windows.LayoutRecords, g_project);
  if (startup_sys) {
    FillLayoutDefaults(true, trace);
    FinishStartupRead();
    // The engine's services are connected once the probe is open.
    HandOverViewFlags();
    return;
  }
  if (section == kSectionTrc) return;
  // A layout for the windows that exist: states and fonts first, then places; the places
  // moved the records, which are read again.
  std::vector<TZLWindow*> windows = WindowsInSlotOrder();
  for (TZLWindow* window : windows) ApplyWindowLayout(window, kLayoutState);
  for (TZLWindow* window : windows) ApplyWindowLayout(window, kLayoutGeometry);
  ParseKeySection(body, LayoutKeys(), false, trace, g_windows.LayoutRecords, g_project);
  ApplyClientLayout();
}

void ReloadProjectSection(int argument) {
  LoadProjectSection(argument, false);
}

bool SaveProjectSection(int section) {
  CloseInspectWindows();
  std::string bytes;
  if (!ReadProjectFile(&bytes)) {
    FileBox("Can't Write ");
    return false;
  }
  std::string body;
  switch (section) {
    case kSectionSys:
      StoreBarState(g_project);
      g_project.DecimalRadixFlag = host::InputRadix() == 10 ? 1 : 0;
      [[fallthrough]];
    case kSectionUsr1:
    case kSectionUsr2:
    case kSectionUsr3:
      g_project.RegisterViewFlags = host::RegisterViewFlags();
      g_project.StackViewFlags = host::StackViewFlags();
      g_project.BacktraceViewFlags = host::BacktraceViewFlags();
      g_project.LocalViewFlags = (g_project.LocalViewFlags & ~kLocalViewLocations) | host::LocalViewFlags();
      body = KeySectionBody(section, LayoutKeys(), g_windows.LayoutRecords, g_project);
      break;
    case kSectionBrk:
      if (std::optional<std::string> text = host::BreakpointSaveText()) body = host::Cp932ToUtf8(*text);
      break;
    case kSectionOpt:
      body = g_project.KeptOptionText.value_or("");
      break;
    case kSectionDir:
      // A project that follows its folder keeps doing so when the folder moves.
      if (g_project.DirectoryIsCurrent) body = std::string(kCurrentDirectory) + "\r\n";
      else if (!g_project.DebugFileDirectory.empty()) body = g_project.DebugFileDirectory + "\r\n";
      break;
    case kSectionPrj:
      body = g_project.KeptProjectBlock.value_or("");
      break;
    default:
      break;
  }
  const std::string text = ReplaceSection(bytes, section, body);
  // Unbuffered, so that a write that fails is seen before the file is put in place.
  QSaveFile file(QString::fromLatin1(kProjectFileName));
  bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
               file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
               file.commit();
  if (!saved) FileBox("Can't Write ");
  return saved;
}

// ---- records and windows ----

void ApplyWindowLayout(TZLWindow* window, int mode) {
  WindowLayoutRecord& r = window->record();
  QMdiSubWindow* sub = window->sub_window();
  switch (mode) {
    case kLayoutConstruct:
      if (window->kind() != kInspectWindow && r.width() > 0 && r.height() > 0) sub->setGeometry(RecordRect(r));
      break;
    case kLayoutState: {
      CloseInspectWindows();
      QMdiSubWindow* active = g_windows.Client ? g_windows.Client->activeSubWindow() : nullptr;
      if (active && active->isMaximized()) active->showNormal();
      if (r.show_state == kShowMinimized && !sub->isMinimized())
        sub->showMinimized();
      else if (r.show_state != kShowMinimized && sub->isMinimized())
        sub->showNormal();
      break;
    }
    case kLayoutGeometry:
      if (sub->isMinimized()) return;
      sub->raise();
      if (r.show_state == kShowMaximized) {
        sub->showMaximized();
      } else if (!g_project.ResizeMode) {
        if (sub->isMaximized()) sub->showNormal();
        sub->setGeometry(RecordRect(r));
      }
      window->EvSize(kSizeRefit, window->ClientRect().size());
      window->Repaint();
      return;
    default:
      return;
  }
  window->ApplyLayoutFont();
}

void StoreWindowGeometry(TZLWindow* window) {
  static bool storing = false;  // moving the window below comes back here
  if (storing) return;
  WindowLayoutRecord& r = window->record();
  QMdiSubWindow* sub = window->sub_window();
  window->set_iconic(sub->isMinimized());
  if (sub->isMinimized()) {
    r.show_state = kShowMinimized;
    return;
  }
  if (sub->isMaximized()) {
    r.show_state = kShowMaximized;
    return;
  }
  storing = true;
  if (r.show_state != kShowNormal) {
    if (window->kind() != kInspectWindow) {
      QSize client = ClientSize();
      if (!RecordRect(r).intersects(QRect(QPoint(0, 0), client)))
        SetRecordRect(r, QRect(0, 0, client.width() / 2, client.height() / 2));
      sub->setGeometry(RecordRect(r));
    }
  } else if (r.kept_size == 0) {
    SetRecordRect(r, sub->geometry());
  } else if (r.kept_size == 2) {
    SetRecordRect(r, QRect(sub->geometry().topLeft(), QSize(r.width(), r.height())));
  }
  storing = false;
  r.kept_size = static_cast<uint8_t>(g_project.ResizeMode & 0xFF);
  r.show_state = kShowNormal;
}

void ApplyClientLayout() {
  QWidget* frame = g_windows.MainFrame;
  if (!frame || !g_windows.Client) return;
  WindowLayoutRecord& f = g_windows.LayoutRecords[kFrameRecord];
  if (frame->isMinimized()) {
    f.show_state = kShowMinimized;
    return;
  }
  if (!frame->isMaximized()) {
    f.show_state = kShowNormal;
    SetRecordRect(f, frame->geometry());
  } else if (f.show_state != kShowMaximized) {
    // The restored edges are kept while the frame is maximised.
    QRect normal = frame->normalGeometry();
    f.colour[0] = static_cast<uint32_t>(normal.left());
    f.colour[1] = static_cast<uint32_t>(normal.left() + normal.width());
    f.show_state = kShowMaximized;
  }
  CloseInspectWindows();
  QSize client = ClientSize();
  WindowLayoutRecord& c = g_windows.LayoutRecords[kClientRecord];
  int32_t old_width = c.width(), old_height = c.height();
  SetRecordRect(c, QRect(0, 0, client.width() - 2, client.height() - 2));
  // A client that had no size yet gives nothing to scale by.
  if (!g_project.ResizeMode || old_width <= 0 || old_height <= 0) return;
  int64_t x = int64_t{client.width() - 2} * kScaleOne / old_width;
  int64_t y = int64_t{client.height() - 2} * kScaleOne / old_height;
  for (const WindowRow& row : WindowRows()) {
    TZLWindow* window = WindowOf(row.kind);
    if (row.kind == kInspectWindow || !window) continue;
    WindowLayoutRecord& r = window->record();
    r.left = static_cast<int32_t>(Scaled(r.left, x));
    r.right = static_cast<int32_t>(Scaled(r.right, x));
    r.top = static_cast<int32_t>(Scaled(r.top, y));
    r.bottom = static_cast<int32_t>(Scaled(r.bottom, y));
    QMdiSubWindow* sub = window->sub_window();
    if (!sub->isMinimized() && !sub->isMaximized()) {
      r.show_state = kShowPlaced;
      StoreWindowGeometry(window);
    }
  }
}

void SetWindowFont(TZLWindow* window, const QFont& font) {
  StoreFont(font, &window->record());
  window->ApplyLayoutFont();
  QMdiSubWindow* sub = window->sub_window();
  int min_height = window->GetMinHeight();
  if (window->ClientRect().height() >= min_height) {
    window->EvSize(kSizeRefit, window->ClientRect().size());
  } else {
    int frame_extra = sub->height() - window->ClientRect().height();
    sub->resize(sub->width(), min_height + frame_extra);
  }
  window->Repaint();
}

std::vector<int> PlanCreationOrder(LayoutRecords& records) {
  const int slots = LayoutSlots();
  // A kind past the built-in thirteen that the layout gives no order (a file written before
  // the kind existed) is created first, under the windows of the last session, so that the
  // window used last stays on top; its record keeps no order until it is activated. As for
  // the built-in kinds, a layout whose Watch window has no order creates none without one.
  std::vector<int> first;
  for (const WindowRow& row : WindowRows())
    if (row.create && row.kind > kCode1Window && records[row.kind].creation_order == 0 &&
        records[kWatchWindow].creation_order != 0)
      first.push_back(row.kind);
  for (const WindowRow& row : WindowRows()) {
    // The second Code window's unset order stays unset.
    if (row.kind == kCode1Window || std::find(first.begin(), first.end(), row.kind) != first.end()) continue;
    WindowLayoutRecord& r = records[row.kind];
    if (row.create && r.creation_order == 0) r.creation_order = records[kWatchWindow].creation_order;
    if (r.creation_order > slots) r.creation_order = static_cast<uint8_t>(slots);
  }
  std::vector<int> order_slots(static_cast<size_t>(slots), -1);
  // A record moved to another slot gets that slot's number, which a later order may be: each
  // record takes one slot only.
  std::array<bool, kWindowKindLimit> taken{};
  int placed = 0;
  for (int order = 1; order <= slots; ++order)
    for (const WindowRow& row : WindowRows()) {
      if (placed >= slots) break;
      WindowLayoutRecord& r = records[row.kind];
      if (!row.create || r.creation_order != order || taken[row.kind]) continue;
      taken[row.kind] = true;
      if (order_slots[static_cast<size_t>(order - 1)] < 0) {
        order_slots[static_cast<size_t>(order - 1)] = row.kind;
      } else {
        auto free = std::find(order_slots.begin(), order_slots.end(), -1);
        *free = row.kind;
        r.creation_order = static_cast<uint8_t>(free - order_slots.begin());
      }
      ++placed;
    }
  // The kinds created first took no slot: as many slots stay free at the end.
  for (int kind : first) {
    auto free = std::find(order_slots.rbegin(), order_slots.rend(), -1);
    if (free != order_slots.rend()) order_slots.erase(std::next(free).base());
    order_slots.insert(order_slots.begin(), kind);
  }
  return order_slots;
}

QRect ClampFrameGeometry(const QRect& rect, const QSize& screen, int g) {
  int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  if (x + w < g || x > screen.width() - g) x = 0;
  if (y < 0 || y > screen.height() - g) y = 0;
  return QRect(x, y, std::min(w, screen.width()), std::min(h, screen.height()));
}

}  // namespace zl::win
