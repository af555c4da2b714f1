// The splash window: the program's picture shown over the main window at start-up and as the
// About box. There is at most one. It closes when its time is up, or at the user's first key
// press or mouse click anywhere in the program, which it swallows; while the splash is enabled
// (the About box) the time running out only postpones the closing by half a second, so it stays
// until that key or click. Each splash counts itself in Preferences.splashCount (up to 5) when it
// is destroyed; from the fifth on, the start-up splash shows for 1.25 s instead of 4 s.
#ifndef DIVVYLOOM_APP_SPLASH_H_
#define DIVVYLOOM_APP_SPLASH_H_

#include <QTimer>
#include <QWidget>
#include <cstdint>

namespace dl {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kSize{520, 317};
  static constexpr int kLongTime = 4000;   // ms, for the first five splashes
  static constexpr int kShortTime = 1250;  // ms, once five have been shown
  static constexpr int kPostpone = 500;    // ms, while still enabled
  static constexpr uint8_t kCountLimit = 5;

  // The process-wide switch: an enabled splash stays until a key or a click.
  static void Enable(bool enabled);
  static bool enabled();
  // Shows the splash over `main_window` when enabled and none exists; the one showing (or
  // nullptr).
  static SplashWindow* Show(QWidget* main_window);
  static SplashWindow* current();
  // How long a splash shows after `shown_before` earlier ones.
  static int ShowTime(uint8_t shown_before) {
    return shown_before < kCountLimit ? kLongTime : kShortTime;
  }

  ~SplashWindow() override;

  // The running timer: its interval is the time left to the next hiding.
  const QTimer& timer() const { return timer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit SplashWindow(QWidget* main_window);
  // Destroys the splash, or postpones that while the splash is enabled.
  void HideOrPostpone();

  QTimer timer_;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_SPLASH_H_
