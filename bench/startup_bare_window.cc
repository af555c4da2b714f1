// The bare child of the start benchmark as a program of its own, linking only Qt Widgets: what a
// bare Qt main window costs without the program's libraries to load.
//   startup_bare_window SPAWN_NS
#include <cstdlib>

#include "bench/first_paint.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  return dl::bench::RunBareChild(argv[0], std::atoll(argv[1]), false);
}
