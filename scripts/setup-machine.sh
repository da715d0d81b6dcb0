#!/usr/bin/env bash
# Installs the Debian packages the door and its tests need, only those that are missing; with
# --build, only those that building the two programs and their Debian package needs.
# Runs as root, or through sudo when it is not.
set -euo pipefail

# What the programs and their package are built from (dpkg-dev and file: cpack's dependency scan).
packages=(
  g++ make cmake pkg-config
  libncurses-dev libtelnet-dev libcli11-dev nlohmann-json3-dev
  dpkg-dev file
)
if [ "${1:-}" != "--build" ]; then
  # What the tests, benchmarks and fuzzing add; lintian checks the package, telnet and tmux drive
  # the README's recipes as a sysop would.
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libsqlite3-dev
    clang libclang-rt-14-dev faketime python3
    mandoc sqlite3 lintian telnet tmux
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
