/*
 * Finds the help page for a context number and shows it in one of two reused browser windows.
 * HelpWindows::Show leads: it frees the mouse, resolves the context through HelpTopicUrl, picks
 * the window by presentation and loads the page, or reports a failure when no page is found.
 * Clicks inside a window come back through OnAnchor, which keeps help pages in the window and
 * passes web addresses to the desktop. The windows delete themselves on close, so HelpWindows
 * holds them by QPointer and tests each pointer before use.
 */
#include "app/help_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QWhatsThis>

#include "app/failure_report.h"
#include "ledger/records.h"
#include "resources/commands.h"

namespace dl {

namespace {

constexpr StringId kStringHelpFailed{61703};

struct Topic {
  uint32_t context;
  const char* file;
};

// Searched from the top, and the first entry with the context wins. Several contexts may share a
// page, and a name may end in "#section" to open the page at that place.
constexpr Topic kTopics[] = {
    {help::kAtAGlance, "glance.html"},
    {help::kQuickStart, "quickstart.html"},
    {help::kContents, "index.html"},
    {help::kMainWindow, "main_window.html"},
    {help::kReceiptForm, "receipt_form.html"},
    {help::kCustomDialog, "custom.html"},
    {help::kSetupWizard, "setup.html"},
    {help::kSummaryList, "main_window.html#summary"},
    {help::kPayUpBox, "payup.html"},
    {help::kStatusBar, "main_window.html#status-bar"},
    {help::CommandContext(cmd::kNew), "files.html"},
    {help::CommandContext(cmd::kOpen), "files.html"},
    {help::CommandContext(cmd::kSave), "files.html"},
    {help::CommandContext(cmd::kSaveAs), "files.html"},
    {help::CommandContext(cmd::kExit), "files.html"},
    {help::CommandContext(cmd::kUndo), "files.html"},
    {help::CommandContext(cmd::kImport), "import.html"},
    {help::CommandContext(cmd::kPrint), "print.html"},
    {help::CommandContext(cmd::kPrintPreview), "print.html"},
    {help::CommandContext(cmd::kPageSetup), "print.html"},
    {help::CommandContext(cmd::kCut), "receipt_form.html"},
    {help::CommandContext(cmd::kCopy), "receipt_form.html"},
    {help::CommandContext(cmd::kPaste), "receipt_form.html"},
    {help::CommandContext(cmd::kDelete), "receipt_form.html"},
    {help::CommandContext(cmd::kNewReceipt), "receipt_form.html"},
    {help::CommandContext(cmd::kFind), "find.html"},
    {help::CommandContext(cmd::kFindNext), "find.html"},
    {help::CommandContext(cmd::kSettings), "settings.html"},
    {help::CommandContext(cmd::kCompact), "compact.html"},
    {help::CommandContext(cmd::kWhoOwnsWhat), "who_owns_what.html"},
    {help::CommandContext(cmd::kPayUp), "payup.html"},
    {help::CommandContext(cmd::kSortByDate), "main_window.html"},
    {help::CommandContext(cmd::kSortByPaidTo), "main_window.html"},
    {help::CommandContext(cmd::kCharts), "charts.html"},
    {help::CommandContext(cmd::kNextPane), "main_window.html"},
    {help::CommandContext(cmd::kPreviousPane), "main_window.html"},
    {help::CommandContext(cmd::kAtAGlance), "glance.html"},
    {help::CommandContext(cmd::kHelpTopics), "help.html"},
    {help::CommandContext(cmd::kContextHelp), "help.html"},
    {help::CommandContext(cmd::kHelp), "help.html"},
    {help::CommandContext(cmd::kTipOfTheDay), "tips.html"},
    {help::CommandContext(cmd::kWebSite), "help.html"},
    {help::CommandContext(cmd::kAbout), "help.html"},
};

}  // namespace

QString HelpTopicUrl(uint32_t context) {
  for (const Topic& t : kTopics) {
    if (t.context != context) continue;
    const QString topic = QStringLiteral(":/help/") + QLatin1String(t.file);
    // The fragment is cut off for the existence test only: for "main_window.html#summary" the
    // resource ":/help/main_window.html" is looked up, and "qrc:/help/main_window.html#summary" is
    // returned.
    return QFile::exists(topic.section('#', 0, 0)) ? QStringLiteral("qrc") + topic : QString();
  }
  return QString();
}

QString WebSiteAddress() {
  try {
    const ObjRef kept =
        Preferences::HomePage::Get(MakeRef(kPreferencesStore, pref_ref::kPreferences));
    // The field comes from the preferences file: only a text of that store is read.
    if (kept && StoreIdOf(kept) == kPreferencesStore) {
      const QString address = QString::fromStdU16String(ReadText(kept));
      // An empty text counts as no address kept. That case, a reference into another store and a
      // failed read all end at the built-in address, so the caller gets no exception from the
      // read.
      if (!address.isEmpty()) return address;
    }
  } catch (const std::exception&) {
  }
  return QString::fromLatin1(kWebSiteAddress);
}

bool IsWebAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return url.isValid() && !url.isRelative() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

HelpWindow::HelpWindow(Presentation presentation) : presentation_(presentation) {
  setAttribute(Qt::WA_DeleteOnClose);
  // With links not opened by the browser itself, a click only emits anchorClicked, and OnAnchor
  // decides what happens to it.
  setOpenLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &HelpWindow::OnAnchor);
  if (presentation == Presentation::kIntro) {
    setObjectName(QStringLiteral("helpIntro"));
    setWindowTitle(QStringLiteral("Divvyloom at a Glance"));
    resize(420, 360);
  } else {
    setObjectName(QStringLiteral("helpTask"));
    setWindowTitle(QStringLiteral("Divvyloom Help"));
    resize(560, 520);
  }
}

void HelpWindow::OnAnchor(const QUrl& url) {
  if (url.scheme() == QLatin1String("qrc") && url.path().startsWith(QLatin1String("/help/"))) {
    setSource(url);
  } else if (url.isRelative()) {
    // Resolved against the page on display: "print.html" clicked on qrc:/help/index.html loads
    // qrc:/help/print.html. An absolute address that fits none of the three cases, such as a
    // mailto link, does nothing.
    setSource(source().resolved(url));
  } else if (IsWebAddress(url.toString())) {
    QDesktopServices::openUrl(url);
  }
}

bool HelpWindows::Show(uint32_t context, QWidget* parent) {
  // Help takes over from whatever held the mouse.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  QWhatsThis::leaveWhatsThisMode();
  const QString url = HelpTopicUrl(context);
  // Decided before a window is touched, so a help window that is already open keeps its page.
  if (url.isEmpty()) {
    ShowMessage(parent, Text(kStringHelpFailed));
    return false;
  }
  // Only the bare context 101 gets the intro window. The command's own context, 0x10000 plus its
  // id, leads to the same page but opens it in the task window.
  const auto presentation = context == help::kAtAGlance ? HelpWindow::Presentation::kIntro
                                                        : HelpWindow::Presentation::kTask;
  // A reference to the member, so that a window created below is remembered for the next call.
  QPointer<HelpWindow>& w = presentation == HelpWindow::Presentation::kIntro ? intro_ : task_;
  // A window that was closed is already on its way out (it deletes itself on close).
  if (!w || !w->isVisible()) w = new HelpWindow(presentation);
  w->setSource(QUrl(url));
  w->show();
  // A reused window may lie behind others, where show() alone would not bring it forward.
  w->raise();
  w->activateWindow();
  return true;
}

void HelpWindows::CloseAll() {
  if (task_) task_->close();
  if (intro_) intro_->close();
}

}  // namespace dl
