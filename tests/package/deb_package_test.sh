#!/usr/bin/env bash
# Packs the already built tree with cpack -G DEB in a scratch directory, checks the package's
# dependencies and files, unpacks it into a scratch root and runs the unpacked programs there;
# then installs the tree with cmake --install under a scratch prefix.
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libncursesw6 libtelnet2; do
  [[ $depends == *"$lib"* ]] || { echo "Depends lacks $lib: $depends"; exit 1; }
done
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/brelk ./usr/bin/brelk-admin ./usr/share/man/man1/brelk.1.gz \
            ./usr/share/man/man1/brelk-admin.1.gz ./usr/share/doc/brelk/README.md \
            ./usr/share/doc/brelk/copyright ./usr/share/doc/brelk/changelog.gz \
            ./usr/share/doc/brelk/examples/systemd/brelk-probe.service \
            ./usr/share/doc/brelk/examples/systemd/brelk-probe.timer; do
  grep -q " $path\$" <<<"$contents" || { echo "package lacks $path"; exit 1; }
done

# Debian's own checker: no error and no warning (lintian refuses to judge as root without this).
if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; exit 1; }
fi

dpkg-deb -x "$deb" "$scratch/root"
version=$("$scratch/root/usr/bin/brelk" --version)
[[ $version == "brelk (Vantrell) 1.30" ]] || { echo "brelk --version said: $version"; exit 1; }

# A door directory as brelk /C leaves it before any entry: blank settings, one node.
door="$scratch/door"
mkdir "$door"
head -c 540 /dev/zero >"$door/QOVCFG.DAT"
head -c 158 /dev/zero >"$door/QOVNODE.DAT"
out=$("$scratch/root/usr/bin/brelk-admin" --dir "$door" check)
[[ $out == "no problems found" ]] || { echo "brelk-admin check said: $out"; exit 1; }
# And a damaged one is reported with exit 1.
printf 'x' >"$door/BRELK.DAT"
if "$scratch/root/usr/bin/brelk-admin" --dir "$door" check >/dev/null; then
  echo "brelk-admin check passed a partial record"; exit 1
fi

# The nightly probe's units as systemd reads them, run on the unpacked brelk-admin.
if command -v systemd-analyze >/dev/null; then
  units="$scratch/units"
  mkdir "$units"
  sed "s|/usr/bin/brelk-admin|$scratch/root/usr/bin/brelk-admin|" \
    "$scratch/root/usr/share/doc/brelk/examples/systemd/brelk-probe.service" >"$units/brelk-probe.service"
  cp "$scratch/root/usr/share/doc/brelk/examples/systemd/brelk-probe.timer" "$units/"
  systemd-analyze verify "$units/brelk-probe.service" "$units/brelk-probe.timer" ||
    { echo "systemd-analyze refused the probe's units"; exit 1; }
fi

# cmake --install lays out the same files under a prefix, man pages lint-clean where installed.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for path in bin/brelk bin/brelk-admin share/man/man1/brelk.1.gz share/man/man1/brelk-admin.1.gz \
            share/doc/brelk/README.md share/doc/brelk/copyright share/doc/brelk/examples/systemd/brelk-probe.timer; do
  [ -e "$scratch/prefix/$path" ] || { echo "cmake --install left out $path"; exit 1; }
done
if command -v mandoc >/dev/null; then
  for page in brelk.1 brelk-admin.1; do gzip -dc "$scratch/prefix/share/man/man1/$page.gz" >"$scratch/$page"; done
  mandoc -T lint -W warning "$scratch/brelk.1" "$scratch/brelk-admin.1"
fi
"$scratch/prefix/bin/brelk" --help | grep -q "brelk NODE" || { echo "brelk --help printed no usage"; exit 1; }
echo "package $(basename "$deb") unpacked and ran; cmake --install laid out the same files"
