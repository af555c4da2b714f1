#include "app/splash.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include "app/application.h"
#include "app/artwork.h"
#include "ledger/records.h"

namespace dl {

namespace {

bool splash_enabled = false;
// Becomes null by itself when the window is destroyed, which lets Show() create the next one.
QPointer<SplashWindow> the_splash;

ObjRef PreferencesRef() {
  return MakeRef(kPreferencesStore, pref_ref::kPreferences);
}

uint8_t ShownBefore() {
  try {
    return Preferences::SplashCount::Get(PreferencesRef());
  } catch (const std::exception&) {
    // An unreadable count is taken as 0, which gives the long showing time.
    return 0;
  }
}

bool IsSwallowedButton(Qt::MouseButton b) {
  return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

}  // namespace

void SplashWindow::Enable(bool enabled) {
  splash_enabled = enabled;
}

bool SplashWindow::enabled() {
  return splash_enabled;
}

SplashWindow* SplashWindow::current() {
  return the_splash.data();
}

SplashWindow* SplashWindow::Show(QWidget* main_window) {
  if (splash_enabled && !the_splash) {
    the_splash = new SplashWindow(main_window);
    the_splash->show();
    // Paints at once, without waiting for the event loop, which start-up work may hold up.
    the_splash->repaint();
  }
  return the_splash.data();
}

// Where the compositor places the windows, a splash window would land wherever it chooses: a
// tool-tip window is a popup that opens where its parent window says, over the main window.
SplashWindow::SplashWindow(QWidget* main_window)
    : QWidget(main_window, (CompositorPlacesWindows() ? Qt::ToolTip : Qt::SplashScreen) |
                               Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("splash"));
  setFixedSize(kSize);
  setCursor(Qt::ArrowCursor);
  auto* picture = new Picture(QString::fromLatin1(art::kSplash), kSize, true, false,
                              art::kLightGrey, QPalette::Button, this);
  picture->move(0, 0);
  auto* version =
      new QLabel(QStringLiteral("Version %1").arg(QLatin1String(kProgramVersion)), this);
  version->setObjectName(QStringLiteral("splashVersion"));
  version->setStyleSheet(QStringLiteral("color: #d6e4f2; background: transparent;"));
  version->adjustSize();
  version->move(kSize.width() - version->width() - 16, kSize.height() - version->height() - 8);

  // Centred on the main window when it shows, else on the screen's work area.
  QRect over;
  if (main_window && main_window->isVisible())
    over = main_window->frameGeometry();
  else if (const QScreen* s =
               main_window ? main_window->screen() : QGuiApplication::primaryScreen())
    over = s->availableGeometry();
  if (over.isValid()) move(over.center() - rect().center());

  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SplashWindow::HideOrPostpone);
  timer_.start(ShowTime(ShownBefore()));
  qApp->installEventFilter(this);
}

SplashWindow::~SplashWindow() {
  qApp->removeEventFilter(this);
  try {
    const uint8_t count = Preferences::SplashCount::Get(PreferencesRef());
    // Stopping at the limit also keeps the 8-bit count from wrapping to 0.
    if (count < kCountLimit) Preferences::SplashCount::Set(PreferencesRef(), count + 1);
  } catch (const std::exception&) {
    // Without a readable preferences record the splash is simply not counted.
  }
}

void SplashWindow::HideOrPostpone() {
  if (splash_enabled) {
    // The timer is single-shot, so each postponement must start it again.
    timer_.start(kPostpone);
    return;
  }
  timer_.stop();
  hide();
  // Deletion waits for the event loop, since this runs inside the window's own timer signal or
  // event filter.
  deleteLater();
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
  bool swallow = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      swallow = IsSwallowedButton(static_cast<QMouseEvent*>(event)->button());
      break;
    case QEvent::ShortcutOverride:
      // Accepted, so no shortcut fires for the key; the key press that follows is swallowed too.
      event->accept();
      swallow = true;
      break;
    case QEvent::KeyPress:
      swallow = true;
      break;
    default:
      break;
  }
  if (!swallow) return QWidget::eventFilter(watched, event);
  if (isVisible()) {
    // The switch must be off before the call, or HideOrPostpone() would only restart the timer.
    splash_enabled = false;
    HideOrPostpone();
  }
  // Swallowed even when the splash is already hidden: a ShortcutOverride hides it, and the key
  // press that follows must not get through while the window awaits deletion.
  return true;
}

}  // namespace dl
