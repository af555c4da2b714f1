#!/usr/bin/env bash
# Checks that dependencies point down only: every quoted include of a source folder names a folder
# at its own layer or below, the layers under the windows include no Qt header, nothing above
# store/ reaches the engine's state through Eng(), and (given its path) divvyloom-tool links no Qt.
#   bash scripts/check-layers.sh [PATH/TO/divvyloom-tool]
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders each folder's sources may include. values/ reads the string table in resources/,
# never the other way; tools/ sits beside document/; the Qt folders may include one another.
below_qt="platform store resources values ledger document"
declare -A allowed=(
  [platform]="platform"
  [store]="platform store"
  [resources]="platform store resources"
  [values]="platform store resources values"
  [ledger]="platform store resources values ledger"
  [document]="platform store resources values ledger document"
  [tools]="$below_qt tools"
  [app]="$below_qt app entry dialogs printing charts"
  [entry]="$below_qt app entry dialogs printing charts"
  [dialogs]="$below_qt app entry dialogs printing charts"
  [printing]="$below_qt app entry dialogs printing charts"
  [charts]="$below_qt app entry dialogs printing charts"
)
qt_free="platform store resources values ledger document tools"
above_store="resources values ledger document tools app entry dialogs printing charts"

failed=0
fail() {
  echo "check-layers: $*" >&2
  failed=1
}

for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  # An include with no folder in its name is the folder's own file.
  while IFS= read -r hit; do
    fail "upward include: $hit"
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$dir" |
    awk -v ok=" ${allowed[$dir]} " '{ t = $0; sub(/.*"/, "", t); sub(/\/$/, "", t)
      if (index(ok, " " t " ") == 0) print }' || true)
done

for dir in $qt_free; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    fail "Qt header below the windows: $hit"
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+<Qt?[A-Z]' "$dir" || true)
done

for dir in $above_store; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    fail "engine state used above store/: $hit"
  done < <(grep -rnE '\b(Eng\(\)|g_engine)' "$dir" || true)
done

if [ $# -ge 1 ]; then
  if ! libs=$(ldd "$1"); then
    fail "cannot list the libraries of $1"
  elif grep -qi 'libQt' <<<"$libs"; then
    fail "$1 links Qt: $(grep -i 'libQt' <<<"$libs" | awk '{print $1}' | tr '\n' ' ')"
  fi
fi

exit "$failed"
