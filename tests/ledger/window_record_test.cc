// The window records' fit on screen, sent to the main window's record of a new household as the
// main window sends it when a document opens.
#include <gtest/gtest.h>

#include <vector>

#include "ledger/records.h"
#include "ledger/window_record.h"
#include "store/handles.h"
#include "store/undo.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

// A primary screen at the origin, a second one to its left reaching negative coordinates.
const std::vector<ScreenArea> kTwoScreens = {{0, 30, 1920, 1050}, {-1280, 0, 1280, 1024}};

// Fixture that runs the fit on the main window's record inside a real household document, so that
// storing and reading the shape are part of what is tested.
class WindowRecordTest : public test::HouseholdTest {
 protected:
  const ObjRef record_ = D(doc_ref::kMainWindow);

  // Stores a shape, fits the record to the screens and reads back what the window would open with.
  WindowShape FitFrom(const WindowShape& stored, const ScreenSet& screens) {
    WriteWindowShape(record_, stored);
    FitMainWindowRecord(record_, screens);
    return ReadWindowShape(record_);
  }
};

TEST_F(WindowRecordTest, KeepsPlacedWindowsAndCentresTheRestOnThePrimaryScreen) {
  // A shape is width, height, left, top and pane height. Centring 551 by 446 on the primary gives
  // (1920 - 551) / 2 = 684 and 30 + (1050 - 446) / 2 = 332. The pane may be at most the window's
  // height less 112, and not below 0: 300 leaves 188, and 80 leaves 0.
  const struct {
    const char* what;
    WindowShape stored;
    WindowShape opened;
  } cases[] = {
      {"the template's, never placed", {551, 446, -1, -1, 87}, {551, 446, 684, 332, 87}},
      {"inside the primary", {551, 446, 100, 100, 87}, {551, 446, 100, 100, 87}},
      {"inside the second screen", {551, 446, -1000, 50, 87}, {551, 446, -1000, 50, 87}},
      {"on a screen that is gone: clipped and centred",
       {2500, 600, 4000, 100, 87},
       {1920, 600, 0, 255, 87}},
      {"across two screens' edge", {551, 446, -200, 100, 87}, {551, 446, 684, 332, 87}},
      {"pane too high for the window", {551, 300, 100, 100, 250}, {551, 300, 100, 100, 188}},
      {"window shorter than the form's minimum", {551, 80, 100, 100, 60}, {551, 80, 100, 100, 0}},
      {"clipped to a height that leaves the pane too high",
       {551, 1500, 5000, 0, 1400},
       {551, 1050, 684, 30, 1050 - 112}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitFrom(c.stored, {kTwoScreens, 0}), c.opened) << c.what;
}

TEST_F(WindowRecordTest, TheDialogWindowFitLeavesThePaneAlone) {
  // Screen 1 is the primary here: the width is clipped to 1280 and the top becomes (1024 - 300) /
  // 2 = 362. The main window's fit would have cut the pane to 188.
  WriteWindowShape(record_, {2500, 300, 4000, 100, 250});
  const ScreenSet screens{kTwoScreens, 1};
  const ScreenSet* s = &screens;
  ObjSend<void>(SlotOffset(kSlotFitOnScreen), record_, s);
  EXPECT_EQ(ReadWindowShape(record_), (WindowShape{1280, 300, -1280, 362, 250}))
      << "centred on the primary screen named, the pane as it was";
}

TEST_F(WindowRecordTest, KeepingThePositionStillClipsTheSizeAndThePane) {
  // The third value keeps the position, even off screen at 4000. The width is still clipped to
  // 1920, and the pane to 600 - 112 = 488.
  EXPECT_EQ(FitFrom({2500, 600, 4000, 100, 550}, {kTwoScreens, 0, true}),
            (WindowShape{1920, 600, 4000, 100, 488}));
  EXPECT_EQ(FitFrom({551, 200, 3000, 3000, 150}, {}), (WindowShape{551, 200, 3000, 3000, 88}))
      << "with no screen at all only the pane";
}

TEST_F(WindowRecordTest, AFittingRecordIsNotWritten) {
  WriteWindowShape(record_, {551, 446, 100, 100, 87});
  // The checkpoint stands between the write and the fit, so a recorded mark on the entry
  // afterwards could come only from the fit.
  StoreCheckpoint(D(kRootHandle), UndoLabel{});
  FitMainWindowRecord(record_, {kTwoScreens, 0});
  EXPECT_FALSE(EState(EntryOf(record_)) & kStateRecorded) << "nothing for undo to restore";
}

}  // namespace
}  // namespace dl
