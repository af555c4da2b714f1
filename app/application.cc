#include "app/application.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <iostream>

#include "app/artwork.h"
#include "app/command_line.h"
#include "app/desktop_registration.h"
#include "app/failure_report.h"
#include "app/help_window.h"
#include "app/instance_channel.h"
#include "app/main_window.h"
#include "app/queued_call.h"
#include "app/splash.h"
#include "document/engine_start.h"
#include "document/error_messages.h"
#include "ledger/records.h"
#include "printing/report_printing.h"

namespace dl {

namespace {

constexpr StringId kStringAlreadyOpen{32848};
constexpr StringId kStringCouldNotStart{32881};
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

// The self-pipe the termination signals write to; the event loop reads the other end.
int signal_pipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  const ssize_t ignored = write(signal_pipe[0], &byte, 1);
  (void)ignored;
}

// The start-up's last windows: the setup wizard over a new empty document, then the Quick Start
// topic while it is pending, then the tip of the day when the user wants tips at start-up.
void FinishStartUp(MainWindow& window) {
  if (!window.isVisible()) return;  // the program is ending already
  window.RunStartUpSetup();
  if (!window.isVisible()) return;
  const ObjRef prefs = MakeRef(kPreferencesStore, pref_ref::kPreferences);
  bool quick_start = false, tips = false;
  try {
    quick_start = Preferences::QuickStartPending::Get(prefs) != 0;
    tips = Preferences::TipsAtStartup::Get(prefs) != 0;
  } catch (const std::exception&) {
  }
  if (quick_start) window.help().Show(help::kQuickStart, &window);
  if (tips) window.Execute(cmd::kTipOfTheDay);
}

// The splash over the window; once it has gone, FinishStartUp.
void ShowSplashThenFinish(MainWindow& window) {
  if (!window.isVisible()) return;  // the program is ending already
  SplashWindow::Enable(true);
  SplashWindow* splash = SplashWindow::Show(&window);
  SplashWindow::Enable(false);
  const auto after_splash = [&window] { FinishStartUp(window); };
  if (splash)
    QObject::connect(splash, &QObject::destroyed, &window, after_splash, Qt::QueuedConnection);
  else
    QTimer::singleShot(0, &window, after_splash);
}

void Refuse(StringId id) {
  // Also on stderr, for whoever started the program from a terminal or a script.
  std::cerr << "divvyloom: " << Text(id).toStdString() << "\n";
  ShowMessage(nullptr, Text(id));
}

bool NamesPlatform(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "-platform") != args.end() ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The printing switches: the document's receipts printed on the default printer, or the one named
// (a name ending in ".pdf" that names no printer is the PDF file to write), without any window;
// then the end. The run keeps a store 0 of its own, so it works beside a running copy.
int PrintSwitch(const CommandLine& line, const std::vector<std::string>& args, int argc,
                char** argv) {
  // A print needs no screen.
  if (!NamesPlatform(args)) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  const QFileInfo file(QString::fromStdString(line.file));
  QString printer = QString::fromStdString(line.printer);
  QString pdf = file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".pdf"));
  if (printer.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
      !QPrinterInfo::availablePrinterNames().contains(printer)) {
    pdf = QFileInfo(printer).absoluteFilePath();
    printer = QStringLiteral("");
  }
  QString error;
  bool printed = false;
  try {
    EngineStartPrivate();
  } catch (const std::exception& e) {
    std::cerr << "divvyloom: " << e.what() << "\n";
    return kExitFailed;
  }
  {
    Document document;
    try {
      if (document.Open(file.absoluteFilePath().toStdString()) != Document::OpenResult::kOpened)
        error = Text(kIncompatibleDocumentMessage);
      else
        printed = PrintWithoutDialog(document, file.fileName(), printer, pdf, &error);
    } catch (...) {
      error = FailureText(std::current_exception());
    }
    try {
      document.Close();
    } catch (const std::exception&) {
    }
  }
  EngineStopPrivate();
  if (!printed) {
    std::cerr << "divvyloom: " << line.file << ": nothing was printed: " << error.toStdString()
              << "\n";
    return kExitFailed;
  }
  return 0;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Divvyloom"));
  setApplicationVersion(QString::fromLatin1(kProgramVersion));
  // Lets the desktop match the windows to the installed entry and its icon.
  setDesktopFileName(QString::fromLatin1(kDesktopId));
  // The same icon for the windows themselves, wherever the program was started from.
  setWindowIcon(SquareArtIcon(QString::fromLatin1(art::kIcon)));
}

