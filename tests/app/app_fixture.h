// The main window under test: each test runs with its own preferences, runtime and temporary
// folders, the engine started as the program starts it, and the window driven with QTest.
// Modal windows (message boxes, file dialogs) are answered by a watcher armed before the action
// that opens them, as a user would answer them.
#ifndef DIVVYLOOM_TESTS_APP_APP_FIXTURE_H_
#define DIVVYLOOM_TESTS_APP_APP_FIXTURE_H_

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/artwork.h"
#include "app/main_window.h"
#include "document/engine_start.h"

namespace dl::test {

// What a modal window showed: `seen` once it was up, then answered.
struct ModalSeen {
  bool seen = false;
  QString text;   // a message box's text
  QString title;  // the window title
};

// The watchers still waiting; a test's end stops them.
inline QList<QPointer<QTimer>>& Watchers() {
  static QList<QPointer<QTimer>> watchers;
  return watchers;
}

inline void StopWatchers() {
  for (const QPointer<QTimer>& t : Watchers()) delete t.data();
  Watchers().clear();
}

// A modal window is answered once it is the active modal widget, shown, exposed and the active
// window: its focus has settled, so the keys and clicks of the answer reach it and nothing it does
// on activation undoes them. One that is not there within this time fails the test and is closed.
inline constexpr int kModalReadyMs = 5000;

inline bool ModalReady(QWidget* w) {
  return w->isVisible() && w->windowHandle() != nullptr && w->windowHandle()->isExposed() &&
         QApplication::activeWindow() == w;
}

// Which modal windows a watcher answers: those of type T, named `name` unless it is empty.
template <typename T>
std::function<bool(QWidget*)> ModalIs(const QString& name = QString()) {
  return [name](QWidget* w) {
    return qobject_cast<T*>(w) != nullptr && (name.isEmpty() || w->objectName() == name);
  };
}

// Answers the next modal window that `accepts` (any, when empty) with `answer`, called with the
// window once it is ready.
inline std::shared_ptr<ModalSeen> AnswerNextModal(std::function<void(QWidget*)> answer,
                                                  std::function<bool(QWidget*)> accepts = nullptr) {
  auto seen = std::make_shared<ModalSeen>();
  auto* timer = new QTimer;
  Watchers().append(timer);
  timer->setInterval(5);
  auto waiting = std::make_shared<std::pair<QPointer<QWidget>, QElapsedTimer>>();
  QObject::connect(timer, &QTimer::timeout, [timer, seen, answer, accepts, waiting] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || (accepts && !accepts(w))) return;
    // Seen as soon as it is up, so that a test expecting no such window notices it as early.
    seen->seen = true;
    seen->title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) seen->text = box->text();
    if (!ModalReady(w)) {
      if (waiting->first != w) {
        waiting->first = w;
        waiting->second.start();
      }
      // A shown window the window system left behind another is brought forward, as a click on
      // it would.
      if (w->isVisible() && QApplication::activeWindow() != w) w->activateWindow();
      if (waiting->second.elapsed() < kModalReadyMs) return;
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the modal window " << w->objectName().toStdString() << " ("
                    << w->metaObject()->className() << ") never became the active window";
      if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->reject();
      else
        w->close();
      return;
    }
    timer->stop();
    timer->deleteLater();
    answer(w);
  });
  timer->start();
  return seen;
}

// Presses the message box's button `button`.
inline std::shared_ptr<ModalSeen> PressOnNextBox(QMessageBox::StandardButton button) {
  return AnswerNextModal(
      [button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box->button(button))
          QTest::mouseClick(box->button(button), Qt::LeftButton);
        else
          box->close();
      },
      ModalIs<QMessageBox>());
}

// Chooses `path` in the file dialog named `dialog_name` and accepts it (a question the dialog
// asks then is answered by another watcher); a dialog that stays open after that is cancelled.
// The dialog is active, so its name box has the focus, which selectFile leaves alone: the name
// is typed there, in the folder of `path`.
inline std::shared_ptr<ModalSeen> ChooseFileInNextDialog(const QString& dialog_name,
                                                         const QString& path) {
  return AnswerNextModal(
      [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        name->setText(QFileInfo(path).fileName());
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) dialog->reject();
      },
      ModalIs<QFileDialog>(dialog_name));
}

// Runs `steps` in the next modal dialog of type T, then cancels it unless they ended it (a failed
// assertion in them ends the dialog rather than the run).
template <typename T>
std::shared_ptr<ModalSeen> WithNextModal(std::function<void(T&)> steps) {
  return AnswerNextModal(
      [steps](QWidget* modal) {
        auto* dialog = static_cast<T*>(modal);
        struct Close {
          T* d;
          ~Close() {
            if (d->isVisible()) d->reject();
          }
        } close{dialog};
        steps(*dialog);
      },
      ModalIs<T>());
}

// Keys go where the user's keys go: to the widget with the focus.
inline void Type(const QString& text) {
  QTest::keyClicks(QApplication::focusWidget(), text);
}
inline void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
inline QString FocusId() {
  QWidget* f = QApplication::focusWidget();
  return f ? f->objectName() : QString();
}
// A click as the window system delivers it: to the window, which hands it to the widget.
inline void Click(QWidget* widget, QPoint at = QPoint()) {
  QWidget* top = widget->window();
  if (at.isNull()) at = widget->rect().center();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
}
// Waits (up to a second) for `done` to hold; false when it never did.
inline bool WaitFor(const std::function<bool()>& done) {
  return QTest::qWaitFor(done, 1000);
}

// The screen's colour depth as the pictures see it, for the life of the object.
struct ScreenDepthScope {
  explicit ScreenDepthScope(int depth) {
    SetScreenDepthForTest([depth](const QWidget*) { return depth; });
  }
  ~ScreenDepthScope() { SetScreenDepthForTest(nullptr); }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window started as the program starts it, with `file` named on the command line.
  MainWindow& Start(const QString& file = QString());
  // Ends the run as the program does and starts another with the same preferences.
  void Restart();
  void StopWindow();

  // A document file made by divvyloom-tool import from a JSON ledger.
  QString ImportLedger(const QString& name, const std::string& json);
  QString Path(const QString& name) const { return dir_.filePath(name); }

  ObjRef D(Handle handle) const;
  uint32_t Rows() const;

  QTemporaryDir dir_;
  std::unique_ptr<MainWindow> window_;
};

// Two people, four receipts: Ann owes Bob.
extern const char kHouseholdJson[];

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_APP_APP_FIXTURE_H_
