#!/usr/bin/env bash
# Takes the user guide's pictures again from the real program: imports the example household
# (tests/screenshots/household.json) with divvyloom-tool, opens it in the program's windows on the
# offscreen platform with private preferences, and writes the PNGs into docs/images/ (metadata
# stripped, so that the same windows give the same files).
#   bash scripts/screenshots.sh [BUILD_DIR]     (default build-release, as scripts/run.sh builds it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDL_WERROR=OFF >/dev/null
fi
cmake --build "$build" --target screenshots divvyloom-tool >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg" "$work/tmp" docs/images
mkdir -m 700 "$work/rt"
"$build/tools/divvyloom-tool" import tests/screenshots/household.json "$work/house.DL" 2>/dev/null
XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work/rt TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen \
  "$build/tests/screenshots/screenshots" "$work/house.DL" tests/screenshots/expenses.csv "$work/out" 2> >(grep -v '^This plugin does not support' >&2) >/dev/null
for png in "$work"/out/*.png; do
  convert "$png" -strip "docs/images/$(basename "$png")"
  echo "docs/images/$(basename "$png") ($(stat -c %s "docs/images/$(basename "$png")") bytes)"
done
