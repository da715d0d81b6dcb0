#!/usr/bin/env bash
# The test stage's run of one fuzz target: its checked-in corpus (tests/fuzz/corpus/<target>/,
# every crash input ever found among it), then a fixed-seed exploration of RUNS more inputs, so
# that the same commit always gets the same verdict. Prints libFuzzer's last line, or on a failure
# the end of its log and each failing input in base64, and exits non-zero.
# Usage: bash scripts/fuzz-run.sh BUILT_TARGET RUNS   (from the top of the tree)
set -euo pipefail
target=$1
fuzz_runs=$2
name=$(basename "$target")
corpus=tests/fuzz/corpus/$name
[ -x "$target" ] || { echo "$target was not built"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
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
  exit 1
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
  exit 1
fi
tail -n 1 "$scratch/log"
