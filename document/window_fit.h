// The main window's shape as its WindowRecord (document object 0x280) keeps it: size, screen
// position ((-1, -1) = never placed) and the height of the summary pane, all in logical pixels,
// and the rule that fits a stored shape onto the screens of this run before it is applied.
#ifndef DIVVYLOOM_DOCUMENT_WINDOW_FIT_H_
#define DIVVYLOOM_DOCUMENT_WINDOW_FIT_H_

#include <cstdint>
#include <span>

#include "store/format.h"

namespace dl {

// The form pane keeps at least this many pixels of the window's height.
inline constexpr int kFormPaneMinimum = 112;

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;  // a screen's available geometry (work area)
};

struct WindowShape {
  int width = 0, height = 0;
  int x = -1, y = -1;
  int pane_height = 0;

  bool never_placed() const { return x == -1 && y == -1; }
  bool operator==(const WindowShape&) const = default;
};

// Fits `shape` for opening: a window lying wholly inside the work area of some one screen stays
// where it is; any other (never placed, or on a screen that is gone) is clipped to the primary
// screen's work area and centred there. The pane height is then kept within
// [0, max(0, height - 112)]. With no screen at all only the pane height is clamped.
WindowShape FitWindow(const WindowShape& shape, std::span<const ScreenArea> screens,
                      size_t primary);

// Reads the main window record.
WindowShape ReadWindowShape(ObjRef record);
// Writes the fields of the record that differ from `shape`, clamped to their stored ranges (sizes
// 0..65535, positions -32768..32767). Nothing is written when nothing differs.
void WriteWindowSize(ObjRef record, int width, int height);
void WriteWindowPosition(ObjRef record, int x, int y);
void WritePaneHeight(ObjRef record, int pane_height);
void WriteWindowShape(ObjRef record, const WindowShape& shape);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_WINDOW_FIT_H_
