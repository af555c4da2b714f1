// The Qt application object and the program's run: the start-up sequence (engine and
// preferences store, a second copy refused, the command line, the last document), the event loop
// with its failure net, and the orderly end (document closed, preferences saved and closed).
#ifndef DIVVYLOOM_APP_APPLICATION_H_
#define DIVVYLOOM_APP_APPLICATION_H_

#include <QApplication>

namespace dl {

inline constexpr char kProgramVersion[] = "0.1";

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Every event goes through here: what an event handler throws is caught, reported (never from
  // inside a paint) and recovered from, and the event counts as handled.
  bool notify(QObject* receiver, QEvent* event) override;

  // From now on SIGTERM, SIGINT and SIGHUP end every modal window's loop (a message box or a
  // dialog waiting for an answer is rejected) and emit terminationRequested, instead of ending the
  // process at once.
  void CatchTerminationSignals();
  // Such a signal has arrived.
  bool terminating() const { return terminating_; }

 Q_SIGNALS:
  // SIGTERM, SIGINT or SIGHUP arrived: end in order without asking.
  void terminationRequested();

 private:
  void OnSignal();

  bool terminating_ = false;
};

// The compositor places every window (Wayland): a client can neither set nor read its windows'
// positions on the screen.
bool CompositorPlacesWindows();

// The whole program: parses the command line, starts, runs the event loop, ends. The exit status
// is 0 after a normal run, 1 when the program could not start or a switch failed, 64 for a bad
// command line.
int RunProgram(int argc, char** argv);

}  // namespace dl

#endif  // DIVVYLOOM_APP_APPLICATION_H_
