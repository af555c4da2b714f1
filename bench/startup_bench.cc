// Program start to the first painted main window, against a bare Qt main window started the same
// way. Each iteration starts this executable again as a child (a fresh process, offscreen
// platform, the same preferences folder every time, as a user's) that runs one start: a bare
// QMainWindow, the same with a menu and a status text, or the program's own start (RunProgram, as
// the installed program runs it). The time runs from the parent's spawn to the end of the first
// paint of the child's main window (the next turn of its event loop), which the child reports on
// its standard output before it ends as the program ends. The program also starts with
// a document of 1,000 and of 50,000 receipts named on its command line (made once, before).
// The bare window also starts from a program of its own (startup_bare_window) that links only Qt
// Widgets.
//   startup_bench                                # the benchmarks
//   startup_bench --child=program|bare|text SPAWN_NS [FILE.DL]  # one child start
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "bench/first_paint.h"
#include "bench/ledger_doc.h"
#include "document/engine_start.h"

extern char** environ;

namespace dl::bench {
namespace {

int RunChild(const std::string& what, int64_t spawned, const char* file, char* argv0) {
  if (what == "bare" || what == "text") return RunBareChild(argv0, spawned, what == "text");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The program's main window; a document named on the command line that did not open (a new
  // one instead) is no measure of opening one.
  FirstPaint first(spawned, [named = file != nullptr](QObject* painted) {
    auto* window = qobject_cast<MainWindow*>(painted);
    if (window == nullptr) return -1;
    return named && window->document().never_saved() ? 1 : 0;
  });
  first.Watch();
  // The program's start as the program runs it: the same command line but for the child's
  // switches.
  char* argv[] = {argv0, const_cast<char*>(file), nullptr};
  return RunProgram(file != nullptr ? 2 : 1, argv);
}

// Starts `exe` (this executable when empty) once per iteration: `exe [MODE] SPAWN_NS [FILE]`.
void StartChild(benchmark::State& state, std::string exe, const std::string& mode,
                const std::string& file = {}) {
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
  setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
  if (exe.empty()) exe = "/proc/self/exe";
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
    std::vector<char*> args = {exe.data()};
    if (!mode.empty()) args.push_back(const_cast<char*>(mode.c_str()));
    args.push_back(const_cast<char*>(spawned.c_str()));
    if (!file.empty()) args.push_back(const_cast<char*>(file.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int started = posix_spawn(&pid, exe.c_str(), &files, nullptr, args.data(), environ);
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

std::string g_folder;
std::string g_bare_program;  // startup_bare_window, beside this executable

void BM_StartBareMainWindow(benchmark::State& state) {
  StartChild(state, {}, "--child=bare");
}
// The same bare window from a program that links only Qt Widgets: no libraries of the program to
// load and relocate.
void BM_StartBareQtProgram(benchmark::State& state) {
  StartChild(state, g_bare_program, {});
}
void BM_StartBareMainWindowWithText(benchmark::State& state) {
  StartChild(state, {}, "--child=text");
}
void BM_StartProgram(benchmark::State& state) {
  StartChild(state, {}, "--child=program");
}

// Program start with a document of state.range(0) receipts (and the entry row) on the command
// line, to the first paint of its main window.
void BM_StartProgramWithDocument(benchmark::State& state) {
  static std::map<int64_t, std::string> made;
  std::string& file = made[state.range(0)];
  if (file.empty()) {
    file = g_folder + "/" + std::to_string(state.range(0)) + ".DL";
    WriteEntryRowDocument(static_cast<uint32_t>(state.range(0)), file);
  }
  StartChild(state, {}, "--child=program", file);
}
BENCHMARK(BM_StartBareMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartBareQtProgram)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartBareMainWindowWithText)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartProgram)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StartProgramWithDocument)
    ->Arg(1000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace dl::bench

int main(int argc, char** argv) {
  using namespace dl::bench;
  if (argc > 2 && std::strncmp(argv[1], "--child=", 8) == 0)
    return RunChild(argv[1] + 8, std::atoll(argv[2]), argc > 3 ? argv[3] : nullptr, argv[0]);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("dl-startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  g_folder = folder.string();
  g_bare_program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "startup_bare_window")
          .string();
  dl::EngineStartPrivate();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dl::EngineStopPrivate();
  std::filesystem::remove_all(folder);
  return 0;
}
