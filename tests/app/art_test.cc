// The program's pictures as the user meets them: the toolbar's picture buttons and the pay-up box
// beside them, the pictures' few-colour versions and their background colour, and the splash
// window at start-up and as the About box.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "app/artwork.h"
#include "app/payup_box.h"
#include "app/queued_call.h"
#include "app/splash.h"
#include "app/summary_view.h"
#include "app/toolbar.h"
#include "ledger/records.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"

namespace dl::test {
namespace {

// Writes nothing unless DL_SCREENSHOT_DIR is set. The result of the save is ignored, so a missing
// folder does not fail a test.
void Screenshot(QWidget* w, const char* name) {
  if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The preferences live in an engine store, so this is for tests on AppTest, between SetUp and
// TearDown.
ObjRef Prefs() {
  return MakeRef(kPreferencesStore, pref_ref::kPreferences);
}

// Activation decides at 8 bits alone: the active window gets full colour, an inactive one the
// few-colour version. At 4 bits an active window does not help, but a picture without a few-colour
// version still comes out full.
TEST(PictureChoiceTest, FullColourExceptOnFewColourScreensOrInactiveWindowsAtEightBits) {
  const struct {
    int depth;
    bool has_few, active, full;
  } cases[] = {
      {32, true, false, true}, {24, true, false, true}, {16, true, false, true},
      {8, true, true, true},   {8, true, false, false}, {4, true, true, false},
      {4, false, false, true},  // no few-colour version: always the full one
  };
  for (const auto& c : cases)
    EXPECT_EQ(PictureInFullColour(c.depth, c.has_few, c.active), c.full)
        << c.depth << " " << c.has_few << " " << c.active;
}

TEST(ProgramIconTest, TheWindowsCarryTheDesktopEntrysIcon) {
  // Checked for a drawn centre first: two blank images would also compare equal below.
  const QImage icon = RenderArt(QString::fromLatin1(art::kIcon), {32, 32}, 1.0);
  EXPECT_GT(icon.pixelColor(16, 16).alpha(), 0) << "the icon is drawn";
  const QIcon windows = QApplication::windowIcon();
  EXPECT_EQ(windows.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(icon.format()), icon);
  // The shorter side sets the square: 32 of 48 x 32, times the ratio 2.0, gives 64 x 64.
  EXPECT_EQ(windows.pixmap(QSize(48, 32), 2.0).size(), QSize(64, 64)) << "square, crisp";
}

// The pictures the build rendered (raw pixels or PNG) are the drawing: the same size, and each
// pixel's colour and coverage within anti-aliasing's difference of drawing it here.
TEST(PrerenderedArtTest, ThePicturesReadAreTheDrawing) {
  // Sizes are in logical pixels: 308 x 38 at a ratio of 2.0 is an image of 616 x 76.
  const struct {
    const char* path;
    QSize size;
    qreal dpr;
  } cases[] = {
      {art::kToolbar, {308, 38}, 1.0},
      {art::kToolbar, {308, 38}, 2.0},
      {art::kSplash, {520, 317}, 1.0},
  };
  for (const auto& c : cases) {
    const QString path = QString::fromLatin1(c.path);
    const QImage read = RenderArt(path, c.size, c.dpr);
    // This image keeps a device pixel ratio of 1, so the renderer fills its physical pixels. Both
    // images are premultiplied, which makes their raw channels comparable.
    QImage drawn(c.size * c.dpr, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    QSvgRenderer(path).render(&painter);
    painter.end();
    // Fatal, because the loops below use one x and y to index the scan lines of both images.
    ASSERT_EQ(read.size(), drawn.size()) << c.path;
    EXPECT_EQ(read.format(), drawn.format());
    EXPECT_EQ(read.devicePixelRatio(), c.dpr);
    int far = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      const QRgb* a = reinterpret_cast<const QRgb*>(read.constScanLine(y));
      const QRgb* b = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
      // A pixel's distance is its largest difference in one channel, so a fault in alpha alone
      // still counts. The limit is a fiftieth of the pixels: at 308 x 38 that is 11704 / 50 = 234.
      for (int x = 0; x < drawn.width(); ++x) {
        const int d =
            std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                      std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
        if (d > 48) ++far;
      }
    }
    // Only edge pixels differ by more than anti-aliasing; swapped channels or a lost alpha
    // differ in a sixth of the toolbar's pixels.
    EXPECT_LT(far, drawn.width() * drawn.height() / 50) << c.path << " at " << c.dpr;
  }
}

// In the table c is the free width, the bar's width less the buttons' end. The box starts 4 pixels
// after the end and takes c - 18, but at least 100: 600 - 300 - 18 = 282, while 417 - 300 - 18 =
// 99 is raised to 100. A negative c, as with 250, gives the minimum too.
TEST(PayUpPlacementTest, RightOfTheButtonsWithAMinimumWidth) {
  const struct {
    int end, width, x, box;
  } cases[] = {
      {300, 600, 304, 282},  // c = 300: c - 18
      {300, 418, 304, 100},  // c = 118: exactly the threshold
      {300, 417, 304, 100},  // c = 117: the minimum
      {300, 250, 304, 100},  // the buttons overflow
  };
  for (const auto& c : cases) {
    const BoxPlacement p = PayUpBoxPlacement(c.end, c.width);
    EXPECT_EQ(p.x, c.x) << c.width;
    EXPECT_EQ(p.width, c.box) << c.width;
  }
}

TEST(FewColourTest, OnlyTheTransparentEntryTakesTheBackgroundColour) {
  // The light grey is the transparent entry and also one of the 16 standard colours: the
  // replacement changes the first only, so grey drawn in the picture stays grey.
  QImage few = FewColourArt(QString::fromLatin1(art::kToolbar), {308, 38}, 1.0, art::kLightGrey);
  ASSERT_EQ(few.format(), QImage::Format_Indexed8);
  const int before = static_cast<int>(few.colorTable().count(art::kLightGrey));
  // Two equal entries are the premise of the test: with one, it could not show that the
  // replacement leaves the second alone.
  ASSERT_EQ(before, 2);
  EXPECT_EQ(few.pixelIndex(0, 0), 0) << "a corner is background";
  ASSERT_TRUE(ReplaceTableColour(&few, art::kLightGrey, 0xFF336699));
  // In an indexed image pixel() looks the index up in the colour table, so the corner changes
  // although its index stays 0.
  EXPECT_EQ(few.pixel(0, 0), 0xFF336699u);
  EXPECT_EQ(few.colorTable().count(art::kLightGrey), 1);
  // A colour that is not in the table is reported with false.
  EXPECT_FALSE(ReplaceTableColour(&few, 0xFF123456, 0xFF000000));
}

TEST(PictureTest, TheFewColourVersionFollowsThePaletteAndTheWindowsActivation) {
  // Fixed at 8 bits, the depth at which activation alone switches the version. Declared before the
  // windows, so it is still in force while they are destroyed.
  ScreenDepthScope depth(8);
  QWidget window;
  auto* picture = new Picture(QString::fromLatin1(art::kTip), {58, 74}, true, true, art::kWhite,
                              QPalette::Base, &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(picture->full_colour()) << "8 bits in the active window";
  // The full-colour version leaves its background transparent; the few-colour one, checked at the
  // end, fills the same corner with the palette's colour.
  EXPECT_EQ(picture->pixmap().toImage().pixelColor(0, 0).alpha(), 0);

  // A second active window is what makes the first inactive.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(picture->full_colour());
  QPalette p = picture->palette();
  p.setColor(QPalette::Base, QColor(10, 200, 30));
  picture->setPalette(p);
  EXPECT_EQ(picture->pixmap().toImage().pixelColor(0, 0), QColor(10, 200, 30));
}

TEST(PictureTest, AShowOrAnActivationThatKeepsTheVersionRendersNothingAgain) {
  QWidget window;
  auto* picture = new Picture(QString::fromLatin1(art::kSplash), {520, 317}, true, false,
                              art::kLightGrey, QPalette::Button, &window);
  // QPixmap gives new contents a new cache key, so an unchanged key at the end shows that the
  // pixmap was neither redrawn nor replaced, even by an identical one.
  const qint64 rendered = picture->pixmap().cacheKey();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QPalette p = picture->palette();
  p.setColor(QPalette::Button, QColor(10, 200, 30));  // the full-colour version has no background
  picture->setPalette(p);
  EXPECT_TRUE(picture->full_colour());
  EXPECT_EQ(picture->pixmap().cacheKey(), rendered);
}

using ToolbarTest = AppTest;

TEST_F(ToolbarTest, SevenEqualPictureButtonsAndTheBoxBesideThem) {
  MainWindow& w = Start();
  PictureToolBar* bar = w.toolbar();
  QStringList labels;
  QSize size;
  for (QAction* a : bar->buttons()) {
    labels << a->iconText();
    EXPECT_FALSE(a->icon().isNull());
    // Crisp at twice the size for a HiDPI screen, drawn to fit a menu's small size, and greyed
    // by the style when disabled.
    EXPECT_EQ(a->icon().pixmap(QSize(44, 38), 2.0).size(), QSize(88, 76));
    // The picture keeps its shape within the square: 16 x 38 / 44 is 13.8, rounded to 14.
    EXPECT_EQ(a->icon().pixmap(QSize(16, 16), 1.0).size(), QSize(16, 14));
    const QImage normal = a->icon().pixmap(QSize(44, 38), 1.0).toImage();
    const QImage disabled = a->icon().pixmap(QSize(44, 38), 1.0, QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.size(), normal.size());
    // Compared in one format, so that a difference lies in the pixels and not in how they are
    // stored.
    EXPECT_NE(disabled.convertToFormat(normal.format()), normal);
    auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // The first button's size becomes the measure for the others.
    if (size.isEmpty()) size = b->size();
    EXPECT_EQ(b->size(), size) << a->iconText().toStdString();
  }
  EXPECT_EQ(labels, (QStringList{"Save", "Receipt", "Delete", "Sort", "Owners", "Help", "Pay Up"}));
  const QWidget* help = bar->widgetForAction(bar->buttons()[5]);
  const QWidget* pay_up = bar->widgetForAction(bar->buttons()[6]);
  // QRect::right() is x + width - 1, so the 1 is added to get the first free pixel; the same holds
  // for `end` below.
  EXPECT_GE(pay_up->x() - (help->geometry().right() + 1), PictureToolBar::kGap);

  // The box: 4 pixels right of Pay Up, the free width less 18, vertically centred.
  PayUpBox* box = w.payup_box();
  const int end = pay_up->geometry().right() + 1;
  w.resize(end + 300, w.height());
  // Lets the event loop deliver the resize and lay out the bar before the box is measured.
  QTest::qWait(20);
  EXPECT_EQ(box->x(), end + 4);
  EXPECT_EQ(box->width(), bar->width() - end - 18);
  EXPECT_NEAR(box->geometry().center().y(), bar->height() / 2, 1);
  Screenshot(bar, "toolbar");

  // A narrow window: the box keeps 100 pixels.
  w.resize(end + 60, w.height());
  QTest::qWait(20);
  // 60 pixels are free at most, and 60 - 18 = 42 is under the minimum.
  EXPECT_EQ(box->width(), 100);
  EXPECT_EQ(box->x(), end + 4);
}

TEST_F(ToolbarTest, FewColourButtonsTakeTheButtonFace) {
  // Set before Start, so that the toolbar sees 4 bits from the time it is built. At this depth the
  // few-colour version is used whether or not the window is active.
  ScreenDepthScope depth(4);
  MainWindow& w = Start();
  PictureToolBar* bar = w.toolbar();
  EXPECT_FALSE(bar->full_colour());
  // Fetches the icon anew at each call, so the second check sees the one in use after the palette
  // change.
  const auto corner = [&] {
    return bar->buttons()[0]->icon().pixmap(QSize(44, 38), 1.0).toImage().pixelColor(0, 0);
  };
  EXPECT_EQ(corner(), bar->palette().color(QPalette::Button));
  QPalette p = bar->palette();
  p.setColor(QPalette::Button, QColor(200, 120, 40));
  bar->setPalette(p);
  EXPECT_EQ(corner(), QColor(200, 120, 40));
  Screenshot(bar, "toolbar_few_colours");
}

using SplashTest = AppTest;

TEST(AfterFirstPaintTest, RunsOnceAfterTheFirstPaintOrAfterTheWaitAndNeverAfterTheWindow) {
  QWidget window;
  window.resize(200, 100);
  int runs = 0;
  bool painted = false;
  struct PaintSeen : QObject {
    bool* painted;
    explicit PaintSeen(bool* p) : painted(p) {}
    // Notes the paint and returns false, so that the event still reaches the window.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) *painted = true;
      return false;
    }
  } seen(&painted);
  window.installEventFilter(&seen);
  new AfterFirstPaint(window, [&] {
    EXPECT_TRUE(painted) << "not before the paint";
    ++runs;
  });
  // Time for a run that comes too early: with the window still hidden, the count must stay at 0.
  QTest::qWait(20);
  EXPECT_EQ(runs, 0) << "not shown, not painted";
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
  // repaint() paints at once, which gives a second paint that must not run the call again.
  window.repaint();
  QTest::qWait(20);
  EXPECT_EQ(runs, 1) << "once";

  // A window that never paints: after the wait. One that goes first: never.
  QWidget hidden;
  int late = 0;
  // The last argument is the longest wait in milliseconds; it brings the call here, as this window
  // is not shown.
  new AfterFirstPaint(
      hidden, [&] { ++late; }, 30);
  EXPECT_TRUE(QTest::qWaitFor([&] { return late == 1; }));
  auto* gone = new QWidget;
  bool ran = false;
  new AfterFirstPaint(
      *gone, [&] { ran = true; }, 10);
  // Deleted before the event loop runs again, so the 10 ms wait cannot have fired yet; the 40 ms
  // after it would show a call that outlived its window.
  delete gone;
  QTest::qWait(40);
  EXPECT_FALSE(ran);
}

TEST_F(SplashTest, TheFirstKeyClosesItWithoutReachingTheWindowAndItIsCounted) {
  MainWindow& w = Start();
  // A top-level window of its own: the key goes to a window other than the splash or the main
  // window and must still be caught.
  QLineEdit field;
  field.show();
  field.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
  field.setFocus();

  // Enabled just around Show, after Start, so the splash under test is the one made here.
  SplashWindow::Enable(true);
  QPointer<SplashWindow> splash = SplashWindow::Show(&w);
  SplashWindow::Enable(false);
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->size(), QSize(520, 317));
  const QPoint off = splash->frameGeometry().center() - w.frameGeometry().center();
  // Up to 2 pixels, horizontal and vertical together, allow for rounding when a size is odd.
  EXPECT_LE(off.manhattanLength(), 2) << "centred on the main window";
  EXPECT_EQ(splash->timer().interval(), SplashWindow::kLongTime);
  EXPECT_EQ(SplashWindow::Show(&w), splash.data()) << "one at most";
  Screenshot(splash, "splash");

  QTest::keyClick(&field, Qt::Key_A);
  EXPECT_EQ(field.text(), "") << "the key closed the splash and went no further";
  // The QPointer turns null when the splash is destroyed, which may take a turn of the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }));
  // Each test has a fresh preferences folder, so the count goes from 0 to 1.
  EXPECT_EQ(Preferences::SplashCount::Get(Prefs()), 1);
  QTest::keyClick(&field, Qt::Key_A);
  EXPECT_EQ(field.text(), "a");
}

TEST_F(SplashTest, AboutStaysUntilAKeyAndNoShortcutFiresMeanwhile) {
  MainWindow& w = Start();
  // Five is where the count stops, and it makes the display time the short one instead of the long
  // one of the test above.
  Preferences::SplashCount::Set(Prefs(), 5);
  ASSERT_TRUE(w.Execute(cmd::kAbout));
  QPointer<SplashWindow> splash = SplashWindow::current();
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->timer().interval(), SplashWindow::kShortTime) << "five shown before";
  // Its time runs out, but the About box stays.
  QTest::qWait(SplashWindow::kShortTime + 100);
  ASSERT_TRUE(splash);
  EXPECT_TRUE(splash->isVisible());
  // The timer has been set to the postponing interval instead of closing the box.
  EXPECT_EQ(splash->timer().interval(), SplashWindow::kPostpone);

