#!/bin/sh
# The demo: a week of a game in build-run/demo. KVCONFIG saves a new game (its keys come from
# standard input: "8" to Exit, Enter, "Y" to save); then, for each of the last seven days, the
# playing program's day is played by play_day and the night runs on that day's date: the six
# nights before tonight with the clock stopped at 04:30 of their date (fixed_clock_run), tonight's
# by KVMAINT itself. KVDATA then writes the game's web page, korvane.html, beside the game. The
# game's files stay in build-run/demo to look at. Run from the top of the repository after
# building into build-run (GNU date reckons the dates). KV_BUILD names another build folder,
# KV_DEMO another folder for the game.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_BUILD:-$top/build-run}
demo=${KV_DEMO:-$build/demo}
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
# Both logs are UTF-8: KVCONFIG writes its screen in the locale's character set, and
# fixed_clock_run always in code page 437 (the same bytes on every platform), turned to UTF-8 here.
printf '8\rY' | LC_ALL=C.UTF-8 "$build/KVCONFIG" > KVCONFIG.LOG
screen=$(mktemp)
trap 'rm -f "$screen"' EXIT
for days_ago in 6 5 4 3 2 1; do
  "$build/play_day" .
  night=$(date -d "today - $days_ago days" +%m-%d-%Y)
  echo "== the night of $night" >> NIGHTS.LOG
  "$build/fixed_clock_run" night . "$night" 16200 > "$screen"
  iconv -f CP437 -t UTF-8 "$screen" >> NIGHTS.LOG
done
"$build/play_day" .
"$build/KVMAINT"
[ -t 1 ] && sleep 2
"$build/KVDATA" html --title "Korvane: the demo's week" --output korvane.html
echo "The demo game is in $demo (the save's screen: KVCONFIG.LOG; the nights before tonight's: NIGHTS.LOG)."
echo "Its web page: $demo/korvane.html"
