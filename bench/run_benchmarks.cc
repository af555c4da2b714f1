/*
 * Sets up a temporary folder, the private engine and the collation, runs the registered
 * benchmarks, then stops the engine and removes the folder.
 */
#include "bench/run_benchmarks.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "document/engine_start.h"
#include "platform/locale.h"
#include "store/object_heap.h"

namespace dl::bench {

int RunDocumentBenchmarks(int argc, char** argv, const std::string& name, std::string* folder) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("dl-" + name + "-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(path);
  *folder = path.string();
  EngineStartPrivate(kDefaultHeapSize);
  SetCollationLocale("en_US");
  benchmark::Initialize(&argc, argv);
  // By now *folder must be set, because benchmark bodies build their file paths from it.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  EngineStopPrivate();
  std::filesystem::remove_all(path);
  return 0;
}

}  // namespace dl::bench
