/*
 * Deletes the files of a per-user registration and reports the outcome. RemoveUserRegistration
 * first lists the candidate paths, then tries each one and notes which caches the removals made
 * stale. Unregister supplies the user's folder, prints the result and turns it into an exit
 * status. A candidate that does not exist counts neither as removed nor as failed.
 */
#include "app/desktop_registration.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <iostream>

namespace dl {

namespace {

// Runs a cache tool of the desktop when it is installed; its failure leaves the cache as it was,
// which the desktop rebuilds on its own later.
void RefreshCache(const QString& tool, const QString& folder) {
  if (QStandardPaths::findExecutable(tool).isEmpty() || !QFileInfo(folder).isDir()) return;
  QProcess p;
  // The tool's errors reach this program's stderr, while its normal output is dropped so that
  // stdout carries only the removal report.
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(tool, {folder});
  // Blocks for at most a minute; a tool still running then is killed when `p` is destroyed.
  p.waitForFinished(60000);
}

}  // namespace

UnregisterResult RemoveUserRegistration(const QString& data_home) {
  const QDir home(data_home);
  const QString id = QString::fromLatin1(kDesktopId);
  QStringList files = {
      home.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop")),
      home.filePath(QStringLiteral("mime/packages/") + QString::fromLatin1(kDocumentMimePackage)),
      home.filePath(QStringLiteral("metainfo/") + id + QStringLiteral(".metainfo.xml")),
  };
  // hicolor/<size>/apps/<id>.png|svg, whatever sizes are there.
  const QDir hicolor(home.filePath(QStringLiteral("icons/hicolor")));
  // Each size folder found adds two candidates, such as 48x48/apps/<id>.png and the same name with
  // .svg. A missing hicolor folder adds none.
  for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    for (const char* ext : {".png", ".svg"})
      files << hicolor.filePath(size + QStringLiteral("/apps/") + id + QLatin1String(ext));

  UnregisterResult result;
  bool mime_changed = false, entries_changed = false;
  for (const QString& f : files) {
    const QFileInfo info(f);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to have
    // that removed too.
    if (!info.exists() && !info.isSymLink()) continue;
    if (QFile::remove(f)) {
      result.removed << f;
      // Set only after a successful removal, so a run that changes nothing starts no cache tool.
      mime_changed |= f.contains(QLatin1String("/mime/packages/"));
      entries_changed |= f.endsWith(QLatin1String(".desktop"));
    } else {
      result.failed << f;
    }
  }
  if (mime_changed) RefreshCache(QStringLiteral("update-mime-database"), home.filePath("mime"));
  if (entries_changed)
    RefreshCache(QStringLiteral("update-desktop-database"), home.filePath("applications"));
  return result;
}

int Unregister() {
  const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const UnregisterResult r = RemoveUserRegistration(data_home);
  for (const QString& f : r.removed) std::cout << "removed " << f.toStdString() << "\n";
  for (const QString& f : r.failed)
    std::cerr << "divvyloom: could not remove " << f.toStdString() << "\n";
  if (r.removed.isEmpty() && r.failed.isEmpty())
    std::cout << "Divvyloom was not registered in " << data_home.toStdString() << "\n";
  // Finding nothing to remove is a success as well.
  return r.failed.isEmpty() ? 0 : 1;
}

}  // namespace dl
