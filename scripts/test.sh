#!/usr/bin/env bash
# Builds the door three ways and runs everything: the tests (plain, then under AddressSanitizer
# and UndefinedBehaviorSanitizer, warnings as errors) and each fuzz target for a short, bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-machine.sh

jobs=$(nproc)
fuzz_seconds=${BRELK_FUZZ_SECONDS:-15}

python3 scripts/check-layers.py

cmake -S . -B build/release -DBRELK_WERROR=ON >/dev/null
cmake --build build/release -j"$jobs"

cmake -S . -B build/sanitize -DBRELK_WERROR=ON -DBRELK_SANITIZE=ON -DBRELK_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"

cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRELK_FUZZ=ON -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"

echo "== fuzzing, ${fuzz_seconds} s per target"
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus=$(mktemp -d)
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 2
  rm -rf "$corpus"
done

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 300
echo "== tests"
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 300
