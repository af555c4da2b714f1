// The running copy's door for "open this file": a per-user local socket in the runtime folder
// (the desktop entry runs `divvyloom --shell-open FILE`, which hands FILE's absolute path to the
// running copy and exits). One request is one UTF-8 path ended by a newline; the running copy
// answers "ok\n" once it has taken it. The socket is only for this user (owner-only access).
#ifndef DIVVYLOOM_APP_INSTANCE_CHANNEL_H_
#define DIVVYLOOM_APP_INSTANCE_CHANNEL_H_

#include <QObject>
#include <QString>

class QLocalServer;

namespace dl {

// $XDG_RUNTIME_DIR/divvyloom.socket (Qt's runtime location).
QString InstanceSocketPath();

// Hands `path` to the running copy. False when no copy is listening (or it did not answer).
bool HandToRunningCopy(const QString& path, int timeout_ms = 3000);

class InstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit InstanceServer(QObject* parent = nullptr);
  // Starts listening, replacing a stale socket left by a copy that ended abnormally. Call only
  // while holding the preferences lock, which proves no other copy runs.
  bool Listen();

 Q_SIGNALS:
  void openRequested(const QString& path);

 private:
  void OnConnection();

  QLocalServer* server_;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_INSTANCE_CHANNEL_H_
