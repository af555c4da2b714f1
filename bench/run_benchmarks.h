// The main of a benchmark program that works on documents of its own.
#ifndef DIVVYLOOM_BENCH_RUN_BENCHMARKS_H_
#define DIVVYLOOM_BENCH_RUN_BENCHMARKS_H_

#include <string>

namespace dl::bench {

// Runs the benchmarks of this program on the private engine at the program's heap, with the
// en_US collation, and *folder naming a temporary folder "dl-NAME-bench-PID" for their documents,
// removed afterwards. Returns main's status.
int RunDocumentBenchmarks(int argc, char** argv, const std::string& name, std::string* folder);

}  // namespace dl::bench

#endif  // DIVVYLOOM_BENCH_RUN_BENCHMARKS_H_
