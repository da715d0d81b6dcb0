#!/usr/bin/env bash
# Builds the Debian package of brelk and brelk-admin from this tree: only the two programs and
# their documents (no tests, no benchmarks), in build/package or the directory given, and prints
# the package's path on its last line; with --install, installs it with apt as well (as root, or
# through sudo). Installs the Debian packages the build needs when they are missing.
# Usage: bash scripts/package.sh [--install] [BUILD_DIR]   (BRELK_JOBS caps the parallel jobs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
install=no
if [ "${1:-}" = "--install" ]; then
  install=yes
  shift
fi
build=${1:-build/package}
half=$(( $(nproc) / 2 ))
jobs=${BRELK_JOBS:-$(( half < 1 ? 1 : half > 8 ? 8 : half ))}

bash scripts/setup-machine.sh --build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRELK_TESTS=OFF -DBRELK_BENCH=OFF >/dev/null
# Under a make that shares its job slots (scripts/test.sh), the build takes its slots from there.
if [[ ${MAKEFLAGS:-} == *jobserver* ]]; then
  cmake --build "$build" >/dev/null
else
  cmake --build "$build" -j"$jobs" >/dev/null
fi
rm -f "$build"/brelk_*.deb
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
  cat "$build/cpack.log"
  exit 1
fi
deb=$(realpath "$build"/brelk_*.deb)
if [ "$install" = yes ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  # --reinstall: a package rebuilt from newer sources at the same version still replaces the one installed.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb" >/dev/null
fi
echo "$deb"
