#!/usr/bin/env bash
# A local test call on the bundled demo list: builds the door, lays out a scratch directory with
# the demo settings, node record, drop file and BBS list, and starts `brelk 1` there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-machine.sh

# The tree scripts/package.sh builds: the programs only, no tests.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF >/dev/null
cmake --build build/package -j"$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))" --target brelk

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrell-demo.XXXXXX")
python3 demo/make_demo.py "$scratch"
echo "Demo files in $scratch"
cd "$scratch"
exec "$root/build/package/brelk" 1
