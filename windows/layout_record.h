// The layout record the project file keeps for each kind of child window, for the frame
// and for the MDI client.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/engine_port.h"

namespace zl::win {

// The layout records: one for each window kind's number (WindowKind, engine/view_port.h
// through shell/engine_port.h), then the frame's and the MDI client's.
enum LayoutRecordIndex : uint16_t {
  kFrameRecord = kWindowKindLimit,
  kClientRecord = kWindowKindLimit + 1,
  kLayoutRecords = kWindowKindLimit + 2,
};

// Show states of a record.
enum : uint8_t { kShowNormal = 0, kShowMinimized = 1, kShowMaximized = 2, kShowPlaced = 4 };

// A window's place, state, colours and font as the project file keeps them. Colours are
// 0x00BBGGRR values; the font fields are those of a Windows LOGFONT.
struct WindowLayoutRecord {
  // Child windows in MDI-client coordinates, the frame in screen coordinates; right and
  // bottom exclusive.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t show_state = kShowNormal;  // kShow...: 4 placed by tiling or the resize mode, to be applied
  uint8_t creation_order = 0;        // 1 to 12: the order of creation at the next start; 0 unset
  uint8_t kept_size = 0;             // 0 follows the window; 1 set by the resize mode; 2 moved since
  // Background, text and line-number colour; the frame's record keeps its restored left and
  // right edges in the first two while it is maximised.
  std::array<uint32_t, 3> colour{};
  int32_t font_height = 0, font_width = 0, font_weight = 0;  // height < 0: character height in pixels
  uint8_t italic = 0, out_precision = 0, clip_precision = 0, quality = 0, pitch_family = 0, charset = 0;
  std::string face;  // UTF-8, at most 31 characters

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
};

using LayoutRecords = std::array<WindowLayoutRecord, kLayoutRecords>;

}  // namespace zl::win
