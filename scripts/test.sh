#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the sanitizer build of the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Fails fast on an upward include before anything is built; ctest repeats it with the tool's libraries.
bash scripts/check-layers.sh
jobs=$(nproc)
# The widget tests drive real windows without a display.
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDL_WERROR=ON -DDL_SANITIZE=ON \
      -DDL_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs")
bash scripts/fuzz-smoke.sh "${DL_FUZZ_SECONDS:-30}"