  // Ctrl+O would ask for a file: it only closes the splash.
  const auto opened = AnswerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
  QTest::qWait(50);
  EXPECT_FALSE(opened->seen);
  EXPECT_TRUE(splash.isNull());
  EXPECT_EQ(Preferences::SplashCount::Get(Prefs()), 5) << "the count stops at five";
}

TEST_F(SplashTest, AClickOnTheWindowClosesIt) {
  MainWindow& w = Start();
  SplashWindow::Enable(true);
  QPointer<SplashWindow> splash = SplashWindow::Show(&w);
  ASSERT_TRUE(splash);
  QTest::mouseClick(w.summary()->viewport(), Qt::RightButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }));
  // The test turned it on and did not turn it off, so showing or closing the splash did. The
  // setting is not tied to one window, so a value left on would reach beyond this test.
  EXPECT_FALSE(SplashWindow::enabled());
}

TEST_F(SplashTest, ClosingTheWindowUnderTheAboutBoxCountsItWhileThePreferencesAreOpen) {
  MainWindow& w = Start();
  ASSERT_TRUE(w.Execute(cmd::kAbout));
  QPointer<SplashWindow> splash = SplashWindow::current();
  ASSERT_TRUE(splash);
  // The splash is still up when its main window closes. The count must be stored before the engine
  // stops, and it can be read here because that happens in TearDown.
  ASSERT_TRUE(w.close());
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }));
  EXPECT_EQ(Preferences::SplashCount::Get(Prefs()), 1);
}

}  // namespace
}  // namespace dl::test
