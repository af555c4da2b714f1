// Where failures meet the user. Every command runs through RunGuarded, and the application's
// notify() catches whatever escapes an event handler: the failure is reported in a message box
// with its own text (a file error as the file message naming its file, otherwise the exception's
// text, else 32842 "An unexpected error occurred."), the recovery hook rebuilds the window, and
// the program goes on. A report is never shown from inside a paint or while another report is
// open: it waits in a queue and is shown once the event loop is back at the top.
#ifndef DIVVYLOOM_APP_FAILURE_REPORT_H_
#define DIVVYLOOM_APP_FAILURE_REPORT_H_

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

#include "resources/strings.h"

class QWidget;

namespace dl {

// The message for a caught exception (also used for failures handled where they happen).
QString FailureText(const std::exception_ptr& failure);
// A message box with the program's title as caption, over `parent`.
void ShowMessage(QWidget* parent, const QString& text, bool warning = true);
// String `id` of the string table, as text; "" when there is none.
QString Text(StringId id);
// The part of string `id` before (prompt) or after (tooltip) its newline.
QString PromptOf(StringId id);
QString TooltipOf(StringId id);

class FailureReporter : public QObject {
  Q_OBJECT

 public:
  static FailureReporter& Instance();

  // Reports the failure now, or queues it while painting or while a report is open.
  void Report(const QString& text);
  // A failure inside a paint: reported once, however often the repaints meet it, until a command
  // has run again (the box itself causes repaints).
  void ReportPaintFailure(const QString& text);
  void ForgetPaintFailures() { paint_failures_.clear(); }
  // Runs after a failure was caught: rebuilds the window from the store (set by the main window).
  void SetRecoveryHook(std::function<void()> hook) { recovery_ = std::move(hook); }
  void Recover();

  // Kept by the application's notify(): paints in progress.
  int& paint_depth() { return paint_depth_; }

 private:
  void ShowNext();

  QStringList queue_;
  QStringList paint_failures_;
  bool showing_ = false;
  bool recovering_ = false;
  int paint_depth_ = 0;
  std::function<void()> recovery_;
};

// Runs `command`, catching what it throws: reported, then Recover(). False when it failed.
bool RunGuarded(const std::function<void()>& command);

}  // namespace dl

#endif  // DIVVYLOOM_APP_FAILURE_REPORT_H_
