#!/usr/bin/env bash
# How large a household works at the program's own heap: for each receipt count, a generated
# ledger is imported with divvyloom-tool, checked and tallied, and then opened, scanned, edited,
# paid up, compacted whole (undone and redone), saved and closed by bench/capacity.
# Usage: scripts/capacity.sh [RECEIPTS ...]   (default: 20000 100000 200000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-perf"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDL_BENCH=ON >/dev/null
cmake --build "$build" --target capacity divvyloom-tool >/dev/null
tool="$build/tools/divvyloom-tool"
capacity="$build/bench/capacity"
work="$(mktemp -d "${TMPDIR:-/tmp}/dl-capacity-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Runs a command, printing its wall time in ms and its peak resident memory in MiB.
timed() {
  local name="$1"
  shift
  local start end
  start=$(date +%s%N)
  if /usr/bin/time -f "%M" -o "$work/rss" "$@" >"$work/out" 2>&1; then
    end=$(date +%s%N)
    printf '%-22s %10.1f ms %8d MiB resident\n' "$name" "$(((end - start) / 1000))e-3" \
      "$(($(tail -1 "$work/rss") / 1024))"
  else
    printf '%-22s FAILED: %s\n' "$name" "$(grep -v '^Command exited' "$work/out" | tail -1)"
    return 1
  fi
}

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000 200000)
status=0
for count in "${sizes[@]}"; do
  echo "== $count receipts"
  "$capacity" json "$count" "$work/ledger.json"
  printf '%-22s %10s    %s\n' "ledger" "" "$(du -h "$work/ledger.json" | cut -f1) of JSON"
  rm -f "$work/doc.DL"
  if timed "import" "$tool" import "$work/ledger.json" "$work/doc.DL" &&
    timed "check" "$tool" check "$work/doc.DL" &&
    timed "tally" "$tool" tally "$work/doc.DL"; then
    printf '%-22s %10s    %s\n' "document" "" "$(du -h "$work/doc.DL" | cut -f1)"
    "$capacity" run "$work/doc.DL" || status=1
    timed "check after the run" "$tool" check "$work/doc.DL" || status=1
  else
    status=1
  fi
done
exit $status
