#!/usr/bin/env bash
# The quick check while editing: a debug build (assert() on) in build/dev and the unit tests,
# those labelled "unit" (every GoogleTest program but the end-to-end one). Under a minute once
# build/dev has been built; scripts/test.sh is the whole run, end-to-end tests and sanitizers,
# and what CI runs. At most BRELK_JOBS jobs (default half the processors, at most 8).
# Usage: bash scripts/quick-test.sh [ctest arguments, e.g. -R KeyReader]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

half=$(( $(nproc) / 2 ))
jobs=${BRELK_JOBS:-$(( half < 1 ? 1 : half > 8 ? 8 : half ))}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "BRELK_JOBS must be a whole number, 1 or more (it is '$jobs')" >&2
  exit 2
fi

bash scripts/setup-machine.sh
cmake -S . -B build/dev -DCMAKE_BUILD_TYPE=Debug -DBRELK_WERROR=ON >/dev/null
cmake --build build/dev -j"$jobs"
ctest --test-dir build/dev -L unit -j"$jobs" --timeout 300 "$@"
