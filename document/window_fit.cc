/*
 * Converts the main window's shape between its stored record and plain integers, and fits a stored
 * shape to the screens at hand. Reading and writing go through the same record fields, with
 * clamping on the way in.
 */
#include "document/window_fit.h"

#include <algorithm>

#include "ledger/records.h"

namespace dl {

namespace {

// Shared edges count as inside: a window at x 0, 1920 wide, fits a 1920 wide area exactly.
bool Inside(const WindowShape& s, const ScreenArea& a) {
  return s.x >= a.x && s.y >= a.y && s.x + s.width <= a.x + a.width &&
         s.y + s.height <= a.y + a.height;
}

uint16_t ClampSize(int v) {
  return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF));
}

int16_t ClampPosition(int v) {
  return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF));
}

}  // namespace

WindowShape FitWindow(const WindowShape& shape, std::span<const ScreenArea> screens,
                      size_t primary) {
  WindowShape fit = shape;
  const bool placed =
      !shape.never_placed() && std::any_of(screens.begin(), screens.end(),
                                           [&](const ScreenArea& a) { return Inside(shape, a); });
  if (!placed && !screens.empty()) {
    // A primary index past the end falls back to the last screen. Centring an 800 wide window on a
    // 1920 wide area at x 0 gives x 560.
    const ScreenArea& w = screens[std::min(primary, screens.size() - 1)];
    fit.width = std::min(shape.width, w.width);
    fit.height = std::min(shape.height, w.height);
    fit.x = w.x + (w.width - fit.width) / 2;
    fit.y = w.y + (w.height - fit.height) / 2;
  }
  // The inner max keeps the upper bound from dropping below 0, which clamp requires. A height of
  // 300 allows a pane of up to 188.
  fit.pane_height = std::clamp(shape.pane_height, 0, std::max(0, fit.height - kFormPaneMinimum));
  return fit;
}

WindowShape ReadWindowShape(ObjRef record) {
  WindowShape s;
  s.width = WindowRecord::Rect::Get(record, 2) - WindowRecord::Rect::Get(record, 0);
  s.height = WindowRecord::Rect::Get(record, 3) - WindowRecord::Rect::Get(record, 1);
  s.x = WindowRecord::Position::Get(record, 0);
  s.y = WindowRecord::Position::Get(record, 1);
  s.pane_height = WindowRecord::PaneHeight::Get(record);
  return s;
}

void WriteWindowSize(ObjRef record, int width, int height) {
  const int left = WindowRecord::Rect::Get(record, 0);
  const int top = WindowRecord::Rect::Get(record, 1);
  // The record holds edges, not sizes, so left 10 and width 800 store a right edge of 810.
  WindowRecord::Rect::Set(record, 2, ClampSize(left + width));
  WindowRecord::Rect::Set(record, 3, ClampSize(top + height));
}

void WriteWindowPosition(ObjRef record, int x, int y) {
  WindowRecord::Position::Set(record, 0, ClampPosition(x));
  WindowRecord::Position::Set(record, 1, ClampPosition(y));
}

void WritePaneHeight(ObjRef record, int pane_height) {
  WindowRecord::PaneHeight::Set(record, ClampSize(pane_height));
}

void WriteWindowShape(ObjRef record, const WindowShape& shape) {
  WriteWindowSize(record, shape.width, shape.height);
  WriteWindowPosition(record, shape.x, shape.y);
  WritePaneHeight(record, shape.pane_height);
}

}  // namespace dl
