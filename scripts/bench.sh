#!/usr/bin/env bash
# Builds the Release benchmarks and runs our store against SQLite on the household workloads,
# printing the median of 5 repetitions of each and the ratio ours / SQLite from the same run.
# Usage: scripts/bench.sh [extra Google Benchmark flags, e.g. --benchmark_filter=Keystroke]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-perf"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDL_BENCH=ON >/dev/null
cmake --build "$build" --target compare_bench >/dev/null
out="$build/compare_bench.json"
"$build/bench/compare_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
print("cores:", data["context"]["num_cpus"])
med = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    side, rest = b["run_name"].split("_", 1)
    work, size = rest.split("/")[:2]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
    med[(side, work, int(size))] = b["real_time"] * scale
print(f"{'workload':<20}{'receipts':>9}{'ours us':>12}{'SQLite us':>12}{'ours/SQLite':>13}")
for (side, work, size), t in sorted(med.items(), key=lambda k: (k[0][1], k[0][2])):
    if side != "Ours":
        continue
    s = med.get(("Sqlite", work, size))
    ratio = f"{t / s:.2f}" if s else "-"
    print(f"{work:<20}{size:>9}{t:>12.1f}{(s or 0):>12.1f}{ratio:>13}")
PY
