#!/usr/bin/env bash
# Builds the door three ways and runs everything: the tests (plain, then under AddressSanitizer
# and UndefinedBehaviorSanitizer, warnings as errors) and each fuzz target over its checked-in
# corpus (tests/fuzz/corpus/<target>/, every crash input ever found among it) followed by a
# fixed-seed exploration of BRELK_FUZZ_RUNS more inputs (default 50000), so the same commit always
# gets the same verdict. Exploratory fuzzing with random seeds is scripts/fuzz-explore.sh, run on demand.
# Builds and ctest run at most BRELK_JOBS jobs at once (default half the processors, at most 8,
# so a shared machine stays usable). Each stage is named as it starts, and the last line is
# "ALL PASSED" or "FAILED: <stage>".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

half=$(( $(nproc) / 2 ))
jobs=${BRELK_JOBS:-$(( half < 1 ? 1 : half > 8 ? 8 : half ))}
fuzz_runs=${BRELK_FUZZ_RUNS:-50000}
for value in "$jobs" "$fuzz_runs"; do
  if ! [[ $value =~ ^[1-9][0-9]*$ ]]; then
    echo "BRELK_JOBS and BRELK_FUZZ_RUNS must be whole numbers, 1 or more (one is '$value')" >&2
    exit 2
  fi
done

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
  name=$(basename "$target")
  corpus=tests/fuzz/corpus/$name
  begin "fuzz $name (its corpus, then $fuzz_runs inputs from seed 1)"
  scratch=$(mktemp -d)
  mkdir "$scratch/new"
  # What makes the run repeatable: the corpus is handed over as a list in name order with paths
  # relative to the tree (a directory would be read in the file system's order, and libFuzzer
  # sorts its seeds by size alone); address-space randomisation off (setarch -R), since some
  # branches and the values libFuzzer records from comparisons depend on where memory lies, and
  # -use_cmp=0 because those values include stack addresses, which move with the environment;
  # -reload=0, since reloading goes by the wall clock. New inputs go to a scratch directory.
  find "$corpus" -type f 2>/dev/null | LC_ALL=C sort >"$scratch/seeds"
  seeds=$(wc -l <"$scratch/seeds")
  if [ "$seeds" -eq 0 ]; then
    echo "$corpus holds no inputs: run scripts/fuzz-explore.sh $name and commit what it writes there"
    false
  fi
  status=0
  setarch -R "$target" -seed=1 -runs=$(( seeds + fuzz_runs )) -use_cmp=0 -reload=0 -rss_limit_mb=2048 \
    -seed_inputs=@<(paste -sd, "$scratch/seeds") -artifact_prefix="$scratch/" "$scratch/new" \
    >"$scratch/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$scratch/log"
    for find in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
      [ -f "$find" ] && echo "input that failed (base64): $(base64 -w0 "$find")"
    done
    rm -rf "$scratch"
    false
  fi
  tail -n 1 "$scratch/log"
  rm -rf "$scratch"
done

begin "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 300

begin "tests"
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 300

stage=""
echo "ALL PASSED"
