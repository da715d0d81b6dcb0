#!/usr/bin/env bash
# Builds the door three ways and runs everything: the tests (plain, then under AddressSanitizer
# and UndefinedBehaviorSanitizer, warnings as errors) and each fuzz target for a short, bounded time.
# Builds and ctest run at most BRELK_JOBS jobs at once (default half the processors, at most 8,
# so a shared machine stays usable); BRELK_FUZZ_SECONDS sets each fuzz target's time (default 15). Each stage is named as
# it starts, and the last line is "ALL PASSED" or "FAILED: <stage>".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

half=$(( $(nproc) / 2 ))
jobs=${BRELK_JOBS:-$(( half < 1 ? 1 : half > 8 ? 8 : half ))}
fuzz_seconds=${BRELK_FUZZ_SECONDS:-15}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "BRELK_JOBS must be a whole number of jobs, 1 or more (it is '$jobs')" >&2
  exit 2
fi

stage=""
begin() {
  stage=$1
  echo "== $stage"
}
# A failing command ends the script through set -e; this names the stage it failed in.
trap 'status=$?; if [ "$status" -ne 0 ]; then echo "FAILED: ${stage:-before the first stage}"; fi; exit "$status"' EXIT

begin "machine setup"
bash scripts/setup-machine.sh

begin "layer check"
python3 scripts/check-layers.py

begin "build release"
cmake -S . -B build/release -DBRELK_WERROR=ON >/dev/null
cmake --build build/release -j"$jobs"

begin "build sanitize"
cmake -S . -B build/sanitize -DBRELK_WERROR=ON -DBRELK_SANITIZE=ON -DBRELK_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"

begin "build fuzz"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRELK_FUZZ=ON -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"

for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  begin "fuzz $(basename "$target") (${fuzz_seconds} s)"
  corpus=$(mktemp -d)
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 2
  rm -rf "$corpus"
done

begin "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 300

begin "tests"
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 300

stage=""
echo "ALL PASSED"
