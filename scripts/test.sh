#!/usr/bin/env bash
# Builds the door three ways and runs everything: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings as errors, assert() and the standard library's checks on),
# the release build's programs through the package test (packed, unpacked and run), and each fuzz
# target over its checked-in corpus (tests/fuzz/corpus/<target>/, every crash input ever found
# among it) followed by a fixed-seed exploration of BRELK_FUZZ_RUNS more inputs (default 50000),
# so the same commit always gets the same verdict. Exploratory fuzzing with random seeds is
# scripts/fuzz-explore.sh, run on demand; scripts/quick-test.sh is the quick check while editing.
# At most BRELK_JOBS jobs run at once (default half the processors, at most 8, so a shared machine
# stays usable): the builds, the fuzz runs and the package test share them (scripts/test-stages.mk),
# then ctest has them all. Each stage is named as it starts, and the last line is "ALL PASSED" or
# "FAILED: <stage>".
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
  echo "== $stage ($SECONDS s in)"
}
# A failing command ends the script through set -e; this names the stage it failed in.
trap 'status=$?; if [ "$status" -ne 0 ]; then echo "FAILED: ${stage:-before the first stage}"; fi; exit "$status"' EXIT

begin "machine setup"
bash scripts/setup-machine.sh

begin "layer check"
python3 scripts/check-layers.py

begin "configure and build the release, sanitizer and fuzz trees; fuzz and pack, side by side"
# Every stage in between has its output in build/logs/ and is named as it starts and ends; a
# failing one shows the end of its output and is named on the last line.
rm -rf build/logs
mkdir -p build/logs
if ! make -j"$jobs" --no-print-directory -f scripts/test-stages.mk FUZZ_RUNS="$fuzz_runs"; then
  stage=$(head -n 1 build/logs/failed 2>/dev/null || echo "$stage")
  false
fi

begin "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 300

stage=""
echo "(all done in $SECONDS s)"
echo "ALL PASSED"
