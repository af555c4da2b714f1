/*
 * Fits a stored window placement onto the screens at hand, and reads and writes the record fields
 * that hold it. A fit copies the record into a plain Placement, works out the new one without
 * touching the record, then stores it through the clamping writers. The main window's fit sends
 * the general one first and limits the pane by the height that leaves in the record.
 */
#include "ledger/window_record.h"

#include <algorithm>

#include "ledger/records.h"

namespace dl {

namespace {

struct Placement {
  int width, height, x, y;
};

Placement ReadPlacement(ObjRef record) {
  return {WindowRecord::Rect::Get(record, 2) - WindowRecord::Rect::Get(record, 0),
          WindowRecord::Rect::Get(record, 3) - WindowRecord::Rect::Get(record, 1),
          WindowRecord::Position::Get(record, 0), WindowRecord::Position::Get(record, 1)};
}

bool Inside(const Placement& p, const ScreenArea& a) {
  return p.x >= a.x && p.y >= a.y && p.x + p.width <= a.x + a.width &&
         p.y + p.height <= a.y + a.height;
}

// Clips the size even when keep_position leaves x and y alone. On a 1000x800 area at (0, 0), a
// never placed 1200x600 window becomes 1000x600 at (0, 100).
Placement Fit(const Placement& p, const ScreenSet& screens) {
  const std::span<const ScreenArea> areas = screens.areas;
  // Tested apart from Inside, because a screen with negative coordinates can contain (-1, -1).
  const bool never_placed = p.x == -1 && p.y == -1;
  if (areas.empty() ||
      (!never_placed &&
       std::any_of(areas.begin(), areas.end(), [&](const ScreenArea& a) { return Inside(p, a); })))
    return p;
  // A primary index out of range falls back to the last screen; areas is not empty here, so size()
  // - 1 cannot wrap.
  const ScreenArea& w = areas[std::min(screens.primary, areas.size() - 1)];
  Placement fit;
  fit.width = std::min(p.width, w.width);
  fit.height = std::min(p.height, w.height);
  fit.x = screens.keep_position ? p.x : w.x + (w.width - fit.width) / 2;
  fit.y = screens.keep_position ? p.y : w.y + (w.height - fit.height) / 2;
  return fit;
}

const ScreenSet& Checked(const ScreenSet* screens) {
  if (!screens) throw StoreError(ErrorKind::kRefused, "A window is fitted onto no screens.");
  return *screens;
}

uint16_t ClampSize(int v) {
  return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF));
}

int16_t ClampPosition(int v) {
  return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF));
}

}  // namespace

namespace window_methods {

void FitOnScreen(uint8_t*, ObjRef ref, const ScreenSet* screens) {
  const Placement fit = Fit(ReadPlacement(ref), Checked(screens));
  WriteWindowSize(ref, fit.width, fit.height);
  WriteWindowPosition(ref, fit.x, fit.y);
}

void FitMainWindow(uint8_t*, ObjRef ref, const ScreenSet* screens) {
  ObjSend<void>(SlotOffset(kSlotFitOnScreen), ref, screens);  // refuses no screens
  const int height = ReadPlacement(ref).height;
  // A fitted height of 500 allows a pane of at most 388. Below 112 the inner max gives 0, as clamp
  // needs an upper bound no smaller than the lower.
  WritePaneHeight(ref, std::clamp<int>(WindowRecord::PaneHeight::Get(ref), 0,
                                       std::max(0, height - kFormPaneMinimum)));
}

}  // namespace window_methods

WindowShape ReadWindowShape(ObjRef record) {
  const Placement p = ReadPlacement(record);
  return {p.width, p.height, p.x, p.y, WindowRecord::PaneHeight::Get(record)};
}

void WriteWindowSize(ObjRef record, int width, int height) {
  const int left = WindowRecord::Rect::Get(record, 0);
  const int top = WindowRecord::Rect::Get(record, 1);
  // The edge is clamped, not the width: left 100 and width 65500 store 65535, which reads back as
  // width 65435.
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
