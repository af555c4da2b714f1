#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds (default 30), all at once,
# from its seeds and the kept reproducers, always with -seed=1 so that a landing never depends on
# luck. Prints the executions of each target; exits non-zero when any target finds a crash, a
# leak, a timeout or a broken invariant (the input is kept in build-fuzz/fuzz/findings/).
# For long runs with other seeds: scripts/fuzz-long.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh
seconds=${1:-30}
fuzz_build_targets

# The kept reproducers and the seeds, once each (the CTest cases of the fuzz build).
(cd "$fuzz_build" && ctest --output-on-failure -R '^(fuzz_seeds|[a-z_]+_fuzz_inputs)$')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$fuzz_build/fuzz/findings"
"$fuzz_build/fuzz/dl_fuzz_seeds" "$work/seeds"
pids=()
for t in "${fuzz_targets[@]}"; do
  fuzz_seed_corpus "$t" "$work/seeds" "$work/corpus/$t"
  fuzz_start "$t" "$seconds" 1 "$work/corpus/$t" "$work/$t.log" "$findings"
  pids+=($!)
done
status=0
for i in "${!fuzz_targets[@]}"; do
  t=${fuzz_targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  fuzz_report "$t" "$work/$t.log" "$rc"
  if [[ $rc != 0 ]]; then status=1; fi
done
exit $status