void Application::CatchTerminationSignals() {
  if (signal_pipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) == 0) {
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Application::OnSignal);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
  }
}

Application::~Application() {
  if (signal_pipe[0] >= 0) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
    close(signal_pipe[0]);
    close(signal_pipe[1]);
    signal_pipe[0] = signal_pipe[1] = -1;
  }
}

void Application::OnSignal() {
  char byte;
  if (read(signal_pipe[1], &byte, 1) != 1) return;
  terminating_ = true;
  // Whatever waits for an answer (a start-up message box, a dialog) gives up, so its loop ends
  // and the code that opened it goes on to the end.
  for (QWidget* w : topLevelWidgets()) {
    if (!w->isVisible() || !w->isModal()) continue;
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->done(QDialog::Rejected);
    else
      w->close();
  }
  Q_EMIT terminationRequested();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  FailureReporter& reporter = FailureReporter::Instance();
  const bool paint = event->type() == QEvent::Paint;
  if (paint) ++reporter.paint_depth();
  struct PaintEnd {
    bool paint;
    FailureReporter& r;
    ~PaintEnd() {
      if (paint) --r.paint_depth();
    }
  } end{paint, reporter};
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (paint) {
      // Nothing is rolled back for a paint: it wrote nothing.
      reporter.ReportPaintFailure(FailureText(std::current_exception()));
    } else {
      reporter.Report(FailureText(std::current_exception()));
      reporter.Recover();
    }
    return true;
  }
}

bool CompositorPlacesWindows() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int RunProgram(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::cout << kUsageText;
      return 0;
    case CommandLine::Action::kVersion:
      std::cout << "divvyloom " << kProgramVersion << "\n";
      return 0;
    case CommandLine::Action::kUnregister: {
      // No window, no engine, no preferences: only the desktop's files change.
      QCoreApplication core(argc, argv);
      return Unregister();
    }
    case CommandLine::Action::kBadUsage:
      std::cerr << "divvyloom: " << line.error << "\n" << kUsageText;
      return kExitUsage;
    case CommandLine::Action::kPrint:
    case CommandLine::Action::kPrintTo:
      return PrintSwitch(line, args, argc, argv);
    case CommandLine::Action::kRun:
    case CommandLine::Action::kShellOpen:
      break;
  }

  Application app(argc, argv);
  app.CatchTerminationSignals();
  const QString file = line.file.empty()
                           ? QString()
                           : QFileInfo(QString::fromStdString(line.file)).absoluteFilePath();
  if (line.action == CommandLine::Action::kShellOpen && HandToRunningCopy(file)) return 0;

  switch (EngineStart(EngineStartOptions::FromEnvironment())) {
    case EngineStartResult::kOpen:
      break;
    case EngineStartResult::kInUse:
      Refuse(kStringAlreadyOpen);
      return kExitFailed;
    case EngineStartResult::kFailed:
      Refuse(kStringCouldNotStart);
      return kExitFailed;
  }

  int status = 0;
  {
    InstanceServer server;
    server.Listen();
    MainWindow window;
    QObject::connect(&server, &InstanceServer::openRequested, &window,
                     [&window](const QString& p) { window.OpenRequested({p}); });
    QObject::connect(&app, &Application::terminationRequested, &window, [&window] {
      window.CloseWithoutAsking();
      // However the window closed, the run ends. (A signal that comes before the loop runs, in a
      // message box of Start, ends the start instead: terminating() below.)
      if (!window.isVisible())
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                       if (manager.allowsInteraction() && !window.AskToSave()) manager.cancel();
                     });
    if (!window.Start(file)) {
      Refuse(kStringCouldNotStart);
      status = kExitFailed;
    } else if (app.terminating()) {
      // The signal came while Start waited in a message box: the end, before the loop.
      window.CloseWithoutAsking();
    } else {
      window.UpdateCommands();
      // An interactive start: once the window has painted, the splash over it, then (once the
      // splash has gone) the setup wizard for a new empty document, the Quick Start topic and the
      // tip of the day. The rest of the start-up runs from the event loop, so a termination signal
      // that arrives meanwhile ends the program as usual.
      new AfterFirstPaint(window, [&window] { ShowSplashThenFinish(window); });
      status = app.exec();
    }
    try {
      window.document().Close();
    } catch (const std::exception& e) {
      std::cerr << "divvyloom: " << e.what() << "\n";
    }
  }
  try {
    EngineStop();
  } catch (const std::exception& e) {
    std::cerr << "divvyloom: " << e.what() << "\n";
    if (status == 0) status = kExitFailed;
  }
  return status;
}

}  // namespace dl
