#!/usr/bin/env bash
# Builds a release of the programs and the Debian package korvane-tools with CPack into
# build-deb/, then checks the package with lintian (an error fails the build; the warnings
# left are explained in docs/PACKAGING.md). Installs what it needs when it is
# missing (tools/setup.sh deb).
# Run from anywhere; the build tree is build-deb/build, laid anew each time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-deb
build=$out/build

"$top/tools/setup.sh" deb

# Debian's build flags with all of its hardening (fortify, stack protector, PIE, relro, now); CMake reads them from
# the environment when it first configures a tree, and has no CPPFLAGS of its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"

rm -rf "$out"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF \
  -DKV_DEBIAN_LAYOUT=ON
cmake --build "$build" --target kv_install_files -j4
(cd "$build" && cpack -B "$out")
rm -rf "$out/_CPack_Packages"

deb=$(ls "$out"/korvane-tools_*.deb)
echo "+ $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
# An error fails; every warning is printed, and each one left is explained in
# docs/PACKAGING.md.
lintian --fail-on error --display-info "$deb"
echo "build-deb: $deb"
