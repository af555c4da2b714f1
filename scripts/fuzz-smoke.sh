#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds (default 30), all at once,
# from its seeds and the kept reproducers. Prints the executions of each target; exits non-zero
# when any target finds a crash, a leak, a timeout or a broken invariant (the input is kept in
# build-fuzz/fuzz/findings/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-fuzz
targets=(store_open document rewrite value_text)
if [[ -f tools/json_reader.cc ]]; then targets+=(import_json); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDL_WERROR=ON -DDL_SANITIZE=ON \
      -DDL_FUZZ=ON -DDL_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target dl_fuzz_seeds "${targets[@]/%/_fuzz}"

# The kept reproducers and the seeds, once each (the CTest cases of the fuzz build).
(cd "$build" && ctest --output-on-failure -R '^(fuzz_seeds|[a-z_]+_fuzz_inputs)$')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$build/fuzz/findings"
mkdir -p "$findings"
"$build/fuzz/dl_fuzz_seeds" "$work/seeds"
for t in "${targets[@]}"; do
  corpus="$work/corpus/$t"
  mkdir -p "$corpus"
  case $t in
    rewrite) cp "$work/seeds/rewrite/"* "$corpus/" ;;
    store_open | document) cp "$work/seeds/documents/"* "$corpus/" ;;
    *) cp "fuzz/corpus/$t/"* "$corpus/" ;;
  esac
  if [[ -d fuzz/regressions/$t ]]; then cp fuzz/regressions/$t/* "$corpus/"; fi
  mkdir -p "$work/tmp-$t"
  TMPDIR="$work/tmp-$t" ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/${t}_fuzz" \
    -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "$corpus" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz $t: ${runs:-?} executions, no finding"
  else
    echo "fuzz $t: FINDING"
    grep -E "ERROR|SUMMARY|Test unit written|#[0-9]+ 0x.* in dl::" "$work/$t.log" | head -20
    status=1
  fi
done
exit $status
