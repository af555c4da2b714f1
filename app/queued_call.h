// A call made once on the next turn of the event loop, however often it is asked for before
// then. The windows use it to reload after a live registration ended: the engine is still working
// on that registration when it tells them, so they must not register again at once.
#ifndef DIVVYLOOM_APP_QUEUED_CALL_H_
#define DIVVYLOOM_APP_QUEUED_CALL_H_

#include <QObject>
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

}  // namespace dl

#endif  // DIVVYLOOM_APP_QUEUED_CALL_H_
