// The program's help: HTML topics shipped with the program (resources/help/), found by context
// number and shown in a text browser. Two presentations: "Task", the normal help window, and
// "Intro", a smaller window of its own (context 101 opens there). Links leave the help only for
// absolute http/https addresses, which open in the desktop's browser.
#ifndef DIVVYLOOM_APP_HELP_WINDOW_H_
#define DIVVYLOOM_APP_HELP_WINDOW_H_

#include <QPointer>
#include <QString>
#include <QTextBrowser>

#include "resources/commands.h"

namespace dl {

namespace help {
inline constexpr uint32_t kAtAGlance = 101;
inline constexpr uint32_t kQuickStart = 102;
inline constexpr uint32_t kContents = 0x10000 + 57667;  // Help Topics
inline constexpr uint32_t kMainWindow = 0x20000 + 128;  // the main window and its panes
// The context of command `id` (F1 on a menu item, Shift+F1 on a button).
inline constexpr uint32_t CommandContext(uint32_t id) {
  return 0x10000 + id;
}
// The dialogs F1 reaches (a dialog keeps its context in its "helpContext" property). A dialog
// opened by a command shares that command's topic.
inline constexpr uint32_t kCustomDialog = 0x20000 + 129;
inline constexpr uint32_t kSetupWizard = 0x20000 + 130;
inline constexpr uint32_t kReceiptForm = 0x20000 + 131;
inline constexpr uint32_t kDialogContexts[] = {
    CommandContext(cmd::kSettings),
    CommandContext(cmd::kFind),
    CommandContext(cmd::kWhoOwnsWhat),
    CommandContext(cmd::kTipOfTheDay),
    CommandContext(cmd::kImport),
    CommandContext(cmd::kCharts),
    kCustomDialog,
    kSetupWizard,
    kReceiptForm,
};
// The main window's controls with a topic of their own (kept in their "helpContext" property).
inline constexpr uint32_t kSummaryList = 0x20000 + 132;
inline constexpr uint32_t kPayUpBox = 0x20000 + 133;
inline constexpr uint32_t kStatusBar = 0x20000 + 134;
inline constexpr uint32_t kControlContexts[] = {kSummaryList, kPayUpBox, kStatusBar};
}  // namespace help

// The topic's address (with the fragment of its section, when the topic is a section of a page),
// or an empty string when the program has no topic for the context.
QString HelpTopicUrl(uint32_t context);

// Only an absolute http or https address with a host: what the program lets the desktop open.
bool IsWebAddress(const QString& address);
// The project's page: the web-site command's address unless the preferences keep another.
inline constexpr char kWebSiteAddress[] = "https://divvyloom.org/";
// The address kept in the preferences (a text of the preferences store), else kWebSiteAddress.
// The caller still opens it only when IsWebAddress holds.
QString WebSiteAddress();

class HelpWindow : public QTextBrowser {
  Q_OBJECT

 public:
  enum class Presentation { kTask, kIntro };
  explicit HelpWindow(Presentation presentation);

  Presentation presentation() const { return presentation_; }

 private:
  void OnAnchor(const QUrl& url);

  Presentation presentation_;
};

// Opens the topic of `context` in the help window of its presentation (reused while it exists).
// When the topic is missing, shows 61703 "Failed to launch help." over `parent` and returns
// false.
class HelpWindows {
 public:
  bool Show(uint32_t context, QWidget* parent);
  HelpWindow* window(HelpWindow::Presentation p) const {
    return p == HelpWindow::Presentation::kIntro ? intro_ : task_;
  }
  void CloseAll();

 private:
  QPointer<HelpWindow> task_;
  QPointer<HelpWindow> intro_;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_HELP_WINDOW_H_
