#!/usr/bin/env bash
# Builds Divvyloom and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDL_WERROR=OFF >/dev/null
cmake --build build-release
exec build-release/app/divvyloom "$@"
