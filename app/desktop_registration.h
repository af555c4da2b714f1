// The program's place on the desktop: the names under which it is installed (desktop entry, icon,
// document type; resources/desktop/CMakeLists.txt installs them) and the undoing of a per-user
// registration, i.e. an install into the user's own data folder ($XDG_DATA_HOME, normally
// ~/.local/share).
#ifndef DIVVYLOOM_APP_DESKTOP_REGISTRATION_H_
#define DIVVYLOOM_APP_DESKTOP_REGISTRATION_H_

#include <QString>
#include <QStringList>

namespace dl {

// The desktop entry's file name without ".desktop"; also the icon's name and the AppStream id.
inline constexpr char kDesktopId[] = "org.divvyloom.Divvyloom";
// The file in mime/packages that describes the documents' type.
inline constexpr char kDocumentMimePackage[] = "divvyloom-document.xml";

struct UnregisterResult {
  QStringList removed;  // the files that are gone
  QStringList failed;   // the files that are still there
};

// Removes the desktop entry, the document type, the AppStream metadata and the program's icons
// (every size of the hicolor theme) from `data_home`, and nothing else; then refreshes the
// desktop's MIME and desktop-entry caches there, when their tools are installed.
UnregisterResult RemoveUserRegistration(const QString& data_home);

// `RemoveUserRegistration` of the user's data folder, reported on stdout and stderr. The exit
// status: 0 when nothing of the registration is left, else 1.
int Unregister();

}  // namespace dl

#endif  // DIVVYLOOM_APP_DESKTOP_REGISTRATION_H_
