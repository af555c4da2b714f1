// The children of the start benchmark (startup_bench.cc): each reports on its standard output the
// nanoseconds from its spawn (the parent's clock reading, on its command line) to the end of its
// main window's first paint, then ends. The bare children are here, so that a bare Qt program of
// its own (startup_bare_window.cc, linking only Qt Widgets) runs exactly what the bare child of the
// benchmark runs.
#ifndef DIVVYLOOM_BENCH_FIRST_PAINT_H_
#define DIVVYLOOM_BENCH_FIRST_PAINT_H_

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace dl::bench {

inline int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Reports the time since the spawn. A function of its own, called once, so that a profile can
// end at the first paint: valgrind --tool=callgrind --dump-before='*ReportFirstPaint*'.
[[gnu::noinline]] inline void ReportFirstPaint(int64_t spawned) {
  std::printf("%lld\n", static_cast<long long>(NowNs() - spawned));
  std::fflush(stdout);
}

// Watches every object of the application (installed from its construction on, see Watch): once
// the main window, the object `status_of` gives a status of 0 or more for, has painted for the
// first time, reports and ends the loop with that status.
class FirstPaint : public QObject {
 public:
  FirstPaint(int64_t spawned, std::function<int(QObject*)> status_of)
      : spawned_(spawned), status_of_(std::move(status_of)) {}

  // From the next QApplication's construction on (the program makes its own).
  void Watch() {
    watching_ = this;
    alarm(60);  // a child that never paints (a message box waiting for a click) ends all the same
    qAddPreRoutine([] { qApp->installEventFilter(watching_); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || painted_) return false;
    const int status = status_of_(watched);
    if (status < 0) return false;
    painted_ = true;
    // Queued: reported once the whole window has painted (its children paint after it), and
    // ended from whichever event loop runs (the start may run one before its own).
    QMetaObject::invokeMethod(
        qApp,
        [this, status] {
          ReportFirstPaint(spawned_);
          QCoreApplication::exit(status);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  static inline FirstPaint* watching_ = nullptr;
  int64_t spawned_;
  std::function<int(QObject*)> status_of_;
  bool painted_ = false;
};

// A bare QMainWindow of the program's first size, shown; with `text`, also a one-item menu bar
// and a status-bar label (the first text a window shows costs Qt its font set-up).
inline int RunBareChild(char* argv0, int64_t spawned, bool text) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  FirstPaint first(spawned, [](QObject*) { return 0; });
  first.Watch();
  int argc = 1;
  char* argv[] = {argv0, nullptr};
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(551, 446);
  if (text) {
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&New"));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("For Help, press F1")));
  }
  window.show();
  return app.exec();
}

}  // namespace dl::bench

#endif  // DIVVYLOOM_BENCH_FIRST_PAINT_H_
