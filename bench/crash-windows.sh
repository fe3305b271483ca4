#!/bin/bash
# The Windows night killed before every one of its file operations: the crash test of the
# Windows build (tests/maintenance/night_crash_windows_test.cpp), which the suite runs at a
# fixed spread of 64 points, run under Wine at every point of the busy night (839 file
# operations as the Linux build counts them), each followed by a fresh start and compared with
# one uninterrupted night. Takes about an hour (3,645 s on a loaded machine). Needs the
# Windows build made by tools/build-windows.sh (KV_WINDOWS_BUILD, else build-windows at the top
# of the repository); its test program is brought up to date first.
#
#   bench/crash-windows.sh          from the top of the repository
#
# Exit status 0 when the directory after every kill and restart equals the uninterrupted
# night's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${KV_WINDOWS_BUILD:-$top/build-windows}
[ -f "$out/CMakeCache.txt" ] ||
    { echo "crash-windows: no Windows build in $out; run tools/build-windows.sh first" >&2; exit 1; }
cmake --build "$out" -j4 --target test_maintenance >/dev/null
source "$top/tools/wine-env.sh" "$out"
start=$(date +%s)
status=0
KV_CRASH_EVERY_POINT=1 wine "$out/test_maintenance.exe" --gtest_filter='NightCrashWindows.*' ||
    status=$?
echo "crash-windows: every point in $(($(date +%s) - start)) s, status $status"
wineserver -k 2>/dev/null || true
exit $status
