#!/usr/bin/env bash
# The Windows programs write the same bytes as the Linux ones: a save (KVCONFIG's session with
# the same scripted keys) and two nights (KVMAINT's, a day's play before each) run with the
# same stopped clock by tools/fixed_clock_run, built for Linux and for Windows (under Wine),
# on copies of the same game directory, must leave every file byte-identical, and print the
# same final screen.
#   tools/same-bytes.sh WINDOWS_BUILD [LINUX_BUILD]
# LINUX_BUILD defaults to build/ when it holds the tools, else one is made in
# WINDOWS_BUILD/linux. Wine's settings (WINEPREFIX, WINEDEBUG) come from the caller.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
win=$(cd "$1" && pwd)
lin=$(cd "${2:-$top/build}" 2>/dev/null && pwd || echo "${2:-$top/build}")
if [ ! -x "$lin/fixed_clock_run" ] || [ ! -x "$lin/play_day" ]; then
  lin=$win/linux
  cmake -S "$top" -B "$lin" -G Ninja -DKV_TESTS=OFF >/dev/null
  cmake --build "$lin" -j"${KV_JOBS:-4}" --target fixed_clock_run play_day >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# same NAME: step NAME completed (status 0), and the Linux and Windows directories and screens
# agree.
same() {
  if [ "$(tail -n 1 "$work/linux/$1.screen")" = 0 ] &&
     diff -r "$work/linux/$1" "$work/windows/$1" >/dev/null &&
     cmp -s "$work/linux/$1.screen" "$work/windows/$1.screen"; then
    passed=$((passed + 1))
    echo "same bytes: $1: $(ls "$work/linux/$1" | wc -l) files identical"
  else
    failed=$((failed + 1))
    echo "same bytes: $1: DIFFERENT" >&2
    diff -r "$work/linux/$1" "$work/windows/$1" >&2 || true
    diff "$work/linux/$1.screen" "$work/windows/$1.screen" >&2 || true
  fi
}

# run SIDE STEP WHAT DATE SECONDS [KEYS]: fixed_clock_run in SIDE's directory of STEP.
run() {
  local side=$1 step=$2 what=$3 date=$4 seconds=$5 keys=${6:-}
  local status=0
  (
    cd "$work/$side/$step"
    if [ "$side" = linux ]; then
      printf '%b' "$keys" | "$lin/fixed_clock_run" "$what" . "$date" "$seconds"
    else
      printf '%b' "$keys" | wine "$win/fixed_clock_run.exe" "$what" . "$date" "$seconds"
    fi
  ) >"$work/$side/$step.screen" 2>"$work/$side/$step.err" || status=$?
  echo "$status" >>"$work/$side/$step.screen"
}

for side in linux windows; do mkdir -p "$work/$side/save"; done
# A new game saved from the menu: "8" to Exit, Enter, "Y".
for side in linux windows; do run "$side" save save 03-14-2027 36000 '8\rY'; done
same save

# Two nights on the saved game, each after a day's play.
prev=save
for night in 1 2; do
  for side in linux windows; do
    cp -R "$work/linux/$prev" "$work/$side/night$night"
    "$lin/play_day" "$work/$side/night$night" >/dev/null
    run "$side" "night$night" night "03-1$((4 + night))-2027" $((3 * 3600 + 17 * night))
  done
  same "night$night"
  prev=night$night
done

echo "same bytes: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
