// Calls made later. QueuedCall: a call made once on the next turn of the event loop, however
// often it is asked for before then. The windows use it to reload after a live registration ended:
// the engine is still working on that registration when it tells them, so they must not register
// again at once. AfterFirstPaint: a call made once a window has painted for the first time.
#ifndef DIVVYLOOM_APP_QUEUED_CALL_H_
#define DIVVYLOOM_APP_QUEUED_CALL_H_

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace dl {

class QueuedCall {
 public:
  // `call` runs in the thread of `owner`, and never after `owner` is destroyed.
  QueuedCall(QObject* owner, std::function<void()> call) : owner_(owner), call_(std::move(call)) {}

  void request() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
          pending_ = false;
          call_();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* owner_;
  std::function<void()> call_;
  bool pending_ = false;
};

// Runs `call` once, on the event loop's turn after the first paint of `window` (or `wait_ms` after
// it was made when the window has not painted by then, e.g. because it is not exposed), then
// deletes itself; owned by `window`, so it never runs after the window has gone. The start-up
// shows what it still has to show once the main window is on the screen.
class AfterFirstPaint : public QObject {
 public:
  static constexpr int kWait = 1000;  // ms

  AfterFirstPaint(QWidget& window, std::function<void()> call, int wait_ms = kWait)
      : QObject(&window), call_(std::move(call)) {
    window.installEventFilter(this);
    QTimer::singleShot(wait_ms, this, [this] { Run(); });
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      QMetaObject::invokeMethod(
          this, [this] { Run(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void Run() {
    if (!call_) return;
    parent()->removeEventFilter(this);
    const std::function<void()> call = std::move(call_);
    call_ = nullptr;
    deleteLater();
    call();
  }

  std::function<void()> call_;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_QUEUED_CALL_H_
