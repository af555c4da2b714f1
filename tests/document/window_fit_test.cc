// Fitting a stored window shape onto the screens of this run.
#include <gtest/gtest.h>

#include <vector>

#include "document/window_fit.h"

namespace dl {
namespace {

TEST(WindowFitTest, KeepsPlacedWindowsAndCentresTheRestOnThePrimaryScreen) {
  // A primary screen at the origin, a second one to its left reaching negative coordinates.
  const std::vector<ScreenArea> two = {{0, 30, 1920, 1050}, {-1280, 0, 1280, 1024}};
  const struct {
    const char* what;
    WindowShape stored;
    WindowShape opened;
  } cases[] = {
      {"inside the primary", {551, 446, 100, 100, 87}, {551, 446, 100, 100, 87}},
      {"inside the second screen", {551, 446, -1000, 50, 87}, {551, 446, -1000, 50, 87}},
      {"never placed, though (-1, -1) lies on the second screen",
       {551, 446, -1, -1, 87},
       {551, 446, 684, 332, 87}},
      {"on a screen that is gone: clipped and centred",
       {2500, 600, 4000, 100, 87},
       {1920, 600, 0, 255, 87}},
      {"across two screens' edge", {551, 446, -200, 100, 87}, {551, 446, 684, 332, 87}},
      {"pane too high for the window", {551, 300, 100, 100, 250}, {551, 300, 100, 100, 188}},
      {"window shorter than the form's minimum", {551, 80, 100, 100, 60}, {551, 80, 100, 100, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitWindow(c.stored, two, 0), c.opened) << c.what;
}

TEST(WindowFitTest, WithoutScreensOnlyThePaneIsClamped) {
  const WindowShape s{551, 200, 3000, 3000, 150};
  EXPECT_EQ(FitWindow(s, {}, 0), (WindowShape{551, 200, 3000, 3000, 88}));
}

}  // namespace
}  // namespace dl
