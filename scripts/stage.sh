#!/usr/bin/env bash
# One stage of scripts/test.sh, run beside others: named as it starts, its output kept in
# build/logs/, named again as it ends with its time (and with --summary the last line of its
# output). A failing stage shows the end of its output and is noted in build/logs/failed, which
# the script's last line names.
# Usage: bash scripts/stage.sh [--summary] NAME COMMAND [ARG ...]   (from the top of the tree)
set -uo pipefail
summary=false
if [ "$1" = --summary ]; then
  summary=true
  shift
fi
name=$1
shift
mkdir -p build/logs
log="build/logs/${name//[^A-Za-z0-9_.-]/_}.log"
echo "== $name"
start=$SECONDS
"$@" >"$log" 2>&1
status=$?
took=$((SECONDS - start))
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "$name" >>build/logs/failed
  echo "   $name: failed after $took s (all its output: $log)"
  exit "$status"
fi
if $summary; then
  echo "   $name: passed in $took s: $(tail -n 1 "$log")"
else
  echo "   $name: passed in $took s"
fi
