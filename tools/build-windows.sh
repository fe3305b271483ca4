#!/usr/bin/env bash
# Cross-builds every program of the project (each executable target named KV*) for 64-bit
# Windows with Debian's MinGW-w64 compiler, statically linked, into build-windows/, with the
# test suite, and runs the suite under Wine (headless). Leaves build-windows/korvane-windows.zip
# with the programs and the README. Exits non-zero when a build or a test fails.
#   KV_WINDOWS_NO_TESTS=1  only builds the programs (and the zip)
# Installs what it needs when missing (tools/setup.sh windows).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-windows
cd "$top"

"$top/tools/setup.sh" windows

tests=ON
[ "${KV_WINDOWS_NO_TESTS:-0}" = 1 ] && tests=OFF
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=$tests -DKV_GTEST_SOURCE=/usr/src/googletest
cmake --build "$out" -j"${KV_JOBS:-4}"

# The programs: every executable target named KV*.
programs=()
for exe in "$out"/KV*.exe; do
  [ -f "$exe" ] && programs+=("$exe")
done
[ ${#programs[@]} -gt 0 ] || { echo "build-windows: no program was built" >&2; exit 1; }
rm -f "$out/korvane-windows.zip"
(cd "$out" && zip -q -j korvane-windows.zip "${programs[@]}" "$top/README.md")
echo "build-windows: $(cd "$out" && ls KV*.exe | tr '\n' ' ')and korvane-windows.zip"

[ "$tests" = ON ] || exit 0

# Wine, headless, in a prefix of its own under the build folder.
source "$top/tools/wine-env.sh" "$out"
ctest --test-dir "$out" --output-on-failure -j"${KV_JOBS:-4}"
"$top/tools/same-bytes.sh" "$out"
wineserver -k 2>/dev/null || true
