/*
 * Turns exceptions into user messages and shows them one at a time. RunGuarded catches what a
 * command throws, has FailureText word it, queues it through Report, then calls Recover. ShowNext
 * takes texts from the queue in order of arrival, holding them back while a paint is under way or
 * another box is open.
 */
#include "app/failure_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "document/error_messages.h"
#include "platform/file.h"
#include "resources/strings.h"
#include "store/store.h"

namespace dl {

QString Text(StringId id) {
  const char* text = LoadString(id);
  return text ? QString::fromUtf8(text) : QString();
}

QString PromptOf(StringId id) {
  return Text(id).section('\n', 0, 0);
}

// For "Open\nOpens a file\nMore" this gives "Opens a file"; a text of one line serves whole.
QString TooltipOf(StringId id) {
  const QString s = Text(id);
  return s.contains('\n') ? s.section('\n', 1, 1) : s;
}

// A handler that finds nothing to say falls out of the try block to the general message at the
// end, so an empty what() never yields an empty box.
QString FailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FileError& e) {
    const QString name = QString::fromStdString(e.path());
    const QString message = Text(ErrorMessageId(e));
    if (!name.isEmpty() && message.contains(QLatin1String("%1"))) return message.arg(name);
    if (*e.what()) return QString::fromUtf8(e.what());
  } catch (const Error& e) {
    // A refused entry has its message; any other failure says what it is.
    if (e.kind() == ErrorKind::kRefused && e.entry_code() != 0) return Text(ErrorMessageId(e));
    if (*e.what()) return QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    if (*e.what()) return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return Text(kUnexpectedErrorMessage);
}

void ShowMessage(QWidget* parent, const QString& text, bool warning) {
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information,
                  QStringLiteral("Divvyloom"), text, QMessageBox::Ok, parent);
  box.exec();
}

// Never deleted, so it outlasts static destruction at exit.
FailureReporter& FailureReporter::Instance() {
  static FailureReporter* reporter = new FailureReporter;
  return *reporter;
}

void FailureReporter::Report(const QString& text) {
  queue_.append(text);
  if (paint_depth_ > 0 || showing_) {
    QTimer::singleShot(0, this, &FailureReporter::ShowNext);
    return;
  }
  ShowNext();
}

void FailureReporter::ReportPaintFailure(const QString& text) {
  // Closing the box can trigger a repaint that fails again; without this check the same message
  // would keep returning.
  if (paint_failures_.contains(text)) return;
  paint_failures_.append(text);
  Report(text);
}

void FailureReporter::ShowNext() {
  if (showing_ || queue_.isEmpty() || paint_depth_ > 0) return;
  // Set before the box opens, because its nested event loop can deliver events that fail and call
  // Report again.
  showing_ = true;
  const QString text = queue_.takeFirst();
  QWidget* parent = QApplication::activeWindow();
  if (parent) parent->activateWindow();
  ShowMessage(parent, text);
  showing_ = false;
  if (!queue_.isEmpty()) QTimer::singleShot(0, this, &FailureReporter::ShowNext);
}

void FailureReporter::Recover() {
  // A failure inside the recovery itself is reported once and recovers no further.
  if (recovering_) return;
  recovering_ = true;
  try {
    if (recovery_) recovery_();
  } catch (...) {
    Report(FailureText(std::current_exception()));
  }
  // Reached even when the callback threw, since that exception ends in the catch above.
  ObjRecoverHeap();
  recovering_ = false;
}

bool RunGuarded(const std::function<void()>& command) {
  try {
    command();
    // After a command succeeds, a paint failure already shown may be reported anew.
    FailureReporter::Instance().ForgetPaintFailures();
    return true;
  } catch (...) {
    FailureReporter& r = FailureReporter::Instance();
    r.Report(FailureText(std::current_exception()));
    r.Recover();
    return false;
  }
}

}  // namespace dl
