#!/usr/bin/env bash
# A local test call on the bundled demo list: builds the door, lays out a scratch directory with
# the demo settings, node record, drop file and BBS list, and starts `brelk 1` there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-machine.sh

cmake -S . -B build/release >/dev/null
cmake --build build/release -j"$(nproc)" --target brelk

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrell-demo.XXXXXX")
python3 demo/make_demo.py "$scratch"
echo "Demo files in $scratch"
cd "$scratch"
exec "$root/build/release/brelk" 1
