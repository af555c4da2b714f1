// Program start to the first painted main window, against a bare Qt main window started the same
// way. Each iteration starts this executable again as a child (a fresh process, offscreen
// platform, the same preferences folder every time, as a user's) that runs one start: a bare
// QMainWindow, the same with a menu and a status text, or the program's own start (RunProgram, as
// the installed program runs it). The time runs from the parent's spawn to the end of the first
// paint of the child's main window (the next turn of its event loop), which the child reports on
// its standard output before it ends as the program ends. The program also starts with
// a document of 1,000 and of 50,000 receipts named on its command line (made once, before).
//   startup_bench                                # the benchmarks
//   startup_bench --child=program|bare|text SPAWN_NS [FILE.DL]  # one child start
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "app/application.h"
#include "app/main_window.h"
#include "bench/ledger_doc.h"
#include "document/engine_start.h"

extern char** environ;

namespace {

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Reports the time since the spawn. A function of its own, called once, so that a profile can
// end at the first paint: valgrind --tool=callgrind --dump-before='*ReportFirstPaint*'.
[[gnu::noinline]] void ReportFirstPaint(int64_t spawned) {
  std::printf("%lld\n", static_cast<long long>(NowNs() - spawned));
  std::fflush(stdout);
}

// Once the main window (a dl::MainWindow, when `program`) has painted for the first time: reports
// the time since the spawn and ends the loop. Watching the application object, so the program's own
// start (RunProgram, which makes the application) is watched from its first event on; a document
// named on the command line that did not open (a new one instead) ends the child with status 1.
class FirstPaint : public QObject {
 public:
  FirstPaint(int64_t spawned, bool program, bool named_file)
      : spawned_(spawned), program_(program), named_file_(named_file) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || painted_) return false;
    auto* window = qobject_cast<dl::MainWindow*>(watched);
    if (program_ && window == nullptr) return false;
    painted_ = true;
    // Queued: reported once the whole window has painted (its children paint after it), and
    // ended from whichever event loop runs (the start may run one before its own).
    const int status = named_file_ && window->document().never_saved() ? 1 : 0;
    QMetaObject::invokeMethod(
        qApp,
        [this, status] {
          ReportFirstPaint(spawned_);
          QCoreApplication::exit(status);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  int64_t spawned_;
  bool program_;
  bool named_file_;
  bool painted_ = false;
};

FirstPaint* g_first = nullptr;

void WatchApplication() {
  qApp->installEventFilter(g_first);
}

int RunChild(const std::string& what, int64_t spawned, const char* file, char* argv0) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  alarm(60);  // a child that never paints (a message box waiting for a click) ends all the same
  FirstPaint first(spawned, what == "program", file != nullptr);
  g_first = &first;
  qAddPreRoutine(WatchApplication);
  if (what == "bare" || what == "text") {
    int argc = 1;
    char* argv[] = {argv0, nullptr};
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(551, 446);
    // "text": the first text a window shows costs Qt its font set-up; this one pays it too.
    if (what == "text") {
      window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&New"));
      window.statusBar()->addWidget(new QLabel(QStringLiteral("For Help, press F1")));
    }
    window.show();
    return app.exec();
  }
  // The program's start as the program runs it: the same command line but for the child's
  // switches.
  char* argv[] = {argv0, const_cast<char*>(file), nullptr};
  return dl::RunProgram(file != nullptr ? 2 : 1, argv);
}

void StartChild(benchmark::State& state, const char* what, const std::string& file = {}) {
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
  setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
  const std::string mode = std::string("--child=") + what;
  char self[] = "/proc/self/exe";
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&files, out[0]);
    const std::string spawned = std::to_string(NowNs());
    char* args[] = {self, const_cast<char*>(mode.c_str()), const_cast<char*>(spawned.c_str()),
                    file.empty() ? nullptr : const_cast<char*>(file.c_str()), nullptr};
    pid_t pid;
    const int started = posix_spawn(&pid, self, &files, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    char text[32] = {};
    const ssize_t n = started == 0 ? read(out[0], text, sizeof text - 1) : 0;
    close(out[0]);
    int status = 0;
    if (started == 0) waitpid(pid, &status, 0);
    if (started != 0 || n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child failed");
      return;
    }
    state.SetIterationTime(static_cast<double>(std::atoll(text)) * 1e-9);
  }
}

void BM_StartBareMainWindow(benchmark::State& state) {
  StartChild(state, "bare");
}
void BM_StartBareMainWindowWithText(benchmark::State& state) {
  StartChild(state, "text");
}
void BM_StartProgram(benchmark::State& state) {
  StartChild(state, "program");
}
std::string g_folder;

// Program start with a document of state.range(0) receipts (and the entry row) on the command
// line, to the first paint of its main window.
void BM_StartProgramWithDocument(benchmark::State& state) {
  static std::map<int64_t, std::string> made;
  std::string& file = made[state.range(0)];
  if (file.empty()) {
    file = g_folder + "/" + std::to_string(state.range(0)) + ".DL";
    dl::bench::WriteEntryRowDocument(static_cast<uint32_t>(state.range(0)), file);
  }
  StartChild(state, "program", file);
}
BENCHMARK(BM_StartBareMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartBareMainWindowWithText)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartProgram)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartProgramWithDocument)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strncmp(argv[1], "--child=", 8) == 0)
    return RunChild(argv[1] + 8, std::atoll(argv[2]), argc > 3 ? argv[3] : nullptr, argv[0]);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dl-startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  g_folder = folder.string();
  dl::EngineStartPrivate();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dl::EngineStopPrivate();
  std::filesystem::remove_all(folder);
  return 0;
}
