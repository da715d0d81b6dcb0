#!/usr/bin/env bash
# Exploratory fuzzing, run on demand (never by the test command): every fuzz target with a random
# seed for BRELK_FUZZ_MINUTES minutes each (default 5), BRELK_JOBS targets at a time (default half
# the processors, at most 8). A target starts from its checked-in corpus (tests/fuzz/corpus/<target>/);
# what it finds is written back there: the inputs that reach code the corpus did not (libFuzzer's
# merge keeps only those), and every crash, leak or timeout input under its libFuzzer name, so
# that the test command's fuzz stage fails on it until it is mended.
# Usage: bash scripts/fuzz-explore.sh [target ...]   (default: every target)
# Prints one line per target: runs, corpus size before and after, and the finds kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

half=$(( $(nproc) / 2 ))
jobs=${BRELK_JOBS:-$(( half < 1 ? 1 : half > 8 ? 8 : half ))}
minutes=${BRELK_FUZZ_MINUTES:-5}
for value in "$jobs" "$minutes"; do
  if ! [[ $value =~ ^[1-9][0-9]*$ ]]; then
    echo "BRELK_JOBS and BRELK_FUZZ_MINUTES must be whole numbers, 1 or more (one is '$value')" >&2
    exit 2
  fi
done

bash scripts/setup-machine.sh
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRELK_FUZZ=ON -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$binary" ] && targets+=("$(basename "$binary")")
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One target: explore into a scratch corpus, then merge what is new into the checked-in one.
explore() {
  local name=$1 binary=build/fuzz/tests/fuzz/$1 corpus=tests/fuzz/corpus/$1
  local scratch=$work/$name
  mkdir -p "$corpus" "$scratch/new" "$scratch/finds"
  local before
  before=$(find "$corpus" -type f | wc -l)
  # -fork keeps going after a find, so one run can report several; each crash input lands in
  # finds/ under libFuzzer's crash-/leak-/timeout-/oom- name.
  "$binary" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time=$(( minutes * 60 )) -rss_limit_mb=2048 -artifact_prefix="$scratch/finds/" \
    "$scratch/new" "$corpus" >"$scratch/log" 2>&1 || true
  "$binary" -merge=1 -rss_limit_mb=2048 "$corpus" "$scratch/new" >"$scratch/merge.log" 2>&1 || true
  local finds=0
  for find in "$scratch"/finds/*; do
    [ -f "$find" ] || continue
    cp "$find" "$corpus/"
    finds=$(( finds + 1 ))
  done
  local runs
  # fork mode's status lines: "#<runs so far>: cov: ..."
  runs=$(grep -oE '^#[0-9]+: cov' "$scratch/log" | tail -n 1 | tr -dc '0-9')
  echo "$finds" >"$work/$name.finds"
  echo "$name: ${runs:-0} runs, corpus $before -> $(find "$corpus" -type f | wc -l) inputs, $finds finds"
}

pids=()
for name in "${targets[@]}"; do
  if [ ! -x "build/fuzz/tests/fuzz/$name" ]; then
    echo "no fuzz target named $name" >&2
    exit 2
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  explore "$name" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

finds=$(cat "$work"/*.finds 2>/dev/null | awk '{ n += $1 } END { print n + 0 }')
if [ "${finds:-0}" -gt 0 ]; then
  echo "$finds new crash inputs in tests/fuzz/corpus: mend each and keep it there as a regression case"
  exit 1
fi
