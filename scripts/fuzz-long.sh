#!/usr/bin/env bash
# Long fuzz runs, outside CI: every target (or those named) for an hour each by default, all at
# once, from a corpus kept between runs in build-fuzz/fuzz/corpus/ (seeded with the seeds and the
# kept reproducers), so coverage builds up from run to run.
#   scripts/fuzz-long.sh [--seconds N] [--seed N] [TARGET...]
# The seed varies from run to run unless given; it is printed (target k runs with seed + k) so that
# a finding can be replayed: build-fuzz/fuzz/TARGET_fuzz -seed=S CORPUS, or the input alone with
# build-fuzz/fuzz/TARGET_fuzz FINDING. Findings are kept in build-fuzz/fuzz/findings/; keep each
# reproducer in fuzz/regressions/TARGET/ with its fix.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh
seconds=3600
seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 2147483000 + 1 ))
targets=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [[ ${#targets[@]} -eq 0 ]]; then targets=("${fuzz_targets[@]}"); fi
fuzz_targets=("${targets[@]}")
echo "fuzz-long: seed $seed, $seconds s per target: ${targets[*]}"
fuzz_build_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fuzz_build/fuzz/dl_fuzz_seeds" "$work/seeds"
logs="$fuzz_build/fuzz/logs"
mkdir -p "$logs"
pids=()
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  corpus="$fuzz_build/fuzz/corpus/$t"
  fuzz_seed_corpus "$t" "$work/seeds" "$corpus"
  echo "fuzz-long: $t with -seed=$((seed + k)), log $logs/$t.log"
  fuzz_start "$t" "$seconds" "$((seed + k))" "$corpus" "$logs/$t.log" "$fuzz_build/fuzz/findings"
  pids+=($!)
done
status=0
for k in "${!targets[@]}"; do
  rc=0
  wait "${pids[$k]}" || rc=$?
  echo "seed $((seed + k)): $(fuzz_report "${targets[$k]}" "$logs/${targets[$k]}.log" "$rc")"
  if [[ $rc != 0 ]]; then status=1; fi
done
exit $status
