# What the fuzz scripts share (sourced, not run): the fuzz build and how one target is run.
# The targets are built with optimisation (-O1) under ASan and UBSan: at -O0 a document target
# runs a few hundred inputs a second, at -O1 over a thousand, with the same checks.
fuzz_build=build-fuzz
fuzz_targets=(store_open document rewrite value_text import_json import_ledger export_csv csv_import)

# Configures and builds the targets and the seed writer.
fuzz_build_targets() {
  cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
        -DDL_WERROR=ON -DDL_SANITIZE=ON -DDL_FUZZ=ON -DDL_BENCH=OFF \
        -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$fuzz_build" -j "$(nproc)" --target dl_fuzz_seeds "${fuzz_targets[@]/%/_fuzz}"
}

# fuzz_seed_corpus TARGET SEEDS DIR: copies the target's seeds (SEEDS is what dl_fuzz_seeds
# wrote) and its kept reproducers into DIR.
fuzz_seed_corpus() {
  local t=$1 seeds=$2 dir=$3
  mkdir -p "$dir"
  case $t in
    rewrite) cp "$seeds/rewrite/"* "$dir/" ;;
    store_open | document | export_csv) cp "$seeds/documents/"* "$dir/" ;;
    import_ledger) cp fuzz/corpus/import_json/* "$dir/" ;;
    *) cp "fuzz/corpus/$t/"* "$dir/" ;;
  esac
  if [[ -d fuzz/regressions/$t ]]; then cp fuzz/regressions/$t/* "$dir/"; fi
}

# fuzz_start TARGET SECONDS SEED CORPUS LOG FINDINGS: starts the target in the background (its
# pid in $!), with scratch files in a folder of its own next to the log.
fuzz_start() {
  local t=$1 seconds=$2 seed=$3 corpus=$4 log=$5 findings=$6
  local dict=()
  if [[ -f fuzz/$t.dict ]]; then dict=(-dict="fuzz/$t.dict"); fi
  mkdir -p "$log.tmp" "$findings"
  TMPDIR="$log.tmp" ASAN_OPTIONS=detect_leaks=1 "$fuzz_build/fuzz/${t}_fuzz" \
    -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$findings/$t-" "$corpus" >"$log" 2>&1 &
}

# fuzz_report TARGET LOG STATUS: one line per target (executions, rate, coverage) or the finding.
fuzz_report() {
  local t=$1 log=$2 status=$3
  rm -rf "$log.tmp"
  local runs rate cov pcs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  pcs=$(sed -n 's/.*Loaded 1 PC tables (\([0-9]*\) PCs).*/\1/p' "$log" | head -1)
  if [[ $status == 0 ]]; then
    echo "fuzz $t: ${runs:-?} executions (${rate:-?}/s), coverage ${cov:-?} of ${pcs:-?} PCs, no finding"
  else
    echo "fuzz $t: FINDING"
    grep -E "ERROR|SUMMARY|Test unit written|#[0-9]+ 0x.* in dl::" "$log" | head -20
  fi
}
