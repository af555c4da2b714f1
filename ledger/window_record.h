// A window's placement as its WindowRecord keeps it (class 0x3C0: size and screen position; the
// main window's record, class 0x280, adds the height of the summary pane), all in logical pixels,
// and the record's methods that fit a stored placement onto the screens of this run before the
// window applies it. Every write goes through the record's fields, so it is written only where a
// value changes and is clamped to the field's range (sizes 0..65535, positions -32768..32767).
#ifndef DIVVYLOOM_LEDGER_WINDOW_RECORD_H_
#define DIVVYLOOM_LEDGER_WINDOW_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "store/format.h"
#include "store/methods.h"
#include "store/send.h"

namespace dl {

// The form pane keeps at least this many pixels of the main window's height.
inline constexpr int kFormPaneMinimum = 112;

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;  // a screen's available geometry (work area)
};

// The screens a record is fitted onto.
struct ScreenSet {
  std::span<const ScreenArea> areas;
  size_t primary = 0;  // the screen a window that fits on none is centred on
  // The window system places the windows (Wayland): a fit leaves the stored position alone.
  bool keep_position = false;
};

struct WindowShape {
  int width = 0, height = 0;
  int x = -1, y = -1;
  int pane_height = 0;

  bool never_placed() const { return x == -1 && y == -1; }
  bool operator==(const WindowShape&) const = default;
};

// The record methods' slots.
inline constexpr uint32_t kSlotFitOnScreen = 3;    // any window record
inline constexpr uint32_t kSlotFitMainWindow = 4;  // the main window's record

namespace window_methods {
// Slot 3: a window lying wholly inside the work area of some one screen stays where it is; any
// other (never placed, or on a screen that is gone) is clipped to the primary screen's work area
// and centred there, each half rounded towards zero. With no screen at all nothing changes.
void FitOnScreen(uint8_t* self, ObjRef ref, const ScreenSet* screens);
// Slot 4 of the main window's record: slot 3, then the pane height is kept within
// [0, max(0, height - 112)].
void FitMainWindow(uint8_t* self, ObjRef ref, const ScreenSet* screens);
}  // namespace window_methods

// Sends the main window record's fit.
inline void FitMainWindowRecord(ObjRef record, const ScreenSet& screens) {
  const ScreenSet* s = &screens;
  ObjSend<void>(SlotOffset(kSlotFitMainWindow), record, s);
}

// Reads the main window record.
WindowShape ReadWindowShape(ObjRef record);
// Write the fields that differ.
void WriteWindowSize(ObjRef record, int width, int height);
void WriteWindowPosition(ObjRef record, int x, int y);
void WritePaneHeight(ObjRef record, int pane_height);
void WriteWindowShape(ObjRef record, const WindowShape& shape);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_WINDOW_RECORD_H_
